#include "app/AppState.h"
#include "app/state/UIStore.h"
#include "app/views/controls/EmptyStateView.h"
#include "app/views/controls/ToneLabel.h"
#include "documents/tabs/DocumentStore.h"
#include "persistence/Database.h"
#include "platform/pdf/views/PdfView.h"
#include "support/ManualClockFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/TestEnvironment.h"
#include "support/TextPagesDriver.h"
#include "support/Waiting.h"
#include "threads/PassageThreadController.h"
#include "threads/PassageThreadStore.h"
#include "threads/records/PassageThreadCommentKind.h"
#include "threads/views/ExpandedPassageThreadView.h"
#include "threads/views/PassageThreadCardView.h"
#include "threads/views/PassageThreadMarksOverlay.h"
#include "threads/views/PassageThreadRail.h"
#include "threads/views/ThreadComposerView.h"
#include "viewer/DocumentViewportController.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace margin_threads {

using Anchor = PassageThreadAnchorPosition;

TEST(PassageThreadRailPlacement, CardsFollowTheirAnchorsWithoutOverlappingWithinTheArea) {
  const double none = std::numeric_limits<double>::max();
  const struct {
    const char* name;
    QList<Anchor> anchors;
    double width, height;
    double x;
    QList<double> ys;
  } cases[] = {
      {"two close anchors", {{"a", 100, 500}, {"b", 120, 500}}, 1200, 1000, 514, {100, 488}},
      {"a short area", {{"a", 100, 500}, {"b", 120, 500}}, 1200, 300, 514, {8, 8}},
      {"a low anchor", {{"a", 900, 500}}, 1200, 1000, 514, {544}},
      {"no known place", {{"a", 8, none, true}}, 1200, 1000, 900, {8}},
      {"a narrower area", {{"a", 100, 500}}, 700, 1000, 400, {100}},
      {"a narrow area", {{"a", 100, 500}}, 250, 1000, 0, {100}},
      {"sorted by height", {{"low", 600, 500}, {"high", 50, 500}}, 1200, 2000, 514, {50, 600}},
  };
  for (const auto& c : cases) {
    const PassageThreadRail::Placement placement = PassageThreadRail::place(c.anchors, c.width, c.height);
    EXPECT_EQ(placement.x, c.x) << c.name;
    QList<double> ys;
    for (const PassageThreadRail::Placed& card : placement.cards) ys << card.y;
    EXPECT_EQ(ys, c.ys) << c.name;
  }
  EXPECT_TRUE(PassageThreadRail::place({{"a", 100, 500}}, 0, 0).cards.isEmpty()) << "a zero area shows no card";
  const PassageThreadRail::Placement sorted =
      PassageThreadRail::place({{"low", 600, 500}, {"high", 50, 500}}, 1200, 2000);
  EXPECT_EQ(sorted.cards.first().threadId, "high");
}

// Pages with a line of text at a known place, in a PDF view beside the overlay, both laid over the
// same window, with a viewport controller of the test's own.
class MarginMarksTest : public ManualClockTest {
 protected:
  static constexpr const char* firstLine = "Silt travels down the river to the sea";
  static constexpr const char* secondLine = "Floods spread it over the plain";

  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    PdfFixtureWriter writer;
    for (int page = 1; page <= 3; ++page) {
      writer.pages.append({612, 792, {{72, 700, 14, firstLine}, {72, 600, 14, secondLine}}});
    }
    const QString path = QDir(TestEnvironment::home()).filePath("river.pdf");
    writer.write(path);
    state->openTarget(path);
    documentId = state->documents->currentDocumentId();
    auto document = PdfDocument::open(path);
    ASSERT_TRUE(document);
    window.resize(900, 900);
    view = new PdfView(&window);
    view->setGeometry(0, 0, 900, 900);
    view->setDocument(*document);
    viewport.setPdfView(view);
    window.show();
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    viewport.setPdfView(nullptr);
    state.reset();
    ManualClockTest::TearDown();
  }
  PassageThreadStore& store() { return *state->passageThreads; }
  PassageThread thread(int pageIndex, const QString& quote) {
    advance(1);
    const std::optional<PassageThread> made =
        state->passageThreadController->createThread(documentId, pageIndex, quote, store());
    EXPECT_TRUE(made);
    return made.value_or(PassageThread{});
  }
  PassageThreadMarksOverlay* overlay(QRect geometry = QRect(0, 0, 900, 900)) {
    auto* marks = new PassageThreadMarksOverlay(store(), *state->passageThreadController, viewport, &window);
    marks->setGeometry(geometry);
    marks->show();
    marks->raise();
    QCoreApplication::processEvents();
    return marks;
  }
  const PassageThreadMarksOverlay::Mark* markOf(const PassageThreadMarksOverlay& marks, const QString& id) {
    for (const PassageThreadMarksOverlay::Mark& mark : marks.marks()) {
      if (mark.threadId == id) return &mark;
    }
    return nullptr;
  }
  QRectF localPage(const PassageThreadMarksOverlay& marks, int pageIndex) {
    const QRectF page = *viewport.pageWindowRect(pageIndex);
    return QRectF(marks.mapFrom(&window, page.topLeft()), marks.mapFrom(&window, page.bottomRight()));
  }

  class Viewport : public DocumentViewportController {};
  std::unique_ptr<AppState> state;
  QString documentId;
  Viewport viewport;
  QWidget window;
  PdfView* view = nullptr;
};

