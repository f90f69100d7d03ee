/*
 * Checks offline speech from end to end: text becomes samples with a time for each word, and a
 * voice id plus a language becomes an engine and one of its voices. The synthesizer tests compare
 * durations, word order and the WAV bytes, which are read back through the audio file reader. The
 * voice tests go through tables of ids and languages, and confirm that the Flite voice chosen for
 * an id is one the synthesizer has.
 */
#include "platform/audio/AudioFileReader.h"
#include "platform/speech/FliteSynthesizer.h"
#include "platform/speech/LocalVoices.h"

#include <gtest/gtest.h>

namespace {
// Drops the timings so that the order and wording of a whole result can be compared in one
// expectation.
QStringList texts(const QList<SpokenWord>& words) {
  QStringList result;
  for (const SpokenWord& word : words) result.append(word.text);
  return result;
}
}  // namespace

TEST(FliteSynthesizerTest, EverySpokenTokenHasOneTimedEntryInOrderWithinTheAudio) {
  FliteSynthesizer flite;
  // Punctuation, a number and an abbreviation that its reading expands, a dash that says nothing.
  const QString text = QStringLiteral("Chapter 12 begins here, and Dr. Smith reads it \u2014 slowly.");
  // Entries keep the written form: 12 and Dr stay single tokens even though they are spoken as
  // other words. The comma, the full stops and the dash get no entry, so a reader can match each
  // entry to the text.
  const QStringList tokens{"Chapter", "12", "begins", "here", "and", "Dr", "Smith", "reads", "it", "slowly"};
  for (const QString& voice : FliteSynthesizer::voices()) {
    const auto speech = flite.synthesize(text, voice, 1.0f);
    ASSERT_TRUE(speech) << voice.toStdString() << ": " << speech.error().message.toStdString();
    EXPECT_EQ(speech->sampleRate, FliteSynthesizer::outputRate) << voice.toStdString();
    // Ten words take between one and eight seconds to say.
    EXPECT_GT(speech->seconds(), 1.0) << voice.toStdString();
    EXPECT_LT(speech->seconds(), 8.0) << voice.toStdString();
    EXPECT_EQ(texts(speech->words), tokens) << voice.toStdString();
    // Each word may start no earlier than the previous one ended, so entries never overlap, though
    // gaps for pauses are allowed.
    double previousEnd = 0;
    for (const SpokenWord& word : speech->words) {
      EXPECT_GE(word.startTime, previousEnd) << word.text.toStdString();
      EXPECT_GT(word.endTime, word.startTime) << word.text.toStdString();
      EXPECT_LE(word.endTime, speech->seconds()) << word.text.toStdString();
      previousEnd = word.endTime;
    }
    // The words fill the audio but for the pauses at either end.
    EXPECT_GT(speech->words.last().endTime, 0.8 * speech->seconds()) << voice.toStdString();
  }
}

TEST(FliteSynthesizerTest, SpeedScalesTheSpeechAndTheWavHoldsItWhole) {
  FliteSynthesizer flite;
  const QString text = QStringLiteral("Reading slowly helps the mind keep every careful idea in view.");
  const auto normal = flite.synthesize(text, QStringLiteral("slt"), 1.0f);
  const auto fast = flite.synthesize(text, QStringLiteral("slt"), 2.0f);
  const auto slow = flite.synthesize(text, QStringLiteral("slt"), 0.5f);
  ASSERT_TRUE(normal && fast && slow);
  // Exact scaling would give 0.5 and 2 times the normal length; the looser bounds prove the
  // direction and a clear effect without requiring precision.
  EXPECT_LT(fast->seconds(), 0.7 * normal->seconds());
  EXPECT_GT(slow->seconds(), 1.5 * normal->seconds());
  // The stretch is set for every call: a fast call leaves the shared voice at its normal pace.
  const auto again = flite.synthesize(text, QStringLiteral("slt"), 1.0f);
  ASSERT_TRUE(again);
  // Equal sample counts after calls at 2.0 and 0.5 show that neither speed carried over into this
  // one.
  EXPECT_EQ(again->samples.size(), normal->samples.size());

  const auto reader = AudioFileReader::open(normal->wavBytes());
  ASSERT_TRUE(reader);
  EXPECT_EQ((*reader)->sampleRate(), FliteSynthesizer::outputRate);
  // One frame per sample means the WAV is mono and nothing was cut off or padded.
  EXPECT_EQ((*reader)->frames(), qint64(normal->samples.size()));
}

TEST(FliteSynthesizerTest, BadRequestsFailWithAReason) {
  FliteSynthesizer flite;
  struct Case {
    QString text;
    QString voice;
    float speed;
    const char* message;
  };
  // The name ../slt contains a real voice, so names must match as a whole. NaN compares false with
  // everything, so a test for speed <= 0 alone would let it through; the check has to require that
  // the speed is greater than zero.
  const Case cases[] = {
      {"Hello.", "kal16", 1.0f, "The speech engine has no voice kal16"},
      {"Hello.", "../slt", 1.0f, "The speech engine has no voice ../slt"},
      {" \n", "slt", 1.0f, "There is no text to synthesise"},
      {"Hello.", "slt", 0.0f, "The speaking rate must be a positive number"},
      {"Hello.", "slt", std::numeric_limits<float>::quiet_NaN(), "The speaking rate must be a positive number"},
  };
  for (const Case& c : cases) {
    const auto speech = flite.synthesize(c.text, c.voice, c.speed);
    ASSERT_FALSE(speech) << c.message;
    EXPECT_EQ(speech.error().message, c.message);
  }
  // Warming an unknown voice reports failure through its result, so a caller can tell it from a
  // voice that is ready.
  EXPECT_FALSE(flite.warm(QStringLiteral("en-us")));
  EXPECT_TRUE(flite.warm(QStringLiteral("awb")));
}

