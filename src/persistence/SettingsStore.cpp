#include "persistence/SettingsStore.h"

#include "base/FileWriting.h"
#include "base/StoredPreference.h"
#include "live/records/LiveSessionStore.h"
#include "narration/speech/SpeechPreparation.h"
#include "narration/synthesis/SupertonicModel.h"
#include "persistence/SettingsFileText.h"
#include "platform/StandardFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

const QString SettingsStore::defaultModelProvider = QStringLiteral("gemini");
const QString SettingsStore::defaultGeminiModel = QStringLiteral("gemini-3.6-flash");
const QString SettingsStore::defaultClaudeModel = QStringLiteral("claude-sonnet-4-6");
const QString SettingsStore::defaultOpenAIModel = QStringLiteral("gpt-5-mini");
const QString SettingsStore::defaultLiveInsightsModel = QStringLiteral("claude-haiku-4-5-20251001");
const QString SettingsStore::defaultLocalModelAddress = QStringLiteral("http://127.0.0.1:11434");
const QString SettingsStore::defaultGoogleTTSVoice = QStringLiteral("en-US-Studio-Q");
// A voice of the provider's public library.
const QString SettingsStore::defaultElevenLabsVoiceID = QStringLiteral("21m00Tcm4TlvDq8ikWAM");
const QString SettingsStore::defaultElevenLabsModelID = QStringLiteral("eleven_multilingual_v2");
const QString SettingsStore::defaultKokoroVoice = QStringLiteral("af_heart");
const QString SettingsStore::defaultSupertonicVoice = QStringLiteral("M1");
const QString SettingsStore::kokoroEngineIdentifier = QStringLiteral("onnx");
const QString SettingsStore::kokoroModelFileName = QStringLiteral("kokoro-v1_0.safetensors");
const QString SettingsStore::savedStatus = QStringLiteral("Saved to ~/.tarnwick/.env");

const QStringList SettingsStore::fileKeys = {
    QStringLiteral("MODEL_PROVIDER"),
    QStringLiteral("GEMINI_API_KEY"),
    QStringLiteral("GEMINI_MODEL"),
    QStringLiteral("CLAUDE_API_KEY"),
    QStringLiteral("CLAUDE_MODEL"),
    QStringLiteral("OPENAI_API_KEY"),
    QStringLiteral("OPENAI_MODEL"),
    QStringLiteral("LIVE_INSIGHTS_MODEL"),
    QStringLiteral("GOOGLE_TTS_VOICE"),
    QStringLiteral("TARNWICK_TTS_PROVIDER"),
    QStringLiteral("TARNWICK_FALLBACK_TTS"),
    QStringLiteral("ELEVENLABS_API_KEY"),
    QStringLiteral("ELEVENLABS_VOICE_ID"),
    QStringLiteral("ELEVENLABS_MODEL_ID"),
    QStringLiteral("KOKORO_VOICE"),
    QStringLiteral("KOKORO_ENGINE"),
    QStringLiteral("KOKORO_MODEL_PATH"),
    QStringLiteral("SUPERTONIC_VOICE"),
    QStringLiteral("TARNWICK_DOCUMENTS_DIR"),
    QStringLiteral("TARNWICK_LIBRARY_DIR"),
    QStringLiteral("TARNWICK_LIBRARY_DIRS"),
    QStringLiteral("TARNWICK_LIVE_SESSIONS_DIR"),
    QStringLiteral("LIVE_KEEP_AUDIO"),
    QStringLiteral("FLASHCARDS_AUTO"),
    QStringLiteral("INTELLIGENCE_AUTOMATIC_QUESTIONS"),
    QStringLiteral("INTELLIGENCE_LOAD_XRAY_ENTITIES"),
    QStringLiteral("INTELLIGENCE_LOAD_XRAY_ARTIFACTS"),
    QStringLiteral("ORP_AUTO_MODE"),
    QStringLiteral("LIVE_PANEL_PLACEMENT"),
    QStringLiteral("QUIZ_LIVE_OVERLAY_DEFAULT"),
    QStringLiteral("QUIZ_VOICE_INPUT"),
    QStringLiteral("QUIZ_READ_ALOUD"),
    QStringLiteral("QUIZ_GENERATION_PROVIDER"),
    QStringLiteral("QUIZ_ANSWER_EVALUATOR"),
    QStringLiteral("QUIZ_SOURCES"),
    QStringLiteral("QUIZ_QUESTION_TYPE"),
    QStringLiteral("QUIZ_STT_PROVIDER"),
    QStringLiteral("QUIZ_LOCAL_STT_MODEL"),
    QStringLiteral("QUIZ_TTS_PROVIDER"),
    QStringLiteral("LOCAL_MODEL_URL"),
    QStringLiteral("LOCAL_MODEL_NAME"),
};

