/*
 * Drives the omnibar inside a real root window with key presses and mouse clicks, then reads the
 * outcome from the shared AppState: the command text, the UI flags, the status message, the
 * documents. A test opens the omnibar by shortcut or through the state, fetches the view with
 * omnibar(), and acts on its field, rows or scrim. Listings, recents and documents arrive later,
 * so the tests poll for them, moving the clock where a pause has to pass. The command text
 * outlives a closed omnibar, which is why several tests check what the next opening does with it.
 */
#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "commands/KeymapRegistry.h"
#include "documents/tabs/DocumentStore.h"
#include "omnibar/views/OmnibarView.h"
#include "persistence/SettingsStore.h"
#include "quiz/QuizStore.h"
#include "shell/views/RootView.h"
#include "shell/views/ViewSlots.h"
#include "support/InWindowFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"
#include "workspaces/records/WorkspaceStore.h"
#include "xray/XRayStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

// The omnibar in the root window as the application registers it, under the menu bar, with the
// real key registry given synthetic keys. Motion is reduced, so it shows and goes at once.
class OmnibarInWindowTest : public InWindowTest {
 protected:
  // The document area starts empty, so a test that needs a document writes a file under the test
  // home and opens it itself.
  WindowParts parts() const override {
    return {.documentArea = WindowParts::DocumentArea::empty, .environment = {{"TARNWICK_REDUCE_MOTION", "1"}}};
  }

  // Null both when the root holds no omnibar and when it holds some other widget, so tests assert
  // on it before use. It is looked up again after each reopening, as a pointer kept from an
  // earlier opening may no longer be the view on screen.
  OmnibarView* omnibar() const { return qobject_cast<OmnibarView*>(root->omnibar()); }
  // Hands the key straight to the registry without a Qt event, and returns whether a handler took
  // it. Declaring press here hides the base class's overloads, which is why tests that want a real
  // key event write InWindowTest::press.
  bool press(KeyCode code) { return state->keymap->handle(KeyEvent{code, 0, std::nullopt, std::nullopt, false}); }
  // ~/Papers with two notes, alpha.md and beta.md.
  static QString writePapers() {
    // mkpath also succeeds when the folder is already there.
    EXPECT_TRUE(QDir().mkpath(QDir(TestEnvironment::home()).filePath("Papers")));
    for (const char* name : {"alpha.md", "beta.md"}) {
      // The heading keeps the extension ("# alpha.md"), so the tab titles "alpha" and "beta" that
      // later tests wait for cannot have come from it.
      write(QStringLiteral("Papers/") + name, QByteArray("# ") + name + "\n\nSome words.\n");
    }
    return QDir(TestEnvironment::home()).filePath("Papers");
  }
  bool hasOmnibarScope() const {
    return std::any_of(state->keymap->scopes().cbegin(), state->keymap->scopes().cend(),
                       [](const auto& scope) { return scope->name == u"omnibar"; });
  }
};

