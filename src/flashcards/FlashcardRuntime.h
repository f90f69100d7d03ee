#pragma once

#include "base/AnchoredPointer.h"
#include "documents/DocumentDriver.h"

#include <QPointer>
#include <QString>

#include <functional>

class Database;
class FlashcardStore;
class HttpClient;
class StatusStore;
class UIStore;

// What a FlashcardController operation works with, built afresh for every call
// (AppState::flashcardRuntime()) and never kept. The pointers do not own and read as null once
// their object is gone. The functions read the application state when called, not when the
// bundle was made, so a task that outlives a document switch sees the new document; once the
// state is gone they answer empty texts and no driver.
struct FlashcardRuntime {
  QPointer<FlashcardStore> flashcards;
  QPointer<UIStore> ui;
  QPointer<StatusStore> status;
  AnchoredPointer<Database> database;
  // The application's one HTTP client, which outlives every request it carries.
  QPointer<HttpClient> http;

  // The Gemini key in effect, empty when none is set.
  std::function<QString()> resolvedAPIKey = [] { return QString(); };
  // The Gemini model chosen in the settings.
  std::function<QString()> geminiModel = [] { return QString(); };
  // The open document's id, title (empty without a document) and source (path or URL).
  std::function<QString()> currentDocumentId = [] { return QString(); };
  std::function<QString()> currentDocumentTitle = [] { return QString(); };
  std::function<QString()> currentDocumentSource = [] { return QString(); };
  // The open document's driver; none when no document is open.
  std::function<DocumentDriverPtr()> documentDriver = [] { return DocumentDriverPtr(); };
};
