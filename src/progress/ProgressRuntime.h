#pragma once

#include "base/AnchoredPointer.h"
#include "documents/DocumentDriver.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class Database;
class ProgressStore;
class StatusStore;

// What a ProgressController step works with, built afresh for every call
// (AppState::progressRuntime()) and never kept. Null stores make a step do nothing with them;
// the callbacks hold the application state weakly and answer their defaults once it is gone.
struct ProgressRuntime {
  QPointer<ProgressStore> progress;
  QPointer<StatusStore> status;
  AnchoredPointer<Database> database;
  // The active document's driver at the time the bundle was built; none without a document.
  DocumentDriverPtr driver;
  // Whether reading a page long enough extracts flashcards from it (FLASHCARDS_AUTO).
  bool autoFlashcardsEnabled = false;
  // Where the reading-activity lines go.
  QString activityLogPath;

  // The viewer's 1-based page on screen, none when nothing is shown.
  std::function<std::optional<int>()> currentPage = [] { return std::nullopt; };
  // The active document's id now: loads that return after the reader moved on are dropped.
  std::function<QString()> currentDocumentId = [] { return QString(); };
  // Extracts flashcards from a page left after reading it (0-based index).
  std::function<void(int pageIndex)> runAutomaticFlashcardExtraction = [](int) {};
};
