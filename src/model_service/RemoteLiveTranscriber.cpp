/*
 * Feeds captured audio to a live session in the model service and gathers what comes back.
 * appendAudio() only converts and queues; processBufferedAudio() sends the queue and folds each
 * answer into the transcript and timings. A lost session is started again within a limit, and the
 * chunk that met the loss is sent once more. finish() drains the queue before closing the session.
 */
#include "RemoteLiveTranscriber.h"

#include "base/Clock.h"
#include "model_service/TarnwickModelServiceClient.h"

#include <QtEndian>

QString describe(const TranscriberError& error) {
  // Works because both alternatives have a `message`; another type added to the variant needs one
  // too.
  return std::visit([](const auto& failure) { return failure.message; }, error);
}

RemoteLiveTranscriber::RemoteLiveTranscriber(QUuid sessionID, TarnwickModelServiceClient* client, Clock* clock)
    : sessionID_(sessionID), client_(client), clock_(clock) {}

TarnwickModelServiceClient& RemoteLiveTranscriber::client() const {
  return client_ ? *client_ : TarnwickModelServiceClient::shared();
}

std::chrono::steady_clock::time_point RemoteLiveTranscriber::now() const {
  return clock_ ? clock_->now() : std::chrono::steady_clock::now();
}

QCoro::Task<TranscriberResult<void>> RemoteLiveTranscriber::start() {
  auto starting = client().startParakeet(sessionID_, languageModel_);
  const auto started = co_await starting;
  if (!started) co_return std::unexpected(TranscriberError(started.error()));
  co_return TranscriberResult<void>{};
}

TranscriberResult<void> RemoteLiveTranscriber::appendAudio(const CapturedAudio& buffer) {
  if (buffer.format != CapturedAudio::SampleFormat::float32) {
    return std::unexpected(RemoteTranscriberError{QStringLiteral("Live audio must be Float32 PCM"), false});
  }
  if (buffer.channelCount <= 0 || buffer.frameLength <= 0) return {};
  // A buffer that claims more samples than it holds would be read past its end.
  if (buffer.planes.size() < buffer.channelCount) {
    return std::unexpected(RemoteTranscriberError{QStringLiteral("Live audio buffer is missing channels"), false});
  }
  if (!buffer.hasFloatSamples()) {
    return std::unexpected(
        RemoteTranscriberError{QStringLiteral("Live audio buffer is shorter than its frame length"), false});
  }
  // Left uninitialised because the loops below fill it exactly: 480 frames of 2 channels take 480
  // * 2 * 4 = 3840 bytes.
  QByteArray data(buffer.frameLength * buffer.channelCount * qsizetype(sizeof(float)), Qt::Uninitialized);
  char* out = data.data();
  // Frames outside, channels inside gives the interleaved order: for two channels, frame 0 left,
  // frame 0 right, frame 1 left and so on.
  for (qint64 f = 0; f < buffer.frameLength; ++f) {
    for (int c = 0; c < buffer.channelCount; ++c) {
      qToLittleEndian(buffer.floatSample(c, f), out);
      out += sizeof(float);
    }
  }
  pendingBuffers_.append(PCMRequest{data, buffer.sampleRate, buffer.channelCount});
  return {};
}

void RemoteLiveTranscriber::fold(const ModelServiceResponse& answer) {
  // The transcript is replaced by the newest one, while timings pile up until
  // consumeTokenTimings() takes them.
  if (answer.transcript) transcript_ = *answer.transcript;
  timings_.append(answer.timings);
}

QCoro::Task<TranscriberResult<void>> RemoteLiveTranscriber::processBufferedAudio() {
  // Empties the queue before the first wait, so audio appended meanwhile cannot disturb this loop.
  // If an error ends it, the chunks taken here are not queued again.
  const QList<PCMRequest> chunks = std::exchange(pendingBuffers_, {});
  for (const PCMRequest& chunk : chunks) {
    auto processing =
        client().processParakeet(sessionID_, chunk.data, chunk.sampleRate, chunk.channelCount, languageModel_);
    const auto answer = co_await processing;
    if (answer) {
      fold(*answer);
      continue;
    }
    const ClientError& error = answer.error();
    // No restart is tried here; the flag lets the caller tell a replaced run from a broken one.
    if (error.code == ModelServiceErrorCode::liveSessionSuperseded) {
      co_return std::unexpected(TranscriberError(RemoteTranscriberError{error.message, true}));
    }
    if (error.code != ModelServiceErrorCode::liveSessionInactive) {
      co_return std::unexpected(TranscriberError(error));
    }
    // Counted before the attempt, so a restart that fails uses up the allowance too.
    if (auto allowed = recordRestart(error.message); !allowed) co_return std::unexpected(allowed.error());
    auto restarting = client().startParakeet(sessionID_, languageModel_);
    const auto restarted = co_await restarting;
    if (!restarted) co_return std::unexpected(TranscriberError(restarted.error()));
    // The refused chunk goes out again, so its audio is not skipped. This happens once: any second
    // error, a lost session included, ends the call.
    auto resending = resendChunk(chunk);
    const auto resent = co_await resending;
    if (!resent) co_return std::unexpected(TranscriberError(resent.error()));
    fold(*resent);
  }
  co_return TranscriberResult<void>{};
}

// Takes the chunk by value, so the coroutine owns it while suspended.
QCoro::Task<ClientResult<ModelServiceResponse>> RemoteLiveTranscriber::resendChunk(PCMRequest chunk) {
  auto processing =
      client().processParakeet(sessionID_, chunk.data, chunk.sampleRate, chunk.channelCount, languageModel_);
  auto answer = co_await processing;
  co_return answer;
}

TranscriberResult<void> RemoteLiveTranscriber::recordRestart(const QString& reason) {
  const auto current = now();
  // A sliding window. After restarts at 0, 20 and 40 seconds, one at 50 is refused; at 61 the
  // first has aged out, two remain and it is allowed. Refused attempts are not recorded.
  recentRestarts_.removeIf([&](auto instant) { return current - instant > restartWindow; });
  if (recentRestarts_.size() >= restartsPerWindow) {
    return std::unexpected(
        RemoteTranscriberError{QStringLiteral("Live transcription keeps losing its speech-model session (") + reason +
                                   QStringLiteral("). The model host may be crashing."),
                               false});
  }
  recentRestarts_.append(current);
  return {};
}

QCoro::Task<TranscriberResult<QString>> RemoteLiveTranscriber::finish() {
  auto processing = processBufferedAudio();
  const auto processed = co_await processing;
  if (!processed) co_return std::unexpected(processed.error());
  auto finishing = client().finishParakeet(sessionID_);
  const auto answer = co_await finishing;
  if (answer) {
    fold(*answer);
  } else if (answer.error().code != ModelServiceErrorCode::liveSessionInactive &&
             answer.error().code != ModelServiceErrorCode::liveSessionSuperseded) {
    co_return std::unexpected(TranscriberError(answer.error()));
  }
  const QString transcript = transcript_;
  co_return transcript;
}

QList<ModelTokenTiming> RemoteLiveTranscriber::consumeTokenTimings() { return std::exchange(timings_, {}); }

QCoro::Task<> RemoteLiveTranscriber::release() {
  pendingBuffers_.clear();
  auto releasing = client().releaseParakeet(sessionID_);
  // The result is dropped, so an error reported by the client does not reach the caller.
  co_await releasing;
}
