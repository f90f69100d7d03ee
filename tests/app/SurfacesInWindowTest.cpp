#include "app/UIController.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/views/controls/TarnwickIconButton.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "commands/views/CommandBar.h"
#include "commands/views/HotkeysView.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentRuntime.h"
#include "documents/tabs/DocumentStore.h"
#include "narration/VoiceStore.h"
#include "narration/views/AudioPlayerBar.h"
#include "platform/pdf/PdfViewSurface.h"
#include "platform/pdf/views/PdfView.h"
#include "shell/views/LocalDefinitionPopoverManager.h"
#include "shell/views/LocalDefinitionPopoverView.h"
#include "shell/views/SelectionActionPopoverView.h"
#include "speed_reader/SpeedReaderSession.h"
#include "speed_reader/views/SpeedReaderView.h"
#include "support/InWindowFixture.h"
#include "support/Waiting.h"
#include "threads/PassageThreadController.h"
#include "threads/PassageThreadStore.h"
#include "threads/views/PassageThreadCardView.h"
#include "threads/views/PassageThreadRail.h"
#include "viewer/views/FindBar.h"

#include <QDialog>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolTip>

namespace {
// The window over the manual, for what floats over the document and what lies beside it.
class SurfacesInWindowTest : public InWindowTest {
 protected:
  WindowParts parts() const override { return {.size = {1180, 800}, .chips = true}; }
  void SetUp() override {
    InWindowTest::SetUp();
    if (!openManual()) GTEST_SKIP() << "needs the octave-doc package";
    bar = root->findChild<CommandBar*>();
    ASSERT_TRUE(bar);
  }
  // A widget's rectangle in the window.
  QRect inWindow(const QWidget* widget) const {
    return QRect(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
  }
  QWidget* documentStack() const { return stack; }
  PdfView* pdfView() const {
    PdfViewSurface* surface = DocumentViewportController::shared().pdfView();
    return surface ? qobject_cast<PdfView*>(surface->surfaceObject()) : nullptr;
  }
  PassageThreadRail* rail() const {
    return qobject_cast<PassageThreadRail*>(root->documentArea()->overlay(ViewSlot::marginCards));
  }
  // A thread on the manual's first page, open in the margin.
  std::optional<PassageThread> openThreadOnFirstPage() {
    PassageThreadStore& threads = *state->passageThreads;
    const std::optional<PassageThread> thread = state->passageThreadController->createThread(
        state->documents->currentDocumentId(), 0,
        QStringLiteral("A high-level interactive language for numerical computations"), threads);
    if (thread) state->passageThreadController->openThread(thread->id, threads, false);
    return thread;
  }

  CommandBar* bar = nullptr;
};
}  // namespace

// The question chips, the narration player, the auto-scroll box and the speed reader's stage each
// take their room: the document gives it up, and no control they do not own lies under them.
TEST_F(SurfacesInWindowTest, ChipsPlayerAutoScrollAndSpeedReaderTakeTheirRoom) {
  // The chips lie in their band under the document and the side column, over neither.
  state->ui->setShowAgentPanel(true);
  state->ui->setChipsCollapsed(false);
  ASSERT_TRUE(waitUntil([&] { return root->chipStrip() && root->chipStrip()->isVisible() && root->sideColumn(); }));
  QCoreApplication::processEvents();
  EXPECT_FALSE(inWindow(root->chipStrip()).intersects(inWindow(root->documentArea())));
  EXPECT_FALSE(inWindow(root->chipStrip()).intersects(inWindow(root->sideColumn())));
  EXPECT_FALSE(inWindow(root->chipStrip()).intersects(inWindow(bar)));
  pictures("chips");
  // A toast stands in its own band, over no card, panel, chip or button.
  state->statusStore->setCurrentWithToast(QStringLiteral("Editing data"));
  ASSERT_TRUE(waitUntil([&] { return root->toast() && root->toast()->isVisible(); }));
  QCoreApplication::processEvents();
  const QWidget* neighbours[] = {root->documentArea(), root->sideColumn(), root->chipStrip(), bar};
  for (const QWidget* covered : neighbours) {
    EXPECT_FALSE(inWindow(root->toast()).intersects(inWindow(covered))) << covered->objectName().toStdString();
  }
  state->ui->setShowAgentPanel(false);

  // The player stands between the document label and the page button; the page reads whole.
  state->voiceStore->setVisible(true);
  AudioPlayerBar* player = bar->playerBar();
  ASSERT_TRUE(waitUntil([&] { return player->isVisible(); }));
  QCoreApplication::processEvents();
  for (QWidget* control : {static_cast<QWidget*>(bar->pageButton()), static_cast<QWidget*>(bar->zoomButton()),
                           bar->documentLabel(), bar->rightGroup()}) {
    EXPECT_FALSE(inWindow(player).intersects(inWindow(control))) << control->objectName().toStdString();
  }
  EXPECT_GE(bar->pageButton()->width(), bar->pageButton()->sizeHint().width()) << "the page text is not cut";
  pictures("player");
  state->voiceStore->setVisible(false);

  // The auto-scroll box at the foot and the speed reader's stage at the top: the document ends
  // above the one and starts below the other.
  state->openAutoScroll(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return root->documentArea()->modal() != nullptr; }));
  QCoreApplication::processEvents();
  EXPECT_LE(inWindow(documentStack()).bottom(), inWindow(root->documentArea()->modal()).top());
  pictures("auto-scroll");
  state->closeAutoScroll();

  state->toggleSpeedReader();
  ASSERT_TRUE(waitUntil([&] { return root->documentArea()->modalKind() == ActiveModal::speedReader; }));
  QCoreApplication::processEvents();
  EXPECT_GE(inWindow(documentStack()).top(), inWindow(root->documentArea()->modal()).bottom());
  pictures("speed-reader");
  // Read to its end: "Session Complete" alone on the stage, all of it in view.
  auto* reader = qobject_cast<SpeedReaderView*>(root->documentArea()->modal());
  ASSERT_TRUE(reader && reader->session());
  SpeedReaderSession& session = *reader->session();
  session.step(int(session.displayUnits().size()) - 1 - session.index());
  session.togglePlayback();
  advance(2);
  ASSERT_TRUE(session.completed());
  QCoreApplication::processEvents();
  QWidget* completion = reader->findChild<QWidget*>(QStringLiteral("completionScreen"));
  ASSERT_TRUE(completion && completion->isVisible());
  EXPECT_GE(completion->height(), completion->sizeHint().height()) << "not squeezed";
  EXPECT_TRUE(completion->parentWidget()->rect().contains(completion->geometry()));
  pictures("speed-reader-complete");
  state->ui->setActiveModal(std::nullopt);
  QCoreApplication::processEvents();
  EXPECT_EQ(inWindow(documentStack()), inWindow(root->documentArea())) << "all of the area again";
}

