#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/views/controls/PlainContentButton.h"
#include "app/views/controls/TarnwickIconButton.h"
#include "assistant/views/panel/AgentPanelView.h"
#include "documents/tabs/DocumentStore.h"
#include "flashcards/FlashcardStore.h"
#include "flashcards/views/FlashcardPanelView.h"
#include "persistence/SettingsStore.h"
#include "shell/views/RootView.h"
#include "shell/views/ViewSlots.h"
#include "speed_reader/AutoScrollStore.h"
#include "speed_reader/SpeedReaderStore.h"
#include "speed_reader/views/AutoScrollView.h"
#include "speed_reader/views/KeyCap.h"
#include "support/InWindowFixture.h"
#include "support/Waiting.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/ViewerTestSupport.h"
#include "viewer/views/DocumentStackView.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
// The window as the application composes it: the document stack with the real host views inside
// the root view with the registered slots, the reading keys and the menus, over the application
// state, on the manual clock.
class ReadingActionsInWindowTest : public InWindowTest {
 protected:
  AutoScrollView* control() const { return qobject_cast<AutoScrollView*>(root->documentArea()->modal()); }
  QString status() const { return state->statusStore->current(); }
  static DocumentViewportController& viewport() { return DocumentViewportController::shared(); }
  void press(int key, const QString& text = {}) {
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(focus, &event);
    QCoreApplication::processEvents();
  }
  static QStringList texts(const QList<QLabel*>& labels) {
    QStringList result;
    for (const QLabel* label : labels) result << label->text();
    return result;
  }
};
}  // namespace

