#include "LiveTranscription.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr int framesPerSecond = 100;  // the decoder's default frame rate
// Decoded in blocks of 0.1 s so that a pause inside a long buffer still closes its utterance.
constexpr std::size_t blockSamples = LiveTranscription::decoderRate / 10;
// A monologue without pauses is still cut now and then, so that its words arrive with their times.
constexpr std::int64_t longestUtterance = std::int64_t(LiveTranscription::decoderRate) * 30;
constexpr std::size_t supersededKept = 16;
// Blocks quieter than this (about -40 dBFS) are a pause; half a second of them ends an utterance.
constexpr double quietLevel = 328;
constexpr int pauseBlocks = 5;
// U+2581, the mark a timed token starts with when it begins a word.
const QString wordStartMark = QString(QChar(0x2581));

QString modelFile(const char* relative) { return QStringLiteral(POCKETSPHINX_MODEL_DIR "/") + relative; }

// Fillers and sentence marks carry no words; alternative pronunciations end in "(2)".
std::optional<QString> spokenWord(const char* raw) {
  if (!raw) return std::nullopt;
  QString word = QString::fromUtf8(raw);
  if (word.isEmpty() || word.startsWith('<') || word.startsWith('[')) return std::nullopt;
  if (const auto bracket = word.indexOf('('); bracket > 0 && word.endsWith(')')) word.truncate(bracket);
  return word;
}
}  // namespace

std::vector<float> monoSamples(const float* interleaved, std::size_t frames, int channels) {
  std::vector<float> result;
  if (!interleaved || frames == 0 || channels <= 0) return result;
  result.reserve(frames);
  for (std::size_t frame = 0; frame < frames; ++frame) {
    double sum = 0;
    for (int c = 0; c < channels; ++c) {
      const float sample = interleaved[frame * std::size_t(channels) + std::size_t(c)];
      sum += std::isfinite(sample) ? sample : 0.0f;
    }
    result.push_back(float(sum / channels));
  }
  return result;
}

std::vector<std::int16_t> pcm16Samples(const std::vector<float>& samples) {
  std::vector<std::int16_t> result(samples.size());
  std::transform(samples.begin(), samples.end(), result.begin(),
                 [](float value) { return std::int16_t(std::lround(std::clamp(double(value), -1.0, 1.0) * 32767)); });
  return result;
}

LiveTranscription::~LiveTranscription() {
  if (decoder_) ps_free(decoder_);
}

bool LiveTranscription::warmLocked() {
  if (tried_) return decoder_ != nullptr;
  tried_ = true;
  err_set_logfp(nullptr);  // the decoder's chatter would bury the service's own log
  const QString acoustic = modelFile("en-us/en-us");
  const QString language = modelFile("en-us/en-us.lm.bin");
  const QString dictionary = modelFile("en-us/cmudict-en-us.dict");
  for (const QString& path : {acoustic, language, dictionary}) {
    if (!QFile::exists(path)) {
      warmError_ = QStringLiteral("The speech recognition model is missing: %1").arg(path);
      return false;
    }
  }
  const QByteArray acousticPath = QFile::encodeName(acoustic), languagePath = QFile::encodeName(language),
                   dictionaryPath = QFile::encodeName(dictionary);
  // Silence stays in the frames so that frame numbers are times in the session's audio.
  cmd_ln_t* config =
      cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acousticPath.constData(), "-lm", languagePath.constData(), "-dict",
                  dictionaryPath.constData(), "-remove_silence", "no", "-samprate", "16000", nullptr);
  if (config) decoder_ = ps_init(config);
  if (config) cmd_ln_free_r(config);  // the decoder holds its own reference
  if (!decoder_) warmError_ = QStringLiteral("The speech recognition model could not be loaded");
  return decoder_ != nullptr;
}

ModelServiceResponse LiveTranscription::warm() {
  std::lock_guard lock(mutex_);
  return warmLocked() ? ModelServiceResponse::succeeded() : ModelServiceResponse::failed(warmError_);
}

ModelServiceResponse LiveTranscription::start(const QUuid& session) {
  std::lock_guard lock(mutex_);
  if (session.isNull()) return ModelServiceResponse::failed(QStringLiteral("The request names no session"));
  if (!warmLocked()) return ModelServiceResponse::failed(warmError_);
  if (live_) {
    if (live_->utteranceOpen) ps_end_utt(decoder_);
    if (live_->id != session) {
      superseded_.push_back(live_->id);
      if (superseded_.size() > supersededKept) superseded_.pop_front();
    }
  }
  std::erase(superseded_, session);
  live_ = Session{.id = session};
  openUtterance();
  return ModelServiceResponse::succeeded();
}

std::optional<ModelServiceResponse> LiveTranscription::checkSession(const QUuid& session) const {
  if (live_ && live_->id == session && !session.isNull()) return std::nullopt;
  if (std::ranges::find(superseded_, session) != superseded_.end()) {
    return ModelServiceResponse::failed(QStringLiteral("This live transcription was replaced by a newer session"),
                                        ModelServiceErrorCode::liveSessionSuperseded);
  }
  return ModelServiceResponse::failed(QStringLiteral("No live transcription session is active for this recording"),
                                      ModelServiceErrorCode::liveSessionInactive);
}

