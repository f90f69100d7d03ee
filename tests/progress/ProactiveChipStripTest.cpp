/*
 * Puts the strip of question chips in a host window and checks what it shows, what a press does,
 * and how its tooltip, return button and height behave. The strip draws on two sources: the
 * application's stores for the document, threads and status, and a chip store whose model gives
 * scripted replies. A test changes those stores or the viewport page, lets the event loop run so
 * the buttons are rebuilt, and compares the buttons with the strip's own list. Tooltip times come
 * from a manual clock, so they are exact.
 */
#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/views/controls/PlainContentButton.h"
#include "assistant/AgentStore.h"
#include "base/JsonFields.h"
#include "documents/tabs/DocumentStore.h"
#include "platform/net/ServiceEndpoint.h"
#include "progress/ProactiveTileStore.h"
#include "progress/views/MiniWaveformView.h"
#include "progress/views/ProactiveChipStrip.h"
#include "support/FakeHttpServer.h"
#include "support/ManualClockFixture.h"
#include "support/ScopedEnvironment.h"
#include "support/ScriptedLocalModel.h"
#include "support/TextPagesDriver.h"
#include "support/Waiting.h"
#include "threads/PassageThreadStore.h"

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Enough cues for four template chips, one more than the strip shows at a time. Tests rely on that
// spare chip to see the row fill up again after a press.
PageSignals richCues() {
  PageSignals cues;
  cues.keyNouns = {"membrane"};
  cues.figureRefs = {"Figure 2"};
  cues.namedEntities = {"Robert Brown"};
  cues.definitionAnchor = "Osmosis is the movement of water.";
  cues.statisticalAnchor = "About 70% of a cell is water.";
  cues.anchorSentence = "Water crosses the membrane of every living cell.";
  return cues;
}

// The agent, as it answers when it cannot be reached: the thread keeps the question all the same.
QCoro::Task<Result<AgentThreadReply>> unreachableAgent(QString, QString, QList<AgentTurn>) {
  co_return fail(QStringLiteral("The agent cannot be reached."));
}

QStringList chipTitlesOf(const QList<ChipItem>& chips) {
  QStringList result;
  for (const ChipItem& chip : chips) result << chip.title;
  return result;
}

}  // namespace

// The strip in a host window over the application's stores and a chip store of its own, whose
// on-device model is scripted.
class ProactiveChipStripTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    state->setThreadReplyProvider(&unreachableAgent);
    tiles = std::make_unique<ProactiveTileStore>(clock, model);
    QStringList pages;
    for (int page = 1; page <= 12; ++page) pages << QString("Text of page %1 about osmosis and membranes.").arg(page);
    state->documents->setCurrentDocumentSource("/books/cells.txt");
    state->documents->setDriver(std::make_shared<TextPagesDriver>(pages, "Cells"));
    host.resize(900, 300);
    strip = new ProactiveChipStrip(*state, *tiles, &host);
    // The strip asks for the page each time through this callable, so a test changes viewportPage
    // and need not hand the strip a new value.
    strip->setViewportPage([this] { return viewportPage; });
    // The strip stands away from the host's edges, which leaves room for a tooltip above it and
    // makes its own left edge differ from the window's.
    strip->move(40, 200);
    host.show();
  }
  void TearDown() override {
    // The strip goes first because it refers to both stores. Deleting it also takes it out of the
    // host's children, so the host does not delete it a second time.
    delete strip;
    tiles.reset();
    state.reset();
    ManualClockTest::TearDown();
  }

  void generateFor(int page, const QString& reply) {
    model.reply = reply;
    // The page text is the same for each page; only the page number and the scripted reply vary.
    // It returns when generating is over, so the chips are in the store but the buttons may still
    // be the old ones until events are processed.
    QCoro::waitFor(tiles->generateChipsIfNeeded(page, "Water crosses the membrane of every living cell.", ""));
  }
  void showPage(int page) {
    // Set before the stores are touched, as their change signals are what makes the strip look at
    // the page again. The events processed at the end let it replace its buttons.
    viewportPage = page;
    // What the viewport refresh and the page hook do.
    state->ui->setViewportPageText(QString("%1/12").arg(page));
    tiles->setDismissedIDs({});
    QCoreApplication::processEvents();
  }
  QStringList shownTitles() const {
    QStringList result;
    // Read from the buttons themselves, while visibleChips() gives the list behind them; tests
    // compare the two to see that the row was really rebuilt.
    for (PlainContentButton* button : strip->chipButtons()) result << button->accessibleName();
    return result;
  }

  ScriptedLocalModel model;
  std::unique_ptr<AppState> state;
  std::unique_ptr<ProactiveTileStore> tiles;
  QWidget host;
  ProactiveChipStrip* strip = nullptr;
  std::optional<int> viewportPage = 1;
};

