#pragma once

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfSelection.h"
#include "retrieval/FoldedString.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The page texts of one PDF as find searches them: the texts the page-text cache holds (equal to
// the view's page texts, so offsets find characters), each folded once on first use. Searched
// from worker threads; immutable apart from that folding, which is safe from any thread.
class PdfFindText {
 public:
  PdfFindText(PdfDocument document, QStringList texts);

  const PdfDocument& document() const { return document_; }
  int pageCount() const { return int(texts_.size()); }
  const QString& pageText(int page) const { return texts_[page]; }
  const FoldedString& folded(int page) const;

  // Every occurrence of the term on pages [from, to), page after page, each page's in text
  // order, blind to case and accents; returns early, with what it has, once `cancelled` is set.
  QList<PdfTextSpan> find(const QString& term, int from, int to, const std::atomic<bool>* cancelled = nullptr) const;

 private:
  struct Page {
    std::once_flag once;
    std::optional<FoldedString> folded;
  };

  PdfDocument document_;
  QStringList texts_;
  std::unique_ptr<Page[]> pages_;
};
