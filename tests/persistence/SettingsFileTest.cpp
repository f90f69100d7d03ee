/*
 * Checks how the settings file is read, merged with the environment and the defaults, and written
 * back. A typical test writes a file, calls load, reads fields or failure reports, calls save and
 * then looks at the text on disk. Three rules run through it: a line the store cannot use is kept
 * until its setting is changed, a refused save leaves the file as it was, and a key known only
 * from the environment is not written. Some values also live in QSettings, either as preferences
 * of their own or as a copy of the live sessions folder.
 */
#include "persistence/SettingsFixture.h"

#include "live/records/LiveSessionStore.h"
#include "support/ScopedFullDisk.h"

#include <QSettings>
#include <QSignalSpy>

class SettingsFileTest : public SettingsFixture {};

TEST_F(SettingsFileTest, NoFileAndNoEnvironmentGivesTheDefaults) {
  // A leftover status must be cleared by load, which the empty status near the end checks.
  store.setStatus("old status");
  store.load();
  EXPECT_EQ(store.modelProvider(), "gemini");
  EXPECT_EQ(store.geminiKey(), "");
  EXPECT_EQ(store.geminiModel(), "gemini-3.6-flash");
  EXPECT_EQ(store.claudeModel(), "claude-sonnet-4-6");
  EXPECT_EQ(store.openAIModel(), "gpt-5-mini");
  EXPECT_EQ(store.liveInsightsModel(), "claude-haiku-4-5-20251001");
  EXPECT_EQ(store.googleTTSVoice(), "en-US-Studio-Q");
  EXPECT_EQ(store.ttsProvider(), "kokoro");
  EXPECT_EQ(store.fallbackTTSProvider(), "kokoro");
  EXPECT_EQ(store.elevenLabsModelID(), "eleven_multilingual_v2");
  // Only the length is checked here; the default itself is written out in the table of
  // SaveNormalisesOnlyWhatItWrites.
  EXPECT_EQ(store.elevenLabsVoiceID().size(), 20);
  EXPECT_EQ(store.kokoroVoice(), "af_heart");
  EXPECT_EQ(store.kokoroModelPath(), "");
  EXPECT_EQ(store.supertonicVoice(), "M1");
  EXPECT_EQ(store.documentStorageDirectory(), home() + "/Downloads");
  EXPECT_EQ(store.libraryDirectories(), QStringList{home() + "/papers"});
  EXPECT_EQ(store.libraryDirectory(), home() + "/papers");
  EXPECT_EQ(store.liveSessionsDirectory(), dataHome() + "/Tarnwick/LiveSessions");
  EXPECT_TRUE(store.keepLiveSessionAudio());
  EXPECT_TRUE(store.autoFlashcardsEnabled());
  EXPECT_FALSE(store.automaticQuestionsEnabled());
  EXPECT_TRUE(store.loadXRayEntitiesEnabled());
  EXPECT_TRUE(store.loadXRayArtifactsEnabled());
  EXPECT_FALSE(store.orpAutoModeEnabled());
  EXPECT_EQ(store.livePanelPlacement(), "auto");
  EXPECT_TRUE(store.quizLiveOverlayDefault());
  EXPECT_FALSE(store.quizVoiceInputEnabled());
  EXPECT_TRUE(store.quizReadAloudEnabled());
  EXPECT_EQ(store.quizGenerationProvider(), "cloud");
  EXPECT_EQ(store.quizAnswerEvaluator(), "matcher");
  EXPECT_EQ(store.enabledQuizSources(), (QStringList{"pages", "live"}));
  EXPECT_EQ(store.quizQuestionType(), "mixed");
  EXPECT_EQ(store.quizSTTProvider(), "disabled");
  EXPECT_EQ(store.quizTTSProvider(), "kokoro");
  EXPECT_EQ(store.status(), "");
  // Load alone already copies the folder into the preferences, even when there is no file to read.
  EXPECT_EQ(QSettings().value("liveSessionsDirectory").toString(), dataHome() + "/Tarnwick/LiveSessions");
}

TEST_F(SettingsFileTest, LineGrammar) {
  // A line is cut at its first '=', so OPENAI_MODEL gets "a=b # not a comment". A '#' opens a
  // comment only as the first visible character of a line.
  writeSettings(
      "# a comment\n"
      "   # CLAUDE_MODEL=commented-out\n"
      "\n"
      "GEMINI_MODEL=first\n"
      "GEMINI_MODEL=second\n"
      "  KOKORO_VOICE  =  bf_emma   \n"
      "GOOGLE_TTS_VOICE=\"quoted\"\n"
      "OPENAI_MODEL=a=b # not a comment\n"
      "export CLAUDE_API_KEY=never-read\n"
      "no equals sign here\n"
      "UNKNOWN_KEY=ignored\n"
      "model_provider=claude\n");
  store.load();
  EXPECT_EQ(store.geminiModel(), "second") << "the last occurrence wins";
  EXPECT_EQ(store.claudeModel(), "claude-sonnet-4-6") << "an indented comment is a comment";
  EXPECT_EQ(store.kokoroVoice(), "bf_emma");
  EXPECT_EQ(store.googleTTSVoice(), "\"quoted\"") << "no unquoting";
  EXPECT_EQ(store.openAIModel(), "a=b # not a comment");
  // The whole text before '=' is the key, so this line sets "export CLAUDE_API_KEY", which nothing
  // asks for.
  EXPECT_EQ(store.claudeKey(), "") << "an export prefix makes another key";
  EXPECT_EQ(store.modelProvider(), "gemini") << "keys are case-sensitive";
}

