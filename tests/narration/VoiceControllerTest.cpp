/*
 * Checks how VoiceController turns settings into an engine, a voice name, a request and a
 * selection id, and then how page and selection generation run from the first announcement to the
 * finished audio. The generation tests look at two moments: right after the call, when the task
 * key, title and toast are already set, and after the clock and event loop have been pumped, when
 * the outcome has reached the player. Counts taken of the published snapshots mark the point from
 * which later ones are examined.
 */
#include "VoiceControllerFixture.h"
#include "support/FakeHttpServer.h"
#include "support/Waiting.h"

#include <QCoroTask>

namespace {

// FNV-1a as published, apart from the code under test.
QString fnv1a64(const QString& text) {
  quint64 hash = 14695981039346656037ULL;
  // The bytes must be unsigned: a sign-extended byte above 127 would change the upper bits of the
  // hash.
  for (const unsigned char byte : text.toUtf8()) {
    hash ^= byte;
    hash *= 1099511628211ULL;
  }
  // No leading zeros are written, so an id padded to 16 digits would differ whenever the top digit
  // is zero.
  return QString::number(hash, 16);
}

std::shared_ptr<ScriptedPages> threePages() {
  return std::make_shared<ScriptedPages>(
      QMap<int, QString>{{2, "Page two speaks."}, {3, "Page three speaks."}, {4, "Page four speaks."}});
}

}  // namespace

TEST_F(VoiceControllerTest, EngineVoiceAndTheirLinesFollowTheSettings) {
  struct Case {
    const char* provider;
    const char* storedKey;
    const char* kokoroVoice;
    const char* supertonicVoice;
    const char* engine;
    const char* description;
    QString voiceName;
  };
  const QString kokoro = SettingsStore::kokoroEngineIdentifier;
  // The engine is matched without regard to blanks or case, and ElevenLabs also needs a key that
  // is not blank: " ElevenLabs " with three spaces as key falls back to Kokoro, while "11labs"
  // with " key " is accepted. An unknown Supertonic voice such as X9 becomes M1, an empty Kokoro
  // voice becomes af_heart, and a provider of "native" means Kokoro even with a key stored.
  const std::vector<Case> cases = {
      {" ElevenLabs ", "   ", "af_heart", "M1", "kokoro", "Kokoro · af_heart", kokoro + ":af_heart"},
      {"supertonic-3", "", "af_heart", " m2 ", "supertonic", "Supertonic-3 · M2", "int4-ane:8-step:M2"},
      {"supertonic", "", "af_heart", "X9", "supertonic", "Supertonic-3 · M1", "int4-ane:8-step:M1"},
      {"native", "key", " af_bella ", "M1", "kokoro", "Kokoro · af_bella", kokoro + ":af_bella"},
      {"kokoro", "", "", "M1", "kokoro", "Kokoro · af_heart", kokoro + ":af_heart"},
      {"11labs", " key ", "af_heart", "M1", "elevenlabs", "ElevenLabs · voice-7", "model-2:voice-7"},
  };
  settings.setElevenLabsVoiceID(" voice-7 ");
  settings.setElevenLabsModelID("model-2");
  for (const Case& c : cases) {
    settings.setTtsProvider(c.provider);
    settings.setElevenLabsKey(c.storedKey);
    settings.setKokoroVoice(c.kokoroVoice);
    settings.setSupertonicVoice(c.supertonicVoice);
    EXPECT_EQ(VoiceController::narrationEngine(settings), c.engine) << c.provider;
    EXPECT_EQ(VoiceController::engineDescription(settings), c.description) << c.provider;
    EXPECT_EQ(VoiceController::narrationVoiceName(settings), c.voiceName) << c.provider;
  }

  // The engine setting leads the Kokoro voice name as it stands.
  settings.setTtsProvider("kokoro");
  settings.setKokoroEngine(" local ");
  EXPECT_EQ(VoiceController::narrationVoiceName(settings), " local :af_heart");
  // A key from the environment counts like a stored one.
  settings.setTtsProvider("elevenlabs");
  settings.setElevenLabsKey("");
  EXPECT_EQ(VoiceController::narrationEngine(settings), "kokoro");
  environment.set("ELEVENLABS_API_KEY", "from-environment");
  EXPECT_EQ(VoiceController::narrationEngine(settings), "elevenlabs");
}

