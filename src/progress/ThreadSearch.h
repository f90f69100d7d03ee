#pragma once

#include "threads/records/PassageThread.h"
#include "threads/records/PassageThreadComment.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// How the threads list matches a search: by the words of a thread's quote and comments, case and
// accents ignored, each query word a prefix of a thread word or the other way round.
namespace ThreadSearch {

// The words of a text: folded (case and accents), lower-cased and split at every character that
// is neither a letter nor a number; no empty pieces.
QStringList searchTokens(const QString& text);
// The quote, then each comment's text, joined with spaces.
QString threadText(const PassageThread& thread, const QList<PassageThreadComment>& comments);
// True when every word of the query, the product's name left out, has a thread word that begins
// with it or with which it begins; a query without such words matches every thread.
bool threadMatchesSearch(const QString& threadText, const QString& query);

// What the threads list shows. With a query blank once trimmed: the archived threads while the
// switch is on, else the active ones newest first. With a query: the active then the archived
// threads whose quote and comments match it, whatever the switch says. The archived threads are
// asked for only when they are shown or searched; `comments` gives a thread's comments.
QList<PassageThread> shownThreads(const QList<PassageThread>& active,
                                  const std::function<QList<PassageThread>()>& archived, const QString& query,
                                  bool showArchived,
                                  const std::function<QList<PassageThreadComment>(const PassageThread&)>& comments);
// A card's quote: whole up to 90 characters, else its first 90 and "…".
QString quotePreview(const QString& quote);
// "1 comment", "0 comments", "3 comments".
QString commentCountText(qsizetype count);
// The line of an empty list: no match for the trimmed query, no archived threads, or none yet.
QString emptyListText(const QString& query, bool showArchived);

}  // namespace ThreadSearch