// An open thread's card stands beside the page, not over it, goes with its passage as the page
// scrolls, and is out of sight while the passage is.
TEST_F(SurfacesInWindowTest, AThreadCardSitsBesideThePageAndFollowsItsPassage) {
  PassageThreadStore& threads = *state->passageThreads;
  const std::optional<PassageThread> thread = openThreadOnFirstPage();
  ASSERT_TRUE(thread);
  ASSERT_TRUE(waitUntil([&] { return rail() && rail()->card(thread->id) && !threads.visibleAnchors().isEmpty(); }));
  PdfView* view = pdfView();
  ASSERT_TRUE(view);
  QCoreApplication::processEvents();
  PassageThreadCardView* card = rail()->card(thread->id);
  ASSERT_TRUE(card);
  const auto cardPanel = [&] {
    PassageThreadCardView* shown = rail()->card(thread->id);
    return inWindow(shown).marginsRemoved(shown->shadowMargins());
  };
  const std::optional<QRectF> page = DocumentViewportController::shared().pageWindowRect(0);
  ASSERT_TRUE(page);
  EXPECT_FALSE(cardPanel().intersects(page->toAlignedRect().intersected(inWindow(documentStack()))))
      << "the card stands beside the page";
  EXPECT_LT(inWindow(documentStack()).width(), inWindow(root->documentArea()).width())
      << "the document gave up the card's column";
  pictures("thread-card");

  // Scrolled until the passage is near the top: the card goes up with it.
  const int cardY = cardPanel().top();
  const double markY = threads.visibleAnchors().value(0).y;
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + int(markY) - 60);
  ASSERT_TRUE(waitUntil([&] { return threads.visibleAnchors().value(0).y < markY - 20; }));
  QCoreApplication::processEvents();
  ASSERT_TRUE(rail()->card(thread->id));
  EXPECT_LT(cardPanel().top(), cardY - 20) << "the card went with its passage";

  // Pages on, the passage is off screen and so is its card; back again, so is the card.
  state->goToPage(40);
  ASSERT_TRUE(waitUntil([&] { return threads.visibleAnchors().isEmpty(); }));
  QCoreApplication::processEvents();
  EXPECT_FALSE(rail()->card(thread->id));
  EXPECT_TRUE(threads.expandedThreadIds().contains(thread->id)) << "the thread stays open";
  state->goToPage(1);
  ASSERT_TRUE(waitUntil([&] { return rail()->card(thread->id) != nullptr; }));
}