TEST_F(MarginMarksTest, AQuoteOnItsPageGetsABoxAndAMarkLeftOfThePage) {
  const PassageThread found = thread(0, "travels down the river");
  const PassageThread missing = thread(0, "words this page never had");
  PassageThreadMarksOverlay* marks = overlay();
  ASSERT_EQ(marks->marks().size(), 2);
  const QRectF page = localPage(*marks, 0);

  const PassageThreadMarksOverlay::Mark* boxed = markOf(*marks, found.id);
  ASSERT_TRUE(boxed);
  EXPECT_FALSE(boxed->fallback);
  EXPECT_FALSE(boxed->box.isEmpty());
  EXPECT_DOUBLE_EQ(boxed->mark.center().x(), page.left() - 16);
  EXPECT_NEAR(boxed->mark.center().y(), boxed->box.center().y(), 0.01) << "level with the passage";
  EXPECT_EQ(boxed->mark.width(), 12);

  // Not on its page: an orange mark level with the page's top band, no box.
  const PassageThreadMarksOverlay::Mark* fallback = markOf(*marks, missing.id);
  ASSERT_TRUE(fallback);
  EXPECT_TRUE(fallback->fallback);
  EXPECT_TRUE(fallback->box.isEmpty());
  const double band = 24 * page.height() / 792;
  EXPECT_NEAR(fallback->mark.center().y(), page.top() + band / 2, 0.5);

  const QList<PassageThreadAnchorPosition>& published = store().visibleAnchors();
  ASSERT_EQ(published.size(), 2);
  EXPECT_EQ(published[0].threadId, found.id);
  EXPECT_NEAR(published[0].y, boxed->box.top() + 1, 0.01) << "the quote's top, down from the overlay's";
  EXPECT_NEAR(published[0].pageRightX, page.right(), 0.01);
  EXPECT_FALSE(published[0].isFallback);
  EXPECT_TRUE(published[1].isFallback);
  EXPECT_NEAR(published[1].y, page.top(), 0.5);
}

TEST_F(MarginMarksTest, AMarkStaysWhileItsBoxIsWithinReachOfTheEdges) {
  const PassageThread line = thread(0, firstLine);
  PassageThreadMarksOverlay* marks = overlay();
  const QRectF box = markOf(*marks, line.id)->box;
  // The overlay ends 30 px before the box begins, then 70 px before.
  marks->resize(int(box.left()) - 30, 900);
  EXPECT_TRUE(markOf(*marks, line.id));
  EXPECT_EQ(store().visibleAnchors().size(), 1);
  marks->resize(int(box.left()) - 70, 900);
  EXPECT_FALSE(markOf(*marks, line.id));
  EXPECT_TRUE(store().visibleAnchors().isEmpty());
}

