#pragma once

#include "base/Error.h"

#include <QCoroTask>
#include <QString>

#include <expected>
#include <memory>

class TarnwickModelServiceClient;

// A failure of the local speech service, with both of its texts: the full rendering (type and
// every field, as a log shows it) and the message a user reads. Recovery looks for known failure
// kinds in either.
struct LocalSpeechFailure {
  QString description;
  QString message;

  static LocalSpeechFailure from(const Error& error);
};

using LocalSpeechResult = std::expected<void, LocalSpeechFailure>;

// What narration asks of the local speech engines: a WAV file of a text at a path, and the Kokoro
// voice files the engine reads. Tests substitute a fake that writes the files itself.
class LocalSpeechService {
 public:
  virtual ~LocalSpeechService() = default;

  // language: the text's language tag ("de"); empty is English.
  virtual QCoro::Task<LocalSpeechResult> synthesizeKokoro(QString text, QString voice, float speed, QString output,
                                                          QString language) = 0;
  virtual QCoro::Task<LocalSpeechResult> synthesizeSupertonic(QString text, QString voice, QString language,
                                                              qint64 totalSteps, float speed, QString output) = 0;
  virtual bool isVoiceInstalled(const QString& voice) = 0;
  virtual QCoro::Task<LocalSpeechResult> ensureVoiceDownloaded(QString voice) = 0;

  // The shared model service client and the voice files of the user's speech-model cache.
  static std::unique_ptr<LocalSpeechService> modelService();
  // The same over another client, which must outlive the service.
  static std::unique_ptr<LocalSpeechService> modelService(TarnwickModelServiceClient& client);
};
