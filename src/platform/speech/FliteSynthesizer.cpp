#include "platform/speech/FliteSynthesizer.h"

#include "platform/audio/AudioResampler.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <flite/flite.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

extern "C" {
// Each voice library registers its voice; the headers Debian ships do not declare these.
cst_voice* register_cmu_us_slt(const char* voxdir);
cst_voice* register_cmu_us_rms(const char* voxdir);
cst_voice* register_cmu_us_awb(const char* voxdir);
cst_voice* register_cmu_us_kal16(const char* voxdir);
}

namespace {
// Flite's state is the process's, so its lock and loaded voices are too.
std::mutex fliteMutex;
bool fliteStarted = false;
std::map<QString, cst_voice*> loadedVoices;

// speed within 0.5 ... 2.5 of the voice's own pace, as the other engine keeps it.
constexpr float slowest = 0.5f;
constexpr float fastest = 2.5f;

using Registration = cst_voice* (*)(const char*);

Registration registrationOf(const QString& voice) {
  if (voice == QLatin1String("slt")) return register_cmu_us_slt;
  if (voice == QLatin1String("rms")) return register_cmu_us_rms;
  if (voice == QLatin1String("awb")) return register_cmu_us_awb;
  if (voice == QLatin1String("kal")) return register_cmu_us_kal16;
  return nullptr;
}

Result<cst_voice*> voiceLocked(const QString& name) {
  if (const auto found = loadedVoices.find(name); found != loadedVoices.end()) return found->second;
  const Registration registration = registrationOf(name);
  if (!registration) return fail(QStringLiteral("The speech engine has no voice %1").arg(name));
  if (!fliteStarted) {
    flite_init();
    fliteStarted = true;
  }
  cst_voice* voice = registration(nullptr);
  if (!voice) return fail(QStringLiteral("The voice %1 could not be loaded").arg(name));
  loadedVoices.emplace(name, voice);
  return voice;
}

struct UtteranceDeleter {
  void operator()(cst_utterance* utterance) const { delete_utterance(utterance); }
};
using Utterance = std::unique_ptr<cst_utterance, UtteranceDeleter>;

// The word's first and last segment in the segment relation, when it is spoken at all.
std::optional<std::pair<cst_item*, cst_item*>> segmentsOf(const cst_item* word) {
  const cst_item* structure = item_as(word, "SylStructure");
  if (!structure) return std::nullopt;
  const cst_item* firstSyllable = item_daughter(structure);
  const cst_item* lastSyllable = item_last_daughter(structure);
  if (!firstSyllable || !lastSyllable) return std::nullopt;
  cst_item* first = item_daughter(firstSyllable);
  cst_item* last = item_last_daughter(lastSyllable);
  if (!first || !last) return std::nullopt;
  return std::pair{item_as(first, "Segment"), item_as(last, "Segment")};
}

// Every token with a spoken word gets one entry: from the end of the segment before its first
// sound (the pause or the word before) to the end of its last sound.
QList<SpokenWord> tokenTimings(cst_utterance* utterance, double seconds) {
  QList<SpokenWord> words;
  cst_relation* tokens = utt_relation(utterance, "Token");
  for (cst_item* token = tokens ? relation_head(tokens) : nullptr; token; token = item_next(token)) {
    std::optional<double> start;
    double end = 0;
    for (cst_item* word = item_daughter(token); word; word = item_next(word)) {
      const auto segments = segmentsOf(word);
      if (!segments || !segments->first || !segments->second) continue;
      if (!start) {
        const cst_item* before = item_prev(segments->first);
        start = before ? double(item_feat_float(before, "end")) : 0.0;
      }
      end = double(item_feat_float(segments->second, "end"));
    }
    if (!start) continue;
    const double begin = std::clamp(*start, 0.0, seconds);
    words.append({QString::fromUtf8(item_feat_string(token, "name")), begin, std::clamp(end, begin, seconds)});
  }
  return words;
}

std::vector<std::int16_t> resampled(const cst_wave* wave, int rate, Error& error) {
  const auto* samples = wave->samples;
  const int count = wave->num_samples;
  if (wave->sample_rate == rate) return {samples, samples + count};
  auto resampler = AudioResampler::create(1, wave->sample_rate, rate);
  if (!resampler) {
    error = resampler.error();
    return {};
  }
  std::vector<float> input(static_cast<size_t>(count));
  std::transform(samples, samples + count, input.begin(), [](std::int16_t s) { return float(s) / 32768.0f; });
  std::vector<float> output;
  output.reserve(size_t(double(count) * rate / wave->sample_rate) + 64);
  if (auto converted = (*resampler)->convert(input.data(), count, output); !converted) {
    error = converted.error();
    return {};
  }
  if (auto flushed = (*resampler)->flush(output); !flushed) {
    error = flushed.error();
    return {};
  }
  std::vector<std::int16_t> result(output.size());
  std::transform(output.begin(), output.end(), result.begin(), [](float s) {
    return std::int16_t(std::lround(std::clamp(s, -1.0f, 32767.0f / 32768.0f) * 32768.0f));
  });
  return result;
}

// Flite's own reading of tokens misreads what document text is full of: a dotted leader glued to
// its page number ("Conventions.....11") becomes a decimal ("point one one"), a section number
// ("1.2.1") "one two point one", and a leader of underscores is read out. Leaders become one
// sentence break and a section number's dots the word its readers say.
QString readableForFlite(const QString& text) {
  static const QRegularExpression leaders(
      QStringLiteral("(?:\\s*[._\\x{00B7}\\x{2022}\\x{2024}\\x{2025}\\x{2026}]){2,}\\s*"),
      QRegularExpression::UseUnicodePropertiesOption);
  static const QRegularExpression sections(QStringLiteral("(?<![\\d.])\\d+(?:\\.\\d+){2,}(?![\\d])"));
  QString readable = text;
  QList<QRegularExpressionMatch> found;
  for (auto it = sections.globalMatch(readable); it.hasNext();) found.append(it.next());
  for (auto match = found.crbegin(); match != found.crend(); ++match) {
    readable.replace(match->capturedStart(), match->capturedLength(),
                     match->captured().split(QLatin1Char('.')).join(QStringLiteral(" point ")));
  }
  return readable.replace(leaders, QStringLiteral(". "));
}

// Synthesises under the lock and hands the utterance to `read` before it goes.
Result<void> withUtterance(const QString& text, const QString& voiceName, float speed,
                           const std::function<Result<void>(cst_utterance*)>& read) {
  if (text.trimmed().isEmpty()) return fail(QStringLiteral("There is no text to synthesise"));
  if (!std::isfinite(speed) || speed <= 0) return fail(QStringLiteral("The speaking rate must be a positive number"));
  std::lock_guard lock(fliteMutex);
  const auto voice = voiceLocked(voiceName);
  if (!voice) return std::unexpected(voice.error());
  // The stretch is a feature of the shared voice: set for every call, under the lock.
  flite_feat_set_float((*voice)->features, "duration_stretch", 1.0f / std::clamp(speed, slowest, fastest));
  const QByteArray utf8 = readableForFlite(text).toUtf8();
  const Utterance utterance(flite_synth_text(utf8.constData(), *voice));
  if (!utterance) return fail(QStringLiteral("Speech synthesis failed"));
  return read(utterance.get());
}
}  // namespace