TEST_F(SettingsFileTest, FileBeatsEnvironmentAndEnvironmentBeatsDefaults) {
  // Four of these lines are present but empty, which is not the same as missing: each has a value
  // in the environment below that must not come through.
  writeSettings(
      "CLAUDE_MODEL=from-file\n"
      "GEMINI_MODEL=\n"
      "MODEL_PROVIDER=\n"
      "GEMINI_API_KEY=\n"
      "LOCAL_MODEL_URL=\n");
  env.set("CLAUDE_MODEL", "from-environment");
  env.set("LOCAL_MODEL_URL", "http://127.0.0.1:8080");
  env.set("LOCAL_MODEL_NAME", " qwen2.5:3b ");
  env.set("GEMINI_MODEL", "from-environment");
  env.set("MODEL_PROVIDER", "openai");
  env.set("GEMINI_API_KEY", "environment-key");
  env.set("OPENAI_MODEL", "gpt-from-environment");
  // Blanks alone in the environment count as no value, so the default applies.
  env.set("LIVE_INSIGHTS_MODEL", "   ");
  env.set("LIVE_PANEL_PLACEMENT", "Floating");
  store.load();
  EXPECT_EQ(store.claudeModel(), "from-file");
  EXPECT_EQ(store.openAIModel(), "gpt-from-environment");
  // A key present with an empty value hides the environment; where a default exists it applies.
  EXPECT_EQ(store.geminiModel(), "gemini-3.6-flash");
  EXPECT_EQ(store.modelProvider(), "gemini");
  // A key has no default to fall back on, so the empty line leaves it empty.
  EXPECT_EQ(store.geminiKey(), "");
  EXPECT_EQ(store.liveInsightsModel(), "claude-haiku-4-5-20251001");
  // Load stores the resolved word, not the alias found in the environment.
  EXPECT_EQ(store.livePanelPlacement(), "float");
  // The empty line in the file hides the environment's address, and the default address takes its
  // place.
  EXPECT_EQ(store.localModelAddress(), "http://127.0.0.1:11434");
  EXPECT_EQ(store.localModelName(), "qwen2.5:3b");
}

TEST_F(SettingsFileTest, FlagsFollowTheirOwnWords) {
  // The flags do not share one grammar. ORP_AUTO_MODE is on only for "true" in lower case, the two
  // XRAY flags go off only for "false", and the quiz flags also take yes, no and 0 in any case.
  // LIVE_KEEP_AUDIO=0 therefore leaves the audio kept, while QUIZ_LIVE_OVERLAY_DEFAULT= 0 turns
  // the overlay off.
  writeSettings(
      "ORP_AUTO_MODE=TRUE\n"
      "INTELLIGENCE_AUTOMATIC_QUESTIONS=true\n"
      "INTELLIGENCE_LOAD_XRAY_ENTITIES=no\n"
      "INTELLIGENCE_LOAD_XRAY_ARTIFACTS=false\n"
      "QUIZ_READ_ALOUD=No\n"
      "QUIZ_VOICE_INPUT=Yes\n"
      "QUIZ_LIVE_OVERLAY_DEFAULT= 0\n"
      "LIVE_KEEP_AUDIO=0\n");
  env.set("FLASHCARDS_AUTO", "false");
  store.load();
  EXPECT_FALSE(store.orpAutoModeEnabled()) << "only exactly true";
  EXPECT_TRUE(store.automaticQuestionsEnabled());
  EXPECT_TRUE(store.loadXRayEntitiesEnabled()) << "only exactly false";
  EXPECT_FALSE(store.loadXRayArtifactsEnabled());
  EXPECT_FALSE(store.quizReadAloudEnabled());
  EXPECT_TRUE(store.quizVoiceInputEnabled());
  EXPECT_FALSE(store.quizLiveOverlayDefault());
  EXPECT_TRUE(store.keepLiveSessionAudio());
  EXPECT_TRUE(store.autoFlashcardsEnabled()) << "read from the file only";
}

TEST_F(SettingsFileTest, AnUnreadableFileLeavesTheFileOnlyFlagsAloneAndAMissingOneResetsThem) {
  // A folder in the file's place cannot be read at all.
  ASSERT_TRUE(QDir().mkpath(SettingsStore::settingsFilePath()));
  env.set("GEMINI_MODEL", "from-environment");
  // Set to the opposite of its default, so that the test can see whether load touches it.
  store.setKeepLiveSessionAudio(false);
  QStringList reports;
  // A reporter may take the sentence as plain text; tests that also want the short headline take a
  // StatusSentence.
  store.setFailureReporter([&](const QString& sentence) { reports << sentence; });
  store.load();
  EXPECT_EQ(store.geminiModel(), "from-environment") << "unreadable: the environment applies";
  // An unreadable file says nothing about this flag, so the value in memory stays instead of going
  // back to the default.
  EXPECT_FALSE(store.keepLiveSessionAudio());
  ASSERT_EQ(reports.size(), 1);
  EXPECT_TRUE(reports.first().contains("could not be read")) << reports.first().toStdString();

  // No file at all holds neither flag: both are back at their defaults.
  ASSERT_TRUE(QDir().rmdir(SettingsStore::settingsFilePath()));
  store.setAutoFlashcardsEnabled(false);
  store.load();
  EXPECT_TRUE(store.keepLiveSessionAudio());
  EXPECT_TRUE(store.autoFlashcardsEnabled());
}

