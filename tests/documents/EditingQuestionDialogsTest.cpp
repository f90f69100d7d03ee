/*
 * Checks the wording of two editing questions and the choice that each way of closing their boxes
 * gives. The wording is compared through static functions that need no box on screen. The choices
 * are checked by arming a hook before each asking call, since that call returns only with the
 * answer, so the press has to come from inside it.
 */
#include "documents/views/EditingQuestionDialogs.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {
// Presses the box's button with this text once it shows.
void pressOnShow(EditingQuestionDialogs& dialogs, const QString& buttonText) {
  // The hook holds its own copy of the text because it runs after this function has returned. The
  // zero timer puts the press off until control is back in the event loop, and with the box as its
  // context the press is dropped if the box is destroyed first.
  dialogs.setOnShown([buttonText](QMessageBox& box) {
    QTimer::singleShot(0, &box, [&box, buttonText] {
      for (QAbstractButton* button : box.buttons()) {
        if (button->text() == buttonText) return button->click();
      }
      // Reached when no button carries the text, as with "(closed)", which stands for dismissing
      // the box. The ampersands in the labels count in the comparison.
      box.reject();
    });
  });
}
}  // namespace

TEST(EditingQuestionDialogsTest, TheUnsavedEditsQuestionNamesTheFilesAndEachButtonAnswers) {
  const UnsavedEditsQuestion one{UnsavedEditsQuestion::Occasion::closeTab, {"notes.md"}};
  const UnsavedEditsQuestion two{UnsavedEditsQuestion::Occasion::quit, {"notes.md", "tool.py"}};
  EXPECT_EQ(EditingQuestionDialogs::unsavedEditsText(one), "Save the changes to notes.md before closing its tab?");
  EXPECT_EQ(EditingQuestionDialogs::unsavedEditsDetail(one), "Its changes are lost if you discard them.");
  EXPECT_EQ(EditingQuestionDialogs::unsavedEditsText(two), "Save the changes to 2 files before quitting?");
  EXPECT_EQ(EditingQuestionDialogs::unsavedEditsDetail(two),
            "notes.md\ntool.py\n\nTheir changes are lost if you discard them.");

  EditingQuestionDialogs dialogs(nullptr);
  const struct {
    UnsavedEditsQuestion question;
    const char* button;
    UnsavedEditsChoice choice;
  } cases[] = {
      {one, "&Save", UnsavedEditsChoice::save},       {two, "&Save All", UnsavedEditsChoice::save},
      {two, "&Discard", UnsavedEditsChoice::discard}, {two, "Cancel", UnsavedEditsChoice::cancel},
      {two, "(closed)", UnsavedEditsChoice::cancel},
  };
  for (const auto& c : cases) {
    pressOnShow(dialogs, QString::fromUtf8(c.button));
    EXPECT_EQ(dialogs.askAboutUnsavedEdits(c.question), c.choice) << c.button;
  }
}

TEST(EditingQuestionDialogsTest, TheOfferOfKeptEditsSaysWhenAndWhetherTheFileChanged) {
  RecoveredEditsOffer offer{"notes.md", QDateTime(QDate(2026, 5, 3), QTime(14, 32)), false};
  EXPECT_TRUE(
      EditingQuestionDialogs::recoveredEditsText(offer).startsWith("Tarnwick kept unsaved edits to notes.md from "));
  EXPECT_EQ(EditingQuestionDialogs::recoveredEditsDetail(offer),
            "Restore them to go on editing; the file itself changes only when you save.");
  // Only the flag changes, so the added sentence can come from nothing else.
  offer.fileChangedSince = true;
  EXPECT_TRUE(EditingQuestionDialogs::recoveredEditsDetail(offer).endsWith(" The file has changed since then."));

  EditingQuestionDialogs dialogs(nullptr);
  const std::pair<const char*, RecoveredEditsChoice> cases[] = {
      {"&Restore", RecoveredEditsChoice::restore},
      {"&Discard", RecoveredEditsChoice::discard},
      {"&Not Now", RecoveredEditsChoice::later},
      {"(closed)", RecoveredEditsChoice::later},
  };
  for (const auto& [button, choice] : cases) {
    pressOnShow(dialogs, QString::fromUtf8(button));
    EXPECT_EQ(dialogs.offerRecoveredEdits(offer), choice) << button;
  }
}
