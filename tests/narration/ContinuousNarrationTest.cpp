/*
 * Checks how continuous narration moves from page to page: where it starts, which page it prepares
 * next and when it ends. Tests open scripted pages, start or toggle the mode through the
 * controller, and then read the narrator's task key and the store's status to see which work was
 * chosen. The task key names the page range or the appended page, so most decisions can be checked
 * before any speech is made. Where the outcome of the speech matters, the test waits for the fake
 * engine to finish.
 */
#include "VoiceControllerFixture.h"

#include <QJsonArray>

namespace {

// `count` pages; those listed say their number, the others are blank.
std::shared_ptr<ScriptedPages> pagesWithText(int count, const QList<int>& spoken) {
  QMap<int, QString> texts;
  for (int page : spoken) texts.insert(page, QStringLiteral("Page %1 speaks.").arg(page));
  return std::make_shared<ScriptedPages>(texts, count);
}

}  // namespace

// Adds a shortcut to the voice controller fixture for tests that begin in the middle of a
// continuous narration, without going through its start.
class ContinuousNarrationTest : public VoiceControllerTest {
 protected:
  // Narration of these pages loaded and playing, as continuous mode finds it after a page.
  void playingPages(const QList<int>& pages) {
    QList<std::tuple<double, int, int>> chunks;
    for (int page : pages) chunks.append({2.0, page, 20});
    loadPages(chunks, true);
    // The store and the narrator each hold their own continuous flag, so both have to be set.
    store.setContinuousEnabled(true);
    narrator->setContinuousMode(true, true, false);
  }
};

TEST_F(ContinuousNarrationTest, StartingOnTheOnlyPageNarratesItWithoutLookingFurther) {
  // Without an open document the call only leaves a status message.
  controller.startContinuousNarration(runtime);
  EXPECT_EQ(status.current(), "Open a document first");

  open(pagesWithText(1, {1}));
  controller.startContinuousNarration(runtime);
  EXPECT_EQ(store.continuousStatus(), "Final page");
  EXPECT_EQ(narrator->narrationTaskKey(), "pages:1-1:kokoro");
  EXPECT_EQ(store.title(), "Voice · p.1");
  // No page follows, so no callback is installed that could ask for one.
  EXPECT_FALSE(narrator->onContinuousBufferNeeded);
  EXPECT_EQ(status.current(), "Continuous narration started · Ctrl+Alt+C toggles mode");
  EXPECT_TRUE(narrator->continuousMode());
}

TEST_F(ContinuousNarrationTest, StartingInsideTheDocumentPreparesTheNextPage) {
  open(pagesWithText(10, {4, 5}), 4);
  controller.startContinuousNarration(runtime);
  // Only the viewed page is in the first task. The page after it is named in the status, and the
  // callback is in place to ask for it later.
  EXPECT_EQ(narrator->narrationTaskKey(), "pages:4-4:kokoro");
  EXPECT_EQ(store.title(), "Voice · p.4 onward");
  EXPECT_EQ(store.continuousStatus(), "Preparing p.5");
  EXPECT_TRUE(narrator->onContinuousBufferNeeded);
  EXPECT_EQ(kokoroLeases, QList<bool>{true});
}