// One byte that is not UTF-8, in a comment or in a key's own line, costs no other line: the keys
// are read, a Save keeps them and every line it could not use, the old file stays as .env.bak, and
// what was wrong is said once.
TEST_F(SettingsFileTest, ABadByteKeepsBothKeysThroughASaveAndLeavesABackup) {
  const QByteArray original =
      "# caf\xe9 notes\n"
      "GEMINI_API_KEY=gemini-secret\n"
      "OPENAI_API_KEY=openai-secret\n"
      "CLAUDE_API_KEY=claude-\xff-secret\n"
      "\xfe\xfe junk without an equals sign\n";
  writeSettings(original);
  // Gives the file a known mode before the save, whose result and backup are both checked for
  // 0600.
  QFile::setPermissions(SettingsStore::settingsFilePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  env.set("CLAUDE_API_KEY", "claude-from-environment");
  QStringList reports;
  QStringList headlines;
  store.setFailureReporter([&](const StatusSentence& sentence) {
    reports << sentence.whole;
    headlines << sentence.headline;
  });
  store.load();
  EXPECT_EQ(store.geminiKey(), "gemini-secret");
  EXPECT_EQ(store.openAIKey(), "openai-secret");
  EXPECT_EQ(store.claudeKey(), "claude-from-environment") << "its own line is unreadable: the environment applies";
  // Three bad lines make one report, not three.
  ASSERT_EQ(reports.size(), 1);
  EXPECT_EQ(reports.first(),
            "Settings file ~/.tarnwick/.env: lines 1, 4 and 5 are not UTF-8 text. Its lines stay as they are.");
  EXPECT_EQ(headlines.first(), "Settings file: lines 1, 4 and 5 are not UTF-8 text") << "what the toast's line shows";
  store.load();
  EXPECT_EQ(reports.size(), 1) << "said once, not at every load";

  ASSERT_TRUE(store.save());
  const QByteArray saved = savedText();
  // The two good key lines are left out because save writes those anew. split gives an empty last
  // piece after the final line feed, which is skipped too.
  for (const QByteArray& line : original.split('\n')) {
    if (!line.isEmpty() && !line.startsWith("GEMINI") && !line.startsWith("OPENAI")) {
      EXPECT_TRUE(saved.contains(line + '\n') || saved.endsWith(line)) << "kept as it was: " << line.toStdString();
    }
  }
  const QMap<QString, QString> values = SettingsStore::readSettingsValues();
  EXPECT_EQ(values.value("GEMINI_API_KEY"), "gemini-secret");
  EXPECT_EQ(values.value("OPENAI_API_KEY"), "openai-secret");
  // The parsed values lack the key because its line is unreadable, while the raw text checked next
  // still holds that line exactly once.
  EXPECT_FALSE(values.contains("CLAUDE_API_KEY")) << "never written back empty, nor from the environment";
  EXPECT_EQ(saved.count("CLAUDE_API_KEY="), 1);
  const QString backup = SettingsStore::settingsFilePath() + ".bak";
  QFile previous(backup);
  ASSERT_TRUE(previous.open(QIODevice::ReadOnly));
  // Compared byte for byte, bad bytes included.
  EXPECT_EQ(previous.readAll(), original);
  EXPECT_EQ(unixMode(backup), 0600);
  EXPECT_EQ(unixMode(SettingsStore::settingsFilePath()), 0600);

  // A key typed anew takes its unreadable line's place.
  store.setClaudeKey("claude-typed");
  ASSERT_TRUE(store.save());
  EXPECT_EQ(SettingsStore::readSettingsValues().value("CLAUDE_API_KEY"), "claude-typed");
  EXPECT_EQ(savedText().count("CLAUDE_API_KEY="), 1);
}

// A file of binary junk: nothing of it is lost, and a Save adds the settings after it.
TEST_F(SettingsFileTest, AFileOfJunkIsKeptWholeThroughASave) {
  QByteArray junk;
  // 37 is odd, so the 512 steps run through all 256 byte values twice: 11, 48, 85 and so on. The
  // line feeds among them are then replaced, which leaves one long line that cannot be split.
  for (int i = 0; i < 512; ++i) junk += char((i * 37 + 11) % 256);
  junk.replace('\n', '\xff');
  writeSettings(junk);
  store.load();
  ASSERT_TRUE(store.save());
  // The file must begin with the junk unchanged, so the settings can only come after it.
  EXPECT_TRUE(savedText().startsWith(junk));
  EXPECT_EQ(SettingsStore::readSettingsValues().value("GEMINI_MODEL"), "gemini-3.6-flash");
}

// A flag that is neither word and a folder of the kernel's are said, not copied on: the folder is
// never made or mirrored into the preferences, and the lines stay until the setting is changed.
TEST_F(SettingsFileTest, WrongKindsAndSystemFoldersAreRefusedInOneSentence) {
  writeSettings(
      "ORP_AUTO_MODE=TRUE\n"
      "QUIZ_READ_ALOUD=perhaps\n"
      "TARNWICK_LIVE_SESSIONS_DIR=/proc/self/fd\n"
      "TARNWICK_LIBRARY_DIRS=/sys/kernel|~/papers\n");
  QStringList reports;
  QStringList headlines;
  store.setFailureReporter([&](const StatusSentence& sentence) {
    reports << sentence.whole;
    headlines << sentence.headline;
  });
  store.load();
  EXPECT_FALSE(store.orpAutoModeEnabled());
  // This flag is on by default, yet a word it does not know is read as off, just as the report
  // says.
  EXPECT_FALSE(store.quizReadAloudEnabled());
  EXPECT_EQ(store.liveSessionsDirectory(), dataHome() + "/Tarnwick/LiveSessions");
  // Only the refused folder drops out of the list; the other one stays, still with its ~.
  EXPECT_EQ(store.libraryDirectories(), QStringList{"~/papers"});
  // The mirrored preference gets the default as well, so the refused folder does not reach readers
  // of QSettings.
  EXPECT_EQ(QSettings().value(LiveSessionStore::sessionsDirectoryKey).toString(),
            dataHome() + "/Tarnwick/LiveSessions");
  ASSERT_EQ(reports.size(), 1);
  // The findings come in the store's own order, not the file's: the library line stands last in
  // the file and first here.
  EXPECT_EQ(reports.first(),
            "Settings file ~/.tarnwick/.env: "
            "TARNWICK_LIBRARY_DIRS=/sys/kernel is a folder of the system, not yours (the default is used); "
            "TARNWICK_LIVE_SESSIONS_DIR=/proc/self/fd is a folder of the system, not yours (the default is used); "
            "ORP_AUTO_MODE=TRUE is not true or false (read as false); "
            "QUIZ_READ_ALOUD=perhaps is not true or false (read as false). Its lines stay as they are.");
  // The headline names the first of the four findings and counts the other three.
  EXPECT_EQ(headlines.first(), "Settings file: TARNWICK_LIBRARY_DIRS is a folder of the system, and 3 more");

  ASSERT_TRUE(store.save());
  EXPECT_TRUE(savedText().startsWith(
      "ORP_AUTO_MODE=TRUE\nQUIZ_READ_ALOUD=perhaps\nTARNWICK_LIVE_SESSIONS_DIR=/proc/self/fd\n"));
  // Changing one setting replaces its line in place, so the file still begins with ORP_AUTO_MODE.
  store.setOrpAutoModeEnabled(true);
  ASSERT_TRUE(store.save());
  EXPECT_TRUE(savedText().startsWith("ORP_AUTO_MODE=true\n"));

  // Typed into the settings window, a folder of the system is refused and nothing is written.
  store.setLiveSessionsDirectory("/sys/fs");
  // Taken after the field is set and before save is called, so the comparison at the end shows
  // that the refusal left every byte alone.
  const QByteArray before = savedText();
  const Result<void> refused = store.save();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "The live sessions folder /sys/fs is a folder of the system, not yours; nothing was saved.");
  EXPECT_EQ(savedText(), before);
}

