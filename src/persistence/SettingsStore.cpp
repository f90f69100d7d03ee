#include "persistence/SettingsStore.h"

#include "live/records/LiveSessionStore.h"
#include "narration/speech/SpeechPreparation.h"
#include "narration/synthesis/SupertonicModel.h"
#include "platform/StandardFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>

#include <filesystem>
#include <system_error>

const QString SettingsStore::defaultModelProvider = QStringLiteral("gemini");
const QString SettingsStore::defaultGeminiModel = QStringLiteral("gemini-3.6-flash");
const QString SettingsStore::defaultClaudeModel = QStringLiteral("claude-sonnet-4-6");
const QString SettingsStore::defaultOpenAIModel = QStringLiteral("gpt-5-mini");
const QString SettingsStore::defaultLiveInsightsModel = QStringLiteral("claude-haiku-4-5-20251001");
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

std::optional<bool> preferenceValue(const QVariant& stored) {
  if (!stored.isValid()) return std::nullopt;
  if (stored.typeId() == QMetaType::Bool) return stored.toBool();
  const QString text = stored.toString().trimmed().toLower();
  if (text == QLatin1String("true") || text == QLatin1String("1")) return true;
  if (text == QLatin1String("false") || text == QLatin1String("0")) return false;
  return std::nullopt;
}

}  // namespace

SettingsStore::SettingsStore(QObject* parent) : Store(parent) {
  QSettings defaults;
  narrationKaraokeDefault_ = preferenceValue(defaults.value(QStringLiteral("narrationKaraokeDefault"))).value_or(true);
  narrationContinuousDefault_ =
      preferenceValue(defaults.value(QStringLiteral("narrationContinuousDefault"))).value_or(true);
  narrationAutoFollowDefault_ =
      preferenceValue(defaults.value(QStringLiteral("narrationAutoFollowDefault"))).value_or(true);
  showModifierHoldHints_ = preferenceValue(defaults.value(QStringLiteral("showModifierHoldHints"))).value_or(true);
  useBookStyles_ = preferenceValue(defaults.value(QStringLiteral("useBookStyles"))).value_or(true);
}

QString SettingsStore::settingsFolderPath() { return StandardFolders::home() + QStringLiteral("/.tarnwick"); }

QString SettingsStore::settingsFilePath() { return settingsFolderPath() + QStringLiteral("/.env"); }

std::optional<QString> SettingsStore::readSettingsText() {
  QFile file(settingsFilePath());
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

QMap<QString, QString> SettingsStore::parseSettingsText(const QString& text) {
  QMap<QString, QString> values;
  for (const QString& piece : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QString line = piece.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0) continue;
    const QString key = line.left(equals).trimmed();
    if (key.isEmpty()) continue;
    values.insert(key, line.mid(equals + 1).trimmed());
  }
  return values;
}

// ---- load and save ----