TEST_F(MarginMarksTest, TwoThreadsOnOneSentenceDrawTwoMarksTheNewerOnTop) {
  const PassageThread older = thread(0, "travels down the river");
  const PassageThread newer = thread(0, "Silt travels down the river");
  PassageThreadMarksOverlay* marks = overlay();
  ASSERT_EQ(marks->marks().size(), 2);
  EXPECT_EQ(marks->marks()[0].threadId, older.id);
  EXPECT_EQ(marks->marks()[1].threadId, newer.id) << "drawn last, on top";
  EXPECT_EQ(marks->marks()[0].mark.center().y(), marks->marks()[1].mark.center().y());
  QTest::mouseClick(marks, Qt::LeftButton, {}, marks->marks()[1].mark.center().toPoint());
  EXPECT_EQ(store().selectedThreadId(), newer.id);
}

TEST_F(MarginMarksTest, AQuoteIsLocatedOnceUntilItsThreadMoves) {
  const PassageThread line = thread(0, firstLine);
  PassageThreadMarksOverlay* marks = overlay();
  const int first = marks->lookups();
  const QRectF before = markOf(*marks, line.id)->mark;
  for (int i = 0; i < 20; ++i) marks->refresh();
  view->goToPage(1);
  QCoreApplication::processEvents();
  EXPECT_EQ(marks->lookups(), first) << "scrolling and redrawing look nothing up again";
  ASSERT_TRUE(state->passageThreadController->reAnchorThread(line.id, 0, secondLine, store()));
  EXPECT_EQ(marks->lookups(), first + 1);
  view->goToPage(0);
  QCoreApplication::processEvents();
  ASSERT_TRUE(markOf(*marks, line.id));
  EXPECT_NE(markOf(*marks, line.id)->mark.center().y(), before.center().y());
}

TEST_F(MarginMarksTest, PointingAtAMarkEmphasisesItAndLeavingItTakesTheEmphasisAway) {
  const PassageThread line = thread(0, firstLine);
  PassageThreadMarksOverlay* marks = overlay();
  state->passageThreadController->openThread(line.id, store(), false);
  EXPECT_EQ(markOf(*marks, line.id)->mark.width(), 15) << "the open thread is emphasised";
  store().setEmphasizedThreadId(std::nullopt);
  EXPECT_EQ(markOf(*marks, line.id)->mark.width(), 12);

  QTest::mouseMove(marks, markOf(*marks, line.id)->mark.center().toPoint());
  EXPECT_EQ(marks->hoveredThreadId(), line.id);
  EXPECT_EQ(store().emphasizedThreadId(), line.id);
  EXPECT_EQ(markOf(*marks, line.id)->mark.width(), 15);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(marks, &leave);
  EXPECT_FALSE(store().emphasizedThreadId());
  EXPECT_EQ(markOf(*marks, line.id)->mark.width(), 12);
}

TEST_F(MarginMarksTest, OnlyMarksAndBoxesTakeTheMouse) {
  const PassageThread line = thread(0, firstLine);
  PassageThreadMarksOverlay* marks = overlay();
  const QRectF box = markOf(*marks, line.id)->box;
  const QPoint inBox = marks->mapTo(&window, box.center().toPoint());
  EXPECT_EQ(window.childAt(inBox), marks);
  const QPoint onPage = marks->mapTo(&window, QPoint(int(box.center().x()), int(box.bottom()) + 80));
  QWidget* below = window.childAt(onPage);
  ASSERT_TRUE(below);
  EXPECT_TRUE(below == view || view->isAncestorOf(below)) << "elsewhere the document gets the click";

  QTest::mouseClick(marks, Qt::LeftButton, {}, box.center().toPoint());
  EXPECT_EQ(store().selectedThreadId(), line.id);

  // After a scroll the hit areas are where the marks went.
  view->goToPage(2);
  QCoreApplication::processEvents();
  EXPECT_FALSE(markOf(*marks, line.id)) << "its page scrolled away";
  EXPECT_NE(window.childAt(inBox), marks);
}

TEST_F(MarginMarksTest, WithoutAViewOrThreadsNothingIsDrawnOrWritten) {
  {
    QSignalSpy writes(&store(), &Store::changed);
    PassageThreadMarksOverlay* marks = overlay();
    marks->refresh();
    EXPECT_TRUE(marks->marks().isEmpty());
    EXPECT_EQ(writes.size(), 0) << "no threads: nothing written";
    delete marks;
  }
  thread(0, firstLine);
  PassageThreadMarksOverlay* marks = overlay();
  ASSERT_EQ(store().visibleAnchors().size(), 1);
  viewport.setPdfView(nullptr);
  EXPECT_TRUE(marks->marks().isEmpty());
  EXPECT_TRUE(store().visibleAnchors().isEmpty()) << "the empty list is published";
}