TEST_F(ReadingActionsInWindowTest, TheControlShowsThePaceAndItsButtonsCallTheActions) {
  open(writePagesPdf(12, QStringLiteral("twelve.pdf")));
  state->openAutoScroll(std::nullopt);
  QCoreApplication::processEvents();
  AutoScrollView* view = control();
  ASSERT_TRUE(view) << "in the modal's slot, not the stand-in";
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(view->titleLabel()->text(), "Auto Scroll");
  EXPECT_EQ(view->rateLabel()->text(), "1 pages/min");
  EXPECT_EQ(view->playLabel()->text(), "Pause");
  EXPECT_EQ(view->width(), 400);
  EXPECT_EQ(view->slowerButton()->size(), QSize(26, 24));
  EXPECT_EQ(view->fasterButton()->size(), QSize(26, 24));
  EXPECT_EQ(view->closeButton()->size(), QSize(24, 24));
  EXPECT_EQ(view->playButton()->height(), 24);
  // At the bottom of the document area, centred.
  const QRect area = root->documentArea()->rect();
  EXPECT_EQ(view->geometry().bottom(), area.bottom() - 12);
  EXPECT_NEAR(view->geometry().center().x(), area.center().x(), 1);

  // The hints name the keys whatever the state, and are not buttons.
  const QStringList hints{"Slower", "Faster", "Play"};
  const QStringList keys{"J", "K", "Space"};
  auto hintLabels = [&] {
    QList<QLabel*> labels;
    for (QWidget* hint : view->findChildren<QWidget*>("keyHint")) labels << hint->findChild<QLabel*>("keyHintLabel");
    return labels;
  };
  EXPECT_EQ(texts(hintLabels()), hints);
  const QList<KeyCap*> caps = view->findChildren<KeyCap*>();
  QList<QLabel*> capLabels(caps.begin(), caps.end());
  EXPECT_EQ(texts(capLabels), keys);
  EXPECT_GT(caps[2]->contentsMargins().left(), caps[0]->contentsMargins().left()) << "Space is padded wider";
  EXPECT_TRUE(caps[0]->testAttribute(Qt::WA_TransparentForMouseEvents));

  QTest::mouseClick(view->fasterButton(), Qt::LeftButton);
  EXPECT_EQ(view->rateLabel()->text(), "1.1 pages/min");
  EXPECT_EQ(status(), "Auto-scroll 1.1 pages/min");
  QTest::mouseClick(view->slowerButton(), Qt::LeftButton);
  QTest::mouseClick(view->slowerButton(), Qt::LeftButton);
  EXPECT_EQ(view->rateLabel()->text(), "0.9 pages/min");
  QTest::mouseClick(view->playButton(), Qt::LeftButton);
  EXPECT_EQ(view->playLabel()->text(), "Play");
  EXPECT_EQ(status(), "Auto-scroll paused");
  EXPECT_EQ(texts(hintLabels()), hints);
  QTest::mouseClick(view->playButton(), Qt::LeftButton);
  EXPECT_EQ(view->playLabel()->text(), "Pause");
  EXPECT_EQ(texts(hintLabels()), hints) << "the third hint reads Play while moving";
  QTest::mouseClick(view->closeButton(), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(status(), "Auto-scroll stopped");
  EXPECT_EQ(state->ui->activeModal(), std::nullopt);
  EXPECT_FALSE(control());
  EXPECT_FALSE(viewport().isAutoScrolling());
}

TEST_F(ReadingActionsInWindowTest, OnATwelvePagePdfTheScrollEndsByItselfAndPlayStartsItAgain) {
  open(writePagesPdf(12, QStringLiteral("twelve.pdf")));
  state->openAutoScroll(10);
  QCoreApplication::processEvents();
  ASSERT_TRUE(control());
  const QString started = status();
  advance(600);
  EXPECT_FALSE(viewport().isAutoScrolling());
  EXPECT_DOUBLE_EQ(viewport().currentScrollRatio(), 1.0);
  EXPECT_EQ(control()->playLabel()->text(), "Play") << "the end turned it, with no action";
  EXPECT_EQ(status(), started);
  EXPECT_EQ(state->ui->activeModal(), ActiveModal::autoScroll) << "the control stays up, paused";

  // At the very end nothing can move: Play says so and stays Play.
  QTest::mouseClick(control()->playButton(), Qt::LeftButton);
  EXPECT_EQ(status(), "Open a PDF to use :autoscroll");
  EXPECT_EQ(control()->playLabel()->text(), "Play");
  // Back up the document, Play runs it to the end again.
  state->goToPage(6);
  QTest::mouseClick(control()->playButton(), Qt::LeftButton);
  EXPECT_EQ(status(), "Auto-scroll 10 pages/min");
  EXPECT_EQ(control()->playLabel()->text(), "Pause");
  advance(600);
  EXPECT_EQ(control()->playLabel()->text(), "Play");
  EXPECT_DOUBLE_EQ(viewport().currentScrollRatio(), 1.0);
}

TEST_F(ReadingActionsInWindowTest, OnAWebDocumentOpenSaysSoAndShowsNothing) {
  const QString path =
      write(QStringLiteral("article.html"), "<html><body><h1>Article</h1><p>Words of a web page.</p></body></html>");
  open(path);
  ASSERT_TRUE(state->documents->driver() && state->documents->driver()->webDocument());
  state->openAutoScroll(std::nullopt);
  QCoreApplication::processEvents();
  EXPECT_EQ(status(), "Open a PDF to use :autoscroll");
  EXPECT_EQ(state->ui->activeModal(), std::nullopt);
  EXPECT_FALSE(root->documentArea()->modal());
  EXPECT_FALSE(state->autoScroll->visible());
  EXPECT_FALSE(viewport().isAutoScrolling());
}

TEST_F(ReadingActionsInWindowTest, TheAKeyOpensAndClosesTheControlWhoseKeysThenAct) {
  open(writePagesPdf(12, QStringLiteral("twelve.pdf")));
  press(Qt::Key_A, QStringLiteral("a"));
  ASSERT_TRUE(control());
  EXPECT_EQ(control()->rateLabel()->text(), "1 pages/min");
  const double start = viewport().currentScrollRatio();
  advance(5);
  EXPECT_GT(viewport().currentScrollRatio(), start) << "the page moves";

  const struct {
    int key;
    const char* text;
    const char* message;
  } keys[] = {
      {Qt::Key_K, "k", "Auto-scroll 1.1 pages/min"},
      {Qt::Key_J, "j", "Auto-scroll 1 pages/min"},
      {Qt::Key_Space, " ", "Auto-scroll paused"},
      {Qt::Key_Return, "\r", "Auto-scroll 1 pages/min"},
  };
  for (const auto& k : keys) {
    press(k.key, QString::fromLatin1(k.text));
    EXPECT_EQ(status(), k.message) << k.text;
  }
  EXPECT_FALSE(viewport().isKeyboardScrolling()) << "J and K belong to the control while it is up";

  press(Qt::Key_A, QStringLiteral("a"));
  EXPECT_EQ(status(), "Auto-scroll stopped");
  EXPECT_FALSE(control());
  EXPECT_FALSE(viewport().isAutoScrolling());
  // Closed, J is the reading glide again.
  press(Qt::Key_J, QStringLiteral("j"));
  EXPECT_TRUE(viewport().isKeyboardScrolling());
}

TEST_F(ReadingActionsInWindowTest, TheSpeedReaderAndFlashcardsMenuEntriesAct) {
  open(writePagesPdf(12, QStringLiteral("twelve.pdf")));
  state->goToPage(3);
  QAction* speedReader = menuEntry(QStringLiteral("Reading"), QStringLiteral("Speed Reader"));
  ASSERT_TRUE(speedReader);
  speedReader->trigger();
  EXPECT_EQ(state->ui->activeModal(), ActiveModal::speedReader);
  EXPECT_EQ(state->speedReader->rangeLabel(), "p.3") << "the current page";
  EXPECT_EQ(state->speedReader->wpm(), SpeedReaderStore::defaultWpm);
  EXPECT_TRUE(status().startsWith("Speed reader ready (")) << status().toStdString();
  speedReader->trigger();
  EXPECT_EQ(state->ui->activeModal(), std::nullopt);
  EXPECT_EQ(status(), "Closed speed reader");

  // Flashcards: every document's, in the study panel.
  state->flashcardStore->setFocusedDocId(state->documents->currentDocumentId());
  state->ui->setActiveModal(ActiveModal::documentMap);
  QAction* flashcards = menuEntry(QStringLiteral("Study"), QStringLiteral("Flashcards"));
  ASSERT_TRUE(flashcards);
  flashcards->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(state->flashcardStore->focusedDocId(), std::nullopt);
  EXPECT_EQ(state->ui->quizStudyMode(), QuizStudyMode::flashcards);
  EXPECT_EQ(state->ui->sidePanelTab(), SidePanelTab::quiz);
  EXPECT_TRUE(state->ui->showAgentPanel());
  EXPECT_EQ(state->ui->activeModal(), std::nullopt);
  QPointer<FlashcardPanelView> panel = window->findChild<FlashcardPanelView*>();
  ASSERT_TRUE(panel);
  // The column slides open.
  EXPECT_TRUE(waitUntil([&] { return panel->isVisible(); }));
  EXPECT_FALSE(status().contains("not available yet")) << status().toStdString();

  // The same study panel shows its other tabs: the Threads tab takes the flashcards' place.
  state->ui->setSidePanelTab(SidePanelTab::threads);
  QCoreApplication::processEvents();
  auto* studyPanel = window->findChild<AgentPanelView*>();
  ASSERT_TRUE(studyPanel);
  EXPECT_EQ(studyPanel->shownTab(), SidePanelTab::threads);
  EXPECT_TRUE(waitUntil([&] { return !panel || !panel->isVisible(); })) << "the flashcards fade out";
  EXPECT_FALSE(studyPanel->findChild<UnavailablePanel*>());
}