namespace {

const QString geminiKeyName = QStringLiteral("GEMINI_API_KEY");
const QString claudeKeyName = QStringLiteral("CLAUDE_API_KEY");
const QString openAIKeyName = QStringLiteral("OPENAI_API_KEY");
const QString elevenLabsKeyName = QStringLiteral("ELEVENLABS_API_KEY");

// A value never adds or hides a line of the file.
QString lineSafe(QString value) {
  value.remove(QLatin1Char('\r'));
  value.remove(QLatin1Char('\n'));
  value.remove(QChar(u'\0'));
  return value;
}

QString trimmedOr(const QString& value, const QString& fallback) {
  const QString trimmed = value.trimmed();
  return trimmed.isEmpty() ? fallback : trimmed;
}

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// The words a flag of the file may hold; the first two are the ones named when another is found.
const QStringList& trueOrFalse() {
  static const QStringList words = {QStringLiteral("true"), QStringLiteral("false")};
  return words;
}
const QStringList& yesOrNo() {
  static const QStringList words = {QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("1"),
                                    QStringLiteral("0"),    QStringLiteral("yes"),   QStringLiteral("no"),
                                    QStringLiteral("on"),   QStringLiteral("off")};
  return words;
}

// Where load takes each setting from, and what it finds it cannot use.
struct SettingsSource {
  QMap<QString, QString> file;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Said once, in one sentence; the lines stay as they are.
  QStringList problems;
  // Each problem in a few words, naming its line, for the toast's one line.
  QStringList briefs;
  // Keys whose line in the file load could not use: save leaves those lines as they are.
  QSet<QString> unusable;

  // The file hides the environment completely, even with an empty value.
  std::optional<QString> value(const QString& key) const {
    if (auto found = file.constFind(key); found != file.constEnd()) return *found;
    if (environment.contains(key)) return environment.value(key);
    return std::nullopt;
  }
  // A folder of the kernel's is never taken for one of the user's: none, and it is said.
  std::optional<QString> userPath(const QString& key, const QString& path) {
    const QUrl url = StandardFolders::fileUrlForTypedPath(path);
    if (url.isEmpty() || !StandardFolders::isKernelFolder(url.toLocalFile())) return path;
    if (file.contains(key)) unusable.insert(key);
    problems.append(QStringLiteral("%1=%2 is a folder of the system, not yours (the default is used)").arg(key, path));
    briefs.append(QStringLiteral("%1 is a folder of the system").arg(key));
    return std::nullopt;
  }
  QString folderOr(const QString& key, const QString& fallback) {
    const std::optional<QString> found = value(key);
    return found ? userPath(key, *found).value_or(fallback) : fallback;
  }
  // A choice of the file that its normaliser does not know is said, with what it was read as
  // (`fallback`, what the normaliser gives for any unknown text). An empty value is the default.
  void checkChoice(const QString& key, QString (*normalize)(const QString&), const QString& fallback,
                   const QString& choices) {
    const auto found = file.constFind(key);
    if (found == file.constEnd()) return;
    const QString value = found->trimmed();
    if (value.isEmpty() || normalize(value) != fallback || value.compare(fallback, Qt::CaseInsensitive) == 0) return;
    unusable.insert(key);
    problems.append(QStringLiteral("%1=%2 is not %3 (read as %4)").arg(key, *found, choices, fallback));
  }
  // A flag of the file whose value is not one of its words is said, with what it was read as.
  void checkFlag(const QString& key, const QStringList& words, Qt::CaseSensitivity sensitivity, bool reading) {
    const auto found = file.constFind(key);
    if (found == file.constEnd() || words.contains(found->trimmed(), sensitivity)) return;
    unusable.insert(key);
    problems.append(QStringLiteral("%1=%2 is not %3 (read as %4)")
                        .arg(key, *found, words.mid(0, 2).join(QStringLiteral(" or ")), boolText(reading)));
    briefs.append(QStringLiteral("%1=%2 is not %3").arg(key, *found, words.mid(0, 2).join(QStringLiteral(" or "))));
  }
};

// The keys whose last line in the file is not UTF-8 text.
QSet<QString> keysOfUnreadableLines(const SettingsFileText& file) {
  QMap<QString, bool> lastLineReadable;
  for (const SettingsFileText::Line& line : file.lines()) {
    if (line.key) lastLineReadable.insert(*line.key, line.value.has_value());
  }
  QSet<QString> keys;
  for (auto it = lastLineReadable.cbegin(); it != lastLineReadable.cend(); ++it) {
    if (!it.value()) keys.insert(it.key());
  }
  return keys;
}

// "line 3 is not UTF-8 text", "lines 3, 7 and 9 are not UTF-8 text", at most a few numbers named.
QString unreadableLinesPhrase(const QList<int>& numbers) {
  constexpr int named = 5;
  if (numbers.size() == 1) return QStringLiteral("line %1 is not UTF-8 text").arg(numbers.first());
  QStringList shown;
  for (int i = 0; i < std::min<qsizetype>(numbers.size(), named); ++i) shown.append(QString::number(numbers[i]));
  const QString last =
      numbers.size() > named ? QStringLiteral("%1 more").arg(numbers.size() - named) : shown.takeLast();
  return QStringLiteral("lines %1 and %2 are not UTF-8 text").arg(shown.join(QStringLiteral(", ")), last);
}

bool isAffirmative(const QString& value) {
  static const QSet<QString> yes = {QStringLiteral("1"), QStringLiteral("true"), QStringLiteral("yes"),
                                    QStringLiteral("on")};
  return yes.contains(value.trimmed().toLower());
}

QString papersPath() { return StandardFolders::home() + QStringLiteral("/papers"); }

// Creates a folder and its missing parents; an existing folder is fine.
Result<void> makeSettingsFolder(const QString& path) {
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(path.toStdString()), error);
  if (error) {
    return fail(
        QStringLiteral("Couldn't create the folder %1: %2.").arg(path, QString::fromLocal8Bit(error.message())));
  }
  if (!QFileInfo(path).isDir()) return fail(QStringLiteral("Couldn't create the folder %1.").arg(path));
  return {};
}