TEST_F(VoiceControllerTest, SavedNarrationsAreLabelledByTheirStoredProvider) {
  // The provider is matched trimmed and in any case, with Kokoro for unknown or empty names. Among
  // these cases only the Google voices are trimmed and given a default; the others are shown as
  // stored, which is why " af_bella" leaves two blanks after the dot.
  const std::vector<std::tuple<QString, QString, QString>> cases = {
      {"GOOGLE-TTS", "", "Google TTS · en-US-Studio-Q"},
      {" Google-TTS ", " en-GB-News-K ", "Google TTS · en-GB-News-K"},
      {"kokoro", " af_bella", "Kokoro ·  af_bella"},
      {"Supertonic", "int4-ane:8-step:M3", "Supertonic-3 · int4-ane:8-step:M3"},
      {" elevenlabs", "model:voice", "ElevenLabs · model:voice"},
      {"espeak", "en", "Kokoro · en"},
      {"", "", "Kokoro · "},
  };
  for (const auto& [provider, voice, label] : cases) {
    EXPECT_EQ(VoiceController::savedNarrationDescription(provider, voice), label) << qPrintable(provider);
  }
}

TEST_F(VoiceControllerTest, SelectionIdsHashDocumentEngineVoiceAndTrimmedText) {
  documents.setCurrentDocumentSource("/papers/a.txt");
  documents.setDriver(threePages());
  const QString documentId = documents.currentDocumentId();
  ASSERT_FALSE(documentId.isEmpty());

  const auto target = controller.makeSelectionTarget("  Cafe\u0301 au lait\n", 3, runtime);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->text, "Cafe\u0301 au lait");
  EXPECT_EQ(target->page, 3);
  // Held as 13 UTF-16 code units, the text counts as 12: C, a, f, the accented e, a blank, two
  // letters, a blank and four letters.
  EXPECT_EQ(target->characterCount, 12) << "an accent written as a combining mark is one character";
  // The fields are joined by bars in this order behind v2. The folder of saved audio is derived
  // from this id, so a change of order, separator or trimming would leave earlier recordings
  // unmatched.
  EXPECT_EQ(target->id, fnv1a64("v2|" + documentId + "|kokoro|" + VoiceController::narrationVoiceName(settings) +
                                "|Cafe\u0301 au lait"));
  EXPECT_FALSE(target->id.startsWith('0'));

  const auto again = controller.makeSelectionTarget("\tCafe\u0301 au lait", std::nullopt, runtime);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->id, target->id) << "blanks around the text and the page do not enter the id";

  settings.setKokoroVoice("af_bella");
  EXPECT_NE(controller.makeSelectionTarget("Cafe\u0301 au lait", 3, runtime)->id, target->id);
  settings.setKokoroVoice("af_heart");
  settings.setTtsProvider("supertonic");
  EXPECT_NE(controller.makeSelectionTarget("Cafe\u0301 au lait", 3, runtime)->id, target->id);

  EXPECT_EQ(controller.makeSelectionTarget(" \n\t ", 3, runtime), std::nullopt);
}

TEST_F(VoiceControllerTest, NarrationDefaultsReachTheStoreAndTheNarrator) {
  store.setKaraokeAutoFollowEnabled(true);
  settings.setNarrationKaraokeDefault(false);
  settings.setNarrationAutoFollowDefault(true);
  settings.setNarrationContinuousDefault(false);
  controller.applyNarrationDefaults(runtime);
  EXPECT_EQ(store.displayMode(), ReadingDisplayMode::orp);
  EXPECT_FALSE(store.karaokeAutoFollowEnabled()) << "follow stays off without karaoke";
  EXPECT_FALSE(store.continuousEnabled());
  EXPECT_EQ(store.continuousStatus(), "Off");
  EXPECT_FALSE(narrator->continuousMode());

  settings.setNarrationKaraokeDefault(true);
  settings.setNarrationContinuousDefault(true);
  controller.applyNarrationDefaults(runtime);
  EXPECT_EQ(store.displayMode(), ReadingDisplayMode::karaoke);
  EXPECT_TRUE(store.karaokeAutoFollowEnabled());
  EXPECT_TRUE(store.continuousEnabled());
  EXPECT_EQ(store.continuousStatus(), "On");
  EXPECT_TRUE(narrator->continuousMode());
  EXPECT_EQ(kokoroLeases, QList<bool>{true});
  EXPECT_TRUE(supertonicLeases.isEmpty());

  settings.setTtsProvider("supertonic");
  // With continuous mode still on, a change of engine has to give back the Kokoro lease and take
  // one for Supertonic, or the unused model would stay held.
  controller.applyNarrationDefaults(runtime);
  EXPECT_EQ(kokoroLeases, (QList<bool>{true, false})) << "the lease follows the engine in effect";
  EXPECT_EQ(supertonicLeases, QList<bool>{true});
}

