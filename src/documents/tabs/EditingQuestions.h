#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// What becomes of unsaved edits that the reader is about to leave behind.
enum class UnsavedEditsChoice { save, discard, cancel };

// The question asked before unsaved edits could be lost: when the application quits, or when the
// tab that holds them closes.
struct UnsavedEditsQuestion {
  enum class Occasion { quit, closeTab };
  Occasion occasion = Occasion::quit;
  // The edited files' names, in the tabs' order.
  QStringList fileNames;
};

// What becomes of the edits a recovery copy kept of a file that is opened again.
enum class RecoveredEditsChoice { restore, discard, later };

// The offer made when a file whose unsaved edits a recovery copy kept is shown again.
struct RecoveredEditsOffer {
  QString fileName;
  // When the copy was written.
  QDateTime keptAt;
  // The file no longer holds the text the edits began from.
  bool fileChangedSince = false;
};

// The two questions about edits. The widgets implement them as modal dialogs over the window;
// tests answer with a fake. Each call returns once the reader has answered; closing a dialog
// answers cancel (later).
class EditingQuestions {
 public:
  virtual ~EditingQuestions() = default;
  virtual UnsavedEditsChoice askAboutUnsavedEdits(const UnsavedEditsQuestion& question) = 0;
  virtual RecoveredEditsChoice offerRecoveredEdits(const RecoveredEditsOffer& offer) = 0;
};