// A choice the file holds that no normaliser knows is said, read as the default, and its line kept
// through a Save as it stands, until that setting is changed, even to what it was read as.
TEST_F(SettingsFileTest, AChoiceItDoesNotKnowKeepsItsLineUntilTheSettingIsChanged) {
  // One line for each setting that accepts only certain words, each with a word outside its list.
  const QByteArray lines[] = {
      "QUIZ_QUESTION_TYPE=12345678901234567890", "QUIZ_GENERATION_PROVIDER=grid", "QUIZ_ANSWER_EVALUATOR=oracle",
      "LIVE_PANEL_PLACEMENT=sideways",           "SUPERTONIC_VOICE=Z9",           "TARNWICK_FALLBACK_TTS=macos"};
  QByteArray text;
  for (const QByteArray& line : lines) text += line + '\n';
  // QUIZ_SOURCES holds a known word, so it must not turn up in the report.
  writeSettings(text + "QUIZ_SOURCES=pages\n");
  QStringList reports;
  store.setFailureReporter([&](const QString& sentence) { reports << sentence; });
  store.load();
  EXPECT_EQ(store.effectiveQuizQuestionType(), "mixed");
  // An unknown word gives hybrid, while a file without this line gives cloud; the two cases must
  // not be merged.
  EXPECT_EQ(store.effectiveQuizGenerationProvider(), "hybrid");
  EXPECT_EQ(store.livePanelPlacement(), "auto");
  EXPECT_EQ(store.fallbackTTSProvider(), "kokoro");
  ASSERT_EQ(reports.size(), 1);
  // Again in the store's order, with the fallback voice engine first although its line is the last
  // of the six.
  EXPECT_EQ(reports.first(),
            "Settings file ~/.tarnwick/.env: "
            "TARNWICK_FALLBACK_TTS=macos is not kokoro, supertonic or elevenlabs (read as kokoro); "
            "SUPERTONIC_VOICE=Z9 is not F1 to F5 or M1 to M5 (read as M1); "
            "LIVE_PANEL_PLACEMENT=sideways is not auto, float or dockRight (read as auto); "
            "QUIZ_GENERATION_PROVIDER=grid is not cloud, local or hybrid (read as hybrid); "
            "QUIZ_ANSWER_EVALUATOR=oracle is not cloud, local-llm or matcher (read as matcher); "
            "QUIZ_QUESTION_TYPE=12345678901234567890 is not mixed, supported, cloze, definition or fact (read as "
            "mixed). Its lines stay as they are.");

  ASSERT_TRUE(store.save());
  EXPECT_TRUE(savedText().startsWith(text + "QUIZ_SOURCES=pages\n")) << savedText().toStdString();

  // Chosen in the window: the very value each was read as, or another.
  store.setQuizQuestionType("mixed");
  store.setSupertonicVoice("M1");
  store.setLivePanelPlacement("float");
  ASSERT_TRUE(store.save());
  const QMap<QString, QString> saved = savedValues();
  EXPECT_EQ(saved.value("QUIZ_QUESTION_TYPE"), "mixed");
  EXPECT_EQ(saved.value("SUPERTONIC_VOICE"), "M1");
  EXPECT_EQ(saved.value("LIVE_PANEL_PLACEMENT"), "float");
  // The untouched settings keep their unknown words through this second save as well.
  EXPECT_EQ(saved.value("QUIZ_GENERATION_PROVIDER"), "grid") << "not changed, still kept";
  EXPECT_EQ(saved.value("TARNWICK_FALLBACK_TTS"), "macos");

  // Known words, an empty value and a line from the environment say nothing.
  reports.clear();
  // "essay" is just as unknown as the words above, but it comes from the environment, and the
  // report speaks only of lines in the file.
  env.set("QUIZ_QUESTION_TYPE", "essay");
  writeSettings("QUIZ_GENERATION_PROVIDER=All-Cloud\nSUPERTONIC_VOICE=f3\nQUIZ_ANSWER_EVALUATOR=\n");
  store.load();
  EXPECT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();
}

