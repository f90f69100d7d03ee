/*
 * Turns text into 16-bit audio samples with start and end times for its words, and single words
 * into CMU phones, through the espeak-ng library. The engine belongs to the whole process, so
 * whatever uses it first takes one lock and starts it if that has not been tried; speaking and
 * spelling then each select their own voice. During synthesis the engine hands audio and events to
 * a callback, which finds its target through a shared pointer, and the events become word times
 * once the audio is complete. Choosing a voice name is plain string work and needs no lock.
 */
#include "platform/speech/EspeakSynthesizer.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <utility>

// A speed of 1 has to mean the engine's own normal rate, so the build stops if the two constants
// drift apart.
static_assert(EspeakSynthesizer::normalRate == espeakRATE_NORMAL);

namespace {
QString statusText(espeak_ng_STATUS status) {
  char buffer[512] = {};
  espeak_ng_GetStatusCodeMessage(status, buffer, sizeof buffer);
  return QString::fromLocal8Bit(buffer);
}

// Gathers what one synthesis delivers. The samples go straight into a vector owned by the caller,
// which must outlive the synthesis; the marks are kept here in the order the engine reports them.
struct Collected {
  std::vector<std::int16_t>* samples;
  struct Mark {
    int type;
    int textPosition;  // 1-based, in characters
    int length;
    // Milliseconds from the start of the audio, not a sample index.
    int audioMs;
  };
  std::vector<Mark> marks;
};

// The engine's state is the process's, so its lock and start-up outcome are too.
std::mutex espeakEngineMutex;
// Together with the error below this gives three states: not tried, tried and running (no error),
// tried and failed (error kept). Read and write both only under the engine's lock.
bool espeakEngineTried = false;
std::optional<Error> espeakEngineError;

// The synthesis in progress; set and cleared under the engine's lock.
Collected* current = nullptr;

// Called by the engine, possibly many times for one text, so it appends and never replaces.
// Returning 0 tells the engine to carry on.
int collect(short* wav, int count, espeak_EVENT* events) {
  Collected* target = current;
  if (!target) return 0;
  for (espeak_EVENT* event = events; event && event->type != espeakEVENT_LIST_TERMINATED; ++event) {
    if (event->type == espeakEVENT_WORD || event->type == espeakEVENT_END ||
        event->type == espeakEVENT_MSG_TERMINATED) {
      target->marks.push_back({event->type, event->text_position, event->length, event->audio_position});
    }
  }
  // The engine may call with events but no audio, so a null buffer or a zero count adds nothing.
  if (wav && count > 0) target->samples->insert(target->samples->end(), wav, wav + count);
  return 0;
}

// Words with their times: a word ends where the next word, or the end of its clause, begins.
QList<EspeakSynthesizer::SpokenWord> wordTimings(const std::vector<Collected::Mark>& marks, const std::u32string& text,
                                                 double totalSeconds) {
  // Example: word marks at 0 ms (position 1, length 5) and 400 ms (position 7, length 5), then an
  // end mark at 900 ms, over "Hello world" give Hello 0 to 0.4 s and world 0.4 to 0.9 s.
  QList<EspeakSynthesizer::SpokenWord> words;
  for (size_t i = 0; i < marks.size(); ++i) {
    const auto& mark = marks[i];
    if (mark.type != espeakEVENT_WORD || mark.textPosition < 1 || mark.length <= 0) continue;
    // Positions count whole characters, which is why the text comes as UTF-32: in UTF-16 a
    // character such as an emoji takes two units and would shift every later word.
    const size_t start = static_cast<size_t>(mark.textPosition - 1);
    if (start >= text.size()) continue;
    const std::u32string word = text.substr(start, static_cast<size_t>(mark.length));
    double end = totalSeconds;
    for (size_t j = i + 1; j < marks.size(); ++j) {
      // An end mark at the word's own time is passed over, as it would leave the word no length. A
      // following word mark always ends it, even at the same time.
      if (marks[j].audioMs > mark.audioMs || marks[j].type == espeakEVENT_WORD) {
        end = marks[j].audioMs / 1000.0;
        break;
      }
    }
    const double begin = mark.audioMs / 1000.0;
    // The end is held within the audio but never before the start: with 2.1 s of audio, a word
    // from 2.0 to 2.3 s ends at 2.1, and one starting at 2.2 gets no length.
    words.append({QString::fromUcs4(word.data(), static_cast<qsizetype>(word.size())), begin,
                  std::max(begin, std::min(end, totalSeconds))});
  }
  return words;
}

// espeak-ng's American English phoneme names, as it spells them with a separator, and the CMU
// dictionary's phones for each; stress marks carry no phone.
const QHash<QString, QStringList>& cmuPhonesOfEspeak() {
  static const QHash<QString, QStringList> phones = [] {
    QHash<QString, QStringList> table;
    // One engine phoneme can stand for several phones: "AA R" is split into two list entries.
    const auto add = [&table](const char* espeak, const char* cmu) {
      table.insert(QString::fromLatin1(espeak), QString::fromLatin1(cmu).split(QLatin1Char(' '), Qt::SkipEmptyParts));
    };
    // Vowels and diphthongs.
    for (const auto& [espeak, cmu] : std::initializer_list<std::pair<const char*, const char*>>{
             {"a", "AE"},    {"aa", "AE"},     {"a#", "AH"},     {"A:", "AA"},    {"A@", "AA R"},   {"A", "AA"},
             {"aI", "AY"},   {"aI@", "AY ER"}, {"aI3", "AY ER"}, {"aU", "AW"},    {"aU@", "AW ER"}, {"e", "EH"},
             {"E", "EH"},    {"e@", "EH R"},   {"eI", "EY"},     {"@", "AH"},     {"@2", "AH"},     {"@5", "AH"},
             {"@L", "AH L"}, {"@-", "AH"},     {"3", "ER"},      {"3:", "ER"},    {"i", "IY"},      {"i:", "IY"},
             {"I", "IH"},    {"I2", "IH"},     {"I#", "IH"},     {"i@", "IY ER"}, {"i@3", "IY R"},  {"I@", "IH R"},
             {"0", "AA"},    {"O:", "AO"},     {"O", "AO"},      {"O@", "AO R"},  {"o@", "AO R"},   {"OI", "OY"},
             {"oU", "OW"},   {"o", "OW"},      {"U", "UH"},      {"U@", "UH R"},  {"u:", "UW"},     {"u", "UW"},
             {"V", "AH"},    {"aI@3", "AY ER"}}) {
      add(espeak, cmu);
    }
    // Consonants.
    for (const auto& [espeak, cmu] : std::initializer_list<std::pair<const char*, const char*>>{
             {"p", "P"},  {"b", "B"}, {"t", "T"},  {"t#", "T"},  {"d", "D"},   {"d#", "D"}, {"k", "K"},  {"g", "G"},
             {"f", "F"},  {"v", "V"}, {"T", "TH"}, {"D", "DH"},  {"s", "S"},   {"z", "Z"},  {"S", "SH"}, {"Z", "ZH"},
             {"h", "HH"}, {"m", "M"}, {"n", "N"},  {"n-", "N"},  {"N", "NG"},  {"l", "L"},  {"l/", "L"}, {"r", "R"},
             {"r-", "R"}, {"w", "W"}, {"j", "Y"},  {"tS", "CH"}, {"dZ", "JH"}, {"x", "K"},  {"z#", "Z"}, {"m-", "M"}}) {
      add(espeak, cmu);
    }
    return table;
  }();
  return phones;
}

// The caller must already hold the engine's lock. Start-up is attempted once per process; a
// failure is kept and returned to every later call without another attempt.
Result<void> warmEspeakEngineLocked() {
  if (espeakEngineTried) {
    if (espeakEngineError) return std::unexpected(*espeakEngineError);
    return {};
  }
  espeakEngineTried = true;
  espeak_ng_InitializePath(nullptr);
  espeak_ng_ERROR_CONTEXT context = nullptr;
  espeak_ng_STATUS status = espeak_ng_Initialize(&context);
  // Synchronous mode makes synthesis deliver its audio through the callback before it returns,
  // which lets the target be a local of the calling function.
  if (status == ENS_OK) status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr);
  if (context) espeak_ng_ClearErrorContext(&context);
  if (status != ENS_OK) {
    espeakEngineError = Error{QStringLiteral("The speech engine could not start: ") + statusText(status)};
    return std::unexpected(*espeakEngineError);
  }
  espeak_SetSynthCallback(collect);
  return {};
}
}  // namespace

