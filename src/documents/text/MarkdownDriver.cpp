#include "documents/text/MarkdownDriver.h"

#include "documents/DocumentIdentity.h"
#include "documents/DocumentTextFile.h"
#include "documents/DocxConverter.h"
#include "documents/ReaderPage.h"
#include "documents/TextChunker.h"
#include "platform/StandardFolders.h"
#include "platform/html/HtmlSanitizer.h"
#include "platform/markdown/MarkdownTree.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <functional>

namespace {

// Applies fn to every run of lines outside fenced code blocks; fences pass unchanged.
QString outsideFences(const QString& text, const std::function<QString(const QString&)>& fn) {
  static const QRegularExpression fenceOpen(QStringLiteral("^ {0,3}(`{3,}|~{3,})"));
  const QStringList lines = text.split(QLatin1Char('\n'));
  QStringList out;
  QStringList plain;
  QString fence;  // the open fence's marker, empty outside
  auto flush = [&] {
    if (plain.isEmpty()) return;
    out << fn(plain.join(QLatin1Char('\n')));
    plain.clear();
  };
  for (const QString& line : lines) {
    if (fence.isEmpty()) {
      const auto match = fenceOpen.match(line);
      // A backtick fence's info string may not hold a backtick.
      if (match.hasMatch() && !(match.captured(1).startsWith(QLatin1Char('`')) &&
                                line.mid(match.capturedEnd()).contains(QLatin1Char('`')))) {
        flush();
        fence = match.captured(1);
        out << line;
      } else {
        plain << line;
      }
      continue;
    }
    out << line;
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(fence) && trimmed.count(fence.at(0)) == trimmed.size() && line.indexOf(fence.at(0)) <= 3) {
      fence.clear();
    }
  }
  flush();
  return out.join(QLatin1Char('\n'));
}

QString base64(const QString& tex) { return QString::fromLatin1(tex.toUtf8().toBase64()); }

bool isEscaped(const QString& text, qsizetype at) {
  int backslashes = 0;
  for (qsizetype i = at - 1; i >= 0 && text.at(i) == QLatin1Char('\\'); --i) ++backslashes;
  return backslashes % 2 == 1;
}

// Math inside one paragraph (no blank lines in it).
QString renderMathInParagraph(const QString& text) {
  QString out;
  const qsizetype size = text.size();
  qsizetype i = 0;
  while (i < size) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('\\') && i + 1 < size) {
      out += text.mid(i, 2);
      i += 2;
      continue;
    }
    if (c == QLatin1Char('`')) {
      qsizetype run = 0;
      while (i + run < size && text.at(i + run) == QLatin1Char('`')) ++run;
      const QString ticks(run, QLatin1Char('`'));
      qsizetype close = text.indexOf(ticks, i + run);
      while (close >= 0 && close + run < size && text.at(close + run) == QLatin1Char('`')) {
        qsizetype skip = close;
        while (skip < size && text.at(skip) == QLatin1Char('`')) ++skip;
        close = text.indexOf(ticks, skip);
      }
      const qsizetype end = close >= 0 ? close + run : i + run;
      out += text.mid(i, end - i);
      i = end;
      continue;
    }
    if (c == QLatin1Char('$') && i + 1 < size && text.at(i + 1) == QLatin1Char('$')) {
      qsizetype close = text.indexOf(QStringLiteral("$$"), i + 2);
      while (close >= 0 && isEscaped(text, close)) close = text.indexOf(QStringLiteral("$$"), close + 1);
      const QString tex = close >= 0 ? text.mid(i + 2, close - i - 2).trimmed() : QString();
      if (close >= 0 && !tex.isEmpty()) {
        out += QStringLiteral("<div class=\"tw-math tw-math-display\" data-tex=\"%1\"></div>").arg(base64(tex));
        i = close + 2;
        continue;
      }
      out += QStringLiteral("$$");
      i += 2;
      continue;
    }
    if (c == QLatin1Char('$') && i + 1 < size && !text.at(i + 1).isSpace()) {
      qsizetype close = -1;
      for (qsizetype j = i + 1; j < size; ++j) {
        const QChar d = text.at(j);
        if (d == QLatin1Char('\\')) {
          ++j;
          continue;
        }
        if (d != QLatin1Char('$')) continue;
        const bool spaceBefore = text.at(j - 1).isSpace();
        const bool digitAfter = j + 1 < size && text.at(j + 1).isDigit();
        if (!spaceBefore && !digitAfter) close = j;
        break;
      }
      if (close > i + 1) {
        const QString tex = text.mid(i + 1, close - i - 1);
        out += QStringLiteral("<span class=\"tw-math tw-math-inline\" data-tex=\"%1\"></span>").arg(base64(tex));
        i = close + 1;
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out;
}

// Splits a run of lines at blank lines and renders math paragraph by paragraph.
QString renderMathInLines(const QString& text) {
  static const QRegularExpression blank(QStringLiteral("(\\n[ \\t]*\\n)"));
  QString out;
  qsizetype last = 0;
  auto it = blank.globalMatch(text);
  while (it.hasNext()) {
    const auto match = it.next();
    out += renderMathInParagraph(text.mid(last, match.capturedStart() - last));
    out += match.captured(0);
    last = match.capturedEnd();
  }
  out += renderMathInParagraph(text.mid(last));
  return out;
}

QString decodeEntities(const QString& text) {
  static const QRegularExpression entity(QStringLiteral("&(#[0-9]+|#[xX][0-9a-fA-F]+|amp|lt|gt|quot|apos|nbsp|#39);"));
  QString out;
  qsizetype last = 0;
  auto it = entity.globalMatch(text);
  while (it.hasNext()) {
    const auto match = it.next();
    out += text.mid(last, match.capturedStart() - last);
    const QString name = match.captured(1);
    if (name == QLatin1String("amp")) {
      out += QLatin1Char('&');
    } else if (name == QLatin1String("lt")) {
      out += QLatin1Char('<');
    } else if (name == QLatin1String("gt")) {
      out += QLatin1Char('>');
    } else if (name == QLatin1String("quot")) {
      out += QLatin1Char('"');
    } else if (name == QLatin1String("apos") || name == QLatin1String("#39")) {
      out += QLatin1Char('\'');
    } else if (name == QLatin1String("nbsp")) {
      out += QChar(0xA0);
    } else {
      bool ok = false;
      const uint code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16)
                                                                                  : name.mid(1).toUInt(&ok, 10);
      if (ok && code > 0 && code <= 0x10FFFF) {
        out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
      } else {
        out += match.captured(0);
      }
    }
    last = match.capturedEnd();
  }
  out += text.mid(last);
  return out;
}

