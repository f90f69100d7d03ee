#pragma once

#include "base/PageTexts.h"
#include "xray/XRayEntry.h"
#include "xray/XRayTagger.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// Builds a document's entity index: the people, places and organizations named on at least two
// pages, each with the page and passage where it is first named. Pure and safe on any thread; a
// build always runs to its end, and a caller that lost interest drops the result.
namespace XRayIndex {

// `pageTexts.at(k)` is page k + 1, read a page at a time. Entries come in the order their names
// first appear. The first form reads only the pages' prose (StudyText); the second reads the
// texts as given.
QList<XRayEntry> build(const PageTexts& pageTexts);
QList<XRayEntry> build(const PageTexts& pageTexts, const XRayTagger& tagger);

// Lower-case words never taken as a whole name: months (but "may"), weekdays and the words of
// a book's parts.
const QSet<QString>& stopWords();

}  // namespace XRayIndex
