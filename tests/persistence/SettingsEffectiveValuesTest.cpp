/*
 * Checks the values the program works with, as opposed to the raw fields: keys looked up in
 * several places, aliases reduced to one word, and folders and model files turned into full URLs.
 * Each test sets fields, environment or file through the fixture and asks the store for the
 * resolved value. Most of these lookups need no load before them; where load is called, the point
 * is how its result differs.
 */
#include "persistence/SettingsFixture.h"

class SettingsEffectiveValuesTest : public SettingsFixture {
 protected:
  // Makes an empty file together with its parent folders. A failed ASSERT in here leaves only this
  // helper, not the test that called it.
  static void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
};

TEST_F(SettingsEffectiveValuesTest, ApiKeyComesFromFieldThenEnvironmentThenFile) {
  // The doubled key and the blank before '=' are there because this lookup and load treat them
  // differently.
  writeSettings("GEMINI_API_KEY=first-in-file\nGEMINI_API_KEY=second-in-file\nCLAUDE_API_KEY = spaced\n");

  // All three places hold a key at this point; the typed one wins and is trimmed.
  store.setGeminiKey("  typed  ");
  env.set("GEMINI_API_KEY", "from-environment");
  EXPECT_EQ(store.effectiveGeminiKey(), "typed");

  // A field of blanks alone counts as empty, so the search moves on to the environment.
  store.setGeminiKey(" \t ");
  env.set("GEMINI_API_KEY", "  from-environment \n");
  EXPECT_EQ(store.effectiveGeminiKey(), "from-environment") << "the environment's value is trimmed";

  // The same holds for the environment: a blank value is passed over and the file is asked.
  env.set("GEMINI_API_KEY", "   ");
  EXPECT_EQ(store.effectiveGeminiKey(), "first-in-file") << "the file's first line, unlike load";

  env.unset("GEMINI_API_KEY");
  EXPECT_EQ(store.effectiveGeminiKey(), "first-in-file");
  EXPECT_EQ(store.effectiveClaudeKey(), "") << "a blank before '=' is no match here";
  store.load();
  // From here the fields are filled by load, which reads the same two GEMINI lines but keeps the
  // last.
  EXPECT_EQ(store.claudeKey(), "spaced") << "while load trims around '='";
  EXPECT_EQ(store.geminiKey(), "second-in-file");

  // A key added to the file after the last load is found at once.
  writeSettings("OPENAI_API_KEY=added-later\n");
  EXPECT_EQ(store.effectiveOpenAIKey(), "added-later");
  EXPECT_EQ(store.effectiveElevenLabsKey(), "");
}

// Blanks and case are ignored before the match. Names of other engines, unknown words and an empty
// value all end at kokoro, so a caller gets one of three words.
TEST_F(SettingsEffectiveValuesTest, SpeechProviderAliases) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"kokoro", "kokoro"},           {"  ElevenLabs \n", "elevenlabs"},
      {"eleven-labs", "elevenlabs"},  {"11LaBs", "elevenlabs"},
      {"Supertonic", "supertonic"},   {"supertonic3", "supertonic"},
      {"SUPERTONIC-3", "supertonic"}, {"macos", "kokoro"},
      {"native", "kokoro"},           {"local", "kokoro"},
      {"google", "kokoro"},           {"", "kokoro"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(store.resolvedTTSProvider(QString::fromUtf8(c.in)), c.out) << c.in;
  }
  store.setTtsProvider(" 11labs");
  EXPECT_EQ(store.resolvedTTSProvider(), "elevenlabs") << "without an argument, of the field";
}

// Docking is known only on the right: "left" is no alias and falls to auto, like an empty value.
TEST_F(SettingsEffectiveValuesTest, LivePanelPlacementAliases) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"float", "float"},      {" Floating ", "float"},    {"dock", "dockRight"},
      {"Docked", "dockRight"}, {"dockRight", "dockRight"}, {"DOCK-RIGHT", "dockRight"},
      {"right", "dockRight"},  {"left", "auto"},           {"", "auto"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(store.resolvedLivePanelPlacement(QString::fromUtf8(c.in)), c.out) << c.in;
  }
  store.setLivePanelPlacement("Floating");
  EXPECT_EQ(store.resolvedLivePanelPlacement(), "float");
}

// One input goes to all three options, and each knows its own words. "LLM" means local-llm to the
// evaluator but nothing to the generation provider, which falls to hybrid; "cloze" is a question
// type and leaves the other two at their fallbacks.
TEST_F(SettingsEffectiveValuesTest, QuizOptions) {
  const struct {
    const char* in;
    const char* generation;
    const char* evaluator;
    const char* type;
  } cases[] = {
      {"cloud", "cloud", "cloud", "mixed"},
      {"ALL_CLOUD", "cloud", "matcher", "mixed"},
      {"all-cloud", "cloud", "matcher", "mixed"},
      {" Local ", "local", "matcher", "mixed"},
      {"", "hybrid", "matcher", "mixed"},
      {"LLM", "hybrid", "local-llm", "mixed"},
      {"local_llm", "hybrid", "local-llm", "mixed"},
      {"Local-LLM", "hybrid", "local-llm", "mixed"},
      {" Cloze ", "hybrid", "matcher", "cloze"},
      {"definition", "hybrid", "matcher", "definition"},
      {"fact", "hybrid", "matcher", "fact"},
      {"supported", "hybrid", "matcher", "supported"},
      {"essay", "hybrid", "matcher", "mixed"},
  };
  for (const auto& c : cases) {
    store.setQuizGenerationProvider(c.in);
    store.setQuizAnswerEvaluator(c.in);
    store.setQuizQuestionType(c.in);
    EXPECT_EQ(store.effectiveQuizGenerationProvider(), c.generation) << c.in;
    EXPECT_EQ(store.effectiveQuizAnswerEvaluator(), c.evaluator) << c.in;
    EXPECT_EQ(store.effectiveQuizQuestionType(), c.type) << c.in;
  }
}