TEST_F(OmnibarInWindowTest, CtrlPShowsTheFieldOverTheWholeWindowAndEscapeClosesItKeepingTheText) {
  EXPECT_FALSE(omnibar());
  // The shortcut goes to the window because there is no field yet to receive it.
  QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
  ASSERT_TRUE(omnibar()) << "File ▸ Open Tarnwick";
  // Focus and geometry are checked next, so the events queued by opening have to run first.
  QCoreApplication::processEvents();
  OmnibarView* view = omnibar();
  EXPECT_EQ(view->field()->placeholderText(), "Open, navigate, command, or ask about what you’re reading…");
  EXPECT_EQ(view->footerTitle(), "TARNWICK");
  EXPECT_TRUE(view->field()->hasFocus());
  EXPECT_TRUE(state->ui->isCommandBarFocused());
  EXPECT_EQ(view->geometry(), QRect(QPoint(0, 0), root->size())) << "the scrim covers the window";
  EXPECT_EQ(view->panel()->width(), 700);
  EXPECT_EQ(view->panel()->y(), 18);
  // Counted rather than merely looked for: hasOmnibarScope() would also pass if opening had
  // registered the scope twice.
  EXPECT_EQ(std::count_if(state->keymap->scopes().cbegin(), state->keymap->scopes().cend(),
                          [](const auto& scope) { return scope->name == u"omnibar"; }),
            1);

  // Typed through the field rather than set on the state, so this also covers the way from the
  // field to commandText(). The "@" alone decides the new footer and placeholder.
  QTest::keyClicks(view->field(), "@intro");
  EXPECT_EQ(state->commandText(), "@intro");
  EXPECT_EQ(view->footerTitle(), "STRUCTURE");
  EXPECT_EQ(view->field()->placeholderText(), "Jump to a section, figure, table, or equation…");
  EXPECT_EQ(view->emptyMessage(), "No matching results") << "no document, no outline";

  // The visible flag drops within the key handler, while the scope and the focus flag are checked
  // after a turn of the event loop.
  EXPECT_TRUE(press(KeyCodes::escape));
  EXPECT_FALSE(state->ui->omnibarVisible());
  EXPECT_EQ(state->commandText(), "@intro");
  QCoreApplication::processEvents();
  EXPECT_FALSE(hasOmnibarScope()) << "the key scope goes with the omnibar";
  EXPECT_FALSE(state->ui->isCommandBarFocused());

  // Ctrl+Shift+P opens it on the file search.
  QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
  // "@intro" was kept by Escape a moment ago, yet this shortcut brings its own text and replaces
  // it.
  ASSERT_TRUE(omnibar());
  EXPECT_EQ(omnibar()->field()->text(), ":open ");
  EXPECT_EQ(omnibar()->footerTitle(), "FILES");
}

TEST_F(OmnibarInWindowTest, TheRegionsAskShowsItsQuestionInTheField) {
  // The selection has to be in the UI store before the attach call, since that call takes no
  // argument and works on what is selected.
  state->ui->setVisualRegionSelection(VisualRegionSelection{0, QRectF(10, 10, 80, 40), {}});
  state->attachSelectedRegionToCommandBar();
  ASSERT_TRUE(omnibar());
  QCoreApplication::processEvents();
  EXPECT_EQ(omnibar()->field()->text(), "Explain this selected region: ");
  EXPECT_EQ(omnibar()->model().results().last().id, "ask");
}

TEST_F(OmnibarInWindowTest, KeysMoveCompleteAndRunThroughTheRegistry) {
  // ":q" matches at least five commands, enough to tell wrapping from a plain step. With five
  // rows, Up from row 0 lands on 4 and Down from there returns to 0.
  state->openOmnibar(":q");
  ASSERT_TRUE(omnibar());
  OmnibarView* view = omnibar();
  const int count = int(view->model().results().size());
  ASSERT_GE(count, 5);
  EXPECT_TRUE(press(KeyCodes::upArrow));
  EXPECT_EQ(view->model().selection(), count - 1);
  EXPECT_EQ(view->highlightProgress(), 1) << "under reduced motion the highlight does not ease in";
  EXPECT_TRUE(press(KeyCodes::downArrow));
  EXPECT_EQ(view->model().selection(), 0);

  // These letters join the text already there, giving ":qzzzz", which no command matches.
  QTest::keyClicks(view->field(), "zzzz");
  EXPECT_TRUE(view->model().results().isEmpty());
  EXPECT_EQ(view->emptyMessage(), "No matching results");
  // Taken means the registry reports the key as handled. Qt's default for an unhandled Tab is to
  // move the focus on, which would leave the field.
  EXPECT_TRUE(press(KeyCodes::tab)) << "Tab with no rows is still taken";
  EXPECT_EQ(state->commandText(), ":qzzzz");
  QTest::keyClick(view->field(), Qt::Key_Return);
  EXPECT_EQ(state->statusStore->current(), "Unknown command: :qzzzz") << "Return with no rows runs the text";
  EXPECT_FALSE(state->ui->omnibarVisible());
}

