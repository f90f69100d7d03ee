/*
 * Follows unsaved edits through the document controller when a tab is left, when it is closed, and
 * when a file is opened whose edits outlived an earlier session. The shown tab's session is the
 * active one; leaving the tab with unsaved edits makes it a held session, kept under the tab's id.
 * EditRecovery mirrors the text to a copy on disk, apart from the file itself. The fake's answers
 * have to be set before the call that asks, and the manual clock decides when a delayed copy is
 * written.
 */
#include "DocumentControllerFixture.h"
#include "documents/tabs/EditingQuestions.h"
#include "editing/EditRecovery.h"
#include "support/FakeEditingQuestions.h"
#include "support/ScopedEditedFileWriter.h"
#include "support/Waiting.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <chrono>

namespace {
using namespace std::chrono_literals;

// Documents whose edits are mirrored to a recovery folder of the test's own, with the questions
// about edits answered by a fake.
class DocumentControllerEditsTest : public DocumentControllerFixture {
 protected:
  DocumentControllerEditsTest() { documents.setEditRecovery(&recovery); }
  // The recovery is a member of this class and is destroyed before the members of the base class,
  // so the documents must let go of the pointer first.
  ~DocumentControllerEditsTest() override { documents.setEditRecovery(nullptr); }

  // A runtime that can ask about edits. The plain runtime() has no one to ask, and closing an
  // edited tab with it is refused.
  DocumentRuntime asking() {
    DocumentRuntime bundle = runtime();
    bundle.editingQuestions = {&questions, &fixtureAlive};
    return bundle;
  }
  // Opens the file and edits it in the shown tab; the session.
  std::shared_ptr<DocumentEditingSession> openAndEdit(const QString& name, const QString& text) {
    // Writes the file anew each time, so the text on disk is "saved" before the edit whatever an
    // earlier step left there.
    open(writeFile(name, "saved\n"));
    EXPECT_TRUE(documents.beginEditingSession().value_or(false));
    const std::shared_ptr<DocumentEditingSession> session = documents.editingSession();
    if (session) session->setText(text);
    return session;
  }
  // Titles are file names without their ending, so B.md is found as "B". Without a match the id is
  // null.
  QUuid tabNamed(const QString& title) const {
    for (const DocumentTabState& tab : documents.tabs()) {
      if (tab.title == title) return tab.id;
    }
    return {};
  }
  static QString contents(const QString& file) {
    QFile read(file);
    return read.open(QIODevice::ReadOnly) ? QString::fromUtf8(read.readAll()) : QString();
  }

  // Declared before the recovery, which is given the clock when it is built; members are built in
  // the order they are declared.
  ManualClock clock;
  EditRecovery recovery{QDir(TestEnvironment::dataHome()).filePath("Recovery"), clock};
  FakeEditingQuestions questions;
};
}  // namespace

TEST_F(DocumentControllerEditsTest, LeavingAnEditedTabKeepsItsEditsUntilItIsShownAgain) {
  open(writeFile("A.md", "a\n"));
  const std::shared_ptr<DocumentEditingSession> session = openAndEdit("B.md", "B, edited\n");
  const QUuid b = tabNamed("B");
  EXPECT_EQ(documents.tabsMarkedUnsaved(), QSet<QUuid>{b});

  // B is the last of the two tabs, so the next one wraps round to A.
  controller.selectNextTab(asking());
  EXPECT_EQ(activeTitle(), "A") << "switching is never refused";
  EXPECT_FALSE(documents.editingSession());
  EXPECT_EQ(documents.heldEditingSession(b), session);
  EXPECT_EQ(documents.tabsMarkedUnsaved(), QSet<QUuid>{b}) << "the tab still shows its edits";
  EXPECT_TRUE(documents.hasUnsavedEdits());

  // Opening another document shows it too; the edits wait in their tab.
  open(writeFile("C.md", "c\n"));
  EXPECT_EQ(activeTitle(), "C");
  controller.switchToTab(b, asking());
  EXPECT_EQ(documents.editingSession(), session) << "the same session, edits and all";
  EXPECT_EQ(session->text(), "B, edited\n");
  // Once shown again the session is active and no longer held, so it is never in both places.
  EXPECT_FALSE(documents.heldEditingSession(b));

  // A clean session ends when its tab is left.
  session->revert();
  // Reverting makes the session clean, which takes the mark off the tab at once. Leaving the tab
  // then ends the session, and coming back shows the document without an editor.
  EXPECT_TRUE(documents.tabsMarkedUnsaved().isEmpty());
  controller.switchToTab(tabNamed("A"), asking());
  EXPECT_FALSE(documents.heldEditingSession(b));
  controller.switchToTab(b, asking());
  EXPECT_FALSE(documents.editingSession());
}