// The TeX a data-tex value holds: Base64 of UTF-8 when it reads as such, else the text with
// its entities decoded.
QString decodeTex(const QString& value) {
  static const QRegularExpression base64Shape(QStringLiteral("^[A-Za-z0-9+/]+={0,2}$"));
  if (value.size() % 4 == 0 && base64Shape.match(value).hasMatch()) {
    const auto decoded = QByteArray::fromBase64Encoding(value.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (decoded) {
      QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
      const QString text = utf8.decode(*decoded);
      if (!utf8.hasError() && !text.contains(QChar(0))) return text;
    }
  }
  return decodeEntities(value);
}

QString mathSpan(const QString& tex) {
  return QStringLiteral("<span class=\"tw-math tw-math-inline\" data-tex=\"%1\">%2</span>")
      .arg(base64(tex), tex.toHtmlEscaped());
}

const QRegularExpression& mathElementPattern() {
  static const QRegularExpression pattern(
      QStringLiteral("<(span|div) class=\"tw-math [^\"]*\" data-tex=\"[^\"]*\">[^<]*</\\1>"));
  return pattern;
}

QStringList splitCells(QString line) {
  line = line.trimmed();
  if (line.startsWith(QLatin1Char('|'))) line.remove(0, 1);
  if (line.endsWith(QLatin1Char('|')) && !isEscaped(line, line.size() - 1)) line.chop(1);
  QStringList cells;
  QString cell;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line.at(i);
    if (c == QLatin1Char('\\') && i + 1 < line.size() && line.at(i + 1) == QLatin1Char('|')) {
      cell += QLatin1Char('|');
      ++i;
    } else if (c == QLatin1Char('|')) {
      cells << cell.trimmed();
      cell.clear();
    } else {
      cell += c;
    }
  }
  cells << cell.trimmed();
  return cells;
}

QString escapeCell(const QString& cell) {
  QString out;
  qsizetype last = 0;
  auto it = mathElementPattern().globalMatch(cell);
  while (it.hasNext()) {
    const auto match = it.next();
    out += cell.mid(last, match.capturedStart() - last).toHtmlEscaped();
    out += match.captured(0);
    last = match.capturedEnd();
  }
  out += cell.mid(last).toHtmlEscaped();
  return out;
}

QString renderTablesInLines(const QString& text) {
  static const QRegularExpression delimiter(QStringLiteral("^\\s*\\|?\\s*:?-+:?\\s*(\\|\\s*:?-+:?\\s*)*\\|?\\s*$"));
  const QStringList lines = text.split(QLatin1Char('\n'));
  QStringList out;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& header = lines[i];
    const bool startsTable = i + 1 < lines.size() && header.contains(QLatin1Char('|')) &&
                             !header.trimmed().startsWith(QLatin1Char('>')) &&
                             delimiter.match(lines[i + 1]).hasMatch() &&
                             lines[i + 1].contains(QLatin1Char('|')) == header.contains(QLatin1Char('|'));
    if (!startsTable) {
      out << header;
      continue;
    }
    const QStringList headerCells = splitCells(header);
    const QStringList alignmentCells = splitCells(lines[i + 1]);
    if (headerCells.size() != alignmentCells.size()) {
      out << header;
      continue;
    }
    QStringList aligns;
    for (const QString& alignment : alignmentCells) {
      const bool left = alignment.startsWith(QLatin1Char(':'));
      const bool right = alignment.endsWith(QLatin1Char(':'));
      aligns << (left && right ? QStringLiteral(" style=\"text-align:center\"")
                 : right       ? QStringLiteral(" style=\"text-align:right\"")
                 : left        ? QStringLiteral(" style=\"text-align:left\"")
                               : QString());
    }
    QString html = QStringLiteral("<table><thead><tr>");
    for (qsizetype c = 0; c < headerCells.size(); ++c) {
      html += QStringLiteral("<th%1>%2</th>").arg(aligns[c], escapeCell(headerCells[c]));
    }
    html += QStringLiteral("</tr></thead><tbody>");
    qsizetype row = i + 2;
    for (; row < lines.size() && !lines[row].trimmed().isEmpty() && lines[row].contains(QLatin1Char('|')); ++row) {
      const QStringList cells = splitCells(lines[row]);
      html += QStringLiteral("<tr>");
      for (qsizetype c = 0; c < headerCells.size(); ++c) {
        html += QStringLiteral("<td%1>%2</td>").arg(aligns[c], c < cells.size() ? escapeCell(cells[c]) : QString());
      }
      html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</tbody></table>");
    // Blank lines around it make it an HTML block of its own.
    out << QString() << html << QString();
    i = row - 1;
  }
  return out.join(QLatin1Char('\n'));
}

}  // namespace

