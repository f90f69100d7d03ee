/*
 * Forwards narration's synthesis requests to the model service client and its voice file requests
 * to KokoroSynthesizer, and turns the failures of both into LocalSpeechFailure. A successful
 * answer from the service is reduced to plain success, so its content does not reach the caller.
 */
#include "narration/LocalSpeechService.h"

#include "model_service/TarnwickModelServiceClient.h"
#include "narration/synthesis/KokoroSynthesizer.h"

// Domain "A", code 1 and message "B" give the description Error(domain: "A", code: 1, message:
// "B"), while the message stays "B" alone.
LocalSpeechFailure LocalSpeechFailure::from(const Error& error) {
  return {QStringLiteral("Error(domain: \"%1\", code: %2, message: \"%3\")")
              .arg(error.domain)
              .arg(error.code)
              .arg(error.message),
          error.message};
}

namespace {

// Client errors bring their own full rendering, so they do not go through
// LocalSpeechFailure::from.
LocalSpeechResult settled(const ClientResult<ModelServiceResponse>& answer) {
  if (answer) return {};
  return std::unexpected(LocalSpeechFailure{answer.error().debugDescription(), answer.error().message});
}

class ModelServiceSpeech final : public LocalSpeechService {
 public:
  // client: null is the shared client, looked up at each use.
  explicit ModelServiceSpeech(TarnwickModelServiceClient* client) : client_(client) {}

  // The strings are taken by value, so the coroutine's frame owns them while it is suspended;
  // references could dangle once the caller has moved on.
  QCoro::Task<LocalSpeechResult> synthesizeKokoro(QString text, QString voice, float speed, QString output,
                                                  QString language) override {
    auto synthesizing = client().synthesizeKokoro(text, voice, speed, output, language);
    const auto answer = co_await synthesizing;
    co_return settled(answer);
  }

  QCoro::Task<LocalSpeechResult> synthesizeSupertonic(QString text, QString voice, QString language, qint64 totalSteps,
                                                      float speed, QString output) override {
    auto synthesizing = client().synthesizeSupertonic(text, voice, language, totalSteps, speed, output);
    const auto answer = co_await synthesizing;
    co_return settled(answer);
  }

  bool isVoiceInstalled(const QString& voice) override { return KokoroSynthesizer::isVoiceInstalled(voice); }

  QCoro::Task<LocalSpeechResult> ensureVoiceDownloaded(QString voice) override {
    auto downloading = KokoroSynthesizer::ensureVoiceDownloaded(voice);
    const Result<void> downloaded = co_await downloading;
    // The download fails with a plain Error, not a client error, so from() has to build the full
    // rendering.
    if (!downloaded) co_return std::unexpected(LocalSpeechFailure::from(downloaded.error()));
    co_return LocalSpeechResult{};
  }

 private:
  TarnwickModelServiceClient& client() const { return client_ ? *client_ : TarnwickModelServiceClient::shared(); }

  TarnwickModelServiceClient* client_;
};

}  // namespace

std::unique_ptr<LocalSpeechService> LocalSpeechService::modelService() {
  return std::make_unique<ModelServiceSpeech>(nullptr);
}

std::unique_ptr<LocalSpeechService> LocalSpeechService::modelService(TarnwickModelServiceClient& client) {
  return std::make_unique<ModelServiceSpeech>(&client);
}