TEST_F(DocumentControllerEditsTest, ClosingAnEditedTabAsksAndDoesWhatTheAnswerSays) {
  const QString file = path("B.md");
  // Opens and edits B.md only when it is not the shown tab. The second use comes after the tab was
  // closed by a save, so it writes "saved" to the file again, and the discard check further down
  // relies on that text.
  const auto edit = [&] {
    if (documents.tabs().isEmpty() || activeTitle() != "B") openAndEdit("B.md", "B, edited\n");
    return tabNamed("B");
  };
  open(writeFile("A.md", "a\n"));

  // No one to ask: refused, and said so.
  QUuid b = edit();
  controller.closeTab(b, runtime());
  EXPECT_TRUE(documents.tab(b));
  EXPECT_EQ(status.current(), "Save or revert edits before closing this tab");

  questions.unsavedAnswer = UnsavedEditsChoice::cancel;
  controller.closeTab(b, asking());
  ASSERT_EQ(questions.asked.size(), 1);
  EXPECT_EQ(questions.asked[0].occasion, UnsavedEditsQuestion::Occasion::closeTab);
  EXPECT_EQ(questions.asked[0].fileNames, QStringList{"B.md"});
  EXPECT_TRUE(documents.tab(b)) << "cancel keeps the tab and its edits";
  EXPECT_EQ(documents.editingSession()->text(), "B, edited\n");

  {
    // Writes fail only within this scope. The answer stays at save, so the same call after the
    // closing brace succeeds and closes the tab.
    ScopedEditedFileWriter refusing(ScopedEditedFileWriter::failing("disk full"));
    questions.unsavedAnswer = UnsavedEditsChoice::save;
    controller.closeTab(b, asking());
    EXPECT_TRUE(documents.tab(b)) << "a failed save keeps the tab";
    EXPECT_EQ(status.current(), "Save failed: disk full");
  }
  controller.closeTab(b, asking());
  EXPECT_FALSE(documents.tab(b));
  EXPECT_EQ(contents(file), "B, edited\n");

  // A held session is asked about too, and a discard leaves the file and no copy behind.
  b = edit();
  // The copy is written only after this delay has passed on the clock. It has to exist here, or
  // its absence after the discard would prove nothing.
  clock.advance(EditRecovery::writeDelay);
  ASSERT_TRUE(recovery.find(file));
  controller.switchToTab(tabNamed("A"), asking());
  questions.unsavedAnswer = UnsavedEditsChoice::discard;
  controller.closeTab(b, asking());
  EXPECT_FALSE(documents.tab(b));
  // The four questions are the cancel, the failed save, the save and the discard; the refused
  // close at the start asked nothing.
  EXPECT_EQ(questions.asked.size(), 4);
  EXPECT_EQ(contents(file), "saved\n") << "the file as it was before the edit";
  EXPECT_FALSE(recovery.find(file));
  EXPECT_FALSE(documents.hasUnsavedEdits());
}

TEST_F(DocumentControllerEditsTest, ATabShownAgainOffersTheEditsACopyKeptAndEditingRestoresThem) {
  const QString file = writeFile("notes.md", "saved\n");
  // A session of an earlier run, ended without asking: its copy is all that is left.
  {
    auto earlier = DocumentEditingSession::open(QUrl::fromLocalFile(file), DocumentEditingSession::Kind::markdown);
    ASSERT_TRUE(earlier);
    // This session is opened outside the documents, so it has to be watched by hand to get a copy.
    // It ends with its scope, unsaved, and the copy remains.
    recovery.watch(*earlier);
    (*earlier)->setText("saved\nkept edit\n");
    clock.advance(EditRecovery::writeDelay);
  }
  ASSERT_TRUE(recovery.find(file));

  questions.recoveredAnswer = RecoveredEditsChoice::later;
  QCoro::waitFor(controller.open(file, asking()));
  // The offer need not have been made by the time open has finished, so the test waits for it.
  ASSERT_TRUE(waitUntil([&] { return !questions.offers.isEmpty(); }));
  EXPECT_EQ(questions.offers[0].fileName, "notes.md");
  EXPECT_FALSE(questions.offers[0].fileChangedSince);
  EXPECT_EQ(status.current(), "The kept edits to notes.md wait: edit the file to get them back");
  EXPECT_FALSE(documents.editingSession());
  EXPECT_EQ(contents(file), "saved\n") << "a copy never writes the file by itself";

  // Not asked again in this run; editing the file brings the edits back, unsaved.
  open(writeFile("other.md", "o\n"));
  controller.switchToTab(tabNamed("notes"), asking());
  // Gives a second offer the chance to arrive; without this the count of one could simply be too
  // early.
  QCoreApplication::processEvents();
  EXPECT_EQ(questions.offers.size(), 1);
  // Beginning to edit loads the kept text into the session, although the offer was put off. The
  // file is untouched until the save, which also removes the copy.
  ASSERT_TRUE(documents.beginEditingSession().value_or(false));
  const std::shared_ptr<DocumentEditingSession> session = documents.editingSession();
  EXPECT_EQ(session->text(), "saved\nkept edit\n");
  EXPECT_TRUE(session->hasUnsavedChanges());
  ASSERT_TRUE(session->restoredEditsKeptAt());
  EXPECT_EQ(contents(file), "saved\n");
  // Saving them makes the copy go.
  ASSERT_TRUE(session->save());
  EXPECT_FALSE(recovery.find(file));
}