// Optional: it only moves the start-up cost ahead of the first use. Code that already holds the
// lock must call the locked variant instead, as this mutex cannot be taken twice by one thread.
Result<void> EspeakSynthesizer::warm() {
  std::lock_guard lock(espeakEngineMutex);
  return warmEspeakEngineLocked();
}

// The match is exact and case-sensitive, with no fallback on the prefix: a new name fails until it
// has a row in the table.
Result<QString> EspeakSynthesizer::voiceForKokoro(const QString& kokoroVoice) {
  // Accent from the first letter ("en" is British English), sex from the second; each name keeps a
  // variant of its own so the voices stay distinguishable.
  static const QHash<QString, QString> voices{
      {QStringLiteral("af_heart"), QStringLiteral("en-us+f3")},
      {QStringLiteral("af_bella"), QStringLiteral("en-us+f2")},
      {QStringLiteral("af_nicole"), QStringLiteral("en-us+f4")},
      {QStringLiteral("af_sky"), QStringLiteral("en-us+f5")},
      {QStringLiteral("af_sarah"), QStringLiteral("en-us+f1")},
      {QStringLiteral("af_nova"), QStringLiteral("en-us+Annie")},
      {QStringLiteral("am_adam"), QStringLiteral("en-us+m3")},
      {QStringLiteral("am_michael"), QStringLiteral("en-us+m1")},
      {QStringLiteral("am_echo"), QStringLiteral("en-us+m2")},
      {QStringLiteral("am_eric"), QStringLiteral("en-us+m4")},
      {QStringLiteral("am_liam"), QStringLiteral("en-us+m5")},
      {QStringLiteral("bf_emma"), QStringLiteral("en+f3")},
      {QStringLiteral("bf_isabella"), QStringLiteral("en+f2")},
      {QStringLiteral("bm_george"), QStringLiteral("en+m3")},
      {QStringLiteral("bm_lewis"), QStringLiteral("en+m1")},
      {QStringLiteral("bm_fable"), QStringLiteral("en+m2")},
  };
  const auto found = voices.constFind(kokoroVoice);
  if (found == voices.constEnd()) return fail(QStringLiteral("Unknown Kokoro voice: %1").arg(kokoroVoice));
  return *found;
}

