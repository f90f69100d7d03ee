/*
 * Adapts RemoteLiveTranscriber to the LiveTranscriber interface. A subclass private to this source
 * holds one remote session by value and forwards each call unchanged, and the factory builds a new
 * one for each call with a session id.
 */
#include "live/LiveTranscriber.h"

namespace {
class ModelServiceTranscriber final : public LiveTranscriber {
 public:
  ModelServiceTranscriber(const QUuid& sessionID, TarnwickModelServiceClient* client) : remote_(sessionID, client) {}

  QCoro::Task<TranscriberResult<void>> start() override { return remote_.start(); }
  TranscriberResult<void> appendAudio(const CapturedAudio& buffer) override { return remote_.appendAudio(buffer); }
  QCoro::Task<TranscriberResult<void>> processBufferedAudio() override { return remote_.processBufferedAudio(); }
  QString getPartialTranscript() const override { return remote_.getPartialTranscript(); }
  QList<ModelTokenTiming> consumeTokenTimings() override { return remote_.consumeTokenTimings(); }
  void setLanguageModel(const QString& path) override { remote_.setLanguageModel(path); }
  QCoro::Task<TranscriberResult<QString>> finish() override { return remote_.finish(); }
  QCoro::Task<> release() override { return remote_.release(); }

 private:
  RemoteLiveTranscriber remote_;
};
}  // namespace

LiveTranscriberFactory modelServiceTranscribers(TarnwickModelServiceClient* client) {
  // The lambda captures the bare pointer and does not extend the client's life. A null client is
  // passed on as it is, not replaced here.
  return [client](const QUuid& sessionID) { return std::make_shared<ModelServiceTranscriber>(sessionID, client); };
}