void SettingsStore::load() {
  const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const std::optional<QString> text = readSettingsText();
  const QMap<QString, QString> file = text ? parseSettingsText(*text) : QMap<QString, QString>();

  // The file hides the environment completely, even with an empty value.
  auto source = [&](const QString& key) -> std::optional<QString> {
    if (auto found = file.constFind(key); found != file.constEnd()) return *found;
    if (environment.contains(key)) return environment.value(key);
    return std::nullopt;
  };
  auto readOr = [&](const QString& key, const QString& fallback) { return source(key).value_or(fallback); };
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
  setGoogleTTSVoice(textWithDefault("GOOGLE_TTS_VOICE", defaultGoogleTTSVoice));
  setTtsProvider(normalizedTTSProvider(readOr(QStringLiteral("TARNWICK_TTS_PROVIDER"), ttsProvider_)));
  setFallbackTTSProvider(normalizedTTSProvider(readOr(QStringLiteral("TARNWICK_FALLBACK_TTS"), ttsProvider_)));
  setElevenLabsKey(apiKey(elevenLabsKeyName));
  setElevenLabsVoiceID(textWithDefault("ELEVENLABS_VOICE_ID", defaultElevenLabsVoiceID));
  setElevenLabsModelID(textWithDefault("ELEVENLABS_MODEL_ID", defaultElevenLabsModelID));
  setKokoroVoice(textWithDefault("KOKORO_VOICE", defaultKokoroVoice));
  setKokoroEngine(kokoroEngineIdentifier);
  setKokoroModelPath(readOr(QStringLiteral("KOKORO_MODEL_PATH"), QString()));
  setSupertonicVoice(textWithDefault("SUPERTONIC_VOICE", defaultSupertonicVoice));
  if (const std::optional<QUrl> model = resolvedKokoroModelURL()) {
    setKokoroModelPath(StandardFolders::standardizedPath(*model));
  }

  setDocumentStorageDirectory(readOr(QStringLiteral("TARNWICK_DOCUMENTS_DIR"),
                                     StandardFolders::standardizedPath(defaultDocumentStorageDirectory())));

  // A non-empty list wins over the single folder, wherever either came from.
  QStringList folders;
  for (const QString& piece : source(QStringLiteral("TARNWICK_LIBRARY_DIRS"))
                                  .value_or(QString())
                                  .split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
    if (const QString folder = piece.trimmed(); !folder.isEmpty()) folders.append(folder);
  }
  if (folders.isEmpty()) {
    folders.append(trimmedOr(source(QStringLiteral("TARNWICK_LIBRARY_DIR")).value_or(QString()), papersPath()));
  }
  setLibraryDirectories(folders);
  setLibraryDirectory(folders.first());

  setLiveSessionsDirectory(readOr(QStringLiteral("TARNWICK_LIVE_SESSIONS_DIR"),
                                  StandardFolders::standardizedPath(LiveSessionStore::defaultSessionsDirectory())));

  // These two are read from the file only. A missing file holds neither, so both take their
  // defaults (a reload drops an unsaved switch); one that is there but unreadable leaves them.
  if (text || !QFileInfo::exists(settingsFilePath())) {
    setKeepLiveSessionAudio(file.value(QStringLiteral("LIVE_KEEP_AUDIO")) != QLatin1String("false"));
    setAutoFlashcardsEnabled(file.value(QStringLiteral("FLASHCARDS_AUTO")) != QLatin1String("false"));
  }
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
  setLivePanelPlacement(
      normalizedLivePanelPlacement(readOr(QStringLiteral("LIVE_PANEL_PLACEMENT"), QStringLiteral("auto"))));

  auto quizFlag = [&](const char* key, bool fallback) {
    const std::optional<QString> value = source(QLatin1String(key));
    return value ? isAffirmative(*value) : fallback;
  };
  setQuizLiveOverlayDefault(quizFlag("QUIZ_LIVE_OVERLAY_DEFAULT", true));
  setQuizVoiceInputEnabled(quizFlag("QUIZ_VOICE_INPUT", false));
  setQuizReadAloudEnabled(quizFlag("QUIZ_READ_ALOUD", true));
  setQuizGenerationProvider(readOr(QStringLiteral("QUIZ_GENERATION_PROVIDER"), QStringLiteral("cloud")));
  setQuizAnswerEvaluator(readOr(QStringLiteral("QUIZ_ANSWER_EVALUATOR"), QStringLiteral("matcher")));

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

  setQuizSTTProvider(QStringLiteral("disabled"));
  setQuizLocalSTTModel(QString());
  setQuizTTSProvider(QStringLiteral("kokoro"));

  LiveSessionStore::setSessionsDirectory(liveSessionsDirectoryURL());
  setStatus(QString());
}

QString SettingsStore::composeFileText() const {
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
  };
  Q_ASSERT(values.size() == fileKeys.size());

  QStringList lines;
  lines.reserve(fileKeys.size());
  for (qsizetype i = 0; i < fileKeys.size(); ++i) lines.append(fileKeys[i] + QLatin1Char('=') + lineSafe(values[i]));
  return lines.join(QLatin1Char('\n'));
}

Result<void> SettingsStore::save() {
  const QUrl documents = documentStorageDirectoryURL();
  const QList<QUrl> libraries = libraryDirectoryURLs();
  const QUrl liveSessions = liveSessionsDirectoryURL();

  if (auto made = makePrivateFolder(settingsFolderPath()); !made) return made;
  if (auto made = makeSettingsFolder(StandardFolders::standardizedPath(documents)); !made) return made;
  if (auto made = makeSettingsFolder(StandardFolders::standardizedPath(liveSessions)); !made) return made;

  const QString path = settingsFilePath();
  // The file holds API keys: owner-only, and an existing stricter mode is kept.
  QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  if (QFileInfo::exists(path)) mode &= QFile::permissions(path);

  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(mode)) {
    return fail(QStringLiteral("Couldn't write %1: %2.").arg(path, file.errorString()));
  }
  file.write(composeFileText().toUtf8());
  if (!file.commit()) return fail(QStringLiteral("Couldn't write %1: %2.").arg(path, file.errorString()));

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
  QSettings().setValue(QLatin1String(key), value);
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
  const std::optional<QString> text = readSettingsText();
  if (!text) return {};
  const QString prefix = key + QLatin1Char('=');
  for (const QString& piece : text->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QString line = piece.trimmed();
    if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed();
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
  const QString name = quizGenerationProvider_.trimmed().toLower();
  if (name == QLatin1String("cloud") || name == QLatin1String("all-cloud") || name == QLatin1String("all_cloud")) {
    return QStringLiteral("cloud");
  }
  if (name == QLatin1String("local")) return QStringLiteral("local");
  return QStringLiteral("hybrid");
}

QString SettingsStore::effectiveQuizAnswerEvaluator() const {
  const QString name = quizAnswerEvaluator_.trimmed().toLower();
  if (name == QLatin1String("cloud")) return QStringLiteral("cloud");
  if (name == QLatin1String("local-llm") || name == QLatin1String("local_llm") || name == QLatin1String("llm")) {
    return QStringLiteral("local-llm");
  }
  return QStringLiteral("matcher");
}

QString SettingsStore::effectiveQuizQuestionType() const {
  static const QStringList known = {QStringLiteral("mixed"), QStringLiteral("supported"), QStringLiteral("cloze"),
                                    QStringLiteral("definition"), QStringLiteral("fact")};
  const QString name = quizQuestionType_.trimmed().toLower();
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