TEST_F(ContinuousNarrationTest, TheNextRequestSkipsBlankPagesAndEndsAtTheDocumentsEnd) {
  struct Case {
    const char* name;
    QList<int> playing;  // pages loaded, the first playing
    int pageCount;
    QList<int> spoken;
    std::optional<QString> key;
    QString status;
    bool stillOn;
  };
  // The search for text reads at most 25 pages: from page 6 it ends at page 30, so text on page 32
  // is not found and the mode turns off. With pages 6 and 7 already loaded behind page 5, nothing
  // is requested although page 8 has text, and the mode stays on.
  const std::vector<Case> cases = {
      {"blank 6-9", {5}, 10, {5, 10}, "continuous-page:10:kokoro", "Preparing p.10", true},
      {"blank 6-31 of 40", {5}, 40, {5, 32}, std::nullopt, "Document complete", false},
      {"two pages ahead", {5, 6, 7}, 10, {5, 6, 7, 8}, std::nullopt, "On", true},
      {"last page playing", {5}, 5, {5}, std::nullopt, "Document complete", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(pagesWithText(c.pageCount, c.spoken), 5);
    playingPages(c.playing);
    // A known status beforehand shows whether the request changed it; in the "two pages ahead"
    // case it must still read "On".
    store.setContinuousStatus("On");
    controller.requestNextContinuousPage(runtime);
    EXPECT_EQ(narrator->narrationTaskKey(), c.key);
    EXPECT_EQ(store.continuousStatus(), c.status);
    EXPECT_EQ(store.continuousEnabled(), c.stillOn);
    EXPECT_EQ(controller.continuousAppendPageInFlight(), c.key ? std::optional<int>(10) : std::nullopt);
    // The cases share one controller, so the page in the making has to be stopped and settled
    // before the next case starts.
    controller.stopVoice(runtime);
    settle();
  }
}

TEST_F(ContinuousNarrationTest, OneNextPageRunsAtATimeAndTurningOffLetsItFinish) {
  open(pagesWithText(10, {5, 6, 7}), 5);
  playingPages({5});
  // Holding the speech keeps page 6 in the making while the second request and the toggle arrive.
  speech->holdSeconds = 1;
  controller.requestNextContinuousPage(runtime);
  EXPECT_EQ(narrator->narrationTaskKey(), "continuous-page:6:kokoro");
  EXPECT_TRUE(store.generating());
  EXPECT_EQ(store.generationStatus(), "Preparing p.6...");
  runUntil([this] { return !speech->calls.isEmpty(); });
  // With page 6 still in flight, this request changes only the status; the engine has still been
  // called once.
  controller.requestNextContinuousPage(runtime);
  EXPECT_EQ(store.continuousStatus(), "Finishing current page buffer");
  EXPECT_EQ(speech->calls.size(), 1);

  // Turning off removes the callback, so no further page is asked for, but leaves the running task
  // alone. The page in flight is cleared only when that task ends.
  controller.toggleContinuousNarration(runtime);
  EXPECT_EQ(store.continuousStatus(), "Stops after current page");
  EXPECT_EQ(status.current(), "Continuous narration off · finishing current page");
  EXPECT_FALSE(narrator->onContinuousBufferNeeded);
  EXPECT_EQ(narrator->narrationTaskKey(), "continuous-page:6:kokoro") << "the page being made is not cancelled";
  EXPECT_EQ(controller.continuousAppendPageInFlight(), 6);
  settle();
  EXPECT_EQ(spokenTexts(), QStringList{"Page six speaks."}) << "numbers are spoken as words";
  EXPECT_EQ(controller.continuousAppendPageInFlight(), std::nullopt);
}

TEST_F(ContinuousNarrationTest, TurningOnWithTheTargetsAudioLoadedAppendsFromIt) {
  open(pagesWithText(10, {5, 6}), 5);
  controller.openVoicePanel(runtime);
  store.setContinuousEnabled(false);
  // Saved audio for page 5, the viewed page, lets the toggle append page 6 and not narrate page 5
  // again.
  const QString folder = savedFolder("page-five", {{"chunk-000.wav", 2.0}}, sync(QJsonArray{20}, QJsonArray{5}));
  ASSERT_TRUE(narrator->loadSavedNarration(folder, "Voice · p.5", std::nullopt, 5, 5, std::nullopt, 1.0f, true));
  ASSERT_TRUE(store.hasAudioForTarget());

  controller.toggleContinuousNarration(runtime);
  EXPECT_EQ(status.current(), "Continuous narration on · next page will follow automatically");
  EXPECT_EQ(status.hotkeyToast()->message, "Continuous narration on");
  EXPECT_EQ(status.hotkeyToast()->icon, "infinity");
  EXPECT_EQ(narrator->narrationTaskKey(), "continuous-page:6:kokoro");

  // Without the target's audio, turning on starts from the viewed page.
  controller.toggleContinuousNarration(runtime);
  // The viewer and the store both carry the current page, so both move. The loaded audio covers
  // page 5 only, which leaves page 6 without any.
  viewer.page = 6;
  store.setCurrentPage(6);
  controller.toggleContinuousNarration(runtime);
  // Searches all events, because the message need not be the latest one.
  EXPECT_TRUE(std::any_of(status.events().begin(), status.events().end(), [](const StatusEvent& event) {
    return event.message == "Continuous narration on · generating from current page";
  }));
  EXPECT_EQ(narrator->narrationTaskKey(), "pages:6-6:kokoro");
  EXPECT_EQ(store.title(), "Voice · p.6 onward");
}

TEST_F(ContinuousNarrationTest, APageThatFailsIsReportedAndNarrationGoesOnAfterIt) {
  open(pagesWithText(8, {5, 6, 8}), 5);
  // Matches the word "six", not the digit, because numbers are already spelled out when the text
  // reaches the engine.
  speech->failure = [](const LocalSpeechFake::Call& call) -> std::optional<LocalSpeechFailure> {
    if (call.text.contains("six")) return LocalSpeechFailure{"engine error", "the engine stalled"};
    return std::nullopt;
  };
  controller.startContinuousNarration(runtime);
  // Nothing stops the mode from outside; it turns itself off when no page with text is left.
  ASSERT_TRUE(narrateUntil([this] { return !store.continuousEnabled(); }));

  EXPECT_EQ(store.continuousStatus(), "Document complete");
  QStringList attempted = spokenTexts();
  // Repeated attempts at the same text are folded into one, so the test checks the order of pages
  // and not the number of tries.
  attempted.removeDuplicates();
  EXPECT_EQ(attempted, (QStringList{"Page five speaks.", "Page six speaks.", "Page eight speaks."}));
  // Page 6 leaves no chunk behind, and page 7 is blank, so page 8 comes directly after page 5.
  EXPECT_EQ(narrator->syncChunkPages(), (QList<std::optional<int>>{5, 8})) << "page 8 followed the failed page";
  const QList<StatusEvent>& events = status.events();
  EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const StatusEvent& event) {
    return event.message.startsWith("Couldn't narrate p.6: ") && event.message.contains("the engine stalled");
  }));
  EXPECT_EQ(controller.continuousFailedPage(), 6);
}

TEST_F(ContinuousNarrationTest, FirstPageWithTextReadsAtMostTwentyFivePages) {
  auto pages = pagesWithText(60, {30, 40});
  // Pages 6 to 30 are exactly 25 reads, so the text is found on the last one allowed. Starting at
  // page 5, the reads end at page 29, one short of it.
  EXPECT_EQ(VoiceController::firstPageWithText(6, 60, *pages), 30);
  EXPECT_EQ(pages->reads, 25);
  pages->reads = 0;
  EXPECT_EQ(VoiceController::firstPageWithText(5, 60, *pages), std::nullopt);
  EXPECT_EQ(pages->reads, 25);
  // A start beyond the last page finds nothing, while a start on the last page still reads it: the
  // range includes both ends.
  EXPECT_EQ(VoiceController::firstPageWithText(61, 60, *pages), std::nullopt);
  EXPECT_EQ(VoiceController::firstPageWithText(40, 40, *pages), 40);
}
