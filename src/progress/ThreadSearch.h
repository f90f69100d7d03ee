#pragma once

#include "threads/records/PassageThread.h"
#include "threads/records/PassageThreadComment.h"

#include <QList>
#include <QString>
#include <QStringList>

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

}  // namespace ThreadSearch
