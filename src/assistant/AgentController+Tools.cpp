/*
 * Carries out the assistant's tool calls: a tool name and its text arguments go in, and a text for
 * the model comes out, with bad arguments and a missing document answered by a sentence too.
 * Searches find pages through the document store's index or, failing that, by scoring the text of
 * each page, and the chosen pages are then quoted under page headings. Quiz tools check their
 * arguments and build a command line for the runtime to run. Page numbers are 1-based here and
 * become 0-based at the driver.
 */
#include "assistant/AgentController.h"

#include "assistant/AgentRuntime.h"
#include "base/Graphemes.h"
#include "documents/tabs/DocumentStore.h"
#include "documents/text/PageRange.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <climits>

namespace {

// These limits bound the size of a reply. At most, find_pages quotes 8 x 1800 = 14,400 characters,
// the document searches 8 x 1600 = 12,800 and extract_pages 12 x 2000 = 24,000, headings not
// counted.
constexpr int findPagesDefaultLimit = 4;
constexpr int findPagesMaximumLimit = 8;
constexpr int findPagesCharactersPerPage = 1800;
constexpr int searchDocumentPageLimit = 8;
constexpr int searchDocumentCharactersPerPage = 1600;
constexpr int findInPageExcerptCount = 3;
constexpr int findInPageRadius = 220;
constexpr int extractPagesPageLimit = 12;
constexpr int extractPagesCharactersPerPage = 2000;

const QString noQueryText = QStringLiteral("No query provided.");
const QString noDocumentText = QStringLiteral("No document open.");

// An absent argument and a blank one both come back empty, so callers need a single test.
QString toolArgument(const QMap<QString, QString>& input, const char* name) {
  return input.value(QString::fromLatin1(name)).trimmed();
}

// A whole number, kept within an int.
std::optional<int> toolWholeNumber(const QString& text) {
  // Read as 64 bits and then clamped, so 5000000000 becomes 2147483647 rather than wrapping round.
  const std::optional<qint64> number = AgentController::decimalInteger(text);
  if (!number) return std::nullopt;
  return int(std::clamp<qint64>(*number, INT_MIN, INT_MAX));
}

// The 1-based page's text as the driver gives it.
QString toolPageText(const DocumentDriver& driver, int page) { return driver.text(page - 1, page - 1); }

// With no current page this is page 1, and a page past the end becomes the last one: 12 in a
// document of 10 pages gives 10.
int toolCurrentPage(const AgentRuntime& runtime, const DocumentDriver& driver) {
  const int count = std::max(driver.pageCount(), 1);
  return std::clamp(runtime.viewport.currentPageNumber().value_or(1), 1, count);
}

// find_pages and search_global share everything but the limits and the text for no pages.
QString pageSearchResult(const QString& query, int limit, int charactersPerPage, const QString& nothingFound,
                         const AgentRuntime& runtime) {
  const DocumentStore* documents = runtime.documents;
  const DocumentDriverPtr driver = documents ? documents->driver() : nullptr;
  // Tested here although findPages tests it too: that function returns an empty list both for no
  // document and for no hits, and the two need different replies.
  if (!driver) return noDocumentText;
  const QList<int> pages = AgentController::findPages(query, limit, runtime);
  if (pages.isEmpty()) return nothingFound;
  return AgentController::pageExcerpts(pages, *driver, charactersPerPage);
}

QString findInPageResult(const QString& query, const AgentRuntime& runtime) {
  const DocumentStore* documents = runtime.documents;
  const DocumentDriverPtr driver = documents ? documents->driver() : nullptr;
  if (!driver) return noDocumentText;
  const int page = toolCurrentPage(runtime, *driver);
  const QString text = toolPageText(*driver, page).trimmed();
  const QString pageNumber = QString::number(page);
  if (text.isEmpty()) return QStringLiteral("Current page ") + pageNumber + QStringLiteral(" has no extracted text.");
  // The ranges are offsets into this trimmed text, so the excerpts below must be cut from the same
  // string.
  const QList<FoldedString::Range> matches = AgentController::foldedOccurrences(query, text);
  if (matches.isEmpty()) {
    return QStringLiteral("No matches found for '") + query + QStringLiteral("' on page ") + pageNumber + u'.';
  }
  QStringList excerpts;
  for (const FoldedString::Range& match : matches.first(std::min<qsizetype>(matches.size(), findInPageExcerptCount))) {
    excerpts << AgentController::excerpt(match, text, findInPageRadius);
  }
  // The count covers all matches, while the excerpts stop at three: seven matches are reported as
  // 7 and three are quoted.
  return QStringLiteral("Found '") + query + QStringLiteral("' on page ") + pageNumber + QStringLiteral(" with ") +
         QString::number(matches.size()) + QStringLiteral(" match") +
         (matches.size() == 1 ? QString() : QStringLiteral("es")) + QStringLiteral(". Excerpts:\n\n") +
         excerpts.join(QStringLiteral("\n\n"));
}

QString extractPagesResult(const QString& selection, const AgentRuntime& runtime) {
  const DocumentStore* documents = runtime.documents;
  const DocumentDriverPtr driver = documents ? documents->driver() : nullptr;
  if (!driver) return noDocumentText;
  // The page count goes into the parser; a selection it rejects and one that leaves no pages get
  // the same reply.
  const std::optional<QList<int>> pages = parsePageSelection(selection, std::max(driver->pageCount(), 1));
  if (!pages || pages->isEmpty()) {
    return QStringLiteral("Invalid pages spec '") + selection + QStringLiteral("'. Use formats like '3' or '1,3-5'.");
  }
  // A selection of 20 pages is answered with its first 12.
  return AgentController::pageExcerpts(pages->first(std::min<qsizetype>(pages->size(), extractPagesPageLimit)), *driver,
                                       extractPagesCharactersPerPage);
}

// The quiz tools' arguments are pasted into a quiz command that is read again, so each must be
// only what it claims to be: text that steered the model could otherwise add options of its own
// (another source, another generator).
const QString invalidQuizArgumentsText = QStringLiteral(
    "Invalid quiz arguments: use a page range like 3-5, a type (mixed, supported, cloze, definition, "
    "fact) and a whole-number count.");

// A page number, a dash range, "all", or the current page as the tool descriptions offer it.
bool isQuizRangeArgument(const QString& range) {
  // The anchors make the whole argument fit one form: "7", "3-5" and "ALL" pass, "3-5 --count 90"
  // does not. The argument has to be trimmed beforehand, because $ also matches before a final
  // line break.
  static const QRegularExpression pages(QStringLiteral("^(?:[0-9]+(?:-[0-9]+)?|a|all|p|page)$"),
                                        QRegularExpression::CaseInsensitiveOption);
  return range.isEmpty() || pages.match(range).hasMatch();
}

// An empty type means the argument was left out; the command then carries no type option.
bool isQuizTypeArgument(const QString& type) {
  static const QStringList modes = {QStringLiteral("mixed"), QStringLiteral("supported"), QStringLiteral("cloze"),
                                    QStringLiteral("definition"), QStringLiteral("fact")};
  return type.isEmpty() || modes.contains(type.toLower());
}

bool isQuizCountArgument(const QString& count) { return count.isEmpty() || toolWholeNumber(count).has_value(); }

// What a quiz command reports when it started nothing, or a plain sentence when it said nothing.
QString quizNotStartedText(const AgentQuizOutcome& outcome) {
  const QString message = outcome.message.trimmed();
  return message.isEmpty() ? QStringLiteral("The quiz could not be started.") : message;
}

// All arguments are checked before anything is looked up or started. The section name is free
// text, so it is used for the outline lookup and in replies but is not put into the command; just
// the page numbers found for it are.
QString createQuizResult(const QMap<QString, QString>& input, const AgentRuntime& runtime) {
  QString range = toolArgument(input, "range");
  const QString section = toolArgument(input, "section");
  const QString type = toolArgument(input, "type").toLower();
  const QString count = toolArgument(input, "count");
  if (!isQuizRangeArgument(range) || !isQuizTypeArgument(type) || !isQuizCountArgument(count)) {
    return invalidQuizArgumentsText;
  }
  // An explicit range wins over a section, and the outline is then not consulted.
  if (range.isEmpty() && !section.isEmpty()) {
    const DocumentStore* documents = runtime.documents;
    const DocumentDriverPtr driver = documents ? documents->driver() : nullptr;
    if (!driver) return noDocumentText;
    // The outline as the store publishes it: a PDF's bookmarks are read on a worker.
    const std::optional<std::pair<int, int>> pages =
        AgentController::sectionPageRange(section, documents->documentSections(), std::max(driver->pageCount(), 1));
    if (!pages) {
      return QStringLiteral("Could not resolve section '") + section +
             QStringLiteral(
                 "' from the document outline. Use find_pages to locate it, then call create_quiz with an "
                 "explicit range.");
    }
    // Built in the same form the range check accepts: a section on page 12 alone gives "12", one
    // from 12 to 15 gives "12-15".
    range = pages->first == pages->second ? QString::number(pages->first)
                                          : QString::number(pages->first) + u'-' + QString::number(pages->second);
  }

  // Range 3-5, type cloze and count 10 give "--pages 3-5 --type cloze --count 10". With no
  // arguments the command is empty, which the reply describes as recent reading history.
  QStringList command;
  if (!range.isEmpty()) command << QStringLiteral("--pages ") + range;
  if (!type.isEmpty()) command << QStringLiteral("--type ") + type;
  if (!count.isEmpty()) command << QStringLiteral("--count ") + count;
  const AgentQuizOutcome outcome = runtime.callRunQuizCommand(command.join(u' '));
  if (!outcome.started) return quizNotStartedText(outcome);

  QString subject;
  // The range is filled in by now, either given or resolved from the section, so the brackets are
  // not left empty.
  if (!section.isEmpty()) {
    subject = QStringLiteral("section ") + section + QStringLiteral(" (pages ") + range + u')';
  } else if (!range.isEmpty()) {
    subject = QStringLiteral("pages ") + range;
  } else {
    subject = QStringLiteral("recent reading history");
  }
  return QStringLiteral("Quiz started for ") + subject + u'.';
}

// Takes neither a section nor a type, and hands its command to a different runner than
// create_quiz.
QString createFastQuizResult(const QMap<QString, QString>& input, const AgentRuntime& runtime) {
  const QString range = toolArgument(input, "range");
  const QString count = toolArgument(input, "count");
  if (!isQuizRangeArgument(range) || !isQuizCountArgument(count)) return invalidQuizArgumentsText;
  QStringList command;
  if (!range.isEmpty()) command << QStringLiteral("--pages ") + range;
  if (!count.isEmpty()) command << QStringLiteral("--count ") + count;
  const AgentQuizOutcome outcome = runtime.callRunFastQuizCommand(command.join(u' '));
  if (!outcome.started) return quizNotStartedText(outcome);
  return QStringLiteral("Fast local quiz started for ") +
         (range.isEmpty() ? QStringLiteral("recent reading history") : range) + u'.';
}

}  // namespace