TEST_F(OmnibarInWindowTest, AClickOnTheScrimDismissesAndOnARowRunsIt) {
  state->openOmnibar(":qu");
  ASSERT_TRUE(omnibar());
  QCoreApplication::processEvents();
  OmnibarView* view = omnibar();
  ASSERT_FALSE(view->model().results().isEmpty());
  // as<> gives a null pointer when the row is of another kind, so the pointer is tested before its
  // item is read. The command must take an argument, or the click would run it instead of filling
  // in the field.
  const auto* command = view->model().results().first().as<OmnibarResult::Command>();
  ASSERT_TRUE(command && command->item.takesArgument);
  const QString expected = ":" + command->item.key + " ";
  // visualRect is in the viewport's coordinates, so the click is sent to the viewport and not to
  // the list itself.
  const QRect first = view->list()->visualRect(view->list()->model()->index(0, 0));
  QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, first.center());
  EXPECT_EQ(state->commandText(), expected);
  EXPECT_TRUE(state->ui->omnibarVisible()) << "a command that takes an argument waits for it";

  // Five pixels in from the bottom left corner is on the scrim, clear of the panel, so the view
  // itself gets the click.
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(5, view->height() - 5));
  EXPECT_FALSE(state->ui->omnibarVisible());
  EXPECT_EQ(state->commandText(), expected) << "dismissing keeps the text";
}

// Return acts on the row the reader sees highlighted: the folder typed, first, opens as the
// workspace, and a file of the listing moved to opens.
TEST_F(OmnibarInWindowTest, ReturnOnAHighlightedRowOfAnOpenListingOpensThatFileOrTheWorkspace) {
  const QString folder = writePapers();
  // The number of Down presses picks the row: 0 is the folder, 1 alpha.md, 2 beta.md. The folder
  // comes last, so both files are opened before this test has set a workspace.
  for (const int moves : {2, 1, 0}) {
    SCOPED_TRACE(moves);
    state->openOmnibar(":open " + folder + "/");
    ASSERT_TRUE(omnibar());
    OmnibarView* view = omnibar();
    // The listing lands after its short pause, whenever the field's text has started it.
    ASSERT_TRUE(waitUntil([&] {
      // Each poll moves the clock on by 0.1 s, which lets the pause run out. Three rows are the
      // folder's own row and its two notes, so a partial or earlier list does not end the wait.
      advance(0.1);
      return view->model().results().size() == 3;
    }));
    EXPECT_EQ(view->model().results().first().title, "Open folder as workspace");
    for (int i = 0; i < moves; ++i) ASSERT_TRUE(press(KeyCodes::downArrow));
    QTest::keyClick(view->field(), Qt::Key_Return);
    EXPECT_FALSE(state->ui->omnibarVisible());
    if (moves == 0) {
      // No tab is expected for the folder row, so the root is polled for and the title check below
      // is skipped.
      ASSERT_TRUE(waitUntil([&] { return state->workspaceStore->rootURL() == QUrl::fromLocalFile(folder); }));
      continue;
    }
    // Tab titles drop the extension: beta.md shows as "beta".
    const QString expected = moves == 2 ? "beta" : "alpha";
    ASSERT_TRUE(
        waitUntil([&] { return state->documents->activeTab() && state->documents->activeTab()->title == expected; }));
  }
}

// A command typed in full runs as typed, never as the first row's command: ":quiz 3-5" quizzes
// pages 3 to 5, and so does the option form.
TEST_F(OmnibarInWindowTest, ATypedQuizCommandRunsAsTypedWithItsPages) {
  const QString path = QDir(TestEnvironment::home()).filePath("Six.pdf");
  PdfFixtureWriter writer;
  for (int i = 1; i <= 6; ++i) {
    writer.pages.append(PdfFixtureWriter::Page{});
    // A sentence of its own on each page: a line that recurs on neighbouring pages is a running head.
    const QStringList topics = {"rivers", "deltas", "glaciers", "estuaries", "wetlands", "aquifers"};
    writer.pages.last().texts.append(
        {72, 720, 12, QStringLiteral("The %1 of this region shape its farming and its towns.").arg(topics[i - 1])});
  }
  writer.write(path);
  state->openTarget(path);
  // Page ranges need an open document, so the test stops here if the PDF did not load.
  ASSERT_TRUE(state->documents->driver());
  for (const QString& typed : {QStringLiteral(":quiz 3-5"), QStringLiteral(":quiz --pages 3-5")}) {
    SCOPED_TRACE(typed.toStdString());
    // Both spellings give the same label, so it is emptied before each; otherwise the second could
    // pass on what the first left behind.
    state->quiz->setRangeLabel(QString());
    state->openOmnibar(typed);
    ASSERT_TRUE(omnibar());
    QTest::keyClick(omnibar()->field(), Qt::Key_Return);
    EXPECT_EQ(state->commandHistory().last(), typed) << "run as typed";
    EXPECT_EQ(state->quiz->rangeLabel(), "p.3-5");
    // Nine characters is the length of "Fast quiz", so this compares the start of the message and
    // catches a neighbouring command having run instead.
    EXPECT_NE(state->statusStore->current().left(9), "Fast quiz");
  }
  // A form that cannot be read says how it is written, on screen.
  state->openOmnibar(":quiz 3-5 7");
  // The extra "7" after a valid range is what makes this form unreadable.
  QTest::keyClick(omnibar()->field(), Qt::Key_Return);
  ASSERT_TRUE(state->statusStore->hotkeyToast());
  EXPECT_TRUE(state->statusStore->hotkeyToast()->message.startsWith("Usage: :quiz [--pages range]"));
}

