#pragma once

#include "documents/tabs/EditingQuestions.h"

#include <QList>

// Answers the questions about edits at once with what the test chose, and keeps what was asked.
class FakeEditingQuestions : public EditingQuestions {
 public:
  UnsavedEditsChoice askAboutUnsavedEdits(const UnsavedEditsQuestion& question) override {
    asked << question;
    if (whileAsking) whileAsking();
    return unsavedAnswer;
  }
  RecoveredEditsChoice offerRecoveredEdits(const RecoveredEditsOffer& offer) override {
    offers << offer;
    return recoveredAnswer;
  }

  UnsavedEditsChoice unsavedAnswer = UnsavedEditsChoice::cancel;
  RecoveredEditsChoice recoveredAnswer = RecoveredEditsChoice::later;
  // Runs while a question about unsaved edits is open (what the reader could do meanwhile).
  std::function<void()> whileAsking;
  QList<UnsavedEditsQuestion> asked;
  QList<RecoveredEditsOffer> offers;
};