// Each name leads to one handler, and required arguments are tested before the document, so an
// empty query is reported even when no document is open.
QString AgentController::runTool(const QString& name, const QMap<QString, QString>& input,
                                 const AgentRuntime& runtime) {
  if (name == QLatin1String("find_pages") || name == QLatin1String("search_global") ||
      name == QLatin1String("search_document")) {
    const QString query = toolArgument(input, "query");
    if (query.isEmpty()) return noQueryText;
    // The two document searches behave alike and ignore max_pages.
    if (name != QLatin1String("find_pages")) {
      return pageSearchResult(query, searchDocumentPageLimit, searchDocumentCharactersPerPage,
                              QStringLiteral("No matches found in the document for '") + query + QStringLiteral("'."),
                              runtime);
    }
    // A request for 20 pages gives 8, one for 0 gives 1, and a value that yields no number gives
    // the default of 4.
    const int limit = std::clamp(toolWholeNumber(toolArgument(input, "max_pages")).value_or(findPagesDefaultLimit), 1,
                                 findPagesMaximumLimit);
    return pageSearchResult(query, limit, findPagesCharactersPerPage,
                            QStringLiteral("No matching pages found for '") + query + QStringLiteral("'."), runtime);
  }
  if (name == QLatin1String("find_in_page")) {
    const QString query = toolArgument(input, "query");
    if (query.isEmpty()) return noQueryText;
    return findInPageResult(query, runtime);
  }
  if (name == QLatin1String("extract_pages")) {
    const QString selection = toolArgument(input, "pages");
    if (selection.isEmpty()) return QStringLiteral("No pages provided.");
    return extractPagesResult(selection, runtime);
  }
  if (name == QLatin1String("create_quiz")) return createQuizResult(input, runtime);
  if (name == QLatin1String("create_fast_quiz")) return createFastQuizResult(input, runtime);
  if (name == QLatin1String("get_reading_progress")) return runtime.callGetReadingProgress();
  if (name == QLatin1String("get_pages_since_last_agent_call")) return runtime.callGetPagesSinceLastAgentCall();
  return QStringLiteral("Unsupported tool: ") + name;
}