// Return runs the row shown for the text as it stands, on the tab in front: never a row of the
// list before it (the closed note under RECENT), however long the text rested before Return.
TEST_F(OmnibarInWindowTest, AfterATabClosedReturnRunsTheTypedRowOnTheTabInFront) {
  PdfFixtureWriter writer;
  writer.pages.append(PdfFixtureWriter::Page{});
  writer.pages.last().texts.append(
      {72, 720, 12, QStringLiteral("Rivers shape the farming of the valley and the growth of its towns.")});
  writer.pages.last().texts.append(
      {72, 700, 12, QStringLiteral("Floods bring silt that feeds the fields along the river banks.")});
  const QString pdf = QDir(TestEnvironment::home()).filePath("Rivers.pdf");
  writer.write(pdf);
  const QString csv = write("towns.csv", "town,river\nArles,Rhone\nTours,Loire\n");
  const QString note = write("note.md", "# Note\n\nSome words about rivers.\n");
  // One row per command: the text, the document that must be in front, a check that it ran, and an
  // optional condition to wait for. The checks capture this test's locals by reference, so the
  // table must stay within this function.
  const struct Case {
    const char* typed;
    QString front;
    // What the command did, to the document in front.
    std::function<bool()> ran;
    // What the command needs of the document before it can run.
    std::function<bool()> ready = [] { return true; };
  } cases[] = {
      {":xray", pdf, [&] { return state->xray->isVisible() && state->statusStore->current() == u"X-Ray"; },
       [&] { return state->xray->isReady(); }},
      {":fastquiz", pdf, [&] { return state->quiz->statusLine() == u"Fast local quiz ready."; }},
      {":edit", csv,
       [&] {
         const auto& session = state->documents->editingSession();
         return session && session->fileURL() == QUrl::fromLocalFile(csv);
       }},
      {"what do floods bring", pdf, [&] { return state->commandHistory().last() == u"what do floods bring"; }},
  };
  for (const Case& c : cases) {
    // With 0.0 the clock is not moved between typing and Return, so the rows must already fit the
    // text. With 1.0 the delayed work of the typed text gets time to land first. Four commands by
    // two rests make eight runs.
    for (const double rest : {0.0, 1.0}) {
      SCOPED_TRACE(QStringLiteral("%1, %2 s").arg(c.typed).arg(rest).toStdString());
      // Starting with no tabs makes the later count of one tab mean the front document and nothing
      // left from an earlier run.
      state->documents->clearAllDocuments();
      open(c.front);
      open(note);
      // Closing the note brings the first document back to the front and puts the note at the head
      // of the recents, where a stale Return would open it.
      InWindowTest::press(Qt::Key_W, Qt::ControlModifier);
      ASSERT_EQ(state->documents->currentDocumentSource(), c.front);
      // X-Ray has to be ready before its command can show it; the other cases use the default and
      // pass on the first poll.
      ASSERT_TRUE(waitUntil([&] {
        advance(0.2);
        return c.ready();
      }));
      InWindowTest::press(Qt::Key_P, Qt::ControlModifier);
      ASSERT_TRUE(omnibar());
      ASSERT_TRUE(focusWhen([this](QWidget* focus) { return omnibar() && focus == omnibar()->field(); }));
      // Recents load after the omnibar opens. Without this wait the next check could call first()
      // on an empty list, which QList does not allow.
      ASSERT_TRUE(waitUntil([&] { return !omnibar()->model().recentItems().isEmpty(); }));
      ASSERT_EQ(omnibar()->model().results().first().id, "recent:" + note) << "the closed note is offered first";
      type(QString::fromLatin1(c.typed));
      if (rest > 0) {
        advance(rest);
        QCoreApplication::processEvents();
      }
      InWindowTest::press(Qt::Key_Return);
      QCoreApplication::processEvents();
      EXPECT_FALSE(state->ui->omnibarVisible());
      EXPECT_EQ(state->documents->tabs().size(), 1) << "the closed note stays closed";
      EXPECT_EQ(state->documents->currentDocumentSource(), c.front);
      EXPECT_TRUE(c.ran()) << state->statusStore->current().toStdString();
      // Closed again for the next run: an X-Ray still visible would satisfy half of the ":xray"
      // check before the command was typed.
      state->xray->close();
      state->ui->setActiveModal(std::nullopt);
      QCoreApplication::processEvents();
    }
  }
}

