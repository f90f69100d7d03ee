#include "quiz/engine/GoogleCloudQuizTTSPlayer.h"

#include "base/Graphemes.h"
#include "model_service/PrivateWorkFolders.h"
#include "narration/LocalSpeechService.h"
#include "narration/speech/SpeechPreparation.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr float slowestKokoroSpeed = 0.5f;
constexpr float fastestKokoroSpeed = 2.0f;

void logKokoroQuizLine(const QString& line) {
  std::printf("[KokoroLocal] %s\n", qUtf8Printable(line));
  std::fflush(stdout);
}
}  // namespace

QCoro::Task<Result<QString>> GoogleCloudQuizTTSPlayer::synthesizeKokoroFile(QString text, QString voice, float speed) {
  const QString language = SpeechPreparation::speechLanguage(text);
  const QString normalized = SpeechPreparation::normalizeForSpeech(text, language);
  if (normalized.isEmpty()) co_return fail(errorDomain, noTextToSynthesize, QStringLiteral("No text to synthesize"));

  // The service is held as the synthesis started: the player may be gone when it ends.
  const std::shared_ptr<LocalSpeechService> speech = services_.localSpeech;
  const QString used = kokoroVoiceFor(voice);
  logKokoroQuizLine(
      QStringLiteral("quiz synthesizeFile idx=0 voice=%1 text='%2'").arg(used, graphemePrefix(normalized, 40)));

  if (used != knownKokoroVoices().constFirst() && !speech->isVoiceInstalled(used)) {
    auto installing = speech->ensureVoiceDownloaded(used);
    const LocalSpeechResult installed = co_await installing;
    if (!installed) co_return fail(installed.error().message);
  }
  // A private folder: the service writes only there, and no other user may read or replace it.
  const Result<QString> folder = PrivateWorkFolders::create(QStringLiteral("quiz-kokoro-prefetch-"));
  if (!folder) co_return std::unexpected(folder.error());
  const QString output = *folder + QLatin1Char('/') + kokoroChunkFileName;
  const float clamped = std::isfinite(speed) ? std::clamp(speed, slowestKokoroSpeed, fastestKokoroSpeed) : 1.0f;
  // A question in another language is read by that language's voice.
  auto synthesizing = speech->synthesizeKokoro(normalized, used, clamped, output,
                                               language == QLatin1String("en") ? QString() : language);
  const LocalSpeechResult made = co_await synthesizing;
  if (!made) {
    QDir(*folder).removeRecursively();
    co_return fail(made.error().message);
  }
  logKokoroQuizLine(QStringLiteral("quiz service wrote ") + kokoroChunkFileName);
  co_return output;
}