ModelServiceResponse LiveTranscription::process(const QUuid& session, const QByteArray& audio, double sampleRate,
                                                qint64 channelCount) {
  std::lock_guard lock(mutex_);
  if (auto refused = checkSession(session)) return *refused;
  if (!std::isfinite(sampleRate) || sampleRate < 1000 || sampleRate > 384000) {
    return ModelServiceResponse::failed(QStringLiteral("Unsupported sample rate: %1").arg(sampleRate));
  }
  if (channelCount < 1 || channelCount > 64) {
    return ModelServiceResponse::failed(QStringLiteral("Unsupported channel count: %1").arg(channelCount));
  }
  const auto frameBytes = qsizetype(sizeof(float)) * channelCount;
  if (audio.size() % frameBytes != 0) {
    return ModelServiceResponse::failed(QStringLiteral("The audio does not hold whole frames of 32-bit samples"));
  }
  std::vector<float> samples(std::size_t(audio.size()) / sizeof(float));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = qFromLittleEndian<float>(audio.constData() + i * sizeof(float));
  }
  std::vector<float> mono = monoSamples(samples.data(), samples.size() / std::size_t(channelCount), int(channelCount));
  if (sampleRate != decoderRate) {
    // A band-limited converter: dropping or interpolating samples folds the high frequencies of
    // speech down onto the ones the decoder listens to.
    if (!live_->resampler || live_->resamplerRate != sampleRate) {
      flushResampler();
      auto made = AudioResampler::create(1, int(std::lround(sampleRate)), decoderRate);
      if (!made) return ModelServiceResponse::failed(made.error().message);
      live_->resampler = std::move(*made);
      live_->resamplerRate = sampleRate;
    }
    std::vector<float> converted;
    if (auto done = live_->resampler->convert(mono.data(), qint64(mono.size()), converted); !done) {
      return ModelServiceResponse::failed(done.error().message);
    }
    mono = std::move(converted);
  }
  decode(pcm16Samples(mono));
  return answer(true);
}

void LiveTranscription::flushResampler() {
  if (!live_->resampler) return;
  std::vector<float> tail;
  if (live_->resampler->flush(tail)) decode(pcm16Samples(tail));
  live_->resampler.reset();
  live_->resamplerRate = 0;
}

void LiveTranscription::decode(const std::vector<std::int16_t>& mono) {
  for (std::size_t at = 0; at < mono.size(); at += blockSamples) {
    const std::size_t count = std::min(blockSamples, mono.size() - at);
    if (!live_->utteranceOpen) openUtterance();
    ps_process_raw(decoder_, mono.data() + at, count, FALSE, FALSE);
    live_->samplesFed += std::int64_t(count);
    // The decoder's own voice detector only works when it drops silent frames, which would make its
    // frame numbers useless as times; a plain loudness gate finds the pauses instead.
    double energy = 0;
    for (std::size_t i = at; i < at + count; ++i) energy += double(mono[i]) * double(mono[i]);
    const bool loud = std::sqrt(energy / double(count)) > quietLevel;
    live_->heardSpeech = live_->heardSpeech || loud;
    live_->quietBlocks = loud ? 0 : live_->quietBlocks + 1;
    const bool pauseAfterSpeech = live_->heardSpeech && live_->quietBlocks >= pauseBlocks;
    if (pauseAfterSpeech || live_->samplesFed - live_->utteranceStart >= longestUtterance) closeUtterance();
  }
}

ModelServiceResponse LiveTranscription::finish(const QUuid& session) {
  std::lock_guard lock(mutex_);
  if (auto refused = checkSession(session)) return *refused;
  flushResampler();
  closeUtterance();
  auto response = answer(false);
  live_.reset();
  return response;
}

ModelServiceResponse LiveTranscription::release(const QUuid& session) {
  std::lock_guard lock(mutex_);
  if (live_ && live_->id == session) {
    if (live_->utteranceOpen) ps_end_utt(decoder_);
    live_.reset();
  }
  std::erase(superseded_, session);
  return ModelServiceResponse::succeeded();
}

void LiveTranscription::openUtterance() {
  ps_start_utt(decoder_);
  live_->utteranceOpen = true;
  live_->utteranceStart = live_->samplesFed;
  live_->heardSpeech = false;
  live_->quietBlocks = 0;
}

void LiveTranscription::closeUtterance() {
  if (!live_->utteranceOpen) return;
  ps_end_utt(decoder_);
  live_->utteranceOpen = false;
  const double offset = double(live_->utteranceStart) / decoderRate;
  const double end = double(live_->samplesFed) / decoderRate;
  // After the first utterance the decoder numbers frames on from earlier ones; the segmentation
  // always begins at the utterance's first frame, so that frame is the zero.
  std::optional<int> zero;
  for (ps_seg_t* segment = ps_seg_iter(decoder_); segment; segment = ps_seg_next(segment)) {
    int first = 0, last = 0;
    ps_seg_frames(segment, &first, &last);
    if (!zero) zero = first;
    const auto word = spokenWord(ps_seg_word(segment));
    if (!word) continue;
    live_->words << *word;
    // Timed tokens are joined without a separator by their readers, with the word-start mark
    // standing for the space, as the speech model's own tokens carry it.
    live_->unreported << ModelTokenTiming{wordStartMark + *word,
                                          std::min(end, offset + double(first - *zero) / framesPerSecond),
                                          std::min(end, offset + double(last + 1 - *zero) / framesPerSecond)};
  }
}

ModelServiceResponse LiveTranscription::answer(bool includePartial) {
  QStringList words = live_->words;
  if (includePartial && live_->utteranceOpen) {
    const char* hypothesis = ps_get_hyp(decoder_, nullptr);
    for (const QString& raw : QString::fromUtf8(hypothesis ? hypothesis : "").split(' ', Qt::SkipEmptyParts)) {
      if (const auto word = spokenWord(raw.toUtf8().constData())) words << *word;
    }
  }
  auto response = ModelServiceResponse::succeeded();
  response.transcript = words.join(' ');
  response.timings = std::exchange(live_->unreported, {});
  return response;
}
