/*
 * Asks the Google Cloud speech service for one text as MP3 and plays the answer as the player's
 * current item. speak() ends the running item, notes the new item number and hands the text to
 * synthesizeGoogleSpeech(), which builds the JSON request, sends it and turns the reply into bytes
 * or an error. Back in speak(), the bytes go to startAudio() only if the item number is still the
 * same. The request itself reads no playback state, so it can also be used without playing
 * anything.
 */
#include "quiz/engine/GoogleCloudQuizTTSPlayer.h"

#include "platform/net/HttpClient.h"
#include "platform/net/ServiceEndpoint.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace {
// The reply's fields; keys missing or of another type read as absent.
struct CloudSpeechReply {
  std::optional<QString> audioContent;
  std::optional<int> errorCode;
  std::optional<QString> errorMessage;
};

CloudSpeechReply readCloudSpeechReply(const QJsonObject& body) {
  CloudSpeechReply reply;
  if (const QJsonValue audio = body.value(QStringLiteral("audioContent")); audio.isString()) {
    reply.audioContent = audio.toString();
  }
  // A missing or non-object "error" becomes an empty object here, so both lookups below simply
  // find nothing.
  const QJsonObject error = body.value(QStringLiteral("error")).toObject();
  if (const QJsonValue code = error.value(QStringLiteral("code")); code.isDouble()) reply.errorCode = code.toInt();
  if (const QJsonValue message = error.value(QStringLiteral("message")); message.isString()) {
    reply.errorMessage = message.toString();
  }
  return reply;
}

QByteArray cloudSpeechRequestBody(const QString& text, const QString& voiceName) {
  const QJsonObject request{
      {QStringLiteral("input"), QJsonObject{{QStringLiteral("text"), text}}},
      {QStringLiteral("voice"),
       QJsonObject{{QStringLiteral("languageCode"), QStringLiteral("en-US")}, {QStringLiteral("name"), voiceName}}},
      {QStringLiteral("audioConfig"),
       QJsonObject{{QStringLiteral("audioEncoding"), QStringLiteral("MP3")}, {QStringLiteral("speakingRate"), 1.0}}},
  };
  return QJsonDocument(request).toJson(QJsonDocument::Compact);
}
}  // namespace

QCoro::Task<Result<GoogleCloudQuizTTSPlayer::CloudAudio>> GoogleCloudQuizTTSPlayer::synthesizeGoogleSpeech(
    QString text, QString apiKey, QString voiceName) {
  // Trimmed because a pasted key may bring a space or line break, which has no place in a header
  // value.
  const QString key = apiKey.trimmed();
  if (key.isEmpty()) co_return fail(errorDomain, missingAPIKey, QStringLiteral("Missing Google API key"));
  const std::optional<QUrl> url = ServiceEndpoint::url(Service::googleTextToSpeech, synthesizePath);
  if (!url) co_return fail(errorDomain, invalidURL, QStringLiteral("Invalid Google TTS URL"));

  // The key goes in a header: a URL ends up in logs and error texts.
  HttpRequest request = HttpRequest::postJson(*url, cloudSpeechRequestBody(text.trimmed(), voiceName),
                                              {{"x-goog-api-key", key.toUtf8()}});
  request.timeout = cloudRequestTimeout;
  auto sending = http().send(request);
  // The player may be destroyed during this wait, so the code after it uses only locals and static
  // members.
  const Result<HttpResponse> response = co_await sending;
  if (!response) co_return std::unexpected(response.error());

  if (!response->isSuccess()) {
    // A body that is not JSON parses to an empty object, so a 503 with an HTML page gives code 503
    // and "Google TTS HTTP 503".
    const CloudSpeechReply reply = readCloudSpeechReply(QJsonDocument::fromJson(response->body).object());
    const QString message = reply.errorMessage.value_or(QStringLiteral("Google TTS HTTP %1").arg(response->status));
    co_return fail(errorDomain, response->status, message);
  }
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(response->body, &parseError);
  if (!document.isObject()) {
    co_return fail(QStringLiteral("Google TTS returned a reply that is not a JSON object: %1")
                       .arg(parseError.error == QJsonParseError::NoError ? QStringLiteral("another JSON value")
                                                                         : parseError.errorString()));
  }
  const CloudSpeechReply reply = readCloudSpeechReply(document.object());
  if (reply.errorMessage)
    co_return fail(errorDomain, reply.errorCode.value_or(replyErrorWithoutCode), *reply.errorMessage);
  if (reply.audioContent) {
    // Decoding stops at the first bad character instead of skipping it, so damaged audio ends as
    // emptyAudio rather than as noise. An empty string decodes without error, hence the separate
    // check for no bytes.
    auto decoded =
        QByteArray::fromBase64Encoding(reply.audioContent->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (decoded && !decoded.decoded.isEmpty()) co_return CloudAudio{std::move(decoded.decoded)};
  }
  co_return fail(errorDomain, emptyAudio, QStringLiteral("Google TTS returned empty audio"));
}

QCoro::Task<Result<void>> GoogleCloudQuizTTSPlayer::speak(QString text, QString apiKey, QString voiceName) {
  endItem();
  const QString spoken = text.trimmed();
  if (spoken.isEmpty()) co_return Result<void>{};
  // Read after endItem(), which raises item_; a number taken before it would make every answer
  // look outdated.
  const quint64 item = item_;
  QPointer<GoogleCloudQuizTTSPlayer> self(this);
  auto synthesizing = synthesizeGoogleSpeech(spoken, apiKey, voiceName);
  const Result<CloudAudio> audio = co_await synthesizing;
  // Stopped or replaced while the service answered: nothing of it is played or reported.
  if (!self || item != item_) co_return Result<void>{};
  if (!audio) co_return std::unexpected(audio.error());
  // Cloud audio is spoken at its own pace, whatever rate the last platform speech or file left.
  co_return startAudio(AudioFilePlayer::prepare(audio->bytes, services_.outputs), 1.0f);
}