// After one ":open …" the ":" key opens the field on ":" alone: the text the open left is offered
// after it, in the muted colour; what is typed replaces it, and Tab alone takes it.
TEST_F(OmnibarInWindowTest, TheColonKeyOffersTheEarlierTextAndWhatIsTypedReplacesIt) {
  writePapers();
  // An empty string stands for no active tab, so the polls below can compare without checking for
  // null.
  const auto front = [this] {
    return state->documents->activeTab() ? state->documents->activeTab()->title : QString();
  };
  // The omnibar is looked up at each call, as it may not exist yet when the wait begins.
  const auto fieldFocused = [this](QWidget* focus) { return omnibar() && focus == omnibar()->field(); };
  // The listing of the text typed, landed: its first row names the file.
  const auto listed = [this](const QString& file) {
    // The tests for null and for an empty list come before first(). Just the end of the id is
    // compared, with the absolute path, although the text typed begins with "~/".
    return waitUntil([&] {
      advance(0.1);
      return omnibar() && !omnibar()->model().results().isEmpty() &&
             omnibar()->model().results().first().id.endsWith(QDir(TestEnvironment::home()).filePath(file));
    });
  };
  InWindowTest::press(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(focusWhen(fieldFocused));
  // The shortcut has already put ":open " in the field, so the whole text becomes ":open
  // ~/Papers/al".
  type("~/Papers/al");
  ASSERT_TRUE(listed("Papers/alpha.md"));
  InWindowTest::press(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return front() == u"alpha"; }));
  EXPECT_EQ(state->commandText(), ":open ~/Papers/al") << "a row that opened leaves its text";

  type(":");
  ASSERT_TRUE(focusWhen(fieldFocused));
  OmnibarView* view = omnibar();
  EXPECT_EQ(view->field()->text(), ":");
  // The offered text is the earlier one without its colon, since the field already holds that
  // colon.
  EXPECT_EQ(view->shownSuggestion(), "open ~/Papers/al");
  // Starts with the same letters as the offer and then departs from it; none of the offered "al"
  // may remain in the field.
  type("open ~/Papers/beta.md");
  EXPECT_EQ(view->field()->text(), ":open ~/Papers/beta.md");
  EXPECT_EQ(view->shownSuggestion(), std::nullopt);
  ASSERT_TRUE(listed("Papers/beta.md"));
  InWindowTest::press(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return front() == u"beta"; }));

  type(":");
  ASSERT_TRUE(focusWhen(fieldFocused));
  // The omnibar was closed and opened again since the last lookup, so the view is fetched anew.
  view = omnibar();
  EXPECT_EQ(view->shownSuggestion(), "open ~/Papers/beta.md");
  // Tab joins the colon in the field and the offer after it into ":open ~/Papers/beta.md". Nothing
  // runs, as the omnibar is still visible at the end.
  InWindowTest::press(Qt::Key_Tab);
  EXPECT_EQ(view->field()->text(), ":open ~/Papers/beta.md");
  EXPECT_EQ(view->shownSuggestion(), std::nullopt);
  EXPECT_TRUE(state->ui->omnibarVisible());
}
