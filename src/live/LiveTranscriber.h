#pragma once

#include "base/CapturedAudio.h"
#include "model_service/ModelTokenTiming.h"
#include "model_service/RemoteLiveTranscriber.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>

// A live speech-to-text session as the live controller uses it, so tests can give it a fake.
// Main thread only; the owner keeps it alive until every awaited call has returned.
class LiveTranscriber {
 public:
  virtual ~LiveTranscriber() = default;
  // Opens the session in the model service (loading the speech model when needed).
  virtual QCoro::Task<TranscriberResult<void>> start() = 0;
  virtual TranscriberResult<void> appendAudio(const CapturedAudio& buffer) = 0;
  virtual QCoro::Task<TranscriberResult<void>> processBufferedAudio() = 0;
  virtual QString getPartialTranscript() const = 0;
  virtual QList<ModelTokenTiming> consumeTokenTimings() = 0;
  // The open document's language model (its file), taken up by the recogniser at its next
  // pause; empty for the general model alone.
  virtual void setLanguageModel(const QString& path) = 0;
  virtual QCoro::Task<TranscriberResult<QString>> finish() = 0;
  virtual QCoro::Task<> release() = 0;
};

// Makes the transcriber of one session, by its id.
using LiveTranscriberFactory = std::function<std::shared_ptr<LiveTranscriber>(const QUuid& sessionID)>;

// Sessions of the model service through `client` (the shared client when null).
LiveTranscriberFactory modelServiceTranscribers(TarnwickModelServiceClient* client = nullptr);