QString AgentController::runThreadTool(const QString& name, const QMap<QString, QString>& input,
                                       const AgentRuntime& runtime) {
  // Names are checked against this list before anything runs, so quiz and reading-progress tools
  // are refused here. A tool newly added to runTool stays refused until it is listed.
  static const QStringList readOnlyTools = {QStringLiteral("search_document"), QStringLiteral("search_global"),
                                            QStringLiteral("find_pages"), QStringLiteral("extract_pages"),
                                            QStringLiteral("find_in_page")};
  if (!readOnlyTools.contains(name)) return QStringLiteral("Unknown tool '") + name + QStringLiteral("'.");
  return runTool(name, input, runtime);
}

QList<int> AgentController::findPages(const QString& query, int limit, const AgentRuntime& runtime) {
  const DocumentStore* documents = runtime.documents;
  const DocumentDriverPtr driver = documents ? documents->driver() : nullptr;
  if (limit <= 0 || !driver) return {};
  // The index is used once it is at rest and covers the whole document. With 299 of 300 pages
  // indexed, a hit on the last page could be missed, so the pages are scanned instead.
  if (!documents->searchIndexing() && documents->searchIndexedPageCount() >= std::max(driver->pageCount(), 1)) {
    QList<int> pages;
    for (const DocumentSearchResult& hit : documents->searchIndex().search(query, limit)) {
      if (pages.size() == limit) break;
      // The index counts pages from 0, callers from 1.
      pages << hit.pageIndex + 1;
    }
    // An index search without hits is not final: the scan below matches parts of words as well and
    // may still find pages.
    if (!pages.isEmpty()) return pages;
  }
  QList<int> pages;
  for (const Scored& candidate : scoredPages(query, *driver)) {
    if (pages.size() == limit) break;
    pages << int(candidate.page);
  }
  return pages;
}

