#pragma once

class Database;
class DocumentStore;

// Opening, switching and closing documents; holds no document state of its own (that lives in
// DocumentStore). Main thread only.
class DocumentController {
 public:
  // The library becomes the newest recent documents of the database (at most
  // DocumentStore::libraryLimit, newest first); an unreadable database gives an empty library.
  void loadLibrary(DocumentStore& documents, const Database& database) const;
};
