/*
 * Drives the commands that start, pause, stop and retarget narration, and checks what the user is
 * told along with what is narrated. A test sets up pages and the fake viewer, calls the controller
 * with the shared runtime, then compares the status text, the store and the narrator's task key. A
 * key can be checked right after the call, because the task is registered at once; spoken text and
 * loaded chunks need the clock and event loop pumped first. The last test swaps the fakes for a
 * real speech service and PDF.
 */
#include "VoiceControllerFixture.h"
#include "documents/text/PDFDriver.h"
#include "platform/StandardFolders.h"
#include "platform/web/WebViewSurface.h"
#include "support/PdfFixtureWriter.h"
#include "support/Waiting.h"

#include <QDir>

namespace {

// Pages 1 ... count that each say their number.
std::shared_ptr<ScriptedPages> commandNumberedPages(int count) {
  QMap<int, QString> texts;
  // The digit reaches the speech service as a word: page 1 is written here as "Page 1 speaks." and
  // spoken as "Page one speaks.", so expectations on spoken text must spell the number out.
  for (int page = 1; page <= count; ++page) texts.insert(page, QStringLiteral("Page %1 speaks.").arg(page));
  return std::make_shared<ScriptedPages>(texts, count);
}

// A web page whose script answers only when the test says so.
class FakeWebView final : public WebViewSurface {
 public:
  QObject* surfaceObject() override { return &object; }
  double pageZoom() const override { return 1; }
  void setPageZoom(double) override {}
  void evaluateScript(const QString& script, std::function<void(const QVariant&)> done) override {
    scripts.append(script);
    // Keeps one callback only: a second script evaluated before answer() replaces the first, whose
    // caller then hears nothing.
    pending = std::move(done);
  }
  void answer(const QVariant& result) {
    ASSERT_TRUE(pending);
    // The slot is emptied before the callback runs, so a callback that evaluates another script
    // can store its own without losing it, and a second answer to one script fails the check
    // above.
    std::exchange(pending, {})(result);
  }

  QObject object;
  QStringList scripts;
  std::function<void(const QVariant&)> pending;
};

}  // namespace

class VoiceCommandsTest : public VoiceControllerTest {};

TEST_F(VoiceCommandsTest, TheVoiceCommandNarratesTheRangeItNames) {
  QStringList agentStatus;
  // Replaces the fixture's hook, which would post to the status store. With the messages only
  // collected here, the status text checked below must come from the controller by another way.
  runtime.pushAgentStatus = [&](const QString& message, const std::optional<QString>&) { agentStatus.append(message); };
  controller.handleVoiceCommand("3-1", runtime);
  EXPECT_EQ(status.current(), "Open a document first");
  EXPECT_EQ(narrator->narrationTaskKey(), std::nullopt);

  open(commandNumberedPages(12), 5);
  controller.handleVoiceCommand("x", runtime);
  EXPECT_EQ(status.current(), "Usage: :v [p|page|a|all|start-end]");
  EXPECT_EQ(narrator->narrationTaskKey(), std::nullopt);

  struct Case {
    const char* argument;
    const char* key;
    const char* message;
  };
  // With 12 pages and page 5 viewed, 0 is raised to page 1 and 9999 lowered to page 12, blanks and
  // letter case are ignored, and 3-1 is turned round to 1-3.
  for (const Case& c : std::vector<Case>{{"0", "pages:1-1:kokoro", "Voice started · p.1"},
                                         {"9999", "pages:12-12:kokoro", "Voice started · p.12"},
                                         {" page ", "pages:5-5:kokoro", "Voice started · p.5"},
                                         {"ALL", "pages:1-12:kokoro", "Voice started · p.1-12"},
                                         {"3-1", "pages:1-3:kokoro", "Voice started · p.1-3"}}) {
    controller.handleVoiceCommand(c.argument, runtime);
    EXPECT_EQ(narrator->narrationTaskKey(), c.key) << c.argument;
    EXPECT_EQ(status.current(), c.message) << c.argument;
    EXPECT_EQ(agentStatus.last(), c.message) << c.argument;
  }
  // The loop above pumps neither events nor the clock, so the earlier commands were replaced
  // before their text reached the speech service; only the last range, pages 1 to 3, is spoken.
  settle();
  EXPECT_EQ(spokenTexts(), (QStringList{"Page one speaks.", "Page two speaks.", "Page three speaks."}));
}