TEST_F(DocumentControllerEditsTest, RestoreOrDiscardAnOfferAndACopyOfTheFileAsItIsKeepsNothing) {
  // Each case sets the text in the copy, the text in the file when it is opened, and the answer.
  // An offer is made only when the two texts differ, and a file that changed since the edit is
  // flagged in the offer but can still be restored.
  struct Case {
    const char* name;
    RecoveredEditsChoice answer;
    const char* copied;
    const char* fileNow;
    bool offered;
    const char* message;
    const char* edited;  // the editor's text afterwards; none without an editor
  } cases[] = {
      {"restore", RecoveredEditsChoice::restore, "kept\n", "saved\n", true, "Restored unsaved edits to r.md", "kept\n"},
      {"discard", RecoveredEditsChoice::discard, "kept\n", "saved\n", true, "Discarded the kept edits to r.md",
       nullptr},
      {"the file changed since", RecoveredEditsChoice::restore, "kept\n", "changed elsewhere\n", true,
       "Restored unsaved edits to r.md", "kept\n"},
      {"the copy holds the file as it is", RecoveredEditsChoice::restore, "saved\n", "saved\n", false, nullptr,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = writeFile("r.md", "saved\n");
    {
      auto earlier = DocumentEditingSession::open(QUrl::fromLocalFile(file), DocumentEditingSession::Kind::markdown);
      ASSERT_TRUE(earlier);
      recovery.watch(*earlier);
      (*earlier)->setText("something else\n");
      (*earlier)->setText(QString::fromUtf8(c.copied));
      // Writes the copy at once, without moving the clock past the delay.
      recovery.writeAllNow();
    }
    // Written after the earlier session has ended. Only the third case puts in a different text,
    // so only there has the file changed since the copy was made.
    writeFile("r.md", c.fileNow);
    // The copy of the file as it is was made by hand: a session never keeps a clean copy.
    if (!recovery.find(file)) {
      RecoveredEdit same{file, DocumentEditingSession::Kind::markdown, c.copied, {}, clock.wallNow()};
      QDir().mkpath(recovery.folder());
      QFile out(recovery.copyPath(file));
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(QJsonDocument(same.toJson()).toJson());
    }
    questions.offers.clear();
    questions.recoveredAnswer = c.answer;
    QCoro::waitFor(controller.open(file, asking()));
    // A few turns of the event loop let a late offer and its answer be handled before the counts
    // are read.
    for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
    EXPECT_EQ(questions.offers.size(), c.offered ? 1 : 0);
    if (c.offered) {
      EXPECT_EQ(questions.offers[0].fileChangedSince, QLatin1String(c.fileNow) != "saved\n");
    }
    // Without an offer the last message is still the one from opening the file.
    EXPECT_EQ(status.current(), c.message ? QString::fromUtf8(c.message) : QStringLiteral("Opened r"));
    ASSERT_EQ(bool(documents.editingSession()), c.edited != nullptr);
    if (c.edited) {
      EXPECT_EQ(documents.editingSession()->text(), c.edited);
    }
    EXPECT_EQ(contents(file), QString::fromUtf8(c.fileNow));
    // The copy stays only when its edits were restored, since they are still unsaved. It goes
    // after a discard, and also when it held nothing but the file's own text.
    EXPECT_EQ(bool(recovery.find(file)), c.answer == RecoveredEditsChoice::restore && c.offered);

    // Reverting first lets the tab close without a question, and removing the copy keeps it from
    // being offered in the next case, which uses the same file name.
    if (documents.editingSession()) documents.editingSession()->revert();
    recovery.remove(file);
    controller.closeActiveTab(asking());
    ASSERT_TRUE(documents.tabs().isEmpty());
  }
}