const QStringList& FliteSynthesizer::voices() {
  static const QStringList names{QStringLiteral("slt"), QStringLiteral("rms"), QStringLiteral("awb"),
                                 QStringLiteral("kal")};
  return names;
}

bool FliteSynthesizer::hasVoice(const QString& voice) { return voices().contains(voice); }

Result<void> FliteSynthesizer::warm(const QString& voice) {
  std::lock_guard lock(fliteMutex);
  const auto loaded = voiceLocked(voice);
  if (!loaded) return std::unexpected(loaded.error());
  return {};
}

Result<FliteSynthesizer::Speech> FliteSynthesizer::synthesize(const QString& text, const QString& voice, float speed) {
  Speech speech;
  auto made = withUtterance(text, voice, speed, [&speech](cst_utterance* utterance) -> Result<void> {
    const cst_wave* wave = utt_wave(utterance);
    if (!wave || wave->num_samples <= 0 || wave->sample_rate <= 0) {
      return fail(QStringLiteral("Speech synthesis produced no audio"));
    }
    const double seconds = double(wave->num_samples) / wave->sample_rate;
    speech.words = tokenTimings(utterance, seconds);
    Error error;
    speech.samples = resampled(wave, outputRate, error);
    if (speech.samples.empty()) {
      return fail(error.message.isEmpty() ? QStringLiteral("Speech synthesis produced no audio") : error.message);
    }
    speech.sampleRate = outputRate;
    // The converter's length can differ from the source's by a few samples; the words stay inside.
    for (SpokenWord& word : speech.words) {
      word.endTime = std::min(word.endTime, speech.seconds());
      word.startTime = std::min(word.startTime, word.endTime);
    }
    return {};
  });
  if (!made) return std::unexpected(made.error());
  return speech;
}

Result<QStringList> FliteSynthesizer::spokenWords(const QString& text, const QString& voice) {
  QStringList words;
  auto read = withUtterance(text, voice, 1.0f, [&words](cst_utterance* utterance) -> Result<void> {
    cst_relation* relation = utt_relation(utterance, "Word");
    for (cst_item* word = relation ? relation_head(relation) : nullptr; word; word = item_next(word)) {
      if (!segmentsOf(word)) continue;
      // The lexicon keeps the letter "a" apart from the article as "_a".
      QString name = QString::fromUtf8(item_feat_string(word, "name"));
      if (name.size() > 1 && name.startsWith(QLatin1Char('_'))) name.remove(0, 1);
      words.append(name);
    }
    return {};
  });
  if (!read) return std::unexpected(read.error());
  return words;
}