// The user's private settings folder: made 0700 when new; an existing folder keeps its mode.
Result<void> makePrivateFolder(const QString& path) {
  if (QFileInfo(path).isDir()) return {};
  if (auto parent = makeSettingsFolder(QFileInfo(path).absolutePath()); !parent) return parent;
  if (!QDir().mkdir(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner) &&
      !QFileInfo(path).isDir()) {
    return fail(QStringLiteral("Couldn't create the folder %1.").arg(path));
  }
  return {};
}

// A stored Bool; a value of another kind is refused (and said), none when there is none.
std::optional<bool> preferenceValue(const QSettings& defaults, const char* key) {
  const QVariant stored = defaults.value(QLatin1String(key));
  if (!stored.isValid()) return std::nullopt;
  if (stored.typeId() == QMetaType::Bool) return stored.toBool();
  const QString text = stored.toString().trimmed().toLower();
  if (text == QLatin1String("true") || text == QLatin1String("1")) return true;
  if (text == QLatin1String("false") || text == QLatin1String("0")) return false;
  StoredPreference::refuse(QLatin1String(key), stored, QStringLiteral("is not true or false"));
  return std::nullopt;
}

}  // namespace

SettingsStore::SettingsStore(QObject* parent) : Store(parent) {
  QSettings defaults;
  narrationKaraokeDefault_ = preferenceValue(defaults, "narrationKaraokeDefault").value_or(true);
  narrationContinuousDefault_ = preferenceValue(defaults, "narrationContinuousDefault").value_or(true);
  narrationAutoFollowDefault_ = preferenceValue(defaults, "narrationAutoFollowDefault").value_or(true);
  showModifierHoldHints_ = preferenceValue(defaults, "showModifierHoldHints").value_or(true);
  useBookStyles_ = preferenceValue(defaults, "useBookStyles").value_or(true);
}

QString SettingsStore::settingsFolderPath() { return StandardFolders::home() + QStringLiteral("/.tarnwick"); }

QString SettingsStore::settingsFilePath() { return settingsFolderPath() + QStringLiteral("/.env"); }

QMap<QString, QString> SettingsStore::readSettingsValues() {
  const Result<SettingsFileText> file = SettingsFileText::read(settingsFilePath());
  return file ? file->values() : QMap<QString, QString>();
}

QMap<QString, QString> SettingsStore::parseSettingsText(const QString& text) {
  return SettingsFileText::parse(text.toUtf8()).values();
}

// ---- load and save ----