TEST_F(MarginMarksTest, TheRailsCardFollowsItsPassageAndTakesTheMouseOnlyOverIt) {
  const PassageThread line = thread(0, firstLine);
  PassageThreadMarksOverlay* marks = overlay();
  auto* rail = new PassageThreadRail(*state, &window);
  rail->setGeometry(0, 0, 900, 900);
  rail->show();
  state->passageThreadController->openThread(line.id, store(), false);
  QCoreApplication::processEvents();
  PassageThreadCardView* card = rail->card(line.id);
  ASSERT_TRUE(card);
  const double markY = store().visibleAnchors().value(0).y;
  ASSERT_EQ(rail->placement().cards.size(), 1);
  EXPECT_DOUBLE_EQ(rail->placement().cards[0].y, std::max(markY, 8.0));
  // Scrolling moves the mark and the card with it.
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + 60);
  QCoreApplication::processEvents();
  ASSERT_FALSE(marks->marks().isEmpty());
  const double movedY = store().visibleAnchors().value(0).y;
  EXPECT_NE(movedY, markY);
  ASSERT_EQ(rail->placement().cards.size(), 1);
  EXPECT_DOUBLE_EQ(rail->placement().cards[0].y, std::max(movedY, 8.0));
  EXPECT_EQ(rail->card(line.id), card) << "the same card, moved";
  const QRect cardAt = card->geometry();

  // The passage scrolled off screen takes its card with it; back in view, the card is back.
  const int scrolled = view->verticalScrollBar()->value();
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
  QCoreApplication::processEvents();
  ASSERT_TRUE(store().visibleAnchors().isEmpty());
  EXPECT_TRUE(rail->placement().cards.isEmpty());
  EXPECT_TRUE(store().expandedThreadIds().contains(line.id)) << "still open";
  view->verticalScrollBar()->setValue(scrolled);
  QCoreApplication::processEvents();
  card = rail->card(line.id);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->geometry().topLeft(), cardAt.topLeft());

  // The document keeps the mouse beside the card.
  EXPECT_TRUE(rail->isAncestorOf(window.childAt(rail->mapTo(&window, cardAt.center()))));
  QWidget* beside = window.childAt(rail->mapTo(&window, QPoint(cardAt.left() - 40, cardAt.center().y())));
  EXPECT_FALSE(beside == rail || rail->isAncestorOf(beside));

  // Leaving the card leaves another thread's emphasis alone.
  QEvent enter(QEvent::Enter);
  QCoreApplication::sendEvent(card, &enter);
  EXPECT_EQ(store().emphasizedThreadId(), line.id);
  store().setEmphasizedThreadId(QString("another"));
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(card, &leave);
  EXPECT_EQ(store().emphasizedThreadId(), "another");

  // Its close button closes the card: out of the open set, its place and pin forgotten.
  store().setPinnedThreadId(line.id);
  card->findChild<QAbstractButton*>("closeThread")->click();
  QCoreApplication::processEvents();
  EXPECT_FALSE(store().expandedThreadIds().contains(line.id));
  EXPECT_FALSE(store().frozenAnchors().contains(line.id));
  EXPECT_FALSE(store().pinnedThreadId());
  EXPECT_EQ(store().selectedThreadId(), line.id) << "the selection stays";
  EXPECT_FALSE(rail->card(line.id));
}

TEST_F(MarginMarksTest, AThreadFromTheSelectionStripGetsOneCardLevelWithItsMark) {
  overlay();
  auto* rail = new PassageThreadRail(*state, &window);
  rail->setGeometry(0, 0, 900, 900);
  rail->show();
  // Written and handed over as the strip does: its comments are first read as its card is made.
  const PassageThread made{"STRIP-THREAD", documentId, 0, firstLine, clock.wallNow(), std::nullopt};
  ASSERT_TRUE(state->database().insertPassageThread(made));
  state->showCreatedThread(made);
  EXPECT_EQ(rail->findChildren<PassageThreadCardView*>().size(), 1) << "made once, not again inside its making";
  ASSERT_TRUE(rail->card(made.id));
  ASSERT_EQ(store().visibleAnchors().size(), 1);
  EXPECT_DOUBLE_EQ(rail->placement().cards.value(0).y, store().visibleAnchors()[0].y);
}

