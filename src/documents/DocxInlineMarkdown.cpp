#include "documents/DocxInlineMarkdown.h"

#include <QUrl>

namespace DocxInlineMarkdown {

namespace {

// The properties a stretch is marked by, outermost first.
enum class Layer { link, strike, bold, italic, underline, superscript, subscript, code, none };

Layer deeper(Layer layer) { return static_cast<Layer>(static_cast<int>(layer) + 1); }

bool hasLayer(const DocxInline& piece, Layer layer) {
  const DocxTextFormat& f = piece.format;
  switch (layer) {
    case Layer::link: return !piece.link.isEmpty();
    case Layer::strike: return f.strike;
    case Layer::bold: return f.bold;
    case Layer::italic: return f.italic;
    case Layer::underline: return f.underline;
    case Layer::superscript: return f.position == DocxTextFormat::Position::superscript;
    case Layer::subscript: return f.position == DocxTextFormat::Position::subscript;
    case Layer::code: return f.code;
    case Layer::none: break;
  }
  return false;
}

bool isWordCharacter(QChar c) { return c.isLetterOrNumber(); }

struct Stretch {
  QList<DocxInline> pieces;
  QChar before;  // the character just outside it, or none at the paragraph's edge
  QChar after;
};

QString writeLayer(const QList<DocxInline>& pieces, Layer layer, const QString& lineBreak, QChar before = {},
                   QChar after = {});

// A marked stretch: its text without the spaces at its edges, which go outside the markers.
QString writeMarked(Stretch stretch, Layer layer, const QString& lineBreak) {
  QString lead;
  QString trail;
  if (stretch.pieces.first().kind == DocxInline::Kind::text) {
    QString& text = stretch.pieces.first().text;
    qsizetype n = 0;
    while (n < text.size() && text.at(n).isSpace()) ++n;
    lead = text.left(n);
    text.remove(0, n);
  }
  if (stretch.pieces.last().kind == DocxInline::Kind::text) {
    QString& text = stretch.pieces.last().text;
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1).isSpace()) --n;
    trail = text.mid(n);
    text.truncate(n);
  }
  QString plain;
  for (const DocxInline& piece : std::as_const(stretch.pieces)) {
    if (piece.kind == DocxInline::Kind::text) plain += piece.text;
  }
  if (plain.isEmpty() && layer != Layer::link)
    return lead + writeLayer(stretch.pieces, deeper(layer), lineBreak) + trail;

  if (layer == Layer::code) {
    QString code;
    for (const DocxInline& piece : std::as_const(stretch.pieces)) code += piece.text;
    return lead + codeSpan(code) + trail;
  }
  const QString inner = writeLayer(stretch.pieces, deeper(layer), lineBreak);
  if (layer == Layer::link)
    return lead + QLatin1Char('[') + inner + QStringLiteral("](") + destination(stretch.pieces.first().link) +
           QLatin1Char(')') + trail;

  QString marker;
  QString tag;
  switch (layer) {
    case Layer::strike: marker = QStringLiteral("~~"), tag = QStringLiteral("del"); break;
    case Layer::bold: marker = QStringLiteral("**"), tag = QStringLiteral("strong"); break;
    case Layer::italic: marker = QStringLiteral("*"), tag = QStringLiteral("em"); break;
    case Layer::underline: tag = QStringLiteral("u"); break;
    case Layer::superscript: tag = QStringLiteral("sup"); break;
    default: tag = QStringLiteral("sub"); break;
  }
  // Markers next to punctuation, or against a neighbour's own markers inside a word, may not
  // read as emphasis at all; the elements always do.
  const QChar before = lead.isEmpty() ? stretch.before : lead.back();
  const QChar after = trail.isEmpty() ? stretch.after : trail.front();
  const bool markersRead = !marker.isEmpty() && stretch.pieces.first().kind == DocxInline::Kind::text &&
                           stretch.pieces.last().kind == DocxInline::Kind::text && isWordCharacter(plain.front()) &&
                           isWordCharacter(plain.back()) && !isWordCharacter(before) && !isWordCharacter(after);
  if (markersRead) return lead + marker + inner + marker + trail;
  return lead + QStringLiteral("<%1>").arg(tag) + inner + QStringLiteral("</%1>").arg(tag) + trail;
}

