#include "LiveTranscription.h"

#include "model_service/ModelServicePaths.h"

#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/feat.h>
#include <sphinxbase/ngram_model.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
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
const QByteArray generalSearch = QByteArrayLiteral("general");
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

// The recogniser's ARPA reader crashes on a file whose sections do not hold the lines its header
// counts, so a file is read through once first: the header's counts, then each order's section
// with that many lines of a probability, the order's number of words and at most a back-off
// weight, then the end mark.
std::optional<QString> arpaProblem(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("it cannot be opened");
  const auto next = [&file]() -> std::optional<QByteArray> {
    while (!file.atEnd()) {
      const QByteArray line = file.readLine().trimmed();
      if (!line.isEmpty()) return line;
    }
    return std::nullopt;
  };
  if (next() != QByteArrayLiteral("\\data\\")) return QStringLiteral("it has no \\data\\ header");
  std::vector<qint64> counts;
  std::optional<QByteArray> line = next();
  while (line && line->startsWith("ngram ")) {
    const QList<QByteArray> parts = line->mid(6).split('=');
    bool orderRead = false, countRead = false;
    const int order = parts.size() == 2 ? parts[0].toInt(&orderRead) : 0;
    const qint64 count = parts.size() == 2 ? parts[1].toLongLong(&countRead) : 0;
    if (!orderRead || !countRead || order != int(counts.size()) + 1 || count < 1) {
      return QStringLiteral("its header line \"%1\" is not a count").arg(QString::fromLatin1(*line));
    }
    counts.push_back(count);
    line = next();
  }
  if (counts.empty()) return QStringLiteral("its header counts no n-grams");
  for (size_t n = 1; n <= counts.size(); ++n) {
    if (line != QByteArrayLiteral("\\") + QByteArray::number(qint64(n)) + QByteArrayLiteral("-grams:")) {
      return QStringLiteral("its %1-grams are missing").arg(n);
    }
    for (qint64 i = 0; i < counts[n - 1]; ++i) {
      line = next();
      const QList<QByteArray> fields = line ? line->simplified().split(' ') : QList<QByteArray>{};
      bool numeric = false;
      if (!fields.isEmpty()) fields[0].toDouble(&numeric);
      if (!numeric || fields.size() < qsizetype(n) + 1 || fields.size() > qsizetype(n) + 2) {
        return QStringLiteral("its %1-gram number %2 is malformed or missing").arg(n).arg(i + 1);
      }
    }
    line = next();
  }
  if (line != QByteArrayLiteral("\\end\\")) return QStringLiteral("it does not end where its header says");
  return std::nullopt;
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
  if (general_) ngram_model_free(general_);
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
  const QByteArray acousticPath = QFile::encodeName(acoustic), languagePath = QFile::encodeName(language);
  dictionaryPath_ = QFile::encodeName(dictionary);
  const QByteArray& dictionaryPath = dictionaryPath_;
  // Silence stays in the frames so that frame numbers are times in the session's audio. The
  // language model is loaded apart, so that a document's model can be interpolated with it.
  cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acousticPath.constData(), "-dict",
                                 dictionaryPath.constData(), "-remove_silence", "no", "-samprate", "16000", nullptr);
  if (config) decoder_ = ps_init(config);
  if (config) cmd_ln_free_r(config);  // the decoder holds its own reference
  if (decoder_) {
    general_ =
        ngram_model_read(ps_get_config(decoder_), languagePath.constData(), NGRAM_AUTO, ps_get_logmath(decoder_));
  }
  if (!general_ || ps_set_lm(decoder_, generalSearch.constData(), general_) != 0 ||
      ps_set_search(decoder_, generalSearch.constData()) != 0) {
    if (decoder_) ps_free(decoder_);
    decoder_ = nullptr;
  }
  if (!decoder_) warmError_ = QStringLiteral("The speech recognition model could not be loaded");
  activeSearch_ = wantedSearch_ = generalSearch;
  if (decoder_) {
    cmn_t* normaliser = ps_get_feat(decoder_)->cmn_struct;
    initialCepstralMean_.resize(size_t(normaliser->veclen));
    cmn_live_get(normaliser, initialCepstralMean_.data());
  }
  return decoder_ != nullptr;
}

void LiveTranscription::chooseModel(const std::optional<QString>& languageModel) {
  if (!languageModel || languageModel->isEmpty()) {
    wantedSearch_ = generalSearch;
    return;
  }
  const auto accepted = ModelServicePaths::acceptLanguageModelPath(*languageModel);
  if (!accepted) {
    if (!document_ || document_->path != *languageModel) {
      if (log_) log_(QStringLiteral("live transcription: %1; the general model goes on").arg(accepted.error().message));
      document_ = DocumentModel{.path = *languageModel};
    }
    wantedSearch_ = generalSearch;
    return;
  }
  const QFileInfo file(*accepted);
  const qint64 size = file.size(), modified = file.lastModified().toMSecsSinceEpoch();
  if (!document_ || document_->path != *accepted || document_->size != size || document_->modified != modified) {
    // The search of an earlier document stays until the decoder has left it.
    document_ = loadDocumentModel(*accepted, size, modified);
  }
  wantedSearch_ = document_->search.isEmpty() ? generalSearch : document_->search;
}