TEST_F(ProactiveChipStripTest, GeneratedChipsServeNearbyPagesAndTemplateChipsTheRest) {
  tiles->setPageSignals(richCues());
  generateFor(5, "Why does water cross membranes?\nWhat did Robert Brown see?\nWhere is the vacuole?");
  // Two pages from where the chips were generated they are still used; at page 9, four pages away,
  // the strip falls back to templates.
  showPage(7);
  EXPECT_EQ(chipTitlesOf(strip->visibleChips()),
            (QStringList{"Why does water cross membranes?", "What did Robert Brown see?", "Where is the vacuole?"}));
  const QString documentId = state->documents->currentDocumentId();
  // The id carries the page on screen, 7, and not page 5 where the question was generated, so the
  // same question has another id on another page.
  EXPECT_EQ(strip->visibleChips()[0].id,
            "gen-chip-" + documentId + "-7-" + ProactiveChips::idHash("Why does water cross membranes?"));
  EXPECT_EQ(shownTitles(), chipTitlesOf(strip->visibleChips()));
  showPage(9);
  EXPECT_EQ(chipTitlesOf(strip->visibleChips()),
            (QStringList{"Connect to Figure 2", "Role of Robert Brown", "Define membrane"}));
  EXPECT_EQ(shownTitles(), chipTitlesOf(strip->visibleChips()));

  // A page's own entry wins over the latest one, even when it is further away.
  generateFor(9, "What is osmosis exactly?\nHow do cells burst?");
  // Generated last, which makes page 5 the latest entry. Page 9 must still show its own two
  // questions.
  generateFor(5, "Why does water cross membranes?\nWhat did Robert Brown see?");
  showPage(9);
  EXPECT_EQ(chipTitlesOf(strip->visibleChips()), (QStringList{"What is osmosis exactly?", "How do cells burst?"}));
}