// The character next to position `at` going back (or forward), `outside` past the edge; markup
// counts as a word, since a marker glued to it may not read.
QChar neighbour(const QList<DocxInline>& pieces, qsizetype at, int step, QChar outside) {
  for (qsizetype i = at; i >= 0 && i < pieces.size(); i += step) {
    if (pieces[i].kind == DocxInline::Kind::lineBreak) return QLatin1Char(' ');
    if (pieces[i].kind != DocxInline::Kind::text) return QLatin1Char('x');
    if (!pieces[i].text.isEmpty()) return step < 0 ? pieces[i].text.back() : pieces[i].text.front();
  }
  return outside;
}

bool marksAt(const DocxInline& piece, Layer layer) {
  // A line break always ends a marked stretch; pictures and marks end one unless inside a link.
  return hasLayer(piece, layer) && piece.kind != DocxInline::Kind::lineBreak &&
         (piece.kind == DocxInline::Kind::text || layer == Layer::link);
}

QString writeLayer(const QList<DocxInline>& pieces, Layer layer, const QString& lineBreak, QChar before, QChar after) {
  QString out;
  if (layer == Layer::none) {
    for (const DocxInline& piece : pieces) {
      if (piece.kind == DocxInline::Kind::text) out += escape(piece.text);
      else if (piece.kind == DocxInline::Kind::lineBreak) out += lineBreak;
      else out += piece.text;
    }
    return out;
  }
  qsizetype i = 0;
  while (i < pieces.size()) {
    const bool marked = marksAt(pieces[i], layer);
    qsizetype end = i + 1;
    while (end < pieces.size() && marksAt(pieces[end], layer) == marked &&
           (!marked || layer != Layer::link || pieces[end].link == pieces[i].link)) {
      ++end;
    }
    const QList<DocxInline> part = pieces.mid(i, end - i);
    const QChar partBefore = neighbour(pieces, i - 1, -1, before);
    const QChar partAfter = neighbour(pieces, end, 1, after);
    out += marked ? writeMarked(Stretch{part, partBefore, partAfter}, layer, lineBreak)
                  : writeLayer(part, deeper(layer), lineBreak, partBefore, partAfter);
    i = end;
  }
  return out;
}

}  // namespace

QString escape(const QString& text) {
  static const QString specials = QStringLiteral("\\`*_[]<>$~|&");
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (specials.contains(c)) out += QLatin1Char('\\');
    out += c;
  }
  return out;
}

QString codeSpan(const QString& text) {
  qsizetype longest = 0;
  for (qsizetype i = 0; i < text.size();) {
    qsizetype run = 0;
    while (i + run < text.size() && text.at(i + run) == QLatin1Char('`')) ++run;
    longest = std::max(longest, run);
    i += std::max<qsizetype>(run, 1);
  }
  const QString fence(longest + 1, QLatin1Char('`'));
  // One space at each end is taken off when both are there, so a span that starts or ends with
  // a backtick or a space gets one of its own.
  const bool pad =
      !text.trimmed().isEmpty() && (text.startsWith(QLatin1Char('`')) || text.endsWith(QLatin1Char('`')) ||
                                    (text.startsWith(QLatin1Char(' ')) && text.endsWith(QLatin1Char(' '))));
  const QString space = pad ? QStringLiteral(" ") : QString();
  return fence + space + text + space + fence;
}

QString destination(const QString& address) {
  QString out;
  for (const QChar c : address) {
    if (c.isSpace() || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('\\')) {
      out += QString::fromLatin1(QUrl::toPercentEncoding(QString(c)));
    } else {
      out += c;
    }
  }
  return QLatin1Char('<') + out + QLatin1Char('>');
}

QString write(const QList<DocxInline>& pieces, const QString& lineBreak) {
  // Neighbouring text set alike is one stretch.
  QList<DocxInline> merged;
  for (const DocxInline& piece : pieces) {
    if (piece.kind == DocxInline::Kind::text && piece.text.isEmpty()) continue;
    if (!merged.isEmpty() && piece.kind == DocxInline::Kind::text && merged.last().kind == DocxInline::Kind::text &&
        merged.last().format == piece.format && merged.last().link == piece.link) {
      merged.last().text += piece.text;
    } else {
      merged << piece;
    }
  }
  return writeLayer(merged, Layer::link, lineBreak);
}

}  // namespace DocxInlineMarkdown
