/*
 * Locates Kokoro voice files on disk and fetches absent ones from the model hub. A name has to be
 * in the fixed list of voices() before it becomes a path or URL, a gate that the path lookup, the
 * installed check and the download share. Installation warms the model service first, then walks
 * the list and stops at the first failure. Nothing is remembered between calls: a file's existence
 * is the record of what is installed, so a repeated installation goes on with the voices still
 * absent.
 */
#include "narration/synthesis/KokoroSynthesizer.h"

#include "model_service/ModelServicePaths.h"
#include "model_service/TarnwickModelServiceClient.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ServiceEndpoint.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <memory>

namespace KokoroSynthesizer {
namespace {
// Where the hub keeps the voice files, below its base URL.
constexpr auto voicesPath = "/FluidInference/kokoro-82m-coreml/resolve/main/voices/";
constexpr auto logTag = "[KokoroSynthesizer]";
}  // namespace

// Built on first use and shared by reference. The default voice comes first, so a fresh
// installation fetches it first and isModelInstalled() turns true before the other fifteen files
// have arrived.
const QStringList& voices() {
  static const QStringList list = {
      QStringLiteral("af_heart"),    QStringLiteral("af_bella"),   QStringLiteral("af_nicole"),
      QStringLiteral("af_sky"),      QStringLiteral("af_sarah"),   QStringLiteral("af_nova"),
      QStringLiteral("am_adam"),     QStringLiteral("am_michael"), QStringLiteral("am_echo"),
      QStringLiteral("am_eric"),     QStringLiteral("am_liam"),    QStringLiteral("bf_emma"),
      QStringLiteral("bf_isabella"), QStringLiteral("bm_george"),  QStringLiteral("bm_lewis"),
      QStringLiteral("bm_fable")};
  return list;
}

// The match is exact and case-sensitive: "AF_HEART" or a name with a space around it is unknown.
bool isKnownVoice(const QString& voice) { return voices().contains(voice); }

QString voiceFolder() {
  return ModelServicePaths::speechModelCacheFolder() + QStringLiteral("/Models/kokoro-82m-coreml/ANE");
}

std::optional<QString> voiceFile(const QString& voice) {
  if (!isKnownVoice(voice)) return std::nullopt;
  return voiceFolder() + QLatin1Char('/') + voice + QStringLiteral(".bin");
}

bool isVoiceInstalled(const QString& voice) {
  const auto file = voiceFile(voice);
  return file && QFileInfo::exists(*file);
}

bool isModelInstalled() { return isVoiceInstalled(defaultVoice); }

// The name is taken by value so that the coroutine still owns it after the wait; a client passed
// as http is borrowed and has to outlive the task.
QCoro::Task<Result<void>> ensureVoiceDownloaded(QString voice, HttpClient* http) {
  // Only listed names: a name is joined into a path and a URL.
  const auto file = voiceFile(voice);
  if (!file) co_return fail(QStringLiteral("Unknown Kokoro voice: ") + voice);
  if (QFileInfo::exists(*file)) co_return Result<void>{};
  if (!QDir().mkpath(voiceFolder())) {
    co_return fail(QStringLiteral("Could not create the voice folder ") + voiceFolder());
  }
  const auto url = ServiceEndpoint::url(
      Service::modelHub,
      QString::fromLatin1(voicesPath) + QString::fromLatin1(QUrl::toPercentEncoding(voice)) + QStringLiteral(".bin"));
  if (!url) {
    co_return fail(QStringLiteral("The model hub address in ") + ServiceEndpoint::environmentName(Service::modelHub) +
                   QStringLiteral(" is not a usable http(s) URL"));
  }

  // Held in the coroutine's frame, so a client made here survives the wait and goes away with the
  // task.
  std::unique_ptr<HttpClient> ownClient;
  if (!http) {
    ownClient = std::make_unique<HttpClient>();
    http = ownClient.get();
  }
  auto downloading = http->send(HttpRequest::get(*url));
  const auto response = co_await downloading;
  // No answer at all (no network, a name that does not resolve, a refused connection): the hub
  // is out of reach from here, which is what the reader needs to know.
  if (!response) {
    // The message goes inside brackets, so its closing full stop is cut: "Timed out." becomes
    // "(Timed out)".
    co_return fail(QStringLiteral("The model hub at %1 cannot be reached from this computer (%2)")
                       .arg(url->host(), response.error().message.chopped(
                                             response.error().message.endsWith(QLatin1Char('.')) ? 1 : 0)));
  }
  if (!response->isSuccess()) {
    co_return fail(QStringLiteral("Voice download for %1 failed with HTTP %2").arg(voice).arg(response->status));
  }
  const qsizetype size = response->body.size();
  // Refused before anything is written, because a short file would count as an installed voice
  // from then on: 100000 bytes fail, 100001 pass.
  if (size < minimumVoiceFileBytes) {
    co_return fail(
        QStringLiteral("Voice download for %1 returned %2 bytes — unexpected response").arg(voice).arg(size));
  }
  // QSaveFile writes to a temporary file and puts it in place at commit(). A failed open or a
  // short write skips the commit and leaves no voice file behind.
  QSaveFile out(*file);
  if (!out.open(QIODevice::WriteOnly) || out.write(response->body) != size || !out.commit()) {
    co_return fail(QStringLiteral("Could not save the voice file %1: %2").arg(*file, out.errorString()));
  }
  std::printf("%s downloaded %s (%lld KB)\n", logTag, voice.toUtf8().constData(), static_cast<long long>(size / 1024));
  std::fflush(stdout);
  co_return Result<void>{};
}

QCoro::Task<Result<void>> installModel(std::function<void(double)> progress, TarnwickModelServiceClient* client,
                                       HttpClient* http) {
  const auto report = [&progress](double fraction) {
    if (progress) progress(fraction);
  };
  report(0.05);
  auto& service = client ? *client : TarnwickModelServiceClient::shared();
  auto warming = service.warmKokoro();
  const auto warmed = co_await warming;
  // The message alone is carried over here, while a failed download below is passed on with its
  // whole error.
  if (!warmed) co_return fail(warmed.error().message);
  // Every voice, the default one included: nothing else puts its file in place, and the model
  // counts as installed only once it is there.
  const QStringList all = voices();
  for (qsizetype i = 0; i < all.size(); ++i) {
    if (!isVoiceInstalled(all[i])) {
      auto downloading = ensureVoiceDownloaded(all[i], http);
      const auto fetched = co_await downloading;
      if (!fetched) co_return std::unexpected(fetched.error());
    }
    // A voice already present advances the progress too. With sixteen voices the first brings it
    // to 0.109375 and the eighth to 0.525.
    report(0.05 + 0.95 * double(i + 1) / double(all.size()));
  }
  report(1.0);
  co_return Result<void>{};
}

}  // namespace KokoroSynthesizer