TEST_F(ProactiveChipStripTest, PressedChipsLeaveUntilThePageChangesButDeepOnesStay) {
  tiles->setPageSignals(richCues());
  showPage(3);
  // Built from the same cues, document and page as the strip's own, so the ids match and can be
  // looked up among the dismissed ones. Pressing the first of four brings the fourth into view.
  const QList<ChipItem> four = ProactiveChips::templateChips(richCues(), state->documents->currentDocumentId(), 3);
  ASSERT_EQ(four.size(), 4);
  QTest::mouseClick(strip->chipButtons().first(), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(shownTitles(), (QStringList{four[1].title, four[2].title, four[3].title}));
  EXPECT_TRUE(tiles->dismissedIDs().contains(four[0].id));
  const QList<PassageThread> threads = state->passageThreads->threads();
  ASSERT_EQ(threads.size(), 1) << "the question is filed in a thread on its quote";
  EXPECT_EQ(threads[0].quote, *four[0].quote);

  generateFor(3, "Why does water cross membranes?\nWhat did Robert Brown see?\nWhere is the vacuole?");
  QCoreApplication::processEvents();
  // Generated chips have no spare here: of the three questions two remain after the press, and no
  // template chip fills the gap.
  strip->pressChip(strip->visibleChips().first());
  EXPECT_EQ(chipTitlesOf(strip->visibleChips()), (QStringList{"What did Robert Brown see?", "Where is the vacuole?"}));
  showPage(3);
  EXPECT_EQ(strip->visibleChips().size(), 3) << "the page hook forgets the dismissals";

  // Deep questions take the whole row: two buttons are left, although this page still has
  // generated chips.
  tiles->setDeepQuestions({{QUuid::createUuid(), "mechanism", "Why does water move toward solutes?"},
                           {QUuid::createUuid(), "figure", "What does Figure 2 show about osmosis in plant cells?"}});
  QCoreApplication::processEvents();
  ASSERT_EQ(strip->chipButtons().size(), 2);
  EXPECT_EQ(strip->chipButtons()[0]->objectName(), "deepQuestionChip");
  EXPECT_EQ(strip->chipButtons()[1]->accessibleName(), "What does Figure 2 show\u2026?");
  QTest::mouseClick(strip->chipButtons()[0], Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(strip->chipButtons().size(), 2);
  // Pressing a deep chip records no dismissal, which is why both are still in the row.
  EXPECT_TRUE(tiles->dismissedIDs().isEmpty());
}

// Without the provider's key a pressed chip says which key asking needs, with the way to it, and
// stays where it was for when the key is there; Ask Better says the same and sends nothing.
TEST_F(ProactiveChipStripTest, WithoutAKeyAChipSaysWhatItNeedsAndKeepsItsPlace) {
  ScopedEnvironment env;
  env.set("MODEL_PROVIDER", "claude");
  env.unset("CLAUDE_API_KEY");
  // Takes out the agent set in SetUp(), with which a pressed chip files its question and leaves
  // the row, as the test above shows.
  state->setThreadReplyProvider({});
  tiles->setPageSignals(richCues());
  showPage(3);
  const QStringList before = shownTitles();
  ASSERT_EQ(before.size(), 3);
  // An ASSERT inside a lambda returns from the lambda only, so the test goes on after a failed
  // notice; the failure is recorded all the same.
  const auto expectNotice = [&] {
    const std::optional<StatusEvent>& toast = state->statusStore->hotkeyToast();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->message, "Ask needs a Claude API key");
    ASSERT_TRUE(toast->action);
    EXPECT_EQ(toast->action->label, "Open Settings");
  };
  QTest::mouseClick(strip->chipButtons().first(), Qt::LeftButton);
  QCoreApplication::processEvents();
  expectNotice();
  EXPECT_EQ(shownTitles(), before) << "the chip keeps its place";
  EXPECT_TRUE(tiles->dismissedIDs().isEmpty());
  // No thread either: the question must not be filed when it cannot be asked, or pressing the kept
  // chip again would file it twice.
  EXPECT_TRUE(state->passageThreads->threads().isEmpty());

  state->statusStore->requestAction(state->statusStore->hotkeyToast()->action->target);
  ASSERT_TRUE(strip->askBetterButton());
  QTest::mouseClick(strip->askBetterButton(), Qt::LeftButton);
  QCoreApplication::processEvents();
  expectNotice();
  EXPECT_FALSE(tiles->isGeneratingDeepQuestions());
}

TEST_F(ProactiveChipStripTest, AskBetterAsksOnceAndNeverWhileBusy) {
  FakeHttpServer server;
  ScopedEnvironment env;
  env.set(ServiceEndpoint::environmentName(Service::openAI), server.baseUrl().toString());
  env.set("MODEL_PROVIDER", "openai");
  env.set("OPENAI_API_KEY", "sk-oa");
  // An empty list of questions is answer enough, since the test counts requests and does not look
  // at chips. Holding the reply keeps the strip busy for as long as the checks need.
  ScriptedReply reply = ScriptedReply::json(200, R"({"choices":[{"message":{"content":"[]"}}]})");
  reply.held = true;
  server.enqueue(reply);
  showPage(4);

  state->agent->setThinking(true);
  QCoreApplication::processEvents();
  EXPECT_FALSE(strip->askBetterButton()) << "hidden while the assistant thinks";
  EXPECT_EQ(strip->busyText(), "Thinking…");
  // Called directly, past the hidden button, to show that askBetter() itself refuses while the
  // assistant is thinking.
  strip->askBetter();
  EXPECT_FALSE(tiles->isGeneratingDeepQuestions());
  state->agent->setThinking(false);
  QCoreApplication::processEvents();

  ASSERT_TRUE(strip->askBetterButton());
  EXPECT_TRUE(strip->askBetterButton()->isEnabled());
  QTest::mouseClick(strip->askBetterButton(), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_TRUE(tiles->isGeneratingDeepQuestions());
  EXPECT_EQ(strip->busyText(), "Finding better questions…");
  EXPECT_FALSE(strip->askBetterButton());
  // A second call while the first request is held. The count of 1 at the end shows that it sent
  // nothing.
  strip->askBetter();
  ASSERT_TRUE(waitUntil([&] { return server.requestCount() >= 1; }));
  // Released only after the request has reached the server and the busy state was checked; from
  // here on the generating can come to its end.
  server.release();
  ASSERT_TRUE(waitUntil([&] { return !tiles->isGeneratingDeepQuestions(); }));
  EXPECT_EQ(server.requestCount(), 1);
  EXPECT_TRUE(
      server.requests().first().json().object()["messages"].toArray().last().toObject()["content"].toString().contains(
          "Text of page 4 about osmosis"))
      << "the current page's text is sent";
  EXPECT_EQ(tiles->lastDeepQuestionsPage(), 4);
}

TEST_F(ProactiveChipStripTest, ThePageIsKeptWithinTheDocument) {
  const struct {
    std::optional<int> viewport;
    int page;
  } cases[] = {{std::nullopt, 1}, {0, 1}, {1, 1}, {7, 7}, {40, 12}};
  for (const auto& c : cases) {
    viewportPage = c.viewport;
    EXPECT_EQ(strip->currentPage(), c.page) << c.viewport.value_or(-1);
  }
  // With no pages the upper bound falls below the lower one; the result must still be 1 and not 0
  // or 5.
  state->documents->setDriver(nullptr);
  viewportPage = 5;
  EXPECT_EQ(strip->currentPage(), 1) << "no document counts no pages";
}

TEST_F(ProactiveChipStripTest, TheTooltipWaitsHalfASecondAndStaysRightOfTheStripsEdge) {
  tiles->setPageSignals(richCues());
  showPage(2);
  PlainContentButton* first = strip->chipButtons().first();
  PlainContentButton* second = strip->chipButtons()[1];

  QEvent enter(QEvent::Enter), leave(QEvent::Leave);
  QCoreApplication::sendEvent(first, &enter);
  // One millisecond short of the delay, to pin the limit from below; the 500 ms further down pins
  // it from above.
  clock.advance(499ms);
  EXPECT_FALSE(strip->tooltip());
  QCoreApplication::sendEvent(first, &leave);
  // Goes well past the moment the first hover would have shown its tooltip, so a timer that was
  // not stopped by leaving would be noticed.
  clock.advance(1s);
  EXPECT_FALSE(strip->tooltip()) << "left within the half second";

  QCoreApplication::sendEvent(first, &enter);
  clock.advance(500ms);
  ASSERT_TRUE(strip->tooltip());
  EXPECT_EQ(strip->tooltipText(), first->accessibleName());
  EXPECT_GE(strip->tooltip()->x(), strip->x());
  // QRect::bottom() is one less than y plus height, hence the + 1 on both sides. The tooltip's
  // lower edge lies 38 pixels above the strip's.
  EXPECT_EQ(strip->tooltip()->geometry().bottom() + 1, strip->geometry().bottom() + 1 - 38);
  EXPECT_LE(strip->tooltip()->width(), 260);
  QCoreApplication::sendEvent(first, &leave);
  EXPECT_FALSE(strip->tooltip()) << "hidden at once";
  EXPECT_FALSE(strip->tooltipText());

  QCoreApplication::sendEvent(second, &enter);
  clock.advance(500ms);
  ASSERT_TRUE(strip->tooltip());
  // The centre is measured inside the strip, so the strip's own x is added for the tooltip, which
  // starts 14 pixels to the left of the centre. int() drops the half pixel of a button with an odd
  // width.
  const double centre = second->geometry().x() + second->width() / 2.0;
  EXPECT_EQ(strip->tooltipAnchorX(), centre);
  EXPECT_EQ(strip->tooltip()->x(), strip->x() + int(centre - 14));

  // An anchor at 3 would put the tooltip at 3 - 14, which is 11 pixels left of the strip, so it is
  // held at the strip's edge.
  strip->hover("chip-x", "Near the edge", true, 3);
  clock.advance(500ms);
  ASSERT_TRUE(strip->tooltip());
  EXPECT_EQ(strip->tooltip()->x(), strip->x()) << "never left of the strip";
}

TEST_F(ProactiveChipStripTest, TheReturnButtonShowsTheSavedPageUntilUsed) {
  EXPECT_FALSE(strip->returnButton());
  state->setNavigationReturnPoint(NavigationReturnPoint{state->documents->currentDocumentId(), 12, 0});
  QCoreApplication::processEvents();
  ASSERT_TRUE(strip->returnButton());
  EXPECT_EQ(strip->returnButton()->findChild<QLabel*>("returnTitle")->text(), "Return p.12");
  QTest::mouseClick(strip->returnButton(), Qt::LeftButton);
  QCoreApplication::processEvents();
  // Using the button clears the saved point in the application's state, and the strip drops the
  // button because the point is gone.
  EXPECT_FALSE(state->navigationReturnPoint());
  EXPECT_FALSE(strip->returnButton());
}

namespace {
// The strip's height as the window reads it whenever the strip asks to be laid out again.
class StripHeightsSeen : public QObject {
 public:
  // The filter is on the strip alone. Qt removes it when this object is destroyed, so it may go
  // out of scope before the strip does.
  explicit StripHeightsSeen(QWidget* strip) : strip_(strip) { strip->installEventFilter(this); }
  QList<int> heights;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The height is read during the event, not after it, because a row that stood empty for a
    // moment would have its full height again by the end of the test.
    if (watched == strip_ && event->type() == QEvent::LayoutRequest) heights << strip_->sizeHint().height();
    // Returning false passes the event on, so watching does not keep the strip from being laid
    // out.
    return false;
  }

 private:
  QWidget* strip_;
};
}  // namespace

// A new page's row is built whole: the strip never stands empty while its chips are replaced, so
// the band the window keeps for it, and the page above, do not shrink and grow at each page.
TEST_F(ProactiveChipStripTest, TheRowKeepsItsHeightWhileItsChipsAreReplaced) {
  tiles->setPageSignals(richCues());
  showPage(3);
  const QStringList before = shownTitles();
  const int height = strip->sizeHint().height();
  // Without this the comparison below could hold for a row that has no height at all.
  ASSERT_GE(height, ProactiveChipStrip::capsuleHeight);
  // Created after the first row is complete, so it records only what happens while that row is
  // replaced.
  StripHeightsSeen seen(strip);
  generateFor(4, "Why does water cross membranes?\nWhat did Robert Brown see?");
  showPage(4);
  ASSERT_NE(shownTitles(), before) << "the row was rebuilt";
  // With no heights recorded the loop would check nothing and still pass.
  ASSERT_FALSE(seen.heights.isEmpty());
  for (const int seenHeight : seen.heights) EXPECT_EQ(seenHeight, height);
}

TEST(ProactiveChipStripLabels, DeepQuestionsAreShortenedToFiveWords) {
  // The text is trimmed and question marks inside it are dropped. Up to five words end in a single
  // question mark, added if there was none; a longer question, such as the seven words about
  // Figure 2, keeps five and gets an ellipsis before the mark.
  const struct {
    const char* question;
    const char* label;
  } cases[] = {
      {"Why does water move?", "Why does water move?"},
      {"  What does Figure 2 show about osmosis?  ", "What does Figure 2 show\u2026?"},
      {"How? Why does it swell", "How Why does it swell?"},
      {"One two three four five", "One two three four five?"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProactiveChipStrip::deepQuestionLabel(c.question), c.label) << c.question;
}

TEST_F(ManualClockTest, TheWaveformsBarsFollowTheirFormula) {
  // The arguments are the bar's index, its weight and the time in seconds. The height is (sin(0.7
  // * index + 4.2 * time) + 1) * 4 * weight + 2, so the first bar at time 0 gives 1 * 4 * 0.6 + 2
  // = 4.4.
  EXPECT_DOUBLE_EQ(MiniWaveformView::barHeight(0, 0.6, 0), 4.4);
  EXPECT_NEAR(MiniWaveformView::barHeight(1, 1.0, 0), (std::sin(0.7) + 1) * 4 + 2, 1e-12);
  EXPECT_NEAR(MiniWaveformView::barHeight(2, 0.6, 0.25), (std::sin(1.4 + 1.05) + 1) * 0.5 * 8 * 0.6 + 2, 1e-12);
  // asin(1) is a quarter turn, so this time makes the sine -1. The moving part vanishes and the
  // fixed 2 is left, the least height a bar can have.
  EXPECT_NEAR(MiniWaveformView::barHeight(0, 1.0, -std::asin(1.0) / 4.2), 2, 1e-12) << "the lowest swing";
  MiniWaveformView view({0.6, 1.0, 0.6}, clock);
  const double t = JsonFields::secondsSinceReferenceDate(clock.wallNow());
  EXPECT_EQ(view.heights(),
            (QList<double>{MiniWaveformView::barHeight(0, 0.6, t), MiniWaveformView::barHeight(1, 1.0, t),
                           MiniWaveformView::barHeight(2, 0.6, t)}));
  advance(0.1);
  // Compared with a tolerance because the view takes the later time from the clock, while the test
  // adds 0.1 to a large number of seconds; the two can differ in the last digits.
  EXPECT_NEAR(view.heights()[1], MiniWaveformView::barHeight(1, 1.0, t + 0.1), 1e-9);
}
