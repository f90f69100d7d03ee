#pragma once

#include "ai/providers/ProviderModelOption.h"
#include "base/Error.h"
#include "base/Store.h"
#include "persistence/FailureReporter.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <optional>

class HttpClient;
class TarnwickModelServiceClient;

// A published field: a getter, a setter that announces real changes, and the private member,
// whose initial value follows the macro in braces.
#define TARNWICK_SETTING(Type, name, setter) \
 public: \
  const Type& name() const { return name##_; } \
  void setter(const Type& value) { assign(name##_, value); } \
\
 private: \
  Type name##_

// The user's settings: provider keys and models, voices, folders, feature switches and quiz
// options, plus the transient state of the settings window's actions. Most settings live in
// ~/.tarnwick/.env as KEY=value lines (the file wins over the environment, the environment over
// the defaults); five view preferences live in QSettings. Main thread only.
class SettingsStore : public Store {
  Q_OBJECT
 public:
  // Defaults the file falls back to.
  static const QString defaultModelProvider;
  static const QString defaultGeminiModel;
  static const QString defaultClaudeModel;
  static const QString defaultOpenAIModel;
  static const QString defaultLiveInsightsModel;
  // Where the on-device model's local server listens when no address is set (Ollama's default).
  static const QString defaultLocalModelAddress;
  static const QString defaultGoogleTTSVoice;
  static const QString defaultElevenLabsVoiceID;
  static const QString defaultElevenLabsModelID;
  static const QString defaultKokoroVoice;
  static const QString defaultSupertonicVoice;
  // The on-device engine that runs the local voices; written to the file, never read back.
  static const QString kokoroEngineIdentifier;
  static const QString kokoroModelFileName;
  // What a successful save reports.
  static const QString savedStatus;

  // The 41 keys of the settings file, in the order save writes them.
  static const QStringList fileKeys;

  explicit SettingsStore(QObject* parent = nullptr);

  // Reads the settings file line by line and the environment, and assigns every setting. Never
  // fails: what cannot be used (an unreadable file or line, a flag that is neither true nor false, a
  // folder of the system) is passed over for the environment or the default and said once, in one
  // sentence, to the failure reporter. Clears `status`.
  void load();
  // Writes every setting in its line's place (one the file lacks at its end), keeping every other
  // line as it was, and a setting's line that load could not use too while the setting is
  // unchanged (atomically, mode 0600 in a 0700 folder, the old file kept as .env.bak), after
  // creating the documents and live-sessions folders. A folder of the system is refused. On
  // failure nothing is written and the store is unchanged.
  Result<void> save();
  // Where load says what in the file it could not use.
  void setFailureReporter(FailureReporter report) { report_ = std::move(report); }

  // ~/.tarnwick and ~/.tarnwick/.env.
  static QString settingsFolderPath();
  static QString settingsFilePath();

  // The settings of the file's readable lines (SettingsFileText); empty when it cannot be read.
  static QMap<QString, QString> readSettingsValues();
  // KEY=value lines: blank lines, "#" comments, lines without "=" and lines with an empty key are
  // skipped; key and value are trimmed; quotes stay; the last occurrence of a key wins.
  static QMap<QString, QString> parseSettingsText(const QString& text);

  // The value of the first "KEY=" line of the settings file, trimmed; empty when there is none or
  // the file cannot be read. Reads the file on every call.
  static QString readEnvFileValue(const QString& key);

  // API keys in effect: the field when it holds text, else the environment (read now), else the
  // settings file. Always trimmed.
  QString effectiveGeminiKey() const;
  QString effectiveClaudeKey() const;
  QString effectiveOpenAIKey() const;
  QString effectiveElevenLabsKey() const;
  static QString effectiveAPIKey(const QString& storedValue, const QString& environmentName);

  // "kokoro", "supertonic" or "elevenlabs" for any alias; without an argument, of `ttsProvider`.
  QString resolvedTTSProvider(const std::optional<QString>& value = std::nullopt) const;
  // "auto", "float" or "dockRight"; without an argument, of `livePanelPlacement`.
  QString resolvedLivePanelPlacement(const std::optional<QString>& value = std::nullopt) const;
  static QString normalizedTTSProvider(const QString& value);
  static QString normalizedLivePanelPlacement(const QString& value);
  // "F1".."F5" or "M1".."M5"; anything else gives "M1".
  static QString normalizedSupertonicVoice(const QString& value);

  QString effectiveQuizGenerationProvider() const;  // "cloud", "local" or "hybrid"
  QString effectiveQuizAnswerEvaluator() const;     // "cloud", "local-llm" or "matcher"
  QString effectiveQuizQuestionType() const;        // "mixed", "supported", "cloze", "definition", "fact"
  static QString normalizedQuizGenerationProvider(const QString& value);
  static QString normalizedQuizAnswerEvaluator(const QString& value);
  static QString normalizedQuizQuestionType(const QString& value);
  QStringList enabledQuizSources() const;           // never empty

  // Folder locations as standardized file URLs. None of them creates a folder.
  static QUrl defaultDocumentStorageDirectory();
  // The library folder when none is set: the absolute path of "papers" in the home folder.
  static QString defaultLibraryDirectory();
  QUrl documentStorageDirectoryURL() const;
  QList<QUrl> libraryDirectoryURLs() const;  // never empty, no duplicates
  QUrl primaryLibraryDirectoryURL() const;
  QUrl liveSessionsDirectoryURL() const;

  // The folder of the Kokoro model (its parent folder is created when missing).
  static Result<QUrl> kokoroModelDirectory();
  static QList<QUrl> kokoroModelCandidateURLs();
  // The model file in use: `kokoroModelPath` when something exists there, else the first
  // candidate that exists, else none.
  std::optional<QUrl> resolvedKokoroModelURL() const;

  // The settings window's actions. Each runs on the main thread and is guarded by its own flag (a
  // start while it runs does nothing); it reports in its own status field, never fails, posts
  // nothing to the status channel and does not save the file.
  QCoro::Task<> refreshGeminiModels();
  QCoro::Task<> refreshOpenAIModels();
  QCoro::Task<> refreshClaudeModels();
  QCoro::Task<> refreshElevenLabsOptions();
  // Without a provider, `modelProvider`'s.
  QCoro::Task<> validateProviderCredentials(std::optional<QString> provider = std::nullopt);
  QCoro::Task<> installKokoro();
  QCoro::Task<> installSupertonic();
  QCoro::Task<> installParakeet();
  // Where the actions send their requests. Null: an HTTP client of the store's own and the shared
  // model-service client. Not owned; they must outlive the actions.
  void setActionClients(HttpClient* http, TarnwickModelServiceClient* modelService);
  // What the Supertonic install shows while it prepares, by what is already on disk.
  static QString supertonicPreparationText(bool modelPresent, bool stylePresent, const QString& voice);

  // Preferences kept in QSettings: their setters write through at once.
  bool narrationKaraokeDefault() const { return narrationKaraokeDefault_; }
  bool narrationContinuousDefault() const { return narrationContinuousDefault_; }
  bool narrationAutoFollowDefault() const { return narrationAutoFollowDefault_; }
  bool showModifierHoldHints() const { return showModifierHoldHints_; }
  // Books are shown with their publisher's styles and fonts under the reader's theme; off, with
  // the reader's own alone.
  bool useBookStyles() const { return useBookStyles_; }
  void setNarrationKaraokeDefault(bool value);
  void setNarrationContinuousDefault(bool value);
  void setNarrationAutoFollowDefault(bool value);
  void setShowModifierHoldHints(bool value);
  void setUseBookStyles(bool value);

  TARNWICK_SETTING(QString, modelProvider, setModelProvider){defaultModelProvider};
  TARNWICK_SETTING(QString, geminiKey, setGeminiKey);
  TARNWICK_SETTING(QString, geminiModel, setGeminiModel){defaultGeminiModel};
  TARNWICK_SETTING(QList<ProviderModelOption>, geminiModels, setGeminiModels);
  TARNWICK_SETTING(bool, geminiModelsLoading, setGeminiModelsLoading){false};
  TARNWICK_SETTING(QString, geminiModelsStatus, setGeminiModelsStatus);
  TARNWICK_SETTING(QString, claudeKey, setClaudeKey);
  TARNWICK_SETTING(QString, claudeModel, setClaudeModel){defaultClaudeModel};
  TARNWICK_SETTING(QList<ProviderModelOption>, claudeModels, setClaudeModels);
  TARNWICK_SETTING(QString, openAIKey, setOpenAIKey);
  TARNWICK_SETTING(QString, openAIModel, setOpenAIModel){defaultOpenAIModel};
  TARNWICK_SETTING(QList<ProviderModelOption>, openAIModels, setOpenAIModels);
  TARNWICK_SETTING(bool, openAIModelsLoading, setOpenAIModelsLoading){false};
  TARNWICK_SETTING(QString, openAIModelsStatus, setOpenAIModelsStatus);
  TARNWICK_SETTING(QString, liveInsightsModel, setLiveInsightsModel){defaultLiveInsightsModel};
  // The on-device model's local server and the model it answers with (empty: the first it lists).
  TARNWICK_SETTING(QString, localModelAddress, setLocalModelAddress){defaultLocalModelAddress};
  TARNWICK_SETTING(QString, localModelName, setLocalModelName);
  TARNWICK_SETTING(bool, claudeModelsLoading, setClaudeModelsLoading){false};
  TARNWICK_SETTING(QString, claudeModelsStatus, setClaudeModelsStatus);
  TARNWICK_SETTING(bool, providerValidationInProgress, setProviderValidationInProgress){false};
  TARNWICK_SETTING(QString, providerValidationStatus, setProviderValidationStatus);
  TARNWICK_SETTING(std::optional<bool>, providerValidationSucceeded, setProviderValidationSucceeded);
  // The provider the last credential test was for ("gemini", "claude", "openai" or "local"), so
  // that its result is shown with that provider alone.
  TARNWICK_SETTING(QString, providerValidationProvider, setProviderValidationProvider);
  TARNWICK_SETTING(QString, googleTTSVoice, setGoogleTTSVoice){defaultGoogleTTSVoice};
  TARNWICK_SETTING(QString, ttsProvider, setTtsProvider){QStringLiteral("kokoro")};
  TARNWICK_SETTING(QString, fallbackTTSProvider, setFallbackTTSProvider){QStringLiteral("kokoro")};
  TARNWICK_SETTING(QString, elevenLabsKey, setElevenLabsKey);
  TARNWICK_SETTING(QString, elevenLabsVoiceID, setElevenLabsVoiceID){defaultElevenLabsVoiceID};
  TARNWICK_SETTING(QString, elevenLabsModelID, setElevenLabsModelID){defaultElevenLabsModelID};
  TARNWICK_SETTING(QList<ProviderModelOption>, elevenLabsVoices, setElevenLabsVoices);
  TARNWICK_SETTING(QList<ProviderModelOption>, elevenLabsModels, setElevenLabsModels);
  TARNWICK_SETTING(bool, elevenLabsOptionsLoading, setElevenLabsOptionsLoading){false};
  TARNWICK_SETTING(QString, elevenLabsOptionsStatus, setElevenLabsOptionsStatus);
  TARNWICK_SETTING(QString, kokoroVoice, setKokoroVoice){defaultKokoroVoice};
  TARNWICK_SETTING(QString, kokoroEngine, setKokoroEngine){kokoroEngineIdentifier};
  TARNWICK_SETTING(QString, kokoroModelPath, setKokoroModelPath);
  TARNWICK_SETTING(QString, kokoroInstallStatus, setKokoroInstallStatus);
  TARNWICK_SETTING(bool, kokoroInstalling, setKokoroInstalling){false};
  TARNWICK_SETTING(double, kokoroDownloadProgress, setKokoroDownloadProgress){0.0};
  TARNWICK_SETTING(QString, supertonicVoice, setSupertonicVoice){defaultSupertonicVoice};
  TARNWICK_SETTING(QString, supertonicInstallStatus, setSupertonicInstallStatus);
  TARNWICK_SETTING(bool, supertonicInstalling, setSupertonicInstalling){false};
  TARNWICK_SETTING(QString, parakeetInstallStatus, setParakeetInstallStatus);
  TARNWICK_SETTING(bool, parakeetInstalling, setParakeetInstalling){false};
  TARNWICK_SETTING(QString, documentStorageDirectory, setDocumentStorageDirectory);
  TARNWICK_SETTING(QString, libraryDirectory, setLibraryDirectory);
  TARNWICK_SETTING(QStringList, libraryDirectories, setLibraryDirectories);
  TARNWICK_SETTING(QString, liveSessionsDirectory, setLiveSessionsDirectory);
  TARNWICK_SETTING(bool, keepLiveSessionAudio, setKeepLiveSessionAudio){true};
  TARNWICK_SETTING(bool, autoFlashcardsEnabled, setAutoFlashcardsEnabled){true};
  TARNWICK_SETTING(bool, automaticQuestionsEnabled, setAutomaticQuestionsEnabled){false};
  TARNWICK_SETTING(bool, loadXRayEntitiesEnabled, setLoadXRayEntitiesEnabled){true};
  TARNWICK_SETTING(bool, loadXRayArtifactsEnabled, setLoadXRayArtifactsEnabled){true};
  TARNWICK_SETTING(bool, orpAutoModeEnabled, setOrpAutoModeEnabled){false};
  TARNWICK_SETTING(QString, livePanelPlacement, setLivePanelPlacement){QStringLiteral("auto")};
  TARNWICK_SETTING(bool, quizLiveOverlayDefault, setQuizLiveOverlayDefault){true};
  TARNWICK_SETTING(bool, quizVoiceInputEnabled, setQuizVoiceInputEnabled){false};
  TARNWICK_SETTING(bool, quizReadAloudEnabled, setQuizReadAloudEnabled){true};
  TARNWICK_SETTING(QString, quizGenerationProvider, setQuizGenerationProvider){QStringLiteral("cloud")};
  TARNWICK_SETTING(QString, quizAnswerEvaluator, setQuizAnswerEvaluator){QStringLiteral("matcher")};
  TARNWICK_SETTING(bool, quizSourcePagesEnabled, setQuizSourcePagesEnabled){true};
  TARNWICK_SETTING(bool, quizSourceArtifactsEnabled, setQuizSourceArtifactsEnabled){false};
  TARNWICK_SETTING(bool, quizSourceLiveEnabled, setQuizSourceLiveEnabled){true};
  TARNWICK_SETTING(bool, quizSourceSessionsEnabled, setQuizSourceSessionsEnabled){false};
  TARNWICK_SETTING(bool, quizSourceWorkspaceEnabled, setQuizSourceWorkspaceEnabled){false};
  TARNWICK_SETTING(QString, quizQuestionType, setQuizQuestionType){QStringLiteral("mixed")};
  TARNWICK_SETTING(QString, quizSTTProvider, setQuizSTTProvider){QStringLiteral("disabled")};
  TARNWICK_SETTING(QString, quizLocalSTTModel, setQuizLocalSTTModel);
  TARNWICK_SETTING(QString, quizTTSProvider, setQuizTTSProvider){QStringLiteral("google-tts")};
  TARNWICK_SETTING(QString, status, setStatus);

 private:
  // The value save writes for each file key, in fileKeys order.
  QStringList composeValues() const;
  // What a kept line is compared with at save, in fileKeys order: the value save writes and, for
  // a choice held as it was typed, that text too, so that choosing in the window what the line
  // was read as is still a change.
  QStringList keptLineStates() const;
  // One sentence for what a load could not use, unless it is the one said last.
  void reportLoadProblems(const QStringList& problems, const QStringList& briefs);
  void setPreference(bool& field, const char* key, bool value);

  struct ModelRefresh;
  QCoro::Task<> refreshModels(const ModelRefresh& refresh);
  HttpClient& actionHttp();
  TarnwickModelServiceClient& actionModelService();
  HttpClient* actionHttpOverride_ = nullptr;
  HttpClient* ownActionHttp_ = nullptr;  // a child of the store
  TarnwickModelServiceClient* actionModelService_ = nullptr;

  bool narrationKaraokeDefault_ = true;
  bool narrationContinuousDefault_ = true;
  bool narrationAutoFollowDefault_ = true;
  bool showModifierHoldHints_ = true;
  bool useBookStyles_ = true;

  // API keys that the last load took from the environment alone, by file key. Save leaves such
  // a key out of the file unless the user changed it, so a secret from the shell never lands on
  // disk by accident.
  QMap<QString, QString> environmentOnlyKeys_;
  // The settings whose line in the file the last load could not use (not UTF-8, a flag that is
  // neither true nor false, a choice it does not know, a folder of the system), with the state
  // each loaded as (keptLineStates): save keeps such a line as it is until the setting is changed.
  QMap<QString, QString> keptLines_;
  FailureReporter report_;
  QString reportedProblems_;
};

#undef TARNWICK_SETTING