// The strip over a search hit goes when the outline (or anything) takes the document elsewhere.
TEST_F(SurfacesInWindowTest, TheSelectionStripGoesWhenTheDocumentJumps) {
  // Return in the find field: the first hit is selected, and its strip shows.
  state->openFind(SearchPresentation::overlay);
  state->uiController->updateFindQuery(QStringLiteral("interactive"), *state->ui, *state->statusStore);
  advance(1);
  state->uiController->findNext(*state->ui, *state->statusStore);
  ASSERT_TRUE(waitUntil([&] { return !DocumentViewportController::shared().selectedText().isEmpty(); }));
  advance(1);
  QCoreApplication::processEvents();
  auto* strip = window->findChild<SelectionActionPopoverView*>();
  ASSERT_TRUE(strip && strip->isVisible()) << "the hit's strip shows";
  pictures("selection-strip");

  state->goToPage(300);
  advance(1);
  QCoreApplication::processEvents();
  EXPECT_FALSE(strip->isVisible()) << "no strip over the new page";
}

// The floating find bar is its tab's: it stays behind when another tab shows and is back with its
// query when that tab is.
TEST_F(SurfacesInWindowTest, TheFindBarBelongsToItsTab) {
  const std::optional<QUuid> manual = state->documents->activeTabId();
  state->openFind(SearchPresentation::overlay);
  state->uiController->updateFindQuery(QStringLiteral("matrix"), *state->ui, *state->statusStore);
  ASSERT_TRUE(state->ui->findVisible());
  // It floats in a band of its own over the document's top, covering no page and no Edit button.
  QCoreApplication::processEvents();
  auto* findBar = qobject_cast<FindOverlayBar*>(root->documentArea()->overlay(ViewSlot::findOverlay));
  ASSERT_TRUE(findBar);
  const QRect drawn(findBar->mapTo(window.get(), findBar->barRect().topLeft()), findBar->barRect().size());
  EXPECT_GT(inWindow(documentStack()).top(), drawn.bottom());
  pictures("find-bar");

  open(QStringLiteral("/usr/share/doc/octave/liboctave.pdf"));
  EXPECT_FALSE(state->ui->findVisible()) << "the manual's find bar does not follow";
  EXPECT_EQ(state->ui->findQuery(), "") << "nor do its words";
  state->documentController->switchToTab(*manual, state->documentRuntime());
  ASSERT_TRUE(waitUntil([&] { return state->documents->activeTabId() == manual; }));
  EXPECT_TRUE(state->ui->findVisible());
  EXPECT_EQ(state->ui->findQuery(), "matrix");
}