TEST_F(SettingsFileTest, SpeechProvidersAreResolvedAtLoad) {
  // A fallback that is not named follows the provider, so supertonic-3 gives supertonic twice.
  // Named on its own, it leaves the provider at kokoro. "macos" is an alias of kokoro, which is
  // why the second row does not end with elevenlabs twice.
  const struct {
    const char* file;
    const char* provider;
    const char* fallback;
  } cases[] = {
      {"TARNWICK_TTS_PROVIDER=supertonic-3\n", "supertonic", "supertonic"},
      {"TARNWICK_TTS_PROVIDER=11Labs\nTARNWICK_FALLBACK_TTS=macos\n", "elevenlabs", "kokoro"},
      {"TARNWICK_FALLBACK_TTS=Eleven-Labs\n", "kokoro", "elevenlabs"},
  };
  for (const auto& c : cases) {
    // The last row names no provider; without this reset it could pass or fail on what the row
    // before left behind.
    store.setTtsProvider("kokoro");
    writeSettings(c.file);
    store.load();
    EXPECT_EQ(store.ttsProvider(), c.provider) << c.file;
    EXPECT_EQ(store.fallbackTTSProvider(), c.fallback) << c.file;
  }
}

TEST_F(SettingsFileTest, QuizSources) {
  // Case is ignored but the pieces are not trimmed: in "pages, live" the second piece is " live"
  // with its blank and matches nothing. Empty and unknown pieces are skipped.
  const struct {
    const char* value;
    QStringList enabled;
  } cases[] = {
      {"Pages,LIVE", {"pages", "live"}},
      {"pages, live", {"pages"}},
      {"artifacts,,workspace,unknown", {"artifacts", "workspace"}},
      {"sessions", {"sessions"}},
  };
  for (const auto& c : cases) {
    // Written without a line feed at the end, so the last line must be read without one too.
    writeSettings(QByteArray("QUIZ_SOURCES=") + c.value);
    store.load();
    EXPECT_EQ(store.enabledQuizSources(), c.enabled) << c.value;
  }

  // An empty list switches off all five sources in memory. Save still writes pages, so the next
  // load has a source again.
  writeSettings("QUIZ_SOURCES=");
  store.load();
  EXPECT_FALSE(store.quizSourcePagesEnabled() || store.quizSourceArtifactsEnabled() || store.quizSourceLiveEnabled() ||
               store.quizSourceSessionsEnabled() || store.quizSourceWorkspaceEnabled());
  ASSERT_TRUE(store.save());
  EXPECT_EQ(savedValues().value("QUIZ_SOURCES"), "pages");
}

TEST_F(SettingsFileTest, LibraryFolders) {
  // The blank piece and the one after the last bar are dropped. With a list present the single
  // folder's own line is ignored, and its field takes the list's first entry.
  writeSettings("TARNWICK_LIBRARY_DIRS=~/one| |/srv/two|\nTARNWICK_LIBRARY_DIR=/ignored\n");
  store.load();
  EXPECT_EQ(store.libraryDirectories(), (QStringList{"~/one", "/srv/two"})) << "unexpanded until use";
  EXPECT_EQ(store.libraryDirectory(), "~/one");

  // A non-empty list wins even when it comes from the environment and the folder from the file.
  writeSettings("TARNWICK_LIBRARY_DIR=/from/file\n");
  env.set("TARNWICK_LIBRARY_DIRS", "/from/environment");
  store.load();
  EXPECT_EQ(store.libraryDirectories(), QStringList{"/from/environment"});

  // A list of nothing but blanks counts as empty, so the single folder is used, trimmed.
  writeSettings("TARNWICK_LIBRARY_DIR=  /single  \nTARNWICK_LIBRARY_DIRS=|  |\n");
  store.load();
  EXPECT_EQ(store.libraryDirectories(), QStringList{"/single"});
  EXPECT_EQ(store.libraryDirectory(), "/single");
}

