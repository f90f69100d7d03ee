#pragma once

#include "base/CapturedAudio.h"
#include "model_service/ClientError.h"
#include "model_service/ModelServiceResponse.h"
#include "model_service/ModelTokenTiming.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUuid>

#include <chrono>
#include <expected>
#include <variant>

class Clock;
class TarnwickModelServiceClient;

// One appended buffer in the wire form: interleaved little-endian 32-bit floats.
struct PCMRequest {
  QByteArray data;
  double sampleRate = 0;
  qint64 channelCount = 0;

  bool operator==(const PCMRequest&) const = default;
};

// The transcriber's own failures. `isSuperseded`: another session took the service's live slot; the
// run was replaced rather than broken.
struct RemoteTranscriberError {
  QString message;
  bool isSuperseded = false;

  bool operator==(const RemoteTranscriberError&) const = default;
};

// Either the transcriber's own error or the client's, passed on unchanged.
using TranscriberError = std::variant<ClientError, RemoteTranscriberError>;
template <typename T>
using TranscriberResult = std::expected<T, TranscriberError>;
QString describe(const TranscriberError& error);

// One live speech-to-text session in the model service: buffers captured audio, sends it chunk by
// chunk, keeps the transcript and the token timings the service returns, and starts the service's
// session again when the service has lost it (three times a minute at most).
//
// Lives on the main thread. The caller keeps it alive until each awaited call has returned and
// releases the service's session with release(); destroying it sends nothing.
class RemoteLiveTranscriber {
 public:
  // client: the shared client when null. clock: real time when null.
  explicit RemoteLiveTranscriber(QUuid sessionID, TarnwickModelServiceClient* client = nullptr, Clock* clock = nullptr);

  QUuid sessionID() const { return sessionID_; }

  QCoro::Task<TranscriberResult<void>> start();
  // Converts one buffer to the wire form and queues it; an empty buffer queues nothing.
  TranscriberResult<void> appendAudio(const CapturedAudio& buffer);
  // Sends every queued chunk in order and folds the answers in. Audio appended meanwhile waits for
  // the next call.
  QCoro::Task<TranscriberResult<void>> processBufferedAudio();
  // Sends what is queued, closes the service's session and returns the final transcript.
  QCoro::Task<TranscriberResult<QString>> finish();
  QString getPartialTranscript() const { return transcript_; }
  // The open document's model for the service's recogniser (the path of its ARPA file), sent with
  // every later request, so the service takes it up at the next pause and keeps it across a
  // restart of its session; empty for the general model alone.
  void setLanguageModel(const QString& path) { languageModel_ = path; }
  const QString& languageModel() const { return languageModel_; }
  // The timings received since the last call.
  QList<ModelTokenTiming> consumeTokenTimings();
  // Drops the queued audio and releases the service's session. Never fails.
  QCoro::Task<> release();

  const QList<PCMRequest>& pendingBuffers() const { return pendingBuffers_; }

  static constexpr std::chrono::seconds restartWindow{60};
  static constexpr int restartsPerWindow = 3;

 private:
  QCoro::Task<ClientResult<ModelServiceResponse>> resendChunk(PCMRequest chunk);
  TranscriberResult<void> recordRestart(const QString& reason);
  void fold(const ModelServiceResponse& answer);
  TarnwickModelServiceClient& client() const;
  std::chrono::steady_clock::time_point now() const;

  QUuid sessionID_;
  TarnwickModelServiceClient* client_;
  Clock* clock_;
  QList<PCMRequest> pendingBuffers_;
  QString languageModel_;
  QString transcript_;
  QList<ModelTokenTiming> timings_;
  QList<std::chrono::steady_clock::time_point> recentRestarts_;
};
