#pragma once

#include "documents/tabs/EditingQuestions.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QMessageBox;

// The questions about edits as modal message boxes over the main window, answered by their
// buttons (Save or Save All, Discard, Cancel; Restore, Discard, Not Now) or their Alt mnemonics;
// Escape and closing the box answer cancel (not now).
class EditingQuestionDialogs : public EditingQuestions {
 public:
  explicit EditingQuestionDialogs(QWidget* window);

  UnsavedEditsChoice askAboutUnsavedEdits(const UnsavedEditsQuestion& question) override;
  RecoveredEditsChoice offerRecoveredEdits(const RecoveredEditsOffer& offer) override;

  // The texts a question shows: the sentence and the line below it.
  static QString unsavedEditsText(const UnsavedEditsQuestion& question);
  static QString unsavedEditsDetail(const UnsavedEditsQuestion& question);
  static QString recoveredEditsText(const RecoveredEditsOffer& offer);
  static QString recoveredEditsDetail(const RecoveredEditsOffer& offer);

  // Called with every box just before it shows (tests answer it from here).
  void setOnShown(std::function<void(QMessageBox&)> onShown) { onShown_ = std::move(onShown); }

 private:
  QPointer<QWidget> window_;
  std::function<void(QMessageBox&)> onShown_;
};