// Every known key once, in its line's place or added in table order, normalised; comments and keys
// of others stay where they were.
TEST_F(SettingsFileTest, SaveWritesEveryKnownKeyOnceAndKeepsTheOtherLines) {
  // Eleven lines: a comment, an unknown key and nine known keys, several of them in a form that
  // save must rewrite. In the library list ~/papers and its spelled-out form are one folder.
  writeSettings(
      "# my notes\n"
      "UNKNOWN=1\n"
      "QUIZ_TTS_PROVIDER=x\n"
      "CLAUDE_MODEL=claude-opus\n"
      "TARNWICK_TTS_PROVIDER=supertonic3\n"
      "LIVE_PANEL_PLACEMENT=Dock-Right\n"
      "QUIZ_ANSWER_EVALUATOR=LLM\n"
      "QUIZ_GENERATION_PROVIDER=All_Cloud\n"
      "QUIZ_QUESTION_TYPE= Cloze\n"
      "FLASHCARDS_AUTO=false\n"
      "TARNWICK_LIBRARY_DIRS=~/papers|" +
      home().toUtf8() + "/papers/|~/more/../other\n");
  store.load();
  QSignalSpy changed(&store, &Store::changed);
  ASSERT_TRUE(store.save());
  EXPECT_EQ(store.status(), "Saved to ~/.tarnwick/.env");
  EXPECT_GT(changed.count(), 0);

  const QByteArray text = savedText();
  const QList<QByteArray> lines = text.split('\n');
  EXPECT_TRUE(text.endsWith('\n')) << "the file's last line feed stays";
  // 41 known keys, the comment and the unknown key, and the empty piece that split gives after the
  // last line feed.
  ASSERT_EQ(lines.size(), 41 + 2 + 1);
  EXPECT_EQ(lines[0], "# my notes");
  EXPECT_EQ(lines[1], "UNKNOWN=1");
  EXPECT_TRUE(lines[2].startsWith("QUIZ_TTS_PROVIDER=")) << "in its own line's place";
  EXPECT_TRUE(lines[11].startsWith("MODEL_PROVIDER=")) << "the keys the file lacked follow, in table order";
  for (const QString& key : SettingsStore::fileKeys) {
    // The line feed in front keeps a key from matching inside a longer name or a value; a key on
    // the very first line has none, which the startsWith term makes up for.
    EXPECT_EQ(text.count("\n" + key.toUtf8() + '=') + int(text.startsWith(key.toUtf8() + '=')), 1) << key.toStdString();
  }
  const QMap<QString, QString> saved = savedValues();
  EXPECT_EQ(saved.value("CLAUDE_MODEL"), "claude-opus");
  EXPECT_EQ(saved.value("TARNWICK_TTS_PROVIDER"), "supertonic");
  // No fallback was in the file, so it follows the resolved provider.
  EXPECT_EQ(saved.value("TARNWICK_FALLBACK_TTS"), "supertonic");
  EXPECT_EQ(saved.value("LIVE_PANEL_PLACEMENT"), "dockRight");
  EXPECT_EQ(saved.value("QUIZ_ANSWER_EVALUATOR"), "local-llm");
  EXPECT_EQ(saved.value("QUIZ_GENERATION_PROVIDER"), "cloud");
  EXPECT_EQ(saved.value("QUIZ_QUESTION_TYPE"), "cloze");
  EXPECT_EQ(saved.value("QUIZ_SOURCES"), "pages,live");
  EXPECT_EQ(saved.value("QUIZ_STT_PROVIDER"), "disabled");
  EXPECT_EQ(saved.value("QUIZ_LOCAL_STT_MODEL"), "");
  // The file said x, which is not kept: this key is always written as kokoro here.
  EXPECT_EQ(saved.value("QUIZ_TTS_PROVIDER"), "kokoro");
  EXPECT_EQ(saved.value("FLASHCARDS_AUTO"), "false");
  EXPECT_EQ(saved.value("LIVE_KEEP_AUDIO"), "true");
  EXPECT_EQ(saved.value("KOKORO_ENGINE"), SettingsStore::kokoroEngineIdentifier);
  // Three entries give two: the repeated papers folder is dropped and "~/more/../other" is
  // shortened to other under home.
  EXPECT_EQ(saved.value("TARNWICK_LIBRARY_DIRS"), home() + "/papers|" + home() + "/other");
  EXPECT_EQ(saved.value("TARNWICK_LIBRARY_DIR"), home() + "/papers");
  EXPECT_EQ(saved.value("TARNWICK_DOCUMENTS_DIR"), home() + "/Downloads");
  EXPECT_EQ(saved.value("TARNWICK_LIVE_SESSIONS_DIR"), dataHome() + "/Tarnwick/LiveSessions");
  // Save writes the resolved folders back into the store.
  EXPECT_EQ(store.libraryDirectories(), (QStringList{home() + "/papers", home() + "/other"}));
  EXPECT_TRUE(QFileInfo(home() + "/Downloads").isDir());
  EXPECT_TRUE(QFileInfo(dataHome() + "/Tarnwick/LiveSessions").isDir());
  EXPECT_FALSE(QFileInfo(home() + "/other").exists()) << "library folders are not created";

  // What was saved loads back to the same file.
  SettingsStore reloaded;
  reloaded.load();
  ASSERT_TRUE(reloaded.save());
  // A second load and save must change nothing. If writing and reading differed in any value, the
  // file would drift with every save.
  EXPECT_EQ(savedText(), text);
}

