#pragma once

#include "model_service/ModelServiceResponse.h"
#include "platform/audio/AudioResampler.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct ps_decoder_s;

// On-device live transcription with PocketSphinx. One session is live at a time: starting a session
// supersedes the one before it. Audio of the live session is decoded as it arrives; each pause in
// the speech closes an utterance, whose words join the transcript with their times in the session's
// audio. Every answer carries the whole transcript so far and the words timed since the last answer.
//
// Called from one thread per connection: every entry point takes the one lock.
class LiveTranscription {
 public:
  LiveTranscription() = default;
  ~LiveTranscription();
  LiveTranscription(const LiveTranscription&) = delete;
  LiveTranscription& operator=(const LiveTranscription&) = delete;

  // Loads the acoustic model, language model and dictionary once; later calls return the first outcome.
  ModelServiceResponse warm();
  ModelServiceResponse start(const QUuid& session);
  // audio: interleaved little-endian 32-bit float samples.
  ModelServiceResponse process(const QUuid& session, const QByteArray& audio, double sampleRate, qint64 channelCount);
  ModelServiceResponse finish(const QUuid& session);
  ModelServiceResponse release(const QUuid& session);

  static constexpr int decoderRate = 16000;

 private:
  struct Session {
    QUuid id;
    QStringList words;                      // of closed utterances
    QList<ModelTokenTiming> unreported;     // timed words not yet sent back
    std::int64_t samplesFed = 0;            // at decoderRate
    std::int64_t utteranceStart = 0;        // sample at which the open utterance began
    bool utteranceOpen = false;
    bool heardSpeech = false;               // in the open utterance
    int quietBlocks = 0;                    // in a row, at its end
    // Converts the session's audio to decoderRate across calls, so that no block edge clicks.
    std::unique_ptr<AudioResampler> resampler;
    double resamplerRate = 0;
  };

  bool warmLocked();
  std::optional<ModelServiceResponse> checkSession(const QUuid& session) const;
  void openUtterance();
  void closeUtterance();
  // Feeds 16-bit samples at decoderRate to the decoder, closing utterances at pauses.
  void decode(const std::vector<std::int16_t>& mono);
  // What the session's converter still holds, decoded.
  void flushResampler();
  ModelServiceResponse answer(bool includePartial);

  std::mutex mutex_;
  bool tried_ = false;
  QString warmError_;
  ps_decoder_s* decoder_ = nullptr;
  std::optional<Session> live_;
  std::deque<QUuid> superseded_;  // the most recent ones only
};

// Mixes interleaved float frames down to one channel; samples that are not finite count as silence.
std::vector<float> monoSamples(const float* interleaved, std::size_t frames, int channels);
// Float samples as 16-bit ones, clipped.
std::vector<std::int16_t> pcm16Samples(const std::vector<float>& samples);
