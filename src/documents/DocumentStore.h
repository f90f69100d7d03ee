#pragma once

#include "app/Store.h"
#include "documents/LibraryItem.h"

#include <QList>

// The observable store of open documents. It starts with no document, no tabs and an empty
// library and has no outside effects. Main thread only.
class DocumentStore : public Store {
  Q_OBJECT
 public:
  // How many recent documents the library holds.
  static constexpr int libraryLimit = 80;

  explicit DocumentStore(QObject* parent = nullptr) : Store(parent) {}

  // Recent documents, newest first.
  const QList<LibraryItem>& libraryItems() const { return libraryItems_; }
  void setLibraryItems(const QList<LibraryItem>& items) { assign(libraryItems_, items); }

 private:
  QList<LibraryItem> libraryItems_;
};
