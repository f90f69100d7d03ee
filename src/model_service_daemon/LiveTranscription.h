#pragma once

#include "model_service/ModelServiceResponse.h"
#include "platform/audio/AudioResampler.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct ps_decoder_s;
struct ngram_model_s;

// On-device live transcription with PocketSphinx. One session is live at a time: starting a session
// supersedes the one before it. Audio of the live session is decoded as it arrives; each pause in
// the speech closes an utterance, whose words join the transcript with their times in the session's
// audio. Every answer carries the whole transcript so far and the words timed since the last answer.
//
// The recogniser weighs its general language model alone, or interpolated with a model of the open
// document's words when a request names one (its ARPA file); a model named mid-session is taken
// up at the next pause. A model that cannot be read is logged once and the general one goes on.
//
// Called from one thread per connection: every entry point takes the one lock.
class LiveTranscription {
 public:
  using LogSink = std::function<void(const QString&)>;
  // A word's pronunciation in the dictionary's phones ("K AE T"), for a document's words the
  // dictionary lacks; none leaves the word out.
  using Pronouncer = std::function<std::optional<QString>(const QString& word)>;
  // How much of the probability of the next word the document's model gives when it is in use.
  static constexpr float documentModelWeight = 0.5f;

  explicit LiveTranscription(LogSink log = {}, Pronouncer pronounce = {})
      : log_(std::move(log)), pronounce_(std::move(pronounce)) {}
  ~LiveTranscription();
  LiveTranscription(const LiveTranscription&) = delete;
  LiveTranscription& operator=(const LiveTranscription&) = delete;

  // Loads the acoustic model, language model and dictionary once; later calls return the first outcome.
  ModelServiceResponse warm();
  // languageModel: the document's model to weigh in; none or empty for the general model alone.
  ModelServiceResponse start(const QUuid& session, const std::optional<QString>& languageModel = std::nullopt);
  // audio: interleaved little-endian 32-bit float samples.
  ModelServiceResponse process(const QUuid& session, const QByteArray& audio, double sampleRate, qint64 channelCount,
                               const std::optional<QString>& languageModel = std::nullopt);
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

  // A document's model, interpolated with the general one, as a search of the decoder.
  struct DocumentModel {
    QString path;  // resolved
    qint64 size = 0;
    qint64 modified = 0;  // ms since the epoch
    QByteArray search;    // empty: it could not be read
    // The interpolated model and the pronunciations of its words the dictionary lacks ("word
    // PH ON ES"), until the decoder takes them up between two utterances.
    std::shared_ptr<ngram_model_s> pending;
    QStringList pronunciations;
  };

  bool warmLocked();
  // The search the request asks for, loaded when it is new; switched to at the next utterance.
  void chooseModel(const std::optional<QString>& languageModel);
  std::optional<DocumentModel> loadDocumentModel(const QString& path, qint64 size, qint64 modified);
  // Joins the pending model's words to the dictionary and makes its search; false when it failed.
  bool applyDocumentModel();
  std::optional<ModelServiceResponse> checkSession(const QUuid& session) const;
  void openUtterance();
  void closeUtterance();
  // Feeds 16-bit samples at decoderRate to the decoder, closing utterances at pauses.
  void decode(const std::vector<std::int16_t>& mono);
  // What the session's converter still holds, decoded.
  void flushResampler();
  ModelServiceResponse answer(bool includePartial);

  LogSink log_;
  Pronouncer pronounce_;
  std::mutex mutex_;
  bool tried_ = false;
  QString warmError_;
  ps_decoder_s* decoder_ = nullptr;
  ngram_model_s* general_ = nullptr;
  std::optional<DocumentModel> document_;  // the latest one asked for
  QByteArray activeSearch_;                // of the decoder
  QByteArray wantedSearch_;                // from the next utterance on
  std::vector<float> initialCepstralMean_;  // the decoder's starting point for every session
  int loadedModels_ = 0;
  QByteArray dictionaryPath_;  // the general dictionary
  QSet<QString> addedWords_;   // to it, for the document in use
  std::optional<Session> live_;
  std::deque<QUuid> superseded_;  // the most recent ones only
};

// Mixes interleaved float frames down to one channel; samples that are not finite count as silence.
std::vector<float> monoSamples(const float* interleaved, std::size_t frames, int channels);
// Float samples as 16-bit ones, clipped.
std::vector<std::int16_t> pcm16Samples(const std::vector<float>& samples);