// Reads the text of the whole document through the driver on each call, so its cost grows with the
// number of pages. The result holds the pages with at least one term, best first.
QList<AgentController::Scored> AgentController::scoredPages(const QString& query, const DocumentDriver& driver) {
  static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}]+"),
                                             QRegularExpression::UseUnicodePropertiesOption);
  const QString lowered = query.toLower();
  QStringList terms;
  for (const QString& piece : lowered.split(separators, Qt::SkipEmptyParts)) {
    // Pieces under three code units, such as "of" or "is", are dropped; a query made up of nothing
    // else finds no pages. A word repeated in the query counts each time.
    if (piece.size() >= 3) terms << piece;
  }
  if (terms.isEmpty()) return {};
  // The phrase is the whole query, short words and inner punctuation included, not the terms
  // joined together.
  const QString phrase = lowered.trimmed();

  QList<Scored> scored;
  const int count = std::max(driver.pageCount(), 1);
  for (int page = 1; page <= count; ++page) {
    const QString text = toolPageText(driver, page).toLower();
    if (text.isEmpty()) continue;
    const qint64 matched =
        std::count_if(terms.cbegin(), terms.cend(), [&text](const QString& term) { return text.contains(term); });
    if (matched == 0) continue;
    // For "heat transfer rate", a page with the exact phrase scores 12 + 6 + 12 = 30, one with the
    // three words scattered 18, and one with two of them 8. A single term earns no phrase bonus,
    // since that would reward the same hit twice.
    qint64 score = 4 * matched;
    if (matched == terms.size()) score += 6;
    if (terms.size() >= 2 && text.contains(phrase)) score += 12;
    scored.append({page, score, matched});
  }
  // Equal scores go in page order, so the same query gives the same list each time.
  std::ranges::stable_sort(scored, [](const Scored& a, const Scored& b) {
    return a.score != b.score ? a.score > b.score : a.page < b.page;
  });
  return scored;
}