// Modifier badges show for the window's own keys only: a dialog over it takes them away.
TEST_F(SurfacesInWindowTest, CtrlBadgesStayOffWhileADialogIsOpen) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
  QApplication::sendEvent(window.get(), &press);
  EXPECT_TRUE(state->ui->commandKeyHeld());
  QDialog dialog(window.get());
  dialog.setModal(true);
  dialog.show();
  ASSERT_TRUE(waitUntil([&] { return QGuiApplication::modalWindow() != nullptr; }));
  EXPECT_FALSE(state->ui->commandKeyHeld()) << "a dialog opened over the held key";
  QKeyEvent again(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
  QApplication::sendEvent(&dialog, &again);
  EXPECT_FALSE(state->ui->commandKeyHeld()) << "Ctrl in the dialog is the dialog's";
  dialog.hide();
  ASSERT_TRUE(waitUntil([&] { return QGuiApplication::modalWindow() == nullptr; }));
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
  QApplication::sendEvent(window.get(), &release);
}

// The command bar's speaker speaks the page, its keyboard opens the shortcut sheet, and every
// icon shows its label when pointed at, whether or not the window is the active one.
TEST_F(SurfacesInWindowTest, TheCommandBarSpeaksOpensTheSheetAndNamesEveryIcon) {
  const QList<TarnwickIconButton*>& tools = bar->toolButtons();
  ASSERT_EQ(tools.size(), 7);
  tools[0]->click();
  EXPECT_TRUE(state->voiceStore->visible());
  EXPECT_TRUE(state->voiceStore->loading() || state->voiceStore->generating() || state->voiceStore->playing())
      << state->statusStore->current().toStdString();
  tools[0]->click();
  EXPECT_FALSE(state->voiceStore->visible()) << "a second click stops it";

  tools[6]->click();
  EXPECT_EQ(state->ui->activeModal(), ActiveModal::hotkeys);
  QCoreApplication::processEvents();
  ASSERT_TRUE(qobject_cast<HotkeysView*>(root->documentArea()->modal()));
  pictures("shortcut-sheet");
  tools[6]->click();
  EXPECT_FALSE(state->ui->activeModal());

  QList<TarnwickIconButton*> icons{bar->xrayButton(), bar->statusButton()};
  icons += tools;
  QApplication::setActiveWindow(nullptr);
  for (TarnwickIconButton* icon : icons) {
    SCOPED_TRACE(icon->toolTip().toStdString());
    ASSERT_FALSE(icon->toolTip().isEmpty());
    QToolTip::hideText();
    QTest::mouseMove(icon, QPoint(3, 3));
    QTest::mouseMove(icon, icon->rect().center());
    EXPECT_TRUE(waitUntil([&] { return QToolTip::isVisible() && QToolTip::text() == icon->toolTip(); }));
  }
  QToolTip::hideText();
}

