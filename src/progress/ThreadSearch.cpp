/*
 * Chooses which comment threads the list shows and words its previews, counts and empty message. A
 * search breaks the query and each thread's quote and comments into folded lower-case words and
 * compares them by prefix. Threads and comments come through callbacks, so archived threads are
 * fetched only when they are to be shown or searched.
 */
#include "progress/ThreadSearch.h"

#include "base/Graphemes.h"
#include "retrieval/FoldedString.h"

#include <QSet>

#include <algorithm>

namespace {
// The product's own name says nothing about which thread is meant.
const QString threadSearchIgnoredToken = QStringLiteral("tarnwick");
// Counted in graphemes, so a preview never cuts an accented letter or an emoji in half.
constexpr int threadQuotePreviewLength = 90;
}  // namespace

namespace ThreadSearch {

QStringList searchTokens(const QString& text) {
  const QString folded = FoldedString::fold(text).text().toLower();
  QStringList tokens;
  QString token;
  // Whole code points are walked because a letter outside the basic plane takes two QChars,
  // neither of which is a letter by itself.
  for (const char32_t character : folded.toUcs4()) {
    if (QChar::isLetterOrNumber(character)) {
      token += QString::fromUcs4(&character, 1);
    } else if (!token.isEmpty()) {
      tokens << token;
      token.clear();
    }
  }
  // A word that ends the text has no separator after it to store it.
  if (!token.isEmpty()) tokens << token;
  return tokens;
}

QString threadText(const PassageThread& thread, const QList<PassageThreadComment>& comments) {
  QStringList parts{thread.quote};
  for (const PassageThreadComment& comment : comments) parts << comment.text;
  return parts.join(u' ');
}

// Each query word must match some word of the text, in either direction: "read" finds "reading",
// and "readings" finds "reading" as well. Word order does not matter.
bool threadMatchesSearch(const QString& threadText, const QString& query) {
  QStringList queryTokens = searchTokens(query);
  queryTokens.removeAll(threadSearchIgnoredToken);
  // A query of nothing but punctuation or the ignored name leaves no words and so matches every
  // thread.
  if (queryTokens.isEmpty()) return true;
  const QStringList tokens = searchTokens(threadText);
  const QSet<QString> words(tokens.begin(), tokens.end());
  return std::all_of(queryTokens.cbegin(), queryTokens.cend(), [&words](const QString& token) {
    return std::any_of(words.cbegin(), words.cend(),
                       [&token](const QString& word) { return word.startsWith(token) || token.startsWith(word); });
  });
}

QList<PassageThread> shownThreads(const QList<PassageThread>& active,
                                  const std::function<QList<PassageThread>()>& archived, const QString& query,
                                  bool showArchived,
                                  const std::function<QList<PassageThreadComment>(const PassageThread&)>& comments) {
  QList<PassageThread> newestFirst = active;
  // The stable sort keeps threads created at the same moment in the order they were given.
  std::ranges::stable_sort(newestFirst, std::greater{}, &PassageThread::createdAt);
  const QString trimmed = query.trimmed();
  if (trimmed.isEmpty()) return showArchived ? archived() : newestFirst;
  QList<PassageThread> shown;
  // A search covers active and archived threads whatever showArchived says. Archived matches
  // follow the active ones and are not merged by date.
  for (const PassageThread& thread : newestFirst + archived()) {
    if (threadMatchesSearch(threadText(thread, comments(thread)), trimmed)) shown << thread;
  }
  return shown;
}

QString quotePreview(const QString& quote) {
  if (graphemeCount(quote) <= threadQuotePreviewLength) return quote;
  return graphemePrefix(quote, threadQuotePreviewLength) + QStringLiteral("…");
}

QString commentCountText(qsizetype count) {
  return QString::number(count) + (count == 1 ? QStringLiteral(" comment") : QStringLiteral(" comments"));
}

// The query is tested first because a search ignores showArchived, so its message must not speak
// of archived threads alone.
QString emptyListText(const QString& query, bool showArchived) {
  const QString trimmed = query.trimmed();
  if (!trimmed.isEmpty()) return QStringLiteral("No comments match “") + trimmed + QStringLiteral("”.");
  if (showArchived) return QStringLiteral("No archived threads.");
  return QStringLiteral("No threads yet. Select text or use :comment to start one.");
}

}  // namespace ThreadSearch
