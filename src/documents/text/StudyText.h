#pragma once

#include "base/PageTexts.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// Page text as the study features read it (cloze stems, key terms, question chips, the entity
// index): the page's own prose, with its furniture set aside. A page's text comes in blocks
// (blank lines between them) of lines; a block is prose, a heading, or other (code, a table, a
// list of names, a caption, a definition term), and page numbers, running heads and feet (the
// lines at a page's edges that the pages around it repeat) and footnote marks are dropped.
// Pure and safe on any thread.
namespace StudyText {

struct Block {
  enum class Kind { prose, heading, other };
  Kind kind = Kind::prose;
  // Prose and headings: the lines joined by single spaces, words broken at a line end made
  // whole, footnote marks gone. Other blocks keep their lines.
  QString text;

  bool operator==(const Block&) const = default;
};

// The form two running lines are compared in: lower case, digits gone, white space single.
QString runningLineKey(const QString& line);

// The keys of the lines at the edges of page `index` (its first and last three lines) that at
// least two other pages within `radius` pages of it also have at one of their edges. Running
// heads change with the chapter, so they are looked for among the neighbours, not the document.
inline constexpr int runningRadius = 4;
QSet<QString> runningLinesAt(int index, int pageCount, const std::function<QString(int)>& pageText,
                             int radius = runningRadius);

// The blocks of one page in order, furniture removed (a block left empty is dropped).
QList<Block> blocks(const QString& pageText, const QSet<QString>& runningLines = {});

// The prose blocks of a page joined by blank lines: what sentences and terms are taken from.
QString prose(const QString& pageText, const QSet<QString>& runningLines = {});

// Every block of a page, furniture gone, one block apart from the next by a blank line: a heading
// never runs into the sentence after it. Reading this again with blocks() gives the same kinds.
QString cleaned(const QString& pageText, const QSet<QString>& runningLines = {});
QString cleanedAt(int index, int pageCount, const std::function<QString(int)>& pageText);

// The prose of page `index`, its running lines found among its neighbours.
QString proseAt(int index, int pageCount, const std::function<QString(int)>& pageText);

// The prose of a document's pages, each page's running lines found among its neighbours, read a
// page at a time: the texts of the pages around the last one asked for are kept for the next, so
// reading in page order reads each page's text once and holds only a few.
class ProseOfPages {
 public:
  explicit ProseOfPages(PageTexts pageTexts) : pageTexts_(std::move(pageTexts)) {}
  int size() const { return pageTexts_.size(); }
  QString at(int page);

 private:
  PageTexts pageTexts_;
  QHash<int, QString> near_;
};

// Whether a line is only a page number: "14", "xii", "Page 3", "2 / 21", "3 of 40".
bool isPageNumberLine(const QString& line);

// Whether a text reads as a page reference or a bare number ("page 30", "p. 4", "Figure 2",
// "2.1"): never a term to learn.
bool isReferenceOrNumber(const QString& text);

}  // namespace StudyText