// A popover over the page yields: Escape closes it and nothing under it (the side panel stays), a
// press elsewhere and a scroll of the page close it, and an overlay coming up closes it rather
// than lie under it.
TEST_F(SurfacesInWindowTest, TheDefinitionPopoverClosesOnEscapeAPressAScrollAndAnOverlay) {
  installLocalDefinitionPopover(*state, window.get());
  state->ui->setShowAgentPanel(true);
  QCoreApplication::processEvents();
  const auto define = [&] {
    const QRect selection(window->mapToGlobal(QPoint(300, 300)), QSize(60, 14));
    state->defineWord(QStringLiteral("octave"), 0, QRectF(selection));
    return waitUntil([] {
      LocalDefinitionPopoverView* shown = LocalDefinitionPopoverManager::shared().panel();
      return shown && shown->isVisible();
    });
  };
  const auto open = [] { return LocalDefinitionPopoverManager::shared().panel() != nullptr; };

  ASSERT_TRUE(define());
  press(Qt::Key_Escape);
  EXPECT_FALSE(open());
  EXPECT_TRUE(state->ui->showAgentPanel()) << "Escape closed the popover, not what lies under it";

  ASSERT_TRUE(define());
  QTest::mouseClick(pdfView()->viewport(), Qt::LeftButton, {}, QPoint(40, 40));
  EXPECT_FALSE(open()) << "a press elsewhere";

  ASSERT_TRUE(define());
  QScrollBar* bar = pdfView()->verticalScrollBar();
  ASSERT_TRUE(waitUntil([&] { return bar->maximum() > bar->value() + 200; })) << "the pages are laid out";
  bar->setValue(bar->value() + 200);
  // The viewport's news of the move is paced by the clock.
  ASSERT_TRUE(waitUntil([&] {
    advance(0.1);
    return !open();
  })) << "the page scrolled under it";

  ASSERT_TRUE(define());
  press(Qt::Key_P, Qt::ControlModifier);
  EXPECT_TRUE(state->ui->omnibarVisible());
  EXPECT_FALSE(open()) << "the omnibar is not laid under it";
  press(Qt::Key_Escape);
  EXPECT_FALSE(state->ui->omnibarVisible()) << "one omnibar, and Escape reaches it";
}

// Ctrl+P is the omnibar's wherever the reader is, a selected thread card included, and what is
// typed next goes to the omnibar's field, never to the reading keys.
TEST_F(SurfacesInWindowTest, CtrlPWithAThreadCardSelectedOpensTheOmnibar) {
  PassageThreadStore& threads = *state->passageThreads;
  const std::optional<PassageThread> thread = openThreadOnFirstPage();
  ASSERT_TRUE(thread);
  ASSERT_TRUE(waitUntil([&] { return rail() && rail()->card(thread->id); }));
  ASSERT_EQ(threads.selectedThreadId(), thread->id);
  press(Qt::Key_P, Qt::ControlModifier);
  ASSERT_TRUE(state->ui->omnibarVisible());
  ASSERT_TRUE(focusWhen([](QWidget* focus) { return qobject_cast<QLineEdit*>(focus) != nullptr; }));
  type(QStringLiteral("cq"));
  EXPECT_EQ(state->commandText(), "cq");
  EXPECT_FALSE(state->ui->activeModal()) << "no flashcards opened by a typed c";
}

// With the side panel open, Escape closes the new-tab overlay (its filter has the keyboard) and
// leaves the panel; Ctrl+Alt+] turns the page and leaves the panel's tab.
TEST_F(SurfacesInWindowTest, EscapeClosesTheTopOverlayAndCtrlAltBracketTurnsThePage) {
  state->ui->setShowAgentPanel(true);
  QCoreApplication::processEvents();
  const SidePanelTab tab = state->ui->sidePanelTab();
  press(Qt::Key_N, Qt::ControlModifier);
  ASSERT_EQ(state->ui->activeModal(), ActiveModal::recentLibrary);
  press(Qt::Key_Escape);
  EXPECT_EQ(state->ui->activeModal(), std::nullopt);
  EXPECT_TRUE(state->ui->showAgentPanel());

  const int page = DocumentViewportController::shared().currentPageNumber().value_or(0);
  press(Qt::Key_BracketRight, Qt::ControlModifier | Qt::AltModifier);
  ASSERT_TRUE(waitUntil([&] { return DocumentViewportController::shared().currentPageNumber() == page + 1; }));
  EXPECT_EQ(state->ui->sidePanelTab(), tab) << "the panel's tab stays";
  press(Qt::Key_BracketLeft, Qt::ControlModifier | Qt::AltModifier);
  ASSERT_TRUE(waitUntil([&] { return DocumentViewportController::shared().currentPageNumber() == page; }));
  press(Qt::Key_BracketRight, Qt::ControlModifier);
  EXPECT_NE(state->ui->sidePanelTab(), tab) << "Ctrl+] is the panel's";
}
