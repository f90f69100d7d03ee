#pragma once

#include "base/PageTexts.h"
#include "retrieval/DocumentSearchResult.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stop_token>

// The full-text index of one document's pages: an immutable value that shares its built data,
// so copies are cheap and a copy may be searched from any thread. Built off the main thread,
// searched synchronously (a search over a thousand pages takes well under a millisecond or two).
// It keeps each page's words as numbers and the pages that hold each term, a few bytes a word,
// and reads the texts of the pages it answers with again for their snippets: it holds on to the
// page texts it was built from (a list stays shared, a reader is kept).
class DocumentSearchIndex {
 public:
  // Where a section of the document starts; search results carry the title of the last section
  // that starts on or before their page.
  struct Section {
    QString title;
    int pageIndex = 0;
  };
  // Called on the building thread after each page with the number of pages indexed so far.
  using Progress = std::function<void(int indexedPages)>;

  // The index of no pages: every search gives no results.
  DocumentSearchIndex();
  static DocumentSearchIndex empty() { return {}; }

  // Indexes the page texts (page i is pageTexts.at(i)), a few pages at a time. Pure and
  // thread-safe; run it on a worker (a long document is folded on a few threads of its own
  // meanwhile). A stop requested while it runs abandons the work and gives the empty index.
  static DocumentSearchIndex build(const PageTexts& pageTexts, const QList<Section>& sections,
                                   const Progress& progress = {}, std::stop_token stop = {});

  int pageCount() const;
  bool isEmpty() const { return pageCount() == 0; }

  // Pages matching the query, best first, at most `limit`. Ranked by BM25 over the distinct
  // query terms, raised for pages that hold more of the terms and for pages that hold the
  // query as a phrase; ties go to the earlier page. An empty query or limit <= 0 gives [].
  QList<DocumentSearchResult> search(const QString& query, int limit) const;

 private:
  struct Data;
  explicit DocumentSearchIndex(std::shared_ptr<const Data> data);
  std::shared_ptr<const Data> data_;
};