TEST(LocalVoicesTest, EachIdHasOneFliteVoiceInEnglishAndItsOwnVariantInOtherLanguages) {
  using LocalVoices::Engine;
  struct Case {
    const char* id;
    const char* language;
    Engine engine;
    const char* voice;
  };
  // In English the id alone decides: af and bf give slt, am gives rms and bm gives awb, even where
  // the language names another region. An empty language counts as English and case is ignored.
  // Other languages go to eSpeak as language plus variant, so M4 with es becomes es+m4, and zh is
  // renamed to cmn.
  const Case cases[] = {
      {"af_heart", "", Engine::flite, "slt"},
      {"af_nova", "en", Engine::flite, "slt"},
      {"bf_emma", "en-GB", Engine::flite, "slt"},
      {"am_adam", "", Engine::flite, "rms"},
      {"am_liam", "EN", Engine::flite, "rms"},
      {"bm_george", "", Engine::flite, "awb"},
      {"bm_fable", "en-us", Engine::flite, "awb"},
      {"af_heart", "de", Engine::espeak, "de+f3"},
      {"am_michael", "fr", Engine::espeak, "fr+m1"},
      {"bm_lewis", "ru", Engine::espeak, "ru+m1"},
      {"af_heart", "zh", Engine::espeak, "cmn+f3"},
      {"F2", "en", Engine::flite, "slt"},
      {"M1", "en", Engine::flite, "rms"},
      {"M2", "en", Engine::flite, "awb"},
      {"M4", "es", Engine::espeak, "es+m4"},
      {"F5", "pt-br", Engine::espeak, "pt-br+f5"},
  };
  for (const Case& c : cases) {
    const QString id = QString::fromLatin1(c.id);
    // Style ids start with a capital F or M and the other ids with a lower-case letter, so the
    // first character is enough to pick the resolver.
    const auto voice = id.startsWith('F') || id.startsWith('M') ? LocalVoices::forStyle(id, c.language)
                                                                : LocalVoices::forKokoro(id, c.language);
    ASSERT_TRUE(voice) << c.id << " " << c.language << ": " << voice.error().message.toStdString();
    EXPECT_EQ(*voice, (LocalVoices::Voice{c.engine, c.voice})) << c.id << " " << c.language;
  }

  // Every id the application can send has a voice this build carries.
  for (const char* id : {"af_heart",   "af_bella", "af_nicole", "af_sky",  "af_sarah", "af_nova",     "am_adam",
                         "am_michael", "am_echo",  "am_eric",   "am_liam", "bf_emma",  "bf_isabella", "bm_george",
                         "bm_lewis",   "bm_fable", "F1",        "F2",      "F3",       "F4",          "F5",
                         "M1",         "M2",       "M3",        "M4",      "M5"}) {
    const auto flite = LocalVoices::fliteVoice(id);
    ASSERT_TRUE(flite) << id;
    // Links the two tables: a voice name that the mapping returns but the synthesizer lacks would
    // otherwise only fail when someone tried to speak.
    EXPECT_TRUE(FliteSynthesizer::hasVoice(*flite)) << id;
    // Female ids speak with the female voice, male ids with a male one.
    const bool female = QString::fromLatin1(id).contains(QRegularExpression("^(a|b)f_|^F"));
    // Comparing two booleans checks both directions: each female id must give slt, and no male id
    // may.
    EXPECT_EQ(*flite == "slt", female) << id;
  }
}

TEST(LocalVoicesTest, UnknownIdsAndLanguagesThatCouldNameAFileAreRefused) {
  // The flag picks the resolver. Ids are matched with their case, unlike languages, so AF_HEART
  // and m1 are refused, and M6 lies just past the last style. The language rows use valid ids, so
  // only the slash or dots in the language can cause the refusal.
  const std::tuple<bool, const char*, const char*, const char*> cases[] = {
      {true, "zz_nobody", "", "Unknown Kokoro voice: zz_nobody"},
      {true, "AF_HEART", "en", "Unknown Kokoro voice: AF_HEART"},
      {false, "m1", "en", "Unknown voice style: m1"},
      {false, "M6", "de", "Unknown voice style: M6"},
      {true, "af_heart", "../../etc/passwd", "Unknown language: ../../etc/passwd"},
      {false, "F1", "de/x", "Unknown language: de/x"},
  };
  for (const auto& [kokoro, id, language, message] : cases) {
    const auto voice = kokoro ? LocalVoices::forKokoro(id, language) : LocalVoices::forStyle(id, language);
    ASSERT_FALSE(voice) << id << " " << language;
    EXPECT_EQ(voice.error().message, message);
  }
  // This has the form of an eSpeak voice name, the output of the mapping, and must not be accepted
  // as an id.
  EXPECT_FALSE(LocalVoices::fliteVoice("en-us+f3"));
}