void SettingsStore::load() {
  SettingsSource in;
  const Result<SettingsFileText> read = SettingsFileText::read(settingsFilePath());
  if (read) {
    in.file = read->values();
    in.unusable = keysOfUnreadableLines(*read);
    if (const QList<int> unreadable = read->unreadableLines(); !unreadable.isEmpty()) {
      in.problems.append(unreadableLinesPhrase(unreadable));
      in.briefs.append(in.problems.last());
    }
  } else {
    in.problems.append(QStringLiteral("it could not be read (%1)").arg(read.error().message));
    in.briefs.append(QStringLiteral("the file could not be read"));
  }
  const QMap<QString, QString>& file = in.file;
  auto source = [&](const QString& key) { return in.value(key); };
  auto readOr = [&](const QString& key, const QString& fallback) { return in.value(key).value_or(fallback); };
  auto folderOr = [&](const QString& key, const QString& fallback) { return in.folderOr(key, fallback); };
  auto checkFlag = [&](const char* key, const QStringList& words, Qt::CaseSensitivity sensitivity, bool reading) {
    in.checkFlag(QLatin1String(key), words, sensitivity, reading);
  };
  // Settings with a default never load as empty text: an empty value gets the default, as on save.
  auto textWithDefault = [&](const char* key, const QString& fallback) {
    return trimmedOr(readOr(QLatin1String(key), fallback), fallback);
  };
  auto apiKey = [&](const QString& key) {
    const std::optional<QString> value = source(key);
    if (value && !file.contains(key)) {
      environmentOnlyKeys_.insert(key, *value);
    } else {
      environmentOnlyKeys_.remove(key);
    }
    return value.value_or(QString());
  };

  const QString provider = readOr(QStringLiteral("MODEL_PROVIDER"), defaultModelProvider);
  setModelProvider(provider.isEmpty() ? defaultModelProvider : provider);
  setGeminiKey(apiKey(geminiKeyName));
  setGeminiModel(textWithDefault("GEMINI_MODEL", defaultGeminiModel));
  setClaudeKey(apiKey(claudeKeyName));
  setClaudeModel(textWithDefault("CLAUDE_MODEL", defaultClaudeModel));
  setOpenAIKey(apiKey(openAIKeyName));
  setOpenAIModel(textWithDefault("OPENAI_MODEL", defaultOpenAIModel));
  setLiveInsightsModel(textWithDefault("LIVE_INSIGHTS_MODEL", defaultLiveInsightsModel));
  setLocalModelAddress(textWithDefault("LOCAL_MODEL_URL", defaultLocalModelAddress));
  setLocalModelName(readOr(QStringLiteral("LOCAL_MODEL_NAME"), QString()).trimmed());
  setGoogleTTSVoice(textWithDefault("GOOGLE_TTS_VOICE", defaultGoogleTTSVoice));
  setTtsProvider(normalizedTTSProvider(readOr(QStringLiteral("TARNWICK_TTS_PROVIDER"), ttsProvider_)));
  setFallbackTTSProvider(normalizedTTSProvider(readOr(QStringLiteral("TARNWICK_FALLBACK_TTS"), ttsProvider_)));
  const QString voices = QStringLiteral("kokoro, supertonic or elevenlabs");
  in.checkChoice(QStringLiteral("TARNWICK_TTS_PROVIDER"), normalizedTTSProvider, QStringLiteral("kokoro"), voices);
  in.checkChoice(QStringLiteral("TARNWICK_FALLBACK_TTS"), normalizedTTSProvider, QStringLiteral("kokoro"), voices);
  setElevenLabsKey(apiKey(elevenLabsKeyName));
  setElevenLabsVoiceID(textWithDefault("ELEVENLABS_VOICE_ID", defaultElevenLabsVoiceID));
  setElevenLabsModelID(textWithDefault("ELEVENLABS_MODEL_ID", defaultElevenLabsModelID));
  setKokoroVoice(textWithDefault("KOKORO_VOICE", defaultKokoroVoice));
  setKokoroEngine(kokoroEngineIdentifier);
  setKokoroModelPath(folderOr(QStringLiteral("KOKORO_MODEL_PATH"), QString()));
  setSupertonicVoice(textWithDefault("SUPERTONIC_VOICE", defaultSupertonicVoice));
  in.checkChoice(QStringLiteral("SUPERTONIC_VOICE"), normalizedSupertonicVoice, defaultSupertonicVoice,
                 QStringLiteral("F1 to F5 or M1 to M5"));
  if (const std::optional<QUrl> model = resolvedKokoroModelURL()) {
    setKokoroModelPath(StandardFolders::standardizedPath(*model));
  }

  setDocumentStorageDirectory(folderOr(QStringLiteral("TARNWICK_DOCUMENTS_DIR"),
                                       StandardFolders::standardizedPath(defaultDocumentStorageDirectory())));

  // A non-empty list wins over the single folder, wherever either came from.
  QStringList folders;
  for (const QString& piece : source(QStringLiteral("TARNWICK_LIBRARY_DIRS"))
                                  .value_or(QString())
                                  .split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
    const QString folder = piece.trimmed();
    if (folder.isEmpty()) continue;
    if (const std::optional<QString> usable = in.userPath(QStringLiteral("TARNWICK_LIBRARY_DIRS"), folder)) {
      folders.append(*usable);
    }
  }
  if (folders.isEmpty()) {
    folders.append(trimmedOr(folderOr(QStringLiteral("TARNWICK_LIBRARY_DIR"), QString()), papersPath()));
  }
  setLibraryDirectories(folders);
  setLibraryDirectory(folders.first());

  setLiveSessionsDirectory(folderOr(QStringLiteral("TARNWICK_LIVE_SESSIONS_DIR"),
                                    StandardFolders::standardizedPath(LiveSessionStore::defaultSessionsDirectory())));

  // These two are read from the file only. A missing file holds neither, so both take their
  // defaults (a reload drops an unsaved switch); one that is there but unreadable leaves them.
  if (read) {
    setKeepLiveSessionAudio(file.value(QStringLiteral("LIVE_KEEP_AUDIO")) != QLatin1String("false"));
    setAutoFlashcardsEnabled(file.value(QStringLiteral("FLASHCARDS_AUTO")) != QLatin1String("false"));
  }
  checkFlag("LIVE_KEEP_AUDIO", trueOrFalse(), Qt::CaseSensitive, keepLiveSessionAudio_);
  checkFlag("FLASHCARDS_AUTO", trueOrFalse(), Qt::CaseSensitive, autoFlashcardsEnabled_);
  auto onlyTrueIsTrue = [&](const char* key, bool fallback) {
    const std::optional<QString> value = source(QLatin1String(key));
    return value ? *value == QLatin1String("true") : fallback;
  };
  auto onlyFalseIsFalse = [&](const char* key) {
    return source(QLatin1String(key)).value_or(QString()) != QLatin1String("false");
  };
  setOrpAutoModeEnabled(onlyTrueIsTrue("ORP_AUTO_MODE", false));
  setAutomaticQuestionsEnabled(onlyTrueIsTrue("INTELLIGENCE_AUTOMATIC_QUESTIONS", false));
  setLoadXRayEntitiesEnabled(onlyFalseIsFalse("INTELLIGENCE_LOAD_XRAY_ENTITIES"));
  setLoadXRayArtifactsEnabled(onlyFalseIsFalse("INTELLIGENCE_LOAD_XRAY_ARTIFACTS"));
  checkFlag("ORP_AUTO_MODE", trueOrFalse(), Qt::CaseSensitive, orpAutoModeEnabled_);
  checkFlag("INTELLIGENCE_AUTOMATIC_QUESTIONS", trueOrFalse(), Qt::CaseSensitive, automaticQuestionsEnabled_);
  checkFlag("INTELLIGENCE_LOAD_XRAY_ENTITIES", trueOrFalse(), Qt::CaseSensitive, loadXRayEntitiesEnabled_);
  checkFlag("INTELLIGENCE_LOAD_XRAY_ARTIFACTS", trueOrFalse(), Qt::CaseSensitive, loadXRayArtifactsEnabled_);
  setLivePanelPlacement(
      normalizedLivePanelPlacement(readOr(QStringLiteral("LIVE_PANEL_PLACEMENT"), QStringLiteral("auto"))));
  in.checkChoice(QStringLiteral("LIVE_PANEL_PLACEMENT"), normalizedLivePanelPlacement, QStringLiteral("auto"),
                 QStringLiteral("auto, float or dockRight"));

  auto quizFlag = [&](const char* key, bool fallback) {
    const std::optional<QString> value = source(QLatin1String(key));
    return value ? isAffirmative(*value) : fallback;
  };
  setQuizLiveOverlayDefault(quizFlag("QUIZ_LIVE_OVERLAY_DEFAULT", true));
  setQuizVoiceInputEnabled(quizFlag("QUIZ_VOICE_INPUT", false));
  setQuizReadAloudEnabled(quizFlag("QUIZ_READ_ALOUD", true));
  checkFlag("QUIZ_LIVE_OVERLAY_DEFAULT", yesOrNo(), Qt::CaseInsensitive, quizLiveOverlayDefault_);
  checkFlag("QUIZ_VOICE_INPUT", yesOrNo(), Qt::CaseInsensitive, quizVoiceInputEnabled_);
  checkFlag("QUIZ_READ_ALOUD", yesOrNo(), Qt::CaseInsensitive, quizReadAloudEnabled_);
  setQuizGenerationProvider(readOr(QStringLiteral("QUIZ_GENERATION_PROVIDER"), QStringLiteral("cloud")));
  setQuizAnswerEvaluator(readOr(QStringLiteral("QUIZ_ANSWER_EVALUATOR"), QStringLiteral("matcher")));
  in.checkChoice(QStringLiteral("QUIZ_GENERATION_PROVIDER"), normalizedQuizGenerationProvider, QStringLiteral("hybrid"),
                 QStringLiteral("cloud, local or hybrid"));
  in.checkChoice(QStringLiteral("QUIZ_ANSWER_EVALUATOR"), normalizedQuizAnswerEvaluator, QStringLiteral("matcher"),
                 QStringLiteral("cloud, local-llm or matcher"));

  const QStringList tokens = readOr(QStringLiteral("QUIZ_SOURCES"), QStringLiteral("pages,live"))
                                 .toLower()
                                 .split(QLatin1Char(','), Qt::SkipEmptyParts);
  const QSet<QString> sources(tokens.begin(), tokens.end());
  setQuizSourcePagesEnabled(sources.contains(QStringLiteral("pages")));
  setQuizSourceArtifactsEnabled(sources.contains(QStringLiteral("artifacts")));
  setQuizSourceLiveEnabled(sources.contains(QStringLiteral("live")));
  setQuizSourceSessionsEnabled(sources.contains(QStringLiteral("sessions")));
  setQuizSourceWorkspaceEnabled(sources.contains(QStringLiteral("workspace")));
  setQuizQuestionType(readOr(QStringLiteral("QUIZ_QUESTION_TYPE"), QStringLiteral("mixed")));
  in.checkChoice(QStringLiteral("QUIZ_QUESTION_TYPE"), normalizedQuizQuestionType, QStringLiteral("mixed"),
                 QStringLiteral("mixed, supported, cloze, definition or fact"));

  setQuizSTTProvider(QStringLiteral("disabled"));
  setQuizLocalSTTModel(QString());
  setQuizTTSProvider(QStringLiteral("kokoro"));

  LiveSessionStore::setSessionsDirectory(liveSessionsDirectoryURL());
  setStatus(QString());
  keptLines_.clear();
  const QStringList states = keptLineStates();
  for (const QString& key : in.unusable) {
    if (const qsizetype at = fileKeys.indexOf(key); at >= 0) keptLines_.insert(key, states[at]);
  }
  reportLoadProblems(in.problems, in.briefs);
}

