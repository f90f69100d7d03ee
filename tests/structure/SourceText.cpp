/*
 * Scans C++ text character by character to blank comments and literals, and offers line lookup,
 * include search and file listing beside it. Blanking overwrites characters one for one, so an
 * offset in the blanked text is valid in the source and the other way round; quotedIncludes()
 * depends on this. Line breaks are kept so that lineAt() gives the same answer for both.
 */
#include "structure/SourceText.h"

#include <QDirIterator>
#include <QRegularExpression>

namespace SourceText {

namespace {

// Blanks text[from, to) except line breaks.
void blank(QString& text, qsizetype from, qsizetype to) {
  for (qsizetype i = from; i < to && i < text.size(); ++i) {
    if (text[i] != QLatin1Char('\n')) text[i] = QLatin1Char(' ');
  }
}

// The end of a quoted literal that opens at `open`, just past its closing quote.
qsizetype literalEnd(const QString& text, qsizetype open) {
  const QChar quote = text[open];
  qsizetype i = open + 1;
  while (i < text.size() && text[i] != quote && text[i] != QLatin1Char('\n')) {
    // A backslash takes the next character with it, so an escaped quote does not end the literal.
    // This step may pass the end of the text, hence the min below.
    i += text[i] == QLatin1Char('\\') ? 2 : 1;
  }
  return std::min(i + 1, text.size());
}

// The end of a raw string R"delim( … )delim" whose quote is at `open`, or -1 when it is not one.
qsizetype rawStringEnd(const QString& text, qsizetype open) {
  const qsizetype paren = text.indexOf(QLatin1Char('('), open);
  // A raw string delimiter has at most 16 characters, so the bracket is at most 17 places after
  // the quote.
  if (paren < 0 || paren - open > 17) return -1;
  // After `R"re(` the closing text is `)re"`; a plain quote inside does not end the string.
  const QString closing = QLatin1Char(')') + text.mid(open + 1, paren - open - 1) + QLatin1Char('"');
  const qsizetype end = text.indexOf(closing, paren);
  return end < 0 ? text.size() : end + closing.size();
}

bool identifierCharacter(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// A quote inside a number (1'000, 0xFF'FF) separates digits; after a prefix (u'a', L'a') or
// anything else it opens a character literal.
bool digitSeparator(const QString& text, qsizetype quote) {
  qsizetype start = quote;
  while (start > 0 && (identifierCharacter(text[start - 1]) || text[start - 1] == QLatin1Char('\''))) --start;
  // From the quote in 1'000 the walk back stops at 1, a digit; from the one in u'a' it stops at u.
  return start < quote && text[start].isDigit();
}

}  // namespace

QString blanked(const QString& source) {
  QString text = source;
  qsizetype i = 0;
  while (i < text.size()) {
    const QChar c = text[i];
    const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
    if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
      qsizetype end = text.indexOf(QLatin1Char('\n'), i);
      if (end < 0) end = text.size();
      blank(text, i, end);
      i = end;
    } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
      qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
      end = end < 0 ? text.size() : end + 2;
      blank(text, i, end);
      i = end;
    } else if (c == QLatin1Char('"') && i > 0 && text[i - 1] == QLatin1Char('R') &&
               (i < 2 || !identifierCharacter(text[i - 2]) || text[i - 2] == QLatin1Char('u') ||
                text[i - 2] == QLatin1Char('U') || text[i - 2] == QLatin1Char('L') ||
                text[i - 2] == QLatin1Char('8'))) {
      const qsizetype end = rawStringEnd(text, i);
      if (end < 0) {
        ++i;
        continue;
      }
      blank(text, i + 1, end - 1);
      i = end;
    } else if (c == QLatin1Char('"') || (c == QLatin1Char('\'') && !digitSeparator(text, i))) {
      const qsizetype end = literalEnd(text, i);
      // The quotes stay, so `"a{b"` becomes a pair of quotes around spaces, and its brace cannot
      // upset a caller that counts them.
      blank(text, i + 1, end - 1);
      i = end;
    } else {
      ++i;
    }
  }
  return text;
}

int lineAt(const QString& text, qsizetype position) {
  return int(QStringView(text).left(position).count(QLatin1Char('\n'))) + 1;
}

QList<Include> quotedIncludes(const QString& text) {
  static const QRegularExpression directive(QStringLiteral(R"re(^[ \t]*#[ \t]*include[ \t]*"([^"\n]*)")re"),
                                            QRegularExpression::MultilineOption);
  // The path sits inside quotes and so is blank in code; the pattern therefore runs on the
  // original text, and code serves to test the same span.
  const QString code = blanked(text);
  QList<Include> result;
  for (auto it = directive.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    // A directive inside a comment is blanked in the code.
    if (code.mid(match.capturedStart(), match.capturedLength()).trimmed().isEmpty()) continue;
    result.append({lineAt(text, match.capturedStart()), match.captured(1)});
  }
  return result;
}

QStringList sourceFiles(const QString& root) {
  QStringList files;
  QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp"), QStringLiteral("*.c")}, QDir::Files,
                  QDirIterator::Subdirectories);
  const QDir base(root);
  while (it.hasNext()) files.append(base.relativeFilePath(it.next()));
  // Directory order is not fixed; sorting keeps reports stable.
  files.sort();
  return files;
}

}  // namespace SourceText