TEST_F(SettingsFileTest, SaveNormalisesOnlyWhatItWrites) {
  // Each row edits one field and gives the text expected in the file. The voice is trimmed and put
  // in capitals, and M6 falls to M1 because the voices end at M5. A provider of "  claude" is
  // written with its blanks, while an empty one becomes gemini.
  const struct {
    const char* key;
    std::function<void(SettingsStore&)> edit;
    const char* written;
  } cases[] = {
      {"SUPERTONIC_VOICE", [](SettingsStore& s) { s.setSupertonicVoice("f3 "); }, "F3"},
      {"SUPERTONIC_VOICE", [](SettingsStore& s) { s.setSupertonicVoice("M6"); }, "M1"},
      {"MODEL_PROVIDER", [](SettingsStore& s) { s.setModelProvider(""); }, "gemini"},
      {"MODEL_PROVIDER", [](SettingsStore& s) { s.setModelProvider("  claude"); }, "  claude"},
      {"GEMINI_MODEL", [](SettingsStore& s) { s.setGeminiModel("  "); }, "gemini-3.6-flash"},
      {"OPENAI_API_KEY", [](SettingsStore& s) { s.setOpenAIKey("  sk-typed \n"); }, "sk-typed"},
      {"ELEVENLABS_VOICE_ID", [](SettingsStore& s) { s.setElevenLabsVoiceID(""); }, "21m00Tcm4TlvDq8ikWAM"},
      {"TARNWICK_DOCUMENTS_DIR", [](SettingsStore& s) { s.setDocumentStorageDirectory(" ~/docs/./in/.. "); }, "/docs"},
  };
  for (const auto& c : cases) {
    // The stores are new but the file is shared, so each row loads what the row before has saved.
    SettingsStore edited;
    edited.load();
    c.edit(edited);
    ASSERT_TRUE(edited.save());
    QString expected = QString::fromUtf8(c.written);
    // The home folder differs from run to run, so the table gives folders from there on: /docs
    // stands for docs under home.
    if (expected.startsWith('/')) expected = home() + expected;
    EXPECT_EQ(savedValues().value(c.key), expected) << c.key;
  }
  // Saved without a load first, which must work as well.
  SettingsStore edited;
  edited.setTtsProvider("11labs");
  ASSERT_TRUE(edited.save());
  EXPECT_EQ(edited.ttsProvider(), "11labs") << "save leaves the field as typed";
}

TEST_F(SettingsFileTest, LineBreaksInAValueCannotAddLines) {
  store.load();
  // Written as it is, this value would end its line and begin a second one that sets the API key.
  store.setGeminiModel("model\nGEMINI_API_KEY=injected\r");
  // Built in pieces because a zero character inside a literal would end the text there.
  store.setKokoroVoice(QString("af") + QChar(u'\0') + "bella");
  ASSERT_TRUE(store.save());
  const QList<QByteArray> lines = savedText().split('\n');
  // Exactly 41 pieces also means there is no line feed after the last line; a file that had one
  // keeps it, but a new one gets none.
  EXPECT_EQ(lines.size(), 41) << "a new file holds every key, one a line";
  const QMap<QString, QString> saved = savedValues();
  // The breaks are taken out and the rest stays, so what looked like a second setting is now part
  // of the model's name.
  EXPECT_EQ(saved.value("GEMINI_MODEL"), "modelGEMINI_API_KEY=injected");
  EXPECT_EQ(saved.value("GEMINI_API_KEY"), "");
  EXPECT_EQ(saved.value("KOKORO_VOICE"), "afbella");
}

TEST_F(SettingsFileTest, KeysFromTheEnvironmentAloneStayOffTheDisk) {
  // The four keys cover the possible sources: Claude is in both places, Gemini and ElevenLabs only
  // in the environment, and OpenAI is replaced by hand after the load.
  writeSettings("CLAUDE_API_KEY=file-key\n");
  env.set("CLAUDE_API_KEY", "environment-claude");
  env.set("GEMINI_API_KEY", "environment-gemini");
  env.set("OPENAI_API_KEY", "environment-openai");
  env.set("ELEVENLABS_API_KEY", "environment-eleven");
  store.load();
  EXPECT_EQ(store.geminiKey(), "environment-gemini") << "the environment still fills the field";
  store.setOpenAIKey("typed-by-user");
  ASSERT_TRUE(store.save());
  const QMap<QString, QString> saved = savedValues();
  EXPECT_EQ(saved.value("CLAUDE_API_KEY"), "file-key");
  EXPECT_EQ(saved.value("GEMINI_API_KEY"), "");
  // Typing over a value that came from the environment makes it the user's own, so this one is
  // written.
  EXPECT_EQ(saved.value("OPENAI_API_KEY"), "typed-by-user");
  EXPECT_EQ(saved.value("ELEVENLABS_API_KEY"), "");
  EXPECT_EQ(store.effectiveGeminiKey(), "environment-gemini");
}