void SettingsStore::reportLoadProblems(const QStringList& problems, const QStringList& briefs) {
  if (problems.isEmpty()) {
    reportedProblems_.clear();
    return;
  }
  const QString sentence = QStringLiteral("Settings file ~/.tarnwick/.env: %1. Its lines stay as they are.")
                               .arg(problems.join(QStringLiteral("; ")));
  // Once per change of what is wrong: the settings window loads the file again each time it opens.
  if (sentence == std::exchange(reportedProblems_, sentence)) return;
  // The toast's line names the first wrong line; the whole sentence names them all.
  QString headline = QStringLiteral("Settings file: ") + briefs.value(0, problems.first());
  if (problems.size() > 1) headline += QStringLiteral(", and %1 more").arg(problems.size() - 1);
  if (report_) report_({sentence, headline});
}

QStringList SettingsStore::composeValues() const {
  // A key the last load took from the environment alone stays off the disk unless it was edited.
  auto keyToWrite = [&](const QString& name, const QString& field) {
    const QString value = field.trimmed();
    const auto fromEnvironment = environmentOnlyKeys_.constFind(name);
    if (fromEnvironment != environmentOnlyKeys_.constEnd() && fromEnvironment->trimmed() == value) return QString();
    return value;
  };

  QStringList libraryPaths;
  for (const QUrl& url : libraryDirectoryURLs()) libraryPaths.append(StandardFolders::standardizedPath(url));

  const QStringList values = {
      modelProvider_.isEmpty() ? defaultModelProvider : modelProvider_,
      keyToWrite(geminiKeyName, geminiKey_),
      trimmedOr(geminiModel_, defaultGeminiModel),
      keyToWrite(claudeKeyName, claudeKey_),
      trimmedOr(claudeModel_, defaultClaudeModel),
      keyToWrite(openAIKeyName, openAIKey_),
      trimmedOr(openAIModel_, defaultOpenAIModel),
      trimmedOr(liveInsightsModel_, defaultLiveInsightsModel),
      trimmedOr(googleTTSVoice_, defaultGoogleTTSVoice),
      resolvedTTSProvider(),
      resolvedTTSProvider(fallbackTTSProvider_),
      keyToWrite(elevenLabsKeyName, elevenLabsKey_),
      trimmedOr(elevenLabsVoiceID_, defaultElevenLabsVoiceID),
      trimmedOr(elevenLabsModelID_, defaultElevenLabsModelID),
      trimmedOr(kokoroVoice_, defaultKokoroVoice),
      kokoroEngine_,
      kokoroModelPath_.trimmed(),
      normalizedSupertonicVoice(supertonicVoice_),
      StandardFolders::standardizedPath(documentStorageDirectoryURL()),
      libraryPaths.value(0, papersPath()),
      libraryPaths.join(QLatin1Char('|')),
      StandardFolders::standardizedPath(liveSessionsDirectoryURL()),
      boolText(keepLiveSessionAudio_),
      boolText(autoFlashcardsEnabled_),
      boolText(automaticQuestionsEnabled_),
      boolText(loadXRayEntitiesEnabled_),
      boolText(loadXRayArtifactsEnabled_),
      boolText(orpAutoModeEnabled_),
      resolvedLivePanelPlacement(),
      boolText(quizLiveOverlayDefault_),
      boolText(quizVoiceInputEnabled_),
      boolText(quizReadAloudEnabled_),
      effectiveQuizGenerationProvider(),
      effectiveQuizAnswerEvaluator(),
      enabledQuizSources().join(QLatin1Char(',')),
      effectiveQuizQuestionType(),
      QStringLiteral("disabled"),
      QString(),
      trimmedOr(quizTTSProvider_, QStringLiteral("kokoro")),
      trimmedOr(localModelAddress_, defaultLocalModelAddress),
      localModelName_.trimmed(),
  };
  Q_ASSERT(values.size() == fileKeys.size());
  QStringList safe;
  safe.reserve(values.size());
  for (const QString& value : values) safe.append(lineSafe(value));
  return safe;
}