TEST_F(SettingsEffectiveValuesTest, QuizSourcesKeepTheirOrderAndNeverRunOut) {
  // Pages and live are the two sources on by default, so this turns everything off, and pages is
  // still returned.
  store.setQuizSourcePagesEnabled(false);
  store.setQuizSourceLiveEnabled(false);
  EXPECT_EQ(store.enabledQuizSources(), QStringList{"pages"});
  // Switched on in another order than the one returned, to show that the order is the store's own.
  // Pages stays out now that other sources are on.
  store.setQuizSourceWorkspaceEnabled(true);
  store.setQuizSourceArtifactsEnabled(true);
  store.setQuizSourceSessionsEnabled(true);
  store.setQuizSourceLiveEnabled(true);
  EXPECT_EQ(store.enabledQuizSources(), (QStringList{"artifacts", "live", "sessions", "workspace"}));
}

TEST_F(SettingsEffectiveValuesTest, FolderLocations) {
  // Five entries become two: ~/papers and its spelled-out form with a slash at the end are one
  // folder, "/srv/b/../a" cleans up to /srv/a, which then repeats, and the blank entry is dropped.
  // The first mention sets the place.
  store.setLibraryDirectories({"~/papers", home() + "/papers/", " /srv/b/../a ", "  ", "/srv/a"});
  const QList<QUrl> libraries = store.libraryDirectoryURLs();
  ASSERT_EQ(libraries.size(), 2);
  EXPECT_EQ(libraries[0], QUrl::fromLocalFile(home() + "/papers"));
  EXPECT_EQ(libraries[1], QUrl::fromLocalFile("/srv/a"));
  EXPECT_EQ(store.primaryLibraryDirectoryURL(), libraries[0]);

  // With no list the single folder is used, and when that is blank too, the default ~/papers.
  store.setLibraryDirectories({});
  store.setLibraryDirectory("   ");
  EXPECT_EQ(store.libraryDirectoryURLs(), QList<QUrl>{QUrl::fromLocalFile(home() + "/papers")});
  store.setLibraryDirectory("~");
  EXPECT_EQ(store.libraryDirectoryURLs(), QList<QUrl>{QUrl::fromLocalFile(home())});

  EXPECT_EQ(store.documentStorageDirectoryURL(), QUrl::fromLocalFile(home() + "/Downloads"));
  store.setDocumentStorageDirectory(" ~/Documents/Inbox/ ");
  EXPECT_EQ(store.documentStorageDirectoryURL(), QUrl::fromLocalFile(home() + "/Documents/Inbox"));

  EXPECT_EQ(store.liveSessionsDirectoryURL(), QUrl::fromLocalFile(dataHome() + "/Tarnwick/LiveSessions"));
  store.setLiveSessionsDirectory("/var/talks/.");
  EXPECT_EQ(store.liveSessionsDirectoryURL(), QUrl::fromLocalFile("/var/talks"));

  EXPECT_FALSE(QFileInfo::exists(home() + "/Documents")) << "no folder is created";
  EXPECT_FALSE(QFileInfo::exists(dataHome() + "/Tarnwick"));
}

TEST_F(SettingsEffectiveValuesTest, KokoroModelFile) {
  // The data folder and the usual place under home are both searched, in this order.
  const QString inData = dataHome() + "/Tarnwick/kokoro/kokoro-v1_0.safetensors";
  const QString inHome = home() + "/.local/share/Tarnwick/kokoro/kokoro-v1_0.safetensors";
  EXPECT_EQ(store.kokoroModelCandidateURLs(), (QList<QUrl>{QUrl::fromLocalFile(inData), QUrl::fromLocalFile(inHome)}));
  EXPECT_EQ(store.resolvedKokoroModelURL(), std::nullopt);

  touch(inHome);
  EXPECT_EQ(store.resolvedKokoroModelURL(), QUrl::fromLocalFile(inHome));
  // Both candidates exist from here on, so the fallback below also shows that the data folder's
  // file comes first.
  touch(inData);
  store.setKokoroModelPath("~/models/missing.safetensors");
  EXPECT_EQ(store.resolvedKokoroModelURL(), QUrl::fromLocalFile(inData)) << "a missing file falls back";

  touch(home() + "/models/mine.safetensors");
  // The line has a blank and a ~ in front; the field ends up with the full path of the file found.
  writeSettings("KOKORO_MODEL_PATH= ~/models/mine.safetensors\n");
  store.load();
  EXPECT_EQ(store.kokoroModelPath(), home() + "/models/mine.safetensors") << "load keeps the model in use";

  // With the data folder at its usual place both candidates are one file.
  env.set("XDG_DATA_HOME", home() + "/.local/share");
  EXPECT_EQ(store.kokoroModelCandidateURLs(), QList<QUrl>{QUrl::fromLocalFile(inHome)});
}
