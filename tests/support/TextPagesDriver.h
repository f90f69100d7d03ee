#pragma once

#include "documents/DocumentDriver.h"

#include <QString>
#include <QStringList>

#include <utility>

// A document whose pages hold the given texts; immutable, so it may be read from any thread.
class TextPagesDriver : public DocumentDriver {
 public:
  TextPagesDriver(QStringList pages, QString title, QString docType = QStringLiteral("txt"))
      : pages_(std::move(pages)), title_(std::move(title)), docType_(std::move(docType)) {}
  QString title() const override { return title_; }
  int pageCount() const override { return static_cast<int>(pages_.size()); }
  QString text(int fromPage, int toPage) const override {
    return joinPageTexts(pageCount(), fromPage, toPage, [this](int page) { return pages_.at(page); });
  }
  QString readableText(int fromPage, int toPage) const override { return text(fromPage, toPage); }
  QList<Section> outlineSections() const override { return {}; }
  QString docType() const override { return docType_; }

 private:
  QStringList pages_;
  QString title_;
  QString docType_;
};