QStringList SettingsStore::keptLineStates() const {
  QStringList states = composeValues();
  const std::pair<const char*, const QString*> asTyped[] = {
      {"SUPERTONIC_VOICE", &supertonicVoice_},
      {"QUIZ_GENERATION_PROVIDER", &quizGenerationProvider_},
      {"QUIZ_ANSWER_EVALUATOR", &quizAnswerEvaluator_},
      {"QUIZ_QUESTION_TYPE", &quizQuestionType_},
  };
  for (const auto& [key, field] : asTyped) states[fileKeys.indexOf(QLatin1String(key))] += QLatin1Char('\n') + *field;
  return states;
}

Result<void> SettingsStore::save() {
  const QUrl documents = documentStorageDirectoryURL();
  const QList<QUrl> libraries = libraryDirectoryURLs();
  const QUrl liveSessions = liveSessionsDirectoryURL();

  // Nothing of the user's is made or kept in the kernel's own folders.
  QList<std::pair<QString, QUrl>> folders = {{QStringLiteral("documents folder"), documents},
                                             {QStringLiteral("live sessions folder"), liveSessions}};
  for (const QUrl& library : libraries) folders.append({QStringLiteral("library folder"), library});
  for (const auto& [role, url] : folders) {
    if (const QString path = StandardFolders::standardizedPath(url); StandardFolders::isKernelFolder(path)) {
      return fail(QStringLiteral("The %1 %2 is a folder of the system, not yours; nothing was saved.").arg(role, path));
    }
  }

  if (auto made = makePrivateFolder(settingsFolderPath()); !made) return made;
  if (auto made = makeSettingsFolder(StandardFolders::standardizedPath(documents)); !made) return made;
  if (auto made = makeSettingsFolder(StandardFolders::standardizedPath(liveSessions)); !made) return made;

  // The file as it is now: each setting is written in its line's place (a missing one at the end),
  // and every other line stays as it was. So does a setting's line that load could not use, as long
  // as the setting was not changed since: it is never written back empty for want of reading it.
  const QString path = settingsFilePath();
  Result<SettingsFileText> file = SettingsFileText::read(path);
  if (!file) return fail(QStringLiteral("Couldn't read %1 to keep its lines: %2.").arg(path, file.error().message));
  const QStringList values = composeValues();
  const QStringList states = keptLineStates();
  QStringList rewritten;
  for (qsizetype i = 0; i < fileKeys.size(); ++i) {
    const auto kept = keptLines_.constFind(fileKeys[i]);
    if (kept != keptLines_.cend() && *kept == states[i] && file->hasKey(fileKeys[i])) continue;
    file->set(fileKeys[i], values[i]);
    rewritten.append(fileKeys[i]);
  }
  // Owner-only (it holds API keys), the old file kept as .env.bak.
  if (Result<void> written =
          FileWriting::replaceFile(path, file->bytes(), {FileWriting::Permissions::ownerOnly, /*keepBackup=*/true});
      !written) {
    return fail(QStringLiteral("Couldn't write %1: %2.").arg(path, written.error().message));
  }
  for (const QString& key : rewritten) keptLines_.remove(key);

  setDocumentStorageDirectory(StandardFolders::standardizedPath(documents));
  QStringList libraryPaths;
  for (const QUrl& url : libraries) libraryPaths.append(StandardFolders::standardizedPath(url));
  setLibraryDirectories(libraryPaths);
  setLibraryDirectory(libraryPaths.value(0, papersPath()));
  setLiveSessionsDirectory(StandardFolders::standardizedPath(liveSessions));
  LiveSessionStore::setSessionsDirectory(liveSessions);
  setStatus(savedStatus);
  return {};
}