std::optional<LiveTranscription::DocumentModel> LiveTranscription::loadDocumentModel(const QString& path, qint64 size,
                                                                                     qint64 modified) {
  DocumentModel model{.path = path, .size = size, .modified = modified};
  QElapsedTimer loading;
  loading.start();
  cmd_ln_t* config = ps_get_config(decoder_);
  const QByteArray encoded = QFile::encodeName(path);
  if (const auto problem = arpaProblem(path)) {
    if (log_) {
      log_(QStringLiteral("live transcription: the language model %1 is not one (%2); the general model goes on")
               .arg(path, *problem));
    }
    return model;
  }
  ngram_model_t* document = ngram_model_read(config, encoded.constData(), NGRAM_ARPA, ps_get_logmath(decoder_));
  if (!document) {
    if (log_) {
      log_(QStringLiteral("live transcription: the language model %1 could not be read; the general model goes on")
               .arg(path));
    }
    return model;
  }
  // The document's words the dictionary lacks, pronounced, so that the recogniser can hear them.
  const std::int32_t words = std::int32_t(ngram_model_get_counts(document)[0]);
  for (std::int32_t id = 0; pronounce_ && id < words; ++id) {
    const char* spelled = ngram_word(document, id);
    if (!spelled || spelled[0] == '<') continue;
    const QString word = QString::fromUtf8(spelled);
    if (char* known = ps_lookup_word(decoder_, spelled); known && !addedWords_.contains(word)) {
      ckd_free(known);
      continue;
    } else if (known) {
      ckd_free(known);
    }
    if (const auto phones = pronounce_(word)) model.pronunciations << word + QLatin1Char(' ') + *phones;
  }
  // The set owns its models: it takes the document's and a reference to the general one.
  ngram_model_t* models[] = {ngram_model_retain(general_), document};
  const char* names[] = {"general", "document"};
  const float32 weights[] = {1.0f - documentModelWeight, documentModelWeight};
  ngram_model_t* interpolated = ngram_model_set_init(config, models, const_cast<char**>(names), weights, 2);
  if (!interpolated) {
    ngram_model_free(models[0]);
    ngram_model_free(document);
    if (log_) {
      log_(QStringLiteral("live transcription: the language model %1 could not be used; the general model goes on")
               .arg(path));
    }
    return model;
  }
  model.search = QByteArrayLiteral("document-") + QByteArray::number(++loadedModels_);
  model.pending = std::shared_ptr<ngram_model_t>(interpolated, ngram_model_free);
  if (log_) {
    log_(QStringLiteral("live transcription: weighing in the document's language model %1 (%2 words, %3 of them "
                        "pronounced for the dictionary; read in %4 ms)")
             .arg(QFileInfo(path).fileName())
             .arg(words)
             .arg(model.pronunciations.size())
             .arg(loading.elapsed()));
  }
  return model;
}

bool LiveTranscription::applyDocumentModel() {
  DocumentModel& model = *document_;
  QElapsedTimer applying;
  applying.start();
  if (!model.pronunciations.isEmpty()) {
    // The dictionary is read whole: the general one with the document's words after it.
    const auto folder = ModelServicePaths::outputFolder();
    QTemporaryFile merged(folder ? *folder + QStringLiteral("/recogniser-XXXXXX.dict") : QString());
    QFile general(QFile::decodeName(dictionaryPath_));
    bool written = folder && merged.open() && general.open(QIODevice::ReadOnly);
    while (written && !general.atEnd()) written = merged.write(general.read(1 << 20)) >= 0;
    written = written && merged.write("\n" + model.pronunciations.join(QLatin1Char('\n')).toUtf8() + "\n") > 0 &&
              merged.flush();
    if (!written || ps_load_dict(decoder_, QFile::encodeName(merged.fileName()).constData(), nullptr, nullptr) != 0) {
      if (log_) log_(QStringLiteral("live transcription: the document's words could not join the dictionary"));
    } else {
      addedWords_.clear();
      for (const QString& line : model.pronunciations) addedWords_.insert(line.section(QLatin1Char(' '), 0, 0));
    }
  }
  const bool set = ps_set_lm(decoder_, model.search.constData(), model.pending.get()) == 0;
  model.pending.reset();
  if (!set) {
    if (log_) log_(QStringLiteral("live transcription: the language model %1 could not be used").arg(model.path));
    model.search.clear();
  } else if (log_) {
    log_(QStringLiteral("live transcription: the document's model in use after %1 ms").arg(applying.elapsed()));
  }
  return set;
}

ModelServiceResponse LiveTranscription::warm() {
  std::lock_guard lock(mutex_);
  return warmLocked() ? ModelServiceResponse::succeeded() : ModelServiceResponse::failed(warmError_);
}

ModelServiceResponse LiveTranscription::start(const QUuid& session, const std::optional<QString>& languageModel) {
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
  // The decoder adapts to the sound it hears; a new session may hear another source, and its
  // words should not depend on the sessions before it.
  cmn_live_set(ps_get_feat(decoder_)->cmn_struct, initialCepstralMean_.data());
  chooseModel(languageModel);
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
                                                qint64 channelCount, const std::optional<QString>& languageModel) {
  std::lock_guard lock(mutex_);
  if (auto refused = checkSession(session)) return *refused;
  chooseModel(languageModel);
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
  // The decoder changes its model and dictionary only between utterances.
  if (wantedSearch_ != activeSearch_ && document_ && document_->pending && document_->search == wantedSearch_ &&
      !applyDocumentModel()) {
    wantedSearch_ = generalSearch;
  }
  if (wantedSearch_ != activeSearch_ && ps_set_search(decoder_, wantedSearch_.constData()) == 0) {
    const QByteArray left = std::exchange(activeSearch_, wantedSearch_);
    if (left != generalSearch && (!document_ || document_->search != left)) ps_unset_search(decoder_, left.constData());
  }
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
