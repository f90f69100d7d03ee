// The settings window's actions: model and voice listings, the credential check and the
// preparation of the on-device speech models. Each is guarded by its own flag and reports in its
// own status field; none posts to the status channel or saves the file.
#include "persistence/SettingsStore.h"

#include "ai/providers/ClaudeModelService.h"
#include "ai/providers/ElevenLabsOptionService.h"
#include "ai/providers/GeminiModelService.h"
#include "ai/providers/OpenAIModelService.h"
#include "ai/providers/ProviderModelServices.h"
#include "model_service/TarnwickModelServiceClient.h"
#include "narration/synthesis/KokoroSynthesizer.h"
#include "narration/synthesis/SupertonicModel.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ServiceEndpoint.h"

#include <QPointer>

#include <cmath>
#include <functional>
#include <variant>

namespace {
QString plural(qsizetype count, const QString& noun) {
  return QString::number(count) + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

// The selection stays when the list offers it; otherwise the list's first entry takes its place.
QString keptOrFirst(const QString& selected, const QList<ProviderModelOption>& options) {
  if (options.isEmpty()) return selected;
  for (const ProviderModelOption& option : options) {
    if (option.id == selected) return selected;
  }
  return options.first().id;
}

using CredentialFailure = std::variant<ProviderValidationError, ProviderServiceError, Error>;

QString describeCredentialFailure(const CredentialFailure& failure) {
  return std::visit([](const auto& error) { return credentialFailureMessage(error); }, failure);
}
}  // namespace

// One provider's refresh: its fields and texts.
struct SettingsStore::ModelRefresh {
  QString (SettingsStore::*key)() const;
  QCoro::Task<ProviderListing> (*fetch)(HttpClient&, QString, QPointer<HttpCancellation>);
  const bool& (SettingsStore::*loading)() const;
  void (SettingsStore::*setLoading)(const bool&);
  void (SettingsStore::*setStatus)(const QString&);
  void (SettingsStore::*setModels)(const QList<ProviderModelOption>&);
  const QString& (SettingsStore::*selected)() const;
  void (SettingsStore::*setSelected)(const QString&);
  QString missingKey, fetching, providerWord, emptyList, failurePrefix;
};

void SettingsStore::setActionClients(HttpClient* http, TarnwickModelServiceClient* modelService) {
  actionHttpOverride_ = http;
  actionModelService_ = modelService;
}

HttpClient& SettingsStore::actionHttp() {
  if (actionHttpOverride_) return *actionHttpOverride_;
  if (!ownActionHttp_) ownActionHttp_ = new HttpClient(nullptr, this);
  return *ownActionHttp_;
}

TarnwickModelServiceClient& SettingsStore::actionModelService() {
  return actionModelService_ ? *actionModelService_ : TarnwickModelServiceClient::shared();
}

QCoro::Task<> SettingsStore::refreshGeminiModels() {
  static const ModelRefresh gemini{&SettingsStore::effectiveGeminiKey,
                                   &GeminiModelService::fetchModels,
                                   &SettingsStore::geminiModelsLoading,
                                   &SettingsStore::setGeminiModelsLoading,
                                   &SettingsStore::setGeminiModelsStatus,
                                   &SettingsStore::setGeminiModels,
                                   &SettingsStore::geminiModel,
                                   &SettingsStore::setGeminiModel,
                                   QStringLiteral("Enter a Gemini API key first."),
                                   QStringLiteral("Fetching Gemini models..."),
                                   QStringLiteral(" Gemini"),
                                   QStringLiteral("No compatible Gemini models returned."),
                                   QStringLiteral("Gemini models failed: ")};
  auto refreshing = refreshModels(gemini);
  co_await refreshing;
}

QCoro::Task<> SettingsStore::refreshOpenAIModels() {
  static const ModelRefresh openAI{&SettingsStore::effectiveOpenAIKey,
                                   &OpenAIModelService::fetchModels,
                                   &SettingsStore::openAIModelsLoading,
                                   &SettingsStore::setOpenAIModelsLoading,
                                   &SettingsStore::setOpenAIModelsStatus,
                                   &SettingsStore::setOpenAIModels,
                                   &SettingsStore::openAIModel,
                                   &SettingsStore::setOpenAIModel,
                                   QStringLiteral("Enter an OpenAI API key first."),
                                   QStringLiteral("Fetching OpenAI models..."),
                                   QStringLiteral(" OpenAI"),
                                   QStringLiteral("No compatible OpenAI models returned."),
                                   QStringLiteral("OpenAI models failed: ")};
  auto refreshing = refreshModels(openAI);
  co_await refreshing;
}

QCoro::Task<> SettingsStore::refreshClaudeModels() {
  static const ModelRefresh claude{&SettingsStore::effectiveClaudeKey,
                                   &ClaudeModelService::fetchModels,
                                   &SettingsStore::claudeModelsLoading,
                                   &SettingsStore::setClaudeModelsLoading,
                                   &SettingsStore::setClaudeModelsStatus,
                                   &SettingsStore::setClaudeModels,
                                   &SettingsStore::claudeModel,
                                   &SettingsStore::setClaudeModel,
                                   QStringLiteral("Enter a Claude API key first."),
                                   QStringLiteral("Fetching Claude models..."),
                                   QStringLiteral(" Claude"),
                                   QStringLiteral("No Claude models returned."),
                                   QStringLiteral("Claude models failed: ")};
  auto refreshing = refreshModels(claude);
  co_await refreshing;
}

QCoro::Task<> SettingsStore::refreshModels(const ModelRefresh& refresh) {
  if ((this->*refresh.loading)()) co_return;
  const QString key = (this->*refresh.key)().trimmed();
  if (key.isEmpty()) {
    (this->*refresh.setStatus)(refresh.missingKey);
    co_return;
  }
  (this->*refresh.setLoading)(true);
  (this->*refresh.setStatus)(refresh.fetching);
  QPointer<SettingsStore> self(this);
  auto fetching = refresh.fetch(actionHttp(), key, {});
  const ProviderListing listing = co_await fetching;
  if (!self) co_return;
  if (listing) {
    (this->*refresh.setModels)(*listing);
    (this->*refresh.setSelected)(keptOrFirst((this->*refresh.selected)(), *listing));
    (this->*refresh.setStatus)(listing->isEmpty() ? refresh.emptyList
                                                  : QStringLiteral("Fetched ") +
                                                        plural(listing->size(), refresh.providerWord + " model") +
                                                        QStringLiteral("."));
  } else {
    (this->*refresh.setStatus)(refresh.failurePrefix + listing.error().message);
  }
  (this->*refresh.setLoading)(false);
}

QCoro::Task<> SettingsStore::refreshElevenLabsOptions() {
  if (elevenLabsOptionsLoading()) co_return;
  const QString key = effectiveElevenLabsKey().trimmed();
  if (key.isEmpty()) {
    setElevenLabsOptionsStatus(QStringLiteral("Enter an ElevenLabs API key first."));
    co_return;
  }
  setElevenLabsOptionsLoading(true);
  setElevenLabsOptionsStatus(QStringLiteral("Fetching ElevenLabs voices and models..."));
  QPointer<SettingsStore> self(this);
  HttpClient& http = actionHttp();
  // Both listings are under way at once; the voices are awaited first.
  HttpCancellation modelsCancellation;
  auto voicesTask = ElevenLabsOptionService::fetchVoices(http, key);
  const QPointer<HttpCancellation> cancelModels(&modelsCancellation);
  auto modelsTask = ElevenLabsOptionService::fetchModels(http, key, cancelModels);
  const ProviderListing voices = co_await voicesTask;
  if (!voices) modelsCancellation.cancel();
  const ProviderListing models = co_await modelsTask;
  if (!self) co_return;
  const QString prefix = QStringLiteral("ElevenLabs options failed: ");
  if (!voices) {
    setElevenLabsOptionsStatus(prefix + voices.error().message);
  } else if (!models) {
    setElevenLabsOptionsStatus(prefix + models.error().message);
  } else {
    setElevenLabsVoices(*voices);
    setElevenLabsModels(*models);
    setElevenLabsVoiceID(keptOrFirst(elevenLabsVoiceID(), *voices));
    setElevenLabsModelID(keptOrFirst(elevenLabsModelID(), *models));
    setElevenLabsOptionsStatus(QStringLiteral("Fetched ") + plural(voices->size(), QStringLiteral(" voice")) +
                               QStringLiteral(" and ") + plural(models->size(), QStringLiteral(" TTS model")) +
                               QStringLiteral("."));
  }
  setElevenLabsOptionsLoading(false);
}

QCoro::Task<> SettingsStore::validateProviderCredentials(std::optional<QString> provider) {
  if (providerValidationInProgress()) co_return;
  const QString chosen = provider.value_or(modelProvider()).trimmed().toLower();
  // Every other name is checked as Gemini.
  const bool named =
      chosen == QLatin1String("local") || chosen == QLatin1String("claude") || chosen == QLatin1String("openai");
  setProviderValidationProvider(named ? chosen : QStringLiteral("gemini"));
  setProviderValidationInProgress(true);
  setProviderValidationSucceeded(std::nullopt);
  setProviderValidationStatus(QStringLiteral("Checking credentials..."));
  QPointer<SettingsStore> self(this);

  std::optional<CredentialFailure> failure;
  QString success;
  if (chosen == QLatin1String("local")) {
    success = QStringLiteral("On-device model selected; no API key required.");
  } else if (chosen == QLatin1String("claude") || chosen == QLatin1String("openai")) {
    const bool claude = chosen == QLatin1String("claude");
    const QString key = (claude ? effectiveClaudeKey() : effectiveOpenAIKey()).trimmed();
    success =
        claude ? QStringLiteral("Claude credentials are valid.") : QStringLiteral("OpenAI credentials are valid.");
    if (key.isEmpty()) {
      failure = ProviderValidationError::missingKey(claude ? QStringLiteral("Claude") : QStringLiteral("OpenAI"));
    } else {
      // Any listing passes, even an empty one; the list is not kept.
      auto listingTask = claude ? ClaudeModelService::fetchModels(actionHttp(), key)
                                : OpenAIModelService::fetchModels(actionHttp(), key);
      const ProviderListing listing = co_await listingTask;
      if (!self) co_return;
      if (!listing) failure = listing.error();
    }
  } else {
    success = QStringLiteral("Gemini credentials are valid.");
    const QString key = effectiveGeminiKey().trimmed();
    const auto endpoint = ServiceEndpoint::url(Service::gemini, QStringLiteral("/v1beta/models"));
    if (key.isEmpty()) {
      failure = ProviderValidationError::missingKey(QStringLiteral("Gemini"));
    } else if (!endpoint) {
      failure = Error{QStringLiteral("Invalid Gemini endpoint")};
    } else {
      // The key travels in a header, as in the listing, never in the address.
      HttpRequest request = HttpRequest::get(*endpoint, {{"x-goog-api-key", key.toUtf8()}});
      request.timeout = std::chrono::seconds(15);
      auto fetching = ProviderModelServices::get(actionHttp(), request, key, {});
      const auto response = co_await fetching;
      if (!self) co_return;
      if (!response) {
        failure = response.error();
      } else if (!response->isSuccess()) {
        failure = ProviderValidationError::httpStatus(response->status);
      }
    }
  }

  setProviderValidationSucceeded(!failure);
  setProviderValidationStatus(failure ? describeCredentialFailure(*failure) : success);
  setProviderValidationInProgress(false);
}

QCoro::Task<> SettingsStore::installKokoro() {
  if (kokoroInstalling()) co_return;
  setKokoroInstalling(true);
  setKokoroDownloadProgress(0);
  setKokoroInstallStatus(QStringLiteral("Downloading Kokoro models..."));
  QPointer<SettingsStore> self(this);
  std::function<void(double)> onProgress = [self](double fraction) {
    if (!self) return;
    self->setKokoroDownloadProgress(fraction);
    self->setKokoroInstallStatus(QStringLiteral("Downloading... %1%").arg(int(std::floor(fraction * 100))));
  };
  auto installation = KokoroSynthesizer::installModel(onProgress, &actionModelService(), &actionHttp());
  const auto installed = co_await installation;
  if (!self) co_return;
  if (installed) {
    setFallbackTTSProvider(QStringLiteral("kokoro"));
    setTtsProvider(QStringLiteral("kokoro"));
    setKokoroEngine(kokoroEngineIdentifier);
    setKokoroInstallStatus(QStringLiteral("Kokoro ready."));
  } else {
    setKokoroInstallStatus(QStringLiteral("Setup failed: ") + installed.error().message);
  }
  setKokoroInstalling(false);
  setKokoroDownloadProgress(0);
}

QString SettingsStore::supertonicPreparationText(bool modelPresent, bool stylePresent, const QString& voice) {
  if (modelPresent && stylePresent) return QStringLiteral("Loading Supertonic-3\u2026");
  if (modelPresent) return QStringLiteral("Downloading %1 voice style\u2026").arg(voice);
  return QStringLiteral("Downloading Supertonic-3 model and voice\u2026");
}

QCoro::Task<> SettingsStore::installSupertonic() {
  if (supertonicInstalling()) co_return;
  setSupertonicInstalling(true);
  const QString voice = normalizedSupertonicVoice(supertonicVoice());
  // The service writes the engine's files as it warms it: what is missing now is what it fetches.
  setSupertonicInstallStatus(
      supertonicPreparationText(supertonicModelInstalled(), supertonicVoiceStyleInstalled(voice), voice));
  QPointer<SettingsStore> self(this);
  auto warming = prepareSupertonicVoice(voice, &actionModelService());
  const auto warmed = co_await warming;
  if (!self) co_return;
  if (warmed) {
    setTtsProvider(QStringLiteral("supertonic"));
    setSupertonicInstallStatus(QStringLiteral("Supertonic-3 ready."));
  } else {
    setSupertonicInstallStatus(QStringLiteral("Setup failed: ") + warmed.error().message);
  }
  setSupertonicInstalling(false);
}

QCoro::Task<> SettingsStore::installParakeet() {
  if (parakeetInstalling()) co_return;
  setParakeetInstalling(true);
  // Nothing is fetched: the model service loads its on-device recogniser.
  setParakeetInstallStatus(QStringLiteral("Preparing Parakeet\u2026"));
  QPointer<SettingsStore> self(this);
  auto warming = actionModelService().warmParakeet();
  const auto warmed = co_await warming;
  if (!self) co_return;
  setParakeetInstallStatus(warmed ? QStringLiteral("Parakeet ready for Live Mode.")
                                  : QStringLiteral("Setup failed: ") + warmed.error().message);
  setParakeetInstalling(false);
}
