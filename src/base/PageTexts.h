#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>

// The texts of a document's pages, read a page at a time: a list held whole, or a reader that
// makes a page's text when asked (a document that keeps its file's bytes makes it from them as
// quickly as a copy would give it, so nothing needs every text at once). A cheap copy that shares
// what it reads from; any thread may read it when its reader allows, as every reader given here
// must.
class PageTexts {
 public:
  using Reader = std::function<QString(int page)>;

  PageTexts() = default;
  // A list is the common form: its texts, shared.
  PageTexts(QStringList texts);  // NOLINT(google-explicit-constructor)
  PageTexts(std::initializer_list<QString> texts) : PageTexts(QStringList(texts)) {}
  PageTexts(int count, Reader reader);

  int size() const { return count_; }
  bool isEmpty() const { return count_ == 0; }
  // Page `page`'s text; "" outside [0, size()).
  QString at(int page) const;
  // Every text in order, as one list: the list itself when it is held whole.
  QStringList toList() const;
  // Whether the texts are made when asked rather than held.
  bool isRead() const { return reader_ != nullptr; }

 private:
  QStringList list_;
  std::shared_ptr<const Reader> reader_;
  int count_ = 0;
};