QString AgentController::pageExcerpts(const QList<int>& pages, const DocumentDriver& driver, int maxCharacters) {
  QStringList entries;
  for (const int page : pages) {
    QString text = toolPageText(driver, page).trimmed();
    // The limit is in user-perceived characters, whereas the sizes compared next are in code
    // units; a shorter prefix still means that something was cut off, and only then are the dots
    // added.
    const QString cut = graphemePrefix(text, maxCharacters);
    if (cut.size() < text.size()) text = cut + QStringLiteral("...");
    entries << QStringLiteral("### Page ") + QString::number(page) + u'\n' + text;
  }
  return entries.join(QStringLiteral("\n\n"));
}

QList<FoldedString::Range> AgentController::foldedOccurrences(const QString& needle, const QString& text) {
  // Found in the folded text, answered in the text's own offsets: folding changes lengths ("ß"
  // folds to "ss", "ﬁ" to "fi", accents go), so folded offsets would cut excerpts beside the match.
  return FoldedString::fold(text).find(needle);
}

QString AgentController::excerpt(const FoldedString::Range& match, const QString& text, int radius) {
  const int length = int(text.size());
  // The start is clamped first because it is the lower bound for the end; a range outside the text
  // thus becomes an empty one inside it.
  const int matchStart = std::clamp(match.start, 0, length);
  const int matchEnd = std::clamp(match.end, matchStart, length);
  // Whole characters each side, so that no pair or cluster is cut in two.
  QTextBoundaryFinder before(QTextBoundaryFinder::Grapheme, text);
  before.setPosition(matchStart);
  // A match that begins or ends inside a character is widened outwards, so the excerpt holds the
  // whole match.
  if (!before.isAtBoundary()) before.toPreviousBoundary();
  // With radius 220 in 1000 plain characters, a match at 300 to 306 gives 80 to 526 with dots on
  // both sides. A match at 100 to 106 starts at 0 and gets no leading dots.
  for (int i = 0; i < radius && before.position() > 0; ++i) before.toPreviousBoundary();
  QTextBoundaryFinder after(QTextBoundaryFinder::Grapheme, text);
  after.setPosition(matchEnd);
  if (!after.isAtBoundary()) after.toNextBoundary();
  for (int i = 0; i < radius && after.position() < length; ++i) after.toNextBoundary();
  // The finder reports -1 when it has no boundary to offer; that is read as the start of the text
  // here and as its end below.
  const int start = int(std::max<qsizetype>(before.position(), 0));
  const int end = int(after.position() < 0 ? length : after.position());

  QString result = text.mid(start, end - start).trimmed();
  // The dots depend on the offsets, not on the white space trimmed above.
  if (start > 0) result.prepend(QStringLiteral("..."));
  if (end < length) result.append(QStringLiteral("..."));
  return result;
}

QString AgentController::fallbackAnswer(const QString& lastToolResult) {
  const QString text = lastToolResult.trimmed();
  if (text.isEmpty()) return QStringLiteral("I could not retrieve enough page text to answer that precisely.");
  // These openings must match the wording of the search replies built in this file. If that
  // wording changes, a failed search would be introduced as something found.
  if (text.startsWith(QLatin1String("No matching pages")) || text.startsWith(QLatin1String("No matches found"))) {
    return text;
  }
  return QStringLiteral("Here is what I found:\n\n") + text;
}