TEST_F(SettingsFileTest, SettingsFileIsPrivate) {
  store.load();
  ASSERT_TRUE(store.save());
  // The folder is closed to others as well, not just the file.
  EXPECT_EQ(unixMode(SettingsStore::settingsFolderPath()), 0700);
  EXPECT_EQ(unixMode(SettingsStore::settingsFilePath()), 0600);

  // A file that was readable by others is narrowed; a stricter mode is kept.
  QFile::setPermissions(SettingsStore::settingsFilePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                               QFileDevice::ReadGroup | QFileDevice::ReadOther);
  ASSERT_TRUE(store.save());
  EXPECT_EQ(unixMode(SettingsStore::settingsFilePath()), 0600);
  // Save has to succeed on a file its owner may only read, and must not widen the mode to 0600
  // when it does.
  QFile::setPermissions(SettingsStore::settingsFilePath(), QFileDevice::ReadOwner);
  ASSERT_TRUE(store.save());
  EXPECT_EQ(unixMode(SettingsStore::settingsFilePath()), 0400);
  // MODEL_PROVIDER stands first in the table order, so it opens a file that save made from
  // nothing.
  EXPECT_TRUE(savedText().startsWith("MODEL_PROVIDER=gemini\n"));
}

TEST_F(SettingsFileTest, FailedSaveWritesNothingAndKeepsTheStore) {
  // A plain file where a folder would have to be: nothing can be created beneath it, so the
  // documents folder must fail.
  QFile blocker(home() + "/blocker");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  store.load();
  store.setStatus("before");
  store.setDocumentStorageDirectory(home() + "/blocker/documents");
  const Result<void> result = store.save();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().message.contains(home() + "/blocker/documents"));
  // The folders are dealt with before the settings are written, so this failure leaves no settings
  // file at all.
  EXPECT_FALSE(QFileInfo::exists(SettingsStore::settingsFilePath()));
  EXPECT_EQ(store.status(), "before");
  // The refused folder stays in the field, so the user can correct it instead of typing it again.
  EXPECT_EQ(store.documentStorageDirectory(), home() + "/blocker/documents");

  // A full disk: the system's reason, and the file as it was.
  store.setDocumentStorageDirectory(home() + "/documents");
  // A good save first, so the full disk has a file that could be damaged.
  ASSERT_TRUE(store.save());
  const QByteArray saved = savedText();
  store.setGeminiModel("gemini-other");
  {
    // The full disk lasts to the end of this block, and the file is read back only after it.
    const ScopedFullDisk full;
    const Result<void> refused = store.save();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "Couldn't write " + SettingsStore::settingsFilePath() + ": No space left on device.");
  }
  // The changed model name must not be there, nor may the file be cut short or empty.
  EXPECT_EQ(savedText(), saved);
}

TEST_F(SettingsFileTest, PreferencesLiveInQSettings) {
  // These flags are not in the settings file: a setter stores its flag at once, and a new store
  // reads it back without load or save.
  const struct {
    const char* key;
    void (SettingsStore::*set)(bool);
    bool (SettingsStore::*get)() const;
  } cases[] = {
      {"narrationKaraokeDefault", &SettingsStore::setNarrationKaraokeDefault, &SettingsStore::narrationKaraokeDefault},
      {"narrationContinuousDefault", &SettingsStore::setNarrationContinuousDefault,
       &SettingsStore::narrationContinuousDefault},
      {"narrationAutoFollowDefault", &SettingsStore::setNarrationAutoFollowDefault,
       &SettingsStore::narrationAutoFollowDefault},
      {"showModifierHoldHints", &SettingsStore::setShowModifierHoldHints, &SettingsStore::showModifierHoldHints},
      {"useBookStyles", &SettingsStore::setUseBookStyles, &SettingsStore::useBookStyles},
  };
  for (const auto& c : cases) {
    // All five are on when nothing has been stored.
    EXPECT_TRUE((store.*c.get)()) << c.key;
    (store.*c.set)(false);
    EXPECT_FALSE(QSettings().value(c.key).toBool()) << c.key;
    SettingsStore fresh;
    // toBool gives false for a missing value too, so the check above proves little alone. These
    // flags default to on, and a new store that reads false can only have found the stored value.
    EXPECT_FALSE((fresh.*c.get)()) << c.key;
    fresh.load();
    EXPECT_FALSE((fresh.*c.get)()) << "load leaves preferences alone: " << c.key;
  }
  // A stored value that is no flag is passed over in favour of the default, on.
  QSettings().setValue("showModifierHoldHints", "not a flag");
  EXPECT_TRUE(SettingsStore().showModifierHoldHints());
}

TEST_F(SettingsFileTest, LiveSessionsFolderIsMirroredOnLoadAndSave) {
  writeSettings("TARNWICK_LIVE_SESSIONS_DIR=~/talks/./2026/\n");
  store.load();
  // The field keeps the text of the line, while the mirrored value is expanded and tidied, since
  // its readers get a plain path.
  EXPECT_EQ(store.liveSessionsDirectory(), "~/talks/./2026/");
  EXPECT_EQ(QSettings().value(LiveSessionStore::sessionsDirectoryKey).toString(), home() + "/talks/2026");
  // mid(1) drops the home path's own slash so that it can follow "/tmp/../", which leads back to
  // the root; the whole is elsewhere under home.
  store.setLiveSessionsDirectory("/tmp/../" + home().mid(1) + "/elsewhere");
  ASSERT_TRUE(store.save());
  // Unlike load, save puts the resolved folder into the field as well.
  EXPECT_EQ(store.liveSessionsDirectory(), home() + "/elsewhere");
  EXPECT_EQ(QSettings().value(LiveSessionStore::sessionsDirectoryKey).toString(), home() + "/elsewhere");
}