// Example: style "F1" with "en" gives "en-us+f1", and "M3" with " pt-BR " gives "pt-br+m3". The
// language is trimmed and lowercased first; the style must match as it stands.
Result<QString> EspeakSynthesizer::voiceForStyle(const QString& style, const QString& language) {
  static const QRegularExpression styles(QStringLiteral("^([FM])([1-5])$"));
  const auto match = styles.match(style);
  if (!match.hasMatch()) return fail(QStringLiteral("Unknown voice style: %1").arg(style));
  // Only plain language tags reach the engine's voice lookup.
  static const QRegularExpression tags(QStringLiteral("^[a-z]{2,3}(-[a-z0-9]{2,8})*$"));
  const QString tag = language.trimmed().toLower();
  if (!tags.match(tag).hasMatch()) return fail(QStringLiteral("Unknown language: %1").arg(language));
  // Only the bare "en" is redirected, since the engine reads it as British; "en-gb" passes through
  // unchanged.
  const QString base = tag == QLatin1String("en") ? QStringLiteral("en-us") : tag;
  return base + QLatin1Char('+') + match.captured(1).toLower() + match.captured(2);
}

// Accepts 1 to 64 ASCII characters starting with a letter or digit. Slashes, dots and spaces are
// refused, so a name cannot spell a file path.
bool EspeakSynthesizer::isPlainVoiceName(const QString& voice) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_+-]{0,63}$"));
  return plain.match(voice).hasMatch();
}