TEST_F(VoiceCommandsTest, SpacePlaysOrPausesWhateverAudioIsLoaded) {
  open(commandNumberedPages(12), 7);
  const QString folder = savedFolder("page-two", {{"chunk-000.wav", 2.0}});
  ASSERT_TRUE(narrator->loadSavedNarration(folder, "Voice · p.2", std::nullopt, 2, 2, std::nullopt, 1.0f, true));
  // The store now views page 7 while the loaded audio belongs to page 2, so a toggle that looked
  // for audio of the viewed page would find none.
  store.setCurrentPage(7);
  ASSERT_TRUE(store.playing());

  controller.togglePlayback(runtime);
  EXPECT_FALSE(store.playing()) << "the audio of page 2 paused while page 7 is viewed";
  controller.togglePlayback(runtime);
  EXPECT_TRUE(store.playing());
  // The two toggles are the only calls handed the runtime here, so pausing and resuming together
  // account for both preparations.
  EXPECT_EQ(audioOutputPreparations, 2);
  EXPECT_TRUE(speech->calls.isEmpty());
}

TEST_F(VoiceCommandsTest, SpaceOnAPageWithNothingToPlaySaysSoAndPointsAtG) {
  controller.togglePlayback(runtime);
  EXPECT_EQ(status.current(), "Open a document first");

  controller.openVoicePanel(runtime);
  EXPECT_EQ(store.title(), "Voice");
  EXPECT_EQ(store.pageHint(), "Open a document, then press G to generate audio.");

  open(commandNumberedPages(12), 7);
  controller.openVoicePanel(runtime);
  EXPECT_EQ(status.current(), "Voice panel");
  EXPECT_EQ(store.currentPage(), 7);
  EXPECT_EQ(store.title(), "Voice · p.7");
  controller.togglePlayback(runtime);
  EXPECT_EQ(status.current(), "No voice audio for p.7");
  EXPECT_EQ(store.pageHint(), "Viewing p.7. Press G to generate audio for this page.");
  EXPECT_EQ(narrator->narrationTaskKey(), std::nullopt) << "Space generates nothing";
}

TEST_F(VoiceCommandsTest, StoppingGenerationSaysWhetherBufferedAudioRemains) {
  open(commandNumberedPages(4), 1);
  // The fake keeps its answer back while runUntil only turns the event loop, so the stop arrives
  // after speech was requested and before any audio is buffered.
  speech->holdSeconds = 1;
  controller.handleVoiceCommand("1-3", runtime);
  runUntil([this] { return !speech->calls.isEmpty(); });
  controller.stopGeneration(runtime);
  EXPECT_EQ(status.current(), "Generation stopped");
  ASSERT_TRUE(status.hotkeyToast());
  EXPECT_EQ(status.hotkeyToast()->message, "Generation stopped");
  EXPECT_EQ(status.hotkeyToast()->icon, "stop.circle.fill");
  settle();

  controller.handleVoiceCommand("1-3", runtime);
  // Stops with two of the three pages buffered. narrateUntil returns false when its time runs out,
  // hence the ASSERT.
  ASSERT_TRUE(narrateUntil([this] { return narrator->chunkDurations().size() == 2; }));
  store.setContinuousEnabled(true);
  controller.stopGeneration(runtime);
  EXPECT_EQ(status.current(), "Generation stopped · buffered audio retained");
  EXPECT_EQ(status.hotkeyToast()->message, "Generation stopped · buffered audio retained");
  EXPECT_FALSE(store.continuousEnabled());
  EXPECT_EQ(store.continuousStatus(), "Off");
  // Gives the third page time to arrive late, so a count still at two shows that the stop held.
  settle();
  EXPECT_EQ(narrator->chunkDurations().size(), 2u) << "the two buffered pages stay loaded";
  EXPECT_EQ(store.loadedPageStart(), 1);
}

TEST_F(VoiceCommandsTest, StoppingTheVoiceEndsContinuousModeAndHidesThePlayer) {
  open(commandNumberedPages(4), 1);
  controller.openVoicePanel(runtime);
  // Continuous mode lives in the store, in the narrator and in the buffer callback. All three are
  // set here so that the checks below show stopVoice clears each one.
  store.setContinuousEnabled(true);
  store.setContinuousStatus("Preparing p.2");
  narrator->setContinuousMode(true, true, false);
  narrator->onContinuousBufferNeeded = [] {};

  controller.stopVoice(runtime);
  EXPECT_FALSE(store.continuousEnabled());
  EXPECT_EQ(store.continuousStatus(), "Off");
  EXPECT_FALSE(narrator->continuousMode());
  EXPECT_FALSE(narrator->onContinuousBufferNeeded);
  EXPECT_EQ(kokoroLeases.last(), false) << "the model service may let the voice go";
  EXPECT_FALSE(store.visible());
  EXPECT_EQ(status.current(), "Voice stopped");
}