TEST_F(VoiceControllerTest, RequestsCarryTheSettingsWithTheirDefaults) {
  struct Case {
    const char* engine;
    const char* supertonicVoice;
    const char* key;
    const char* supertonic;
  };
  settings.setKokoroVoice("  ");
  // An unknown engine is replaced by the known identifier in a request, although
  // narrationVoiceName keeps such a value as it stands.
  settings.setKokoroEngine("something else");
  settings.setElevenLabsVoiceID("");
  settings.setElevenLabsModelID(" model-2 ");
  // The same key-1 is passed for each engine, but only the ElevenLabs request carries it. The
  // Supertonic voice is tidied whichever engine runs: f3 becomes F3, " m5 " becomes M5 and the
  // unknown X9 becomes M1.
  for (const Case& c : std::vector<Case>{
           {"elevenlabs", "f3", "key-1", "F3"}, {"kokoro", "X9", "", "M1"}, {"supertonic", " m5 ", "", "M5"}}) {
    settings.setSupertonicVoice(c.supertonicVoice);
    const VoiceNarrator::NarrationRequest request =
        VoiceController::narrationRequest(settings, c.engine, "key-1", 1.5f);
    EXPECT_EQ(request.provider, c.engine);
    // value_or tells an absent key from an empty one: here the engines other than ElevenLabs get
    // an empty key, not an absent one.
    EXPECT_EQ(request.elevenLabsAPIKey.value_or("none"), c.key) << c.engine;
    EXPECT_EQ(request.supertonicVoice, c.supertonic) << c.engine;
    EXPECT_EQ(request.kokoroVoice, "af_heart");
    EXPECT_EQ(request.kokoroEngine, SettingsStore::kokoroEngineIdentifier);
    EXPECT_EQ(request.elevenLabsVoiceID, VoiceNarrator::defaultElevenLabsVoiceID);
    EXPECT_EQ(request.elevenLabsModelID, "model-2");
    EXPECT_EQ(request.rate, 1.5f);
    EXPECT_FALSE(request.appending);
  }
}

TEST_F(VoiceControllerTest, APageRangeIsAnnouncedRegisteredReadAndNarrated) {
  controller.startPageGeneration(threePages(), 2, 4, "p.2-4", runtime);
  // Checked before anything is pumped, so these values come from the call itself and not from
  // later work of the task.
  EXPECT_EQ(narrator->narrationTaskKey(), "pages:2-4:kokoro");
  EXPECT_TRUE(store.visible());
  EXPECT_TRUE(store.loading());
  EXPECT_EQ(store.title(), "Voice · p.2-4");
  EXPECT_EQ(store.engineDescription(), "Kokoro · af_heart");
  EXPECT_EQ(status.events().first().message, "Generating voice audio for p.2-4\u2026");
  ASSERT_TRUE(status.hotkeyToast());
  EXPECT_EQ(status.hotkeyToast()->message, "Generating audio · p.2-4");
  EXPECT_EQ(status.hotkeyToast()->icon, "waveform.badge.plus");
  EXPECT_EQ(audioOutputPreparations, 1);
  EXPECT_EQ(keyReads, 0) << "the ElevenLabs key is read only for ElevenLabs";

  settle();
  // The reading state is gone by the end, so it is looked for among the recorded snapshots instead
  // of in the store.
  EXPECT_TRUE(std::any_of(published.begin(), published.end(), [](const VoicePlaybackSnapshot& snapshot) {
    return snapshot.generationStatus == "Reading pages..." && snapshot.pageStart == 2 && snapshot.pageEnd == 4;
  }));
  EXPECT_EQ(spokenTexts(), (QStringList{"Page two speaks.", "Page three speaks.", "Page four speaks."}));
  EXPECT_EQ(narrator->syncChunkPages(), (QList<std::optional<int>>{2, 3, 4}));
  EXPECT_EQ(store.loadedPageStart(), 2);
  EXPECT_EQ(store.loadedPageEnd(), 4);
  EXPECT_TRUE(store.playing());
  EXPECT_EQ(status.hotkeyToast()->message, "Audio ready · p.2-4");
  EXPECT_EQ(status.hotkeyToast()->icon, "checkmark.circle.fill");
}

