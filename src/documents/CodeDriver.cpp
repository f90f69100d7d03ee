/*
 * Shows source text as numbered, coloured lines and picks lines from it for recall questions. The
 * constructor splits the text once with splitLines, and both the page texts and the HTML are made
 * from that one list, so their line numbers agree. The list then stays in lines_, where
 * codeRecallCandidates maps a page range back to lines. The HTML and page texts are finished
 * during construction; picking candidates only reads.
 */
#include "documents/CodeDriver.h"

#include "documents/CodeHighlighter.h"
#include "documents/DocumentTextFile.h"
#include "documents/ReaderPage.h"

#include <QFileInfo>

#include <algorithm>

namespace {

QString codePageText(const QStringList& lines, int page) {
  const qsizetype first = qsizetype(page) * CodeDriver::kLinesPerPage;
  return QStringList(lines.mid(first, CodeDriver::kLinesPerPage)).join(QLatin1Char('\n'));
}

QString codeBody(const QStringList& lines, const QString& language) {
  // Coloured over the whole text, so a rule that looks across lines sees them all.
  const QString text = lines.join(QLatin1Char('\n'));
  const QList<CodeHighlighter::Role> roles = CodeHighlighter::roles(text, language);
  QString body = QStringLiteral("<body class=\"tw-code-page\">\n<pre class=\"tw-code\" data-language=\"") +
                 language.toHtmlEscaped() + QStringLiteral("\">");
  qsizetype offset = 0;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    body += QStringLiteral("<span class=\"tw-line\" id=\"L%1\">").arg(i + 1) +
            CodeHighlighter::lineHtml(line, roles.mid(offset, line.size())) + QStringLiteral("</span>");
    // The extra 1 is the line feed that join put between the lines; without it the colours would
    // drift one more unit with each line. Lines "ab" and "c" start at offsets 0 and 3.
    offset += line.size() + 1;
  }
  body += QStringLiteral("</pre>\n");
  return body;
}

bool isMeaningfulLine(const QString& trimmed) {
  // The length is that of the trimmed line, so "return;" with 7 characters is dropped and "return
  // x;" with 9 can pass.
  if (trimmed.size() < 8) return false;
  static const char* const commentStarts[] = {"//", "#", "/*", "*", "--"};
  for (const char* start : commentStarts) {
    if (trimmed.startsWith(QLatin1String(start))) return false;
  }
  // Only brackets and punctuation ("});", "]]>") are not worth recalling.
  return std::any_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

QString leadingWhitespace(const QString& line) {
  qsizetype n = 0;
  while (n < line.size() && (line[n] == QLatin1Char(' ') || line[n] == QLatin1Char('\t'))) ++n;
  return line.left(n);
}

}  // namespace

QStringList CodeDriver::splitLines(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c != QLatin1Char('\n') && c != QLatin1Char('\r')) continue;
    lines << text.mid(start, i - start);
    // CR LF is one line end; without this skip its LF would add an empty line.
    if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
    start = i + 1;
  }
  // Only text after the last line end makes a further line: "a\n" gives one line, "a\n\n" gives
  // "a" and an empty one.
  if (start < text.size()) lines << text.mid(start);
  return lines;
}

CodeDriver::CodeDriver(const Source& source) : CodeDriver(source, splitLines(source.text)) {}

// The base class is built before the members, so the lambda still sees the whole list; lines is
// moved into lines_ only afterwards.
CodeDriver::CodeDriver(const Source& source, QStringList lines)
    : WebTextDriver([&] {
        const QString language = languageName(source.extension);
        Contents contents;
        contents.title = source.title;
        contents.docType = QStringLiteral("code");
        // Rounds up and keeps at least one page: 0 or 80 lines make 1 page, 81 make 2.
        const int pages = std::max<int>(1, int((lines.size() + kLinesPerPage - 1) / kLinesPerPage));
        for (int page = 0; page < pages; ++page) contents.pages << codePageText(lines, page);
        contents.html = readerHTMLPage(codeBody(lines, language));
        contents.baseURL = source.baseURL;
        contents.sourceFile = source.sourceFile;
        return contents;
      }()),
      language_(languageName(source.extension)),
      lines_(std::move(lines)) {}

Result<DocumentDriverPtr> CodeDriver::openFile(const QString& path) {
  const auto text = readDocumentTextFile(path);
  if (!text) return std::unexpected(text.error());
  const QFileInfo info(path);
  return std::make_shared<CodeDriver>(Source{
      .text = *text,
      .title = info.fileName(),
      .extension = info.suffix(),
      .baseURL = folderURL(info),
      .sourceFile = QUrl::fromLocalFile(info.absoluteFilePath()),
  });
}

QList<CodeRecallCandidate> CodeDriver::codeRecallCandidates(int limit, int firstPageIndex, int lastPageIndex) const {
  const qsizetype count = lines_.size();
  if (count < 3) return {};
  if (firstPageIndex > lastPageIndex) std::swap(firstPageIndex, lastPageIndex);
  const int firstPage = std::max(0, firstPageIndex);
  const int lastPage = std::min(pageCount() - 1, lastPageIndex);
  if (firstPage > lastPage) return {};
  const qsizetype firstLine = qsizetype(firstPage) * kLinesPerPage;
  // The last page may be short, so the range is cut at the last line: page 1 of a 100-line file
  // covers indexes 80 to 99.
  const qsizetype lastLine = std::min(count - 1, qsizetype(lastPage) * kLinesPerPage + kLinesPerPage - 1);

  QList<qsizetype> chosen;
  QSet<QString> answers;
  for (qsizetype i = firstLine; i <= lastLine; ++i) {
    const QString trimmed = lines_[i].trimmed();
    // Repeats are compared without indentation and the first one is kept, so no two candidates
    // share a trimmed answer.
    if (!isMeaningfulLine(trimmed) || answers.contains(trimmed)) continue;
    answers.insert(trimmed);
    chosen << i;
  }

  const qsizetype wanted = std::max(limit, 1);
  if (chosen.size() > wanted) {
    QList<qsizetype> spread;
    // Integer division spreads the picks without repeating one: 10 lines with 4 wanted give
    // positions 0, 2, 5 and 7.
    for (qsizetype k = 0; k < wanted; ++k) spread << chosen[k * chosen.size() / wanted];
    chosen = spread;
  }

  QList<CodeRecallCandidate> candidates;
  for (const qsizetype line : chosen) {
    CodeRecallCandidate candidate;
    candidate.lineNumber = int(line + 1);
    candidate.answer = lines_[line];
    // The window is cut at the ends of the file, not of the page range, so the context may come
    // from a neighbouring page.
    for (qsizetype i = std::max<qsizetype>(0, line - 3); i <= std::min(count - 1, line + 3); ++i) {
      candidate.promptLines << (i == line ? leadingWhitespace(lines_[i]) + missingLineMarker() : lines_[i]);
    }
    candidates << candidate;
  }
  return candidates;
}