// ---- preferences ----

void SettingsStore::setPreference(bool& field, const char* key, bool value) {
  assign(field, value);
  StoredPreference::write(QLatin1String(key), value);
}

void SettingsStore::setNarrationKaraokeDefault(bool value) {
  setPreference(narrationKaraokeDefault_, "narrationKaraokeDefault", value);
}
void SettingsStore::setNarrationContinuousDefault(bool value) {
  setPreference(narrationContinuousDefault_, "narrationContinuousDefault", value);
}
void SettingsStore::setNarrationAutoFollowDefault(bool value) {
  setPreference(narrationAutoFollowDefault_, "narrationAutoFollowDefault", value);
}
void SettingsStore::setShowModifierHoldHints(bool value) {
  setPreference(showModifierHoldHints_, "showModifierHoldHints", value);
}
void SettingsStore::setUseBookStyles(bool value) { setPreference(useBookStyles_, "useBookStyles", value); }

// ---- effective values ----

QString SettingsStore::readEnvFileValue(const QString& key) {
  const Result<SettingsFileText> file = SettingsFileText::read(settingsFilePath());
  if (!file) return {};
  const QString prefix = key + QLatin1Char('=');
  for (const SettingsFileText::Line& line : file->lines()) {
    if (!line.value) continue;  // not UTF-8 text
    const QString text = QString::fromUtf8(line.bytes).trimmed();
    if (text.startsWith(prefix)) return text.mid(prefix.size()).trimmed();
  }
  return {};
}

QString SettingsStore::effectiveAPIKey(const QString& storedValue, const QString& environmentName) {
  if (const QString stored = storedValue.trimmed(); !stored.isEmpty()) return stored;
  if (const QString fromEnvironment = qEnvironmentVariable(environmentName.toUtf8().constData()).trimmed();
      !fromEnvironment.isEmpty()) {
    return fromEnvironment;
  }
  return readEnvFileValue(environmentName);
}

QString SettingsStore::effectiveGeminiKey() const { return effectiveAPIKey(geminiKey_, geminiKeyName); }
QString SettingsStore::effectiveClaudeKey() const { return effectiveAPIKey(claudeKey_, claudeKeyName); }
QString SettingsStore::effectiveOpenAIKey() const { return effectiveAPIKey(openAIKey_, openAIKeyName); }
QString SettingsStore::effectiveElevenLabsKey() const { return effectiveAPIKey(elevenLabsKey_, elevenLabsKeyName); }

QString SettingsStore::normalizedTTSProvider(const QString& value) {
  return SpeechPreparation::normalizedEngineName(value);
}

QString SettingsStore::normalizedLivePanelPlacement(const QString& value) {
  const QString name = value.trimmed().toLower();
  if (name == QLatin1String("float") || name == QLatin1String("floating")) return QStringLiteral("float");
  static const QSet<QString> docked = {QStringLiteral("dock"), QStringLiteral("docked"), QStringLiteral("dockright"),
                                       QStringLiteral("dock-right"), QStringLiteral("right")};
  if (docked.contains(name)) return QStringLiteral("dockRight");
  return QStringLiteral("auto");
}

QString SettingsStore::normalizedSupertonicVoice(const QString& value) { return supertonicVoiceStyle(value); }

QString SettingsStore::resolvedTTSProvider(const std::optional<QString>& value) const {
  return normalizedTTSProvider(value.value_or(ttsProvider_));
}

QString SettingsStore::resolvedLivePanelPlacement(const std::optional<QString>& value) const {
  return normalizedLivePanelPlacement(value.value_or(livePanelPlacement_));
}

QString SettingsStore::effectiveQuizGenerationProvider() const {
  return normalizedQuizGenerationProvider(quizGenerationProvider_);
}

QString SettingsStore::normalizedQuizGenerationProvider(const QString& value) {
  const QString name = value.trimmed().toLower();
  if (name == QLatin1String("cloud") || name == QLatin1String("all-cloud") || name == QLatin1String("all_cloud")) {
    return QStringLiteral("cloud");
  }
  if (name == QLatin1String("local")) return QStringLiteral("local");
  return QStringLiteral("hybrid");
}