QString MarkdownDriver::renderMath(const QString& markdown) { return outsideFences(markdown, renderMathInLines); }

QString MarkdownDriver::normalizeInlineMathSpans(const QString& markdown) {
  static const QRegularExpression span(
      QStringLiteral("[<\u2039]span\\b([^<>\u2039\u203A]*)[>\u203A]([^<\u2039]*)[<\u2039]/span[>\u203A]"));
  static const QRegularExpression texAttribute(QStringLiteral("data-tex\\s*=\\s*(\"([^\"]*)\"|'([^']*)')"));
  return outsideFences(markdown, [](const QString& text) {
    QString out;
    qsizetype last = 0;
    auto it = span.globalMatch(text);
    while (it.hasNext()) {
      const auto match = it.next();
      const QString attributes = match.captured(1);
      const auto tex = texAttribute.match(attributes);
      if (!attributes.contains(QLatin1String("tw-math")) || !tex.hasMatch()) continue;
      out += text.mid(last, match.capturedStart() - last);
      const QString value = tex.captured(2).isNull() ? tex.captured(3) : tex.captured(2);
      out += mathSpan(decodeTex(value));
      last = match.capturedEnd();
    }
    out += text.mid(last);
    return out;
  });
}

QString MarkdownDriver::renderTables(const QString& markdown) { return outsideFences(markdown, renderTablesInLines); }

QString MarkdownDriver::renderBody(const QString& markdown) {
  const QString prepared = renderTables(renderMath(normalizeInlineMathSpans(markdown)));
  return HtmlSanitizer::sanitizeFragment(MarkdownTree::parse(prepared).html());
}

WebTextDriver::Contents MarkdownDriver::build(const Source& source) {
  Contents contents;
  contents.title = source.title;
  contents.docType = source.docType;
  contents.baseURL = source.baseURL;
  contents.sourceFile = source.sourceFile;

  // Page text is the plain text of the source as written; the page shows the rendered form.
  const MarkdownTree tree = MarkdownTree::parse(source.text);
  const TextChunks chunks = chunkTextBlocks(tree.plainTextBlocks());
  contents.pages = chunks.pages;
  for (const MarkdownHeading& heading : tree.headings()) {
    if (heading.title.isEmpty()) continue;
    contents.sections << Section::make(heading.title, chunks.pageOfBlock(heading.block), heading.level, heading.anchor);
  }
  contents.html = readerHTMLPage(renderBody(source.text));
  return contents;
}

MarkdownDriver::MarkdownDriver(const Source& source) : WebTextDriver(build(source)) {}

Result<DocumentDriverPtr> MarkdownDriver::openFile(const QString& path) {
  const auto text = readDocumentTextFile(path);
  if (!text) return std::unexpected(text.error());
  const QFileInfo info(path);
  return std::make_shared<MarkdownDriver>(Source{
      .text = *text,
      .title = info.completeBaseName(),
      .docType = QStringLiteral("markdown"),
      .baseURL = folderURL(info),
      .sourceFile = QUrl::fromLocalFile(info.absoluteFilePath()),
  });
}

Result<DocumentDriverPtr> MarkdownDriver::openDocx(const QString& path, const QString& cacheRoot) {
  const QFileInfo info(path);
  const QString source = DocumentIdentity::standardizedPath(info.absoluteFilePath());
  const QString root = cacheRoot.isEmpty() ? StandardFolders::applicationCache() : cacheRoot;
  const QString folder = QDir::cleanPath(root + QStringLiteral("/DOCX/") + DocumentIdentity::sha256Hex(source));
  const auto markdown = DocxConverter::markdownFromFile(path, folder);
  if (!markdown) return std::unexpected(markdown.error());
  return std::make_shared<MarkdownDriver>(Source{
      .text = *markdown,
      .title = info.completeBaseName(),
      .docType = QStringLiteral("docx"),
      .baseURL = QUrl::fromLocalFile(folder + QLatin1Char('/')),
      .sourceFile = QUrl::fromLocalFile(info.absoluteFilePath()),
  });
}
