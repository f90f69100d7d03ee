#include "platform/audio/AudioFileReader.h"
#include "platform/speech/EspeakSynthesizer.h"
#include "platform/speech/SpeechSynthesizer.h"
#include "support/FakeSpeakers.h"
#include "support/Waiting.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The platform voice with outputs the test pulls: each utterance gets an output of its own.
class SpeechSynthesizerTest : public ::testing::Test {
 protected:
  FakeSpeakers speakers;
  SpeechSynthesizer synthesizer{speakers.factory()};
  QSignalSpy finished{&synthesizer, &SpeechSynthesizer::finished};
  QSignalSpy failed{&synthesizer, &SpeechSynthesizer::failed};

  // Waits for the worker's synthesis: sound is ready to come out.
  bool waitForVoice() {
    return waitUntil([this] { return synthesizer.isAudible() || !failed.isEmpty(); });
  }

  qint64 pull(double seconds) { return speakers.pull(seconds); }

  // Pulls until the utterance has finished; the seconds of output that took.
  double speakToTheEnd() {
    double seconds = 0;
    const qsizetype before = finished.size();
    while (finished.size() == before && seconds < 60) {
      pull(0.1);
      seconds += 0.1;
    }
    return seconds;
  }
};

}  // namespace

TEST_F(SpeechSynthesizerTest, AnUtteranceIsSpokenToItsEndOnceAndItsRateScalesTheSpeed) {
  const QString question = QStringLiteral("Which organelle makes most of the energy in a cell?");
  synthesizer.speak({question, std::nullopt, 0.5f});
  EXPECT_TRUE(synthesizer.isSpeaking());
  ASSERT_TRUE(waitForVoice());
  ASSERT_TRUE(failed.isEmpty()) << failed.first().first().toString().toStdString();
  const double normal = speakToTheEnd();
  EXPECT_EQ(finished.size(), 1);
  EXPECT_FALSE(synthesizer.isSpeaking());
  pull(0.5);
  EXPECT_EQ(finished.size(), 1) << "an end is told once";

  // A rate of 1 is twice the normal speed; a voice the engine lacks gives way to US English.
  synthesizer.speak({question, QStringLiteral("no-such-voice"), 1.0f});
  ASSERT_TRUE(waitForVoice());
  ASSERT_TRUE(failed.isEmpty());
  const double fast = speakToTheEnd();
  EXPECT_EQ(finished.size(), 2);
  EXPECT_GT(fast / normal, 0.35);
  EXPECT_LT(fast / normal, 0.7);
}

TEST_F(SpeechSynthesizerTest, PausedSpeechHoldsItsPlaceAndStoppedSpeechNeverFinishes) {
  synthesizer.speak({QStringLiteral("The mitochondrion is the powerhouse of the cell."), std::nullopt, 0.5f});
  ASSERT_TRUE(waitForVoice());
  EXPECT_GT(pull(0.4), 0);
  EXPECT_TRUE(synthesizer.pauseSpeaking());
  EXPECT_FALSE(synthesizer.pauseSpeaking());
  EXPECT_TRUE(synthesizer.isSpeaking());
  EXPECT_FALSE(synthesizer.isAudible());
  EXPECT_EQ(pull(1.0), 0) << "nothing is heard while paused";
  EXPECT_TRUE(synthesizer.continueSpeaking());
  EXPECT_GT(pull(0.3), 0);

  EXPECT_TRUE(synthesizer.stopSpeaking());
  EXPECT_FALSE(synthesizer.isSpeaking());
  EXPECT_FALSE(synthesizer.stopSpeaking());
  for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(finished.isEmpty());

  // Stopped while the worker was still making it: the late result is dropped.
  synthesizer.speak({QStringLiteral("A second question nobody hears."), std::nullopt, 0.5f});
  synthesizer.stopSpeaking();
  synthesizer.speak({QStringLiteral("Short."), std::nullopt, 0.5f});
  ASSERT_TRUE(waitForVoice());
  speakToTheEnd();
  EXPECT_EQ(finished.size(), 1);
}

TEST(EspeakSynthesizerTest, SpeechBecomesAWholeWavFileInMemory) {
  EspeakSynthesizer engine;
  const auto speech = engine.synthesize(QStringLiteral("Hello there."), QStringLiteral("en-us"), 1.0f);
  ASSERT_TRUE(speech) << speech.error().message.toStdString();
  const QByteArray wav = speech->wavBytes();
  ASSERT_EQ(wav.size(), qsizetype(44 + speech->samples.size() * 2));
  EXPECT_TRUE(wav.startsWith("RIFF"));
  const auto reader = AudioFileReader::open(wav);
  ASSERT_TRUE(reader);
  EXPECT_EQ((*reader)->frames(), qint64(speech->samples.size()));
  EXPECT_EQ((*reader)->sampleRate(), speech->sampleRate);
  // Names that could lead the engine's lookup to a file are never looked up.
  for (const char* bad : {"../../etc/passwd", "/tmp/voice", "en us", ""}) {
    EXPECT_FALSE(engine.synthesize(QStringLiteral("Hello."), bad, 1.0f)) << bad;
  }
}

TEST(EspeakSynthesizerTest, AWordIsPronouncedInTheRecognisersPhones) {
  EspeakSynthesizer engine;
  // Words the recogniser's dictionary has, as it spells them, and words it lacks.
  const std::pair<const char*, const char*> cases[] = {
      {"judge", "JH AH JH"},
      {"thought", "TH AO T"},
      {"church", "CH ER CH"},
      {"measure", "M EH ZH ER"},
      {"sing", "S IH NG"},
      {"yes", "Y EH S"},
      {"boy", "B OY"},
      {"house", "HH AW S"},
      {"xticks", "EH K S T IH K S"},
      {"linsolve", "L IH N S AA L V"},
      {"Octfile", "AA K T F AY L"},
  };
  for (const auto& [word, phones] : cases) {
    const auto pronounced = engine.recogniserPronunciation(QString::fromLatin1(word));
    ASSERT_TRUE(pronounced) << word << ": " << pronounced.error().message.toStdString();
    EXPECT_EQ(*pronounced, QString::fromLatin1(phones)) << word;
  }
  for (const char* notAWord : {"", "x2", "two words", "-", "don't!"}) {
    EXPECT_FALSE(engine.recogniserPronunciation(QString::fromLatin1(notAWord))) << notAWord;
  }
}