TEST_F(VoiceCommandsTest, TheSelectionBecomesThePanelsTargetOnlyWhileNothingPlays) {
  open(commandNumberedPages(12), 5);
  controller.openVoicePanel(runtime);

  viewer.selection = "  A chosen sentence. ";
  controller.updateSelectionTarget(runtime);
  EXPECT_EQ(store.title(), "Voice · Selection");
  EXPECT_EQ(store.currentPage(), std::nullopt);
  EXPECT_EQ(store.pageHint(), "Selected text · 18 chars. Press G to generate selected text.");
  // The id is computed from the text, so building the target again from the untrimmed selection
  // gives the id the store must hold.
  const auto target = controller.makeSelectionTarget(viewer.selection, std::nullopt, runtime);
  EXPECT_EQ(store.targetSelectionID(), target->id);

  // With a page, and with audio saved for the selection.
  viewer.selectionPage = 3;
  // An empty folder under the selection's id is enough for the hint to speak of saved audio.
  ASSERT_TRUE(QDir().mkpath(*VoiceController::selectionAudioFolder(target->id)));
  controller.updateSelectionTarget(runtime);
  EXPECT_EQ(store.currentPage(), 3);
  EXPECT_EQ(store.pageHint(), "Selected text · 18 chars · p.3. Saved audio exists. Press G to retrieve it.");

  // While audio plays the target stays.
  store.setPlaying(true);
  viewer.selection = "Another sentence.";
  controller.updateSelectionTarget(runtime);
  EXPECT_EQ(store.targetSelectionID(), target->id);
  store.setPlaying(false);

  // The panel hidden and idle: a new selection leaves the stored target, a cleared one drops it.
  store.setVisible(false);
  // The viewer still holds "Another sentence.", refused during playback and now ignored because
  // the panel is hidden.
  controller.updateSelectionTarget(runtime);
  EXPECT_EQ(store.targetSelectionID(), target->id);
  EXPECT_EQ(store.targetSelectionText(), "A chosen sentence.");
  viewer.selection.clear();
  controller.updateSelectionTarget(runtime);
  EXPECT_EQ(store.targetSelectionID(), std::nullopt);
  EXPECT_EQ(store.targetSelectionText(), "");
  EXPECT_EQ(store.targetSelectionPage(), std::nullopt);

  // The panel open: a cleared selection makes the viewed page the target again.
  controller.openVoicePanel(runtime);
  viewer.selection = "Third.";
  controller.updateSelectionTarget(runtime);
  viewer.selection.clear();
  controller.updateSelectionTarget(runtime);
  EXPECT_EQ(store.targetSelectionID(), std::nullopt);
  EXPECT_EQ(store.currentPage(), 5);
  EXPECT_EQ(store.pageHint(), "Viewing p.5. Press G to generate audio for this page.");
}

TEST_F(VoiceCommandsTest, PageLabelsStayWithinTheDocument) {
  EXPECT_EQ(controller.pageLabel(3, runtime), "p.1") << "no document";
  open(commandNumberedPages(12), 1);
  // Each case is viewed page, offset and label. The sum is held between 1 and 12: 1 - 1 gives 0
  // and becomes 1, 12 + 1 gives 13 and becomes 12, and a viewed page of 40 becomes 12 as well.
  const std::vector<std::tuple<int, int, QString>> cases = {
      {1, -1, "p.1"}, {5, 1, "p.6"}, {12, 1, "p.12"}, {5, 0, "p.5"}, {40, 0, "p.12"}};
  for (const auto& [page, offset, label] : cases) {
    viewer.page = page;
    EXPECT_EQ(controller.pageLabel(offset, runtime), label) << page << " " << offset;
  }
}

TEST_F(VoiceCommandsTest, SpeakSelectionOrPageAsksAWebPageForItsSelection) {
  open(commandNumberedPages(12), 5);
  FakeWebView web;
  viewer.web = &web;

  controller.speakSelectionOrPage(runtime);
  ASSERT_EQ(web.scripts, QStringList{"window.getSelection ? window.getSelection().toString() : ''"});
  web.answer(QVariant(QStringLiteral("  From the web page.\n")));
  const auto target = controller.makeSelectionTarget("From the web page.", std::nullopt, runtime);
  EXPECT_EQ(narrator->narrationTaskKey(), "selection:" + target->id + ":kokoro");
  EXPECT_EQ(store.targetSelectionText(), "From the web page.");

  // A failed script reads as no selection: the viewed page is narrated.
  controller.speakSelectionOrPage(runtime);
  web.answer(QVariant());
  EXPECT_EQ(narrator->narrationTaskKey(), "pages:5-5:kokoro");
  EXPECT_EQ(store.targetSelectionID(), std::nullopt);

  // The viewer's own selection goes first, without asking the page.
  viewer.selection = "Selected in the viewer.";
  controller.speakSelectionOrPage(runtime);
  EXPECT_EQ(web.scripts.size(), 2);
  EXPECT_EQ(store.targetSelectionText(), "Selected in the viewer.");

  // A controller gone before the page answers ends the chain.
  viewer.selection.clear();
  // The key is still there because the selection's task was registered just above and nothing has
  // pumped the clock or events since.
  const QString before = *narrator->narrationTaskKey();
  auto gone = std::make_unique<VoiceController>();
  // The second controller shares the runtime with the first, so a callback that outlived it could
  // still reach the narrator; the unchanged key shows that it did nothing.
  gone->speakSelectionOrPage(runtime);
  gone.reset();
  web.answer(QVariant(QStringLiteral("Late answer.")));
  EXPECT_EQ(narrator->narrationTaskKey(), before);
}

