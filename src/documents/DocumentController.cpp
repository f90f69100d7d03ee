#include "documents/DocumentController.h"

#include "documents/DocumentStore.h"
#include "persistence/Database.h"

void DocumentController::loadLibrary(DocumentStore& documents, const Database& database) const {
  QList<LibraryItem> items;
  for (const PersistedRecentDocument& row : database.recentDocuments(DocumentStore::libraryLimit, 0)) {
    items.append(LibraryItem::make(row.title, row.source));
  }
  documents.setLibraryItems(items);
}