TEST_F(VoiceControllerTest, AReversedRangeIsReadInOrder) {
  // The bounds are swapped before the key is built, so 4 to 2 and 2 to 4 name the same task.
  controller.startPageGeneration(threePages(), 4, 2, "p.2-4", runtime);
  EXPECT_EQ(narrator->narrationTaskKey(), "pages:2-4:kokoro");
  settle();
  EXPECT_EQ(spokenTexts(), (QStringList{"Page two speaks.", "Page three speaks.", "Page four speaks."}));
}

TEST_F(VoiceControllerTest, ARepeatedRequestShowsItsToastButLeavesTheRunningNarration) {
  speech->holdSeconds = 1;
  controller.startPageGeneration(threePages(), 2, 4, "p.2-4", runtime);
  // The second request must arrive while the first is in flight; after the end its key would no
  // longer be registered and the request would not count as a repeat.
  runUntil([this] { return !speech->calls.isEmpty(); });
  const qsizetype before = published.size();
  const qint64 toast = status.hotkeyToastToken();

  controller.startPageGeneration(threePages(), 2, 4, "p.2-4", runtime);
  EXPECT_GT(status.hotkeyToastToken(), toast) << "the toast shows again";
  settle();
  EXPECT_FALSE(std::any_of(published.begin() + before, published.end(), [](const VoicePlaybackSnapshot& snapshot) {
    return snapshot.generationStatus == "Reading pages...";
  })) << "the repeated task did not reset the player";
  EXPECT_EQ(spokenTexts(), (QStringList{"Page two speaks.", "Page three speaks.", "Page four speaks."}));
  EXPECT_EQ(narrator->chunkDurations().size(), 3u);
  EXPECT_EQ(status.hotkeyToast()->message, "Audio ready · p.2-4");
}

TEST_F(VoiceControllerTest, BlankPagesHideThePlayerWithoutAMessage) {
  // Page 2 holds only blanks and a newline, and pages 1 and 3 have no text at all, so the whole
  // range gives nothing to speak.
  controller.startPageGeneration(std::make_shared<ScriptedPages>(QMap<int, QString>{{2, " \n "}}), 1, 3, "p.1-3",
                                 runtime);
  // Counted after the start, so the message announcing the generation is left out.
  const qsizetype events = status.events().size();
  settle();
  EXPECT_FALSE(store.visible());
  EXPECT_FALSE(store.loading());
  EXPECT_EQ(store.title(), "");
  EXPECT_TRUE(speech->calls.isEmpty());
  EXPECT_EQ(status.events().size(), events);
  EXPECT_EQ(status.hotkeyToast()->message, "Generating audio · p.1-3") << "no ready toast followed";
}