TEST_F(VoiceCommandsTest, SelectedTextAndWordsNarrateTheSelectionElseThePage) {
  controller.generateCurrentPage(runtime);
  EXPECT_EQ(status.current(), "Open a document first");
  open(commandNumberedPages(10), 2);

  controller.speakSelection(" \n", 4, runtime);
  EXPECT_EQ(status.current(), "No text to speak");
  controller.narrateFromSelectedWord("  ", 4, runtime);
  EXPECT_EQ(status.current(), "No text available from this word");
  EXPECT_EQ(narrator->narrationTaskKey(), std::nullopt);

  controller.speakSelection("Read this aloud.", 4, runtime);
  const auto spoken = controller.makeSelectionTarget("Read this aloud.", 4, runtime);
  EXPECT_EQ(narrator->narrationTaskKey(), "selection:" + spoken->id + ":kokoro");
  EXPECT_EQ(store.targetSelectionPage(), 4);

  // G narrates the panel's selection target again; a blank selection hands over to the page.
  controller.generateCurrentPage(runtime);
  EXPECT_EQ(store.targetSelectionID(), spoken->id);
  controller.handleSelectedText("  ", runtime);
  EXPECT_EQ(store.targetSelectionID(), std::nullopt);
  EXPECT_EQ(narrator->narrationTaskKey(), "pages:2-2:kokoro");

  // The rest of page 4 is narrated as a selection, and continuous mode takes over behind it: 4 + 1
  // is within the 10 pages, so page 5 is prepared next.
  controller.narrateFromSelectedWord("word to the end of page four.", 4, runtime);
  EXPECT_EQ(status.current(), "Generating narration from selected word onward");
  EXPECT_TRUE(store.continuousEnabled());
  EXPECT_EQ(store.continuousStatus(), "Preparing p.5");
  EXPECT_TRUE(narrator->onContinuousBufferNeeded);
  const auto word = controller.makeSelectionTarget("word to the end of page four.", 4, runtime);
  EXPECT_EQ(narrator->narrationTaskKey(), "selection:" + word->id + ":kokoro");
}

// The real model service (Flite behind Kokoro) and a real PDF.
TEST_F(VoiceCommandsTest, TheVoiceCommandNarratesTheReadableTextOfAPdfPage) {
  // The speech member still points at the fake replaced here, so this test must read the
  // narrator's chunks and not spokenTexts().
  narrator->setLocalSpeechService(LocalSpeechService::modelService());
  PdfFixtureWriter writer;
  writer.pages = {PdfFixtureWriter::Page{}, PdfFixtureWriter::Page{}, PdfFixtureWriter::Page{}};
  writer.pages[0].texts = {{72, 720, 12, "The first page stays silent."}};
  writer.pages[1].texts = {{72, 720, 12, "The second page is read aloud."}};
  writer.pages[2].texts = {{72, 720, 12, "The third page stays silent."}};
  const QString path = TestEnvironment::home() + "/three-pages.pdf";
  writer.write(path);
  auto driver = PDFDriver::open(path);
  ASSERT_TRUE(driver);
  documents.setCurrentDocumentSource(path);
  documents.setDriver(*driver);
  viewer.page = 1;

  controller.handleVoiceCommand("2", runtime);
  EXPECT_EQ(narrator->narrationTaskKey(), "pages:2-2:kokoro");
  // The service answers in real time; the manual clock only moves the player along.
  ASSERT_TRUE(waitUntil([&] {
    advance(0.02);
    return !narrator->narrationTaskKey();
  }));
  EXPECT_EQ(store.error(), "");
  ASSERT_FALSE(narrator->chunkDurations().empty());
  QStringList spoken;
  // The sentence may be split over several chunks, so the pieces are joined and their blanks
  // evened out before comparing.
  for (const std::optional<QString>& text : narrator->syncChunkRawTexts()) spoken.append(text.value_or(QString()));
  EXPECT_EQ(spoken.join(' ').simplified(), "The second page is read aloud.");
  for (const std::optional<int>& page : narrator->syncChunkPages()) EXPECT_EQ(page, 2);
  EXPECT_EQ(store.loadedPageStart(), 2);
  EXPECT_EQ(status.hotkeyToast()->message, "Audio ready · p.2");
}