QString SettingsStore::effectiveQuizAnswerEvaluator() const {
  return normalizedQuizAnswerEvaluator(quizAnswerEvaluator_);
}

QString SettingsStore::normalizedQuizAnswerEvaluator(const QString& value) {
  const QString name = value.trimmed().toLower();
  if (name == QLatin1String("cloud")) return QStringLiteral("cloud");
  if (name == QLatin1String("local-llm") || name == QLatin1String("local_llm") || name == QLatin1String("llm")) {
    return QStringLiteral("local-llm");
  }
  return QStringLiteral("matcher");
}

QString SettingsStore::effectiveQuizQuestionType() const { return normalizedQuizQuestionType(quizQuestionType_); }

QString SettingsStore::normalizedQuizQuestionType(const QString& value) {
  static const QStringList known = {QStringLiteral("mixed"), QStringLiteral("supported"), QStringLiteral("cloze"),
                                    QStringLiteral("definition"), QStringLiteral("fact")};
  const QString name = value.trimmed().toLower();
  return known.contains(name) ? name : QStringLiteral("mixed");
}

QStringList SettingsStore::enabledQuizSources() const {
  QStringList sources;
  if (quizSourcePagesEnabled_) sources.append(QStringLiteral("pages"));
  if (quizSourceArtifactsEnabled_) sources.append(QStringLiteral("artifacts"));
  if (quizSourceLiveEnabled_) sources.append(QStringLiteral("live"));
  if (quizSourceSessionsEnabled_) sources.append(QStringLiteral("sessions"));
  if (quizSourceWorkspaceEnabled_) sources.append(QStringLiteral("workspace"));
  if (sources.isEmpty()) sources.append(QStringLiteral("pages"));
  return sources;
}

QString SettingsStore::defaultLibraryDirectory() { return papersPath(); }

QUrl SettingsStore::defaultDocumentStorageDirectory() { return QUrl::fromLocalFile(StandardFolders::downloads()); }

QUrl SettingsStore::documentStorageDirectoryURL() const {
  const QUrl typed = StandardFolders::fileUrlForTypedPath(documentStorageDirectory_);
  return typed.isEmpty() ? defaultDocumentStorageDirectory() : typed;
}

QList<QUrl> SettingsStore::libraryDirectoryURLs() const {
  const QStringList entries = libraryDirectories_.isEmpty() ? QStringList{libraryDirectory_} : libraryDirectories_;
  QStringList paths;
  for (const QString& entry : entries) {
    if (!entry.trimmed().isEmpty()) paths.append(entry);
  }
  if (paths.isEmpty()) paths.append(papersPath());

  QList<QUrl> urls;
  QSet<QString> seen;
  for (const QString& entry : paths) {
    const QUrl url = StandardFolders::fileUrlForTypedPath(entry);
    const QString path = StandardFolders::standardizedPath(url);
    if (seen.contains(path)) continue;
    seen.insert(path);
    urls.append(url);
  }
  return urls;
}

QUrl SettingsStore::primaryLibraryDirectoryURL() const {
  const QList<QUrl> urls = libraryDirectoryURLs();
  return urls.isEmpty() ? StandardFolders::fileUrlForTypedPath(papersPath()) : urls.first();
}

QUrl SettingsStore::liveSessionsDirectoryURL() const {
  const QUrl typed = StandardFolders::fileUrlForTypedPath(liveSessionsDirectory_);
  return typed.isEmpty() ? LiveSessionStore::defaultSessionsDirectory() : typed;
}

Result<QUrl> SettingsStore::kokoroModelDirectory() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) return fail(QStringLiteral("There is no folder for application data."));
  if (auto made = makeSettingsFolder(base); !made) return std::unexpected(made.error());
  return QUrl::fromLocalFile(QDir::cleanPath(base + QStringLiteral("/Tarnwick/kokoro")));
}

QList<QUrl> SettingsStore::kokoroModelCandidateURLs() {
  QList<QUrl> candidates;
  if (const Result<QUrl> folder = kokoroModelDirectory()) {
    candidates.append(QUrl::fromLocalFile(folder->toLocalFile() + QLatin1Char('/') + kokoroModelFileName));
  }
  // Where the data folder is when XDG_DATA_HOME points elsewhere for this process only.
  candidates.append(QUrl::fromLocalFile(StandardFolders::home() + QStringLiteral("/.local/share/Tarnwick/kokoro/") +
                                        kokoroModelFileName));
  QList<QUrl> unique;
  QSet<QString> seen;
  for (const QUrl& url : candidates) {
    const QString path = StandardFolders::standardizedPath(url);
    if (seen.contains(path)) continue;
    seen.insert(path);
    unique.append(url);
  }
  return unique;
}

std::optional<QUrl> SettingsStore::resolvedKokoroModelURL() const {
  if (const QUrl typed = StandardFolders::fileUrlForTypedPath(kokoroModelPath_);
      !typed.isEmpty() && QFileInfo::exists(typed.toLocalFile())) {
    return typed;
  }
  for (const QUrl& candidate : kokoroModelCandidateURLs()) {
    if (QFileInfo::exists(candidate.toLocalFile())) return candidate;
  }
  return std::nullopt;
}