TEST_F(VoiceControllerTest, ASelectionWithoutAPageIsNarratedAsPageOneWithoutPageBounds) {
  const auto target = controller.makeSelectionTarget("A chosen sentence.", std::nullopt, runtime);
  ASSERT_TRUE(target);
  controller.startSelectionGeneration(*target, runtime);
  EXPECT_EQ(narrator->narrationTaskKey(), "selection:" + target->id + ":kokoro");
  EXPECT_EQ(store.title(), "Voice · Selection");
  EXPECT_EQ(store.pageHint(), "Selected text · 18 chars. Press G to generate selected text.");
  EXPECT_EQ(status.current(), "Voice selection started");
  EXPECT_EQ(status.events()[1].message, "Generating voice audio for selection\u2026");
  EXPECT_EQ(status.hotkeyToast()->message, "Generating selection audio");
  EXPECT_EQ(audioOutputPreparations, 1);

  settle();
  EXPECT_EQ(spokenTexts(), QStringList{"A chosen sentence."});
  EXPECT_EQ(narrator->syncChunkPages(), QList<std::optional<int>>{1});
  // Looks at the first loading snapshot under this title: the chunk is marked page 1, yet the
  // player must not be told of page bounds.
  const auto asked = std::find_if(published.begin(), published.end(), [](const VoicePlaybackSnapshot& snapshot) {
    return snapshot.title == "Voice · Selection" && snapshot.loading;
  });
  ASSERT_NE(asked, published.end());
  EXPECT_EQ(asked->pageStart, std::nullopt) << "the request carries no page bounds";
  EXPECT_EQ(asked->pageEnd, std::nullopt);
  EXPECT_EQ(store.loadedPageStart(), std::nullopt);
  EXPECT_EQ(store.loadedSelectionID(), target->id);
  EXPECT_EQ(status.hotkeyToast()->message, "Audio ready · Selection");

  EXPECT_EQ(VoiceController::selectionHint(7, 42, true),
            "Selected text · 42 chars · p.7. Saved audio exists. Press G to retrieve it.");
}

TEST_F(VoiceControllerTest, TheElevenLabsKeyOfTheRuntimeGoesOutWithTheRequest) {
  FakeHttpServer server;
  environment.set("TARNWICK_ELEVENLABS_BASE_URL", server.baseUrl().toString());
  server.enqueue(ScriptedReply{401, R"({"detail":{"message":"Invalid API key"}})", "application/json"});
  settings.setTtsProvider("elevenlabs");
  // Differs from the runtime's key, so the header received by the server tells which one was used.
  settings.setElevenLabsKey("stored-key");

  controller.startPageGeneration(threePages(), 2, 2, "p.2", runtime);
  EXPECT_EQ(narrator->narrationTaskKey(), "pages:2-2:elevenlabs");
  EXPECT_EQ(keyReads, 1);
  // The loopback server answers in real time: the clock stands still while the request is with
  // it, so it never nears the request's time-out however long the answer takes.
  ASSERT_TRUE(waitUntil([&] {
    // True from the arrival of the request until the fallback asks Kokoro. Outside that span each
    // poll moves the clock by 0.001, so that the task can go on.
    const bool withTheServer = server.requestCount() > 0 && speech->calls.isEmpty();
    if (!withTheServer) advance(0.001);
    return !narrator->narrationTaskKey();
  }));
  ASSERT_EQ(server.requestCount(), 1);
  EXPECT_EQ(server.requests().first().header("xi-api-key"), "runtime-key");
  EXPECT_EQ(spokenTexts(), QStringList{"Page two speaks."}) << "the refused key fell back to Kokoro";
  // The server is a local and would be destroyed before the fixture's destructor releases the
  // narrator.
  narrator.reset();  // its HTTP client goes before the server's kept-alive connection
}

TEST_F(VoiceControllerTest, ARequestSupersededWhileReadingPagesLeavesTheNewerNarrationAlone) {
  auto pages = threePages();
  controller.startPageGeneration(pages, 2, 4, "p.2-4", runtime);
  // Stops at the first turn in which a page was read, so the request for three pages is caught
  // after one.
  runUntil([&] { return pages->reads > 0; });
  ASSERT_EQ(pages->reads, 1) << "the first request is between its page reads";

  const qsizetype before = published.size();
  auto other = std::make_shared<ScriptedPages>(QMap<int, QString>{{7, "Page seven speaks."}});
  controller.startPageGeneration(other, 7, 7, "p.7", runtime);
  settle();

  // Only snapshots from the second request on are searched, as the first may rightly have shown
  // its title earlier.
  EXPECT_FALSE(publishedTitle("Voice · p.2-4", before)) << "the superseded request never touched the player";
  EXPECT_EQ(spokenTexts(), QStringList{"Page seven speaks."});
  EXPECT_EQ(store.loadedPageStart(), 7);
  EXPECT_EQ(store.title(), "Voice · p.7");
  EXPECT_TRUE(store.playing());
  EXPECT_EQ(status.hotkeyToast()->message, "Audio ready · p.7");
}