// The expanded view and the window as the application builds them.
class ExpandedThreadTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    state->documents->setCurrentDocumentSource("/books/Rivers.txt");
    state->documents->setDriver(std::make_shared<TextPagesDriver>(QStringList(6, "Rivers carry silt."), "Rivers"));
    documentId = state->documents->currentDocumentId();
  }
  void TearDown() override {
    state.reset();
    ManualClockTest::TearDown();
  }
  PassageThread thread(int pageIndex, const QString& quote) {
    advance(1);
    return state->passageThreadController->createThread(documentId, pageIndex, quote, *state->passageThreads)
        .value_or(PassageThread{});
  }

  std::unique_ptr<AppState> state;
  QString documentId;
};

TEST_F(ExpandedThreadTest, TheHeaderCountsTheMessagesAndAGoneThreadIsUnavailable) {
  const PassageThread first = thread(0, "first page");
  const PassageThread third = thread(2, "third page");
  PassageThreadController& controller = *state->passageThreadController;
  for (const char* text : {"one", "two"}) {
    ASSERT_TRUE(controller.appendComment(controller.makeComment(first.id, "user", text), *state->passageThreads));
  }
  const struct {
    QString id;
    QString subtitle;
  } cases[] = {{first.id, "p. 1 · 2 messages"}, {third.id, "p. 3 · 0 messages"}};
  for (const auto& c : cases) {
    state->ui->expandPassageThread(c.id);
    ExpandedPassageThreadView view(*state);
    EXPECT_EQ(view.subtitle(), c.subtitle);
    ASSERT_TRUE(view.card());
    EXPECT_EQ(view.card()->presentation(), PassageThreadCardView::Presentation::expanded);
  }
  state->ui->expandPassageThread("no such thread");
  ExpandedPassageThreadView gone(*state);
  EXPECT_TRUE(gone.showsUnavailable());
  auto* empty = gone.findChild<EmptyStateView*>();
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->title(), "Thread unavailable");
  EXPECT_EQ(empty->description(), "This passage thread is no longer available.");

  // Collapsing returns to the margin, where the card stays open.
  controller.openThread(first.id, *state->passageThreads, false);
  state->ui->expandPassageThread(first.id);
  ExpandedPassageThreadView shown(*state);
  shown.findChild<QAbstractButton*>("collapseThread")->click();
  EXPECT_FALSE(state->ui->expandedPassageThreadId());
  EXPECT_FALSE(state->ui->activeModal());
  EXPECT_TRUE(state->passageThreads->expandedThreadIds().contains(first.id));

  // Escape in the expanded composer, which holds the keyboard there, collapses it the same way
  // and leaves the thread open; the hint says so.
  state->ui->expandPassageThread(first.id);
  ExpandedPassageThreadView again(*state);
  ThreadComposerView* composer = again.card()->composer();
  ASSERT_TRUE(composer);
  EXPECT_TRUE(composer->hintLabel()->text().endsWith("Esc collapses"));
  QTest::keyClick(composer->field(), Qt::Key_Escape);
  EXPECT_FALSE(state->ui->expandedPassageThreadId());
  EXPECT_EQ(state->passageThreads->selectedThreadId(), first.id);
  EXPECT_TRUE(state->passageThreads->expandedThreadIds().contains(first.id));
}

TEST_F(ExpandedThreadTest, AnArchivedThreadOpensToBeReadOnly) {
  const PassageThread old = thread(1, "an old passage");
  PassageThreadController& controller = *state->passageThreadController;
  ASSERT_TRUE(controller.appendComment(controller.makeComment(old.id, "user", "kept"), *state->passageThreads));
  ASSERT_TRUE(controller.archiveThread(old.id, *state->passageThreads));
  state->ui->expandPassageThread(old.id);
  ExpandedPassageThreadView view(*state);
  ASSERT_FALSE(view.showsUnavailable());
  ASSERT_TRUE(view.card());
  EXPECT_EQ(view.subtitle(), "p. 2 · 1 messages");
  EXPECT_FALSE(view.card()->composer()) << "nothing is added to an archived thread";
  // Its store changing (another thread, say) keeps it shown.
  thread(3, "a new passage");
  EXPECT_FALSE(view.showsUnavailable());
}

}  // namespace margin_threads