Result<EspeakSynthesizer::Speech> EspeakSynthesizer::synthesize(const QString& text, const QString& espeakVoice,
                                                                float speed) {
  if (text.trimmed().isEmpty()) return fail(QStringLiteral("There is no text to synthesise"));
  if (!std::isfinite(speed) || speed <= 0) return fail(QStringLiteral("The speaking rate must be a positive number"));

  if (!isPlainVoiceName(espeakVoice)) return fail(QStringLiteral("The speech engine has no voice %1").arg(espeakVoice));

  // Held until the return, because the voice, the rate and the callback's target are all shared by
  // the process.
  std::lock_guard lock(espeakEngineMutex);
  if (auto ready = warmEspeakEngineLocked(); !ready) return std::unexpected(ready.error());
  espeak_ng_STATUS status = espeak_ng_SetVoiceByName(espeakVoice.toUtf8().constData());
  if (status != ENS_OK) {
    return fail(QStringLiteral("The speech engine has no voice %1: %2").arg(espeakVoice, statusText(status)));
  }
  // With a normal rate of 175, speed 1.5 gives 263 words a minute; 0.25 would give 44 and is
  // raised to 80, and 3 would give 525 and is lowered to 450.
  const int rate = std::clamp(static_cast<int>(std::lround(normalRate * speed)), 80, 450);
  espeak_ng_SetParameter(espeakRATE, rate, 0);
  espeak_ng_SetParameter(espeakPITCH, normalPitch, 0);

  Speech speech;
  speech.sampleRate = espeak_ng_GetSampleRate();
  Collected collected{&speech.samples, {}};
  current = &collected;
  // The byte array keeps a zero after its last byte; the size passed below is one larger to
  // include it.
  const QByteArray utf8 = text.toUtf8();
  // Plain text only: markup in the text is read, never interpreted.
  status = espeak_ng_Synthesize(utf8.constData(), static_cast<size_t>(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                                espeakCHARS_UTF8, nullptr, nullptr);
  if (status == ENS_OK) status = espeak_ng_Synchronize();
  // Cleared before any return below, since the target is a local and the pointer would otherwise
  // outlive it.
  current = nullptr;
  if (status != ENS_OK) return fail(QStringLiteral("Speech synthesis failed: ") + statusText(status));
  if (speech.samples.empty()) return fail(QStringLiteral("Speech synthesis produced no audio"));

  // 44100 samples at 22050 Hz make 2 seconds.
  const double seconds = static_cast<double>(speech.samples.size()) / speech.sampleRate;
  speech.words = wordTimings(collected.marks, text.toStdU32String(), seconds);
  return speech;
}

// Example: a reading spelled "k 'a t" loses its stress mark and becomes "K AE T". Letters and
// inner apostrophes pass, as in "don't"; an empty word, digits or a hyphen fail before the engine
// is touched.
Result<QString> EspeakSynthesizer::recogniserPronunciation(const QString& word) {
  static const QRegularExpression letters(QStringLiteral("^[A-Za-z][A-Za-z']*$"));
  if (!letters.match(word).hasMatch()) return fail(QStringLiteral("Not a word to pronounce: %1").arg(word));
  std::lock_guard lock(espeakEngineMutex);
  if (auto ready = warmEspeakEngineLocked(); !ready) return std::unexpected(ready.error());
  // The phone table holds American phoneme names, so the voice is fixed here. It stays selected
  // afterwards, which is harmless because synthesis sets its own voice each time.
  if (const espeak_ng_STATUS status = espeak_ng_SetVoiceByName("en-us"); status != ENS_OK) {
    return fail(QStringLiteral("The speech engine has no American English voice: ") + statusText(status));
  }
  const QByteArray utf8 = word.toUtf8();
  const void* at = utf8.constData();
  QString spelled;
  // The engine's own phoneme names, one space between each.
  while (at) {
    // Each call reads one stretch of text, moves the pointer past it and sets it to null at the
    // end, which ends the loop. The separator character sits above the low eight bits of the mode;
    // without it "tS" (CH) could not be told from "t" and "S" (T SH).
    const char* phonemes = espeak_TextToPhonemes(&at, espeakCHARS_UTF8, int(' ') << 8);
    if (phonemes) spelled += QLatin1Char(' ') + QString::fromUtf8(phonemes);
  }
  QStringList phones;
  for (QString phoneme : spelled.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    // Marks are attached to phonemes, so they are stripped from each piece after the split; a
    // piece made only of marks ends up empty and is skipped.
    phoneme.remove(QRegularExpression(QStringLiteral("[',;%=_|]")));
    if (phoneme.isEmpty()) continue;
    const auto found = cmuPhonesOfEspeak().constFind(phoneme);
    // One unknown phoneme fails the whole word, as leaving it out would return a pronunciation
    // with a sound missing.
    if (found == cmuPhonesOfEspeak().constEnd()) {
      return fail(QStringLiteral("No recogniser phone for \"%1\" in %2").arg(phoneme, word));
    }
    phones += *found;
  }
  if (phones.isEmpty()) return fail(QStringLiteral("The speech engine has no reading of %1").arg(word));
  return phones.join(QLatin1Char(' '));
}
