/*
 * Serves page texts from a held list or a shared reader, with the page count fixed at
 * construction.
 */
#include "base/PageTexts.h"

PageTexts::PageTexts(QStringList texts) : list_(std::move(texts)), count_(int(list_.size())) {}

// An empty reader gives zero pages whatever the count, so at() never calls it.
PageTexts::PageTexts(int count, Reader reader)
    : reader_(reader ? std::make_shared<const Reader>(std::move(reader)) : nullptr), count_(reader_ ? count : 0) {}

QString PageTexts::at(int page) const {
  if (page < 0 || page >= count_) return {};
  return reader_ ? (*reader_)(page) : list_.at(page);
}

QStringList PageTexts::toList() const {
  if (!reader_) return list_;
  QStringList texts;
  texts.reserve(count_);
  for (int page = 0; page < count_; ++page) texts.append((*reader_)(page));
  return texts;
}
