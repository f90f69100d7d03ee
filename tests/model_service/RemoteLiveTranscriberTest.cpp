// The live transcriber: against a scripted service in the test process for its own rules, and
// against the real TarnwickModelService for speech made with the service's own synthesis.
#include "ModelServiceTestSupport.h"
#include "model_service/RemoteLiveTranscriber.h"
#include "model_service/TarnwickModelServiceClient.h"
#include "platform/audio/AudioResampler.h"
#include "support/ManualClockFixture.h"

#include <QDir>
#include <QtEndian>

#include <cmath>
#include <mutex>
#include <numbers>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Operation = ModelServiceRequest::Operation;

namespace {
// Copies the samples in the machine's own byte order, four bytes a sample, which is the form a
// CapturedAudio plane takes in these tests.
QByteArray floatBytes(std::initializer_list<float> samples) {
  QByteArray bytes;
  for (float sample : samples) bytes.append(reinterpret_cast<const char*>(&sample), sizeof sample);
  return bytes;
}

// Reads what was put on the wire, whatever the machine's own byte order. One to three bytes left
// over at the end are ignored, and empty input gives an empty list.
QList<float> littleEndianFloats(const QByteArray& bytes) {
  QList<float> samples;
  for (qsizetype at = 0; at + 4 <= bytes.size(); at += 4) samples << qFromLittleEndian<float>(bytes.constData() + at);
  return samples;
}

// A buffer of a single frame, so its sample doubles as a label for the chunk: monoBuffer(7) turns
// up in the script's log as "process 7".
CapturedAudio monoBuffer(float firstSample, double sampleRate = 16000) {
  return CapturedAudio{
      .sampleRate = sampleRate, .channelCount = 1, .frameLength = 1, .planes = {floatBytes({firstSample})}};
}

// What the scripted service received, and what it answers next.
struct Script {
  // Held by both answer and log, so a test reads a complete log even if a request is being
  // answered at that moment.
  std::mutex mutex;
  QStringList received;                          // "process 2", "start", "finish", ...
  QList<ModelServiceResponse> processAnswers;    // taken in order; success once empty
  // Unlike processAnswers this is not used up: it answers each finish until a test replaces it.
  // With none set, finish succeeds without a transcript.
  std::optional<ModelServiceResponse> finishAnswer;

  // Logs the request first and picks the answer second, so requests that are answered with a
  // failure are in the log as well. Start and release succeed whatever the script holds, and other
  // operations succeed without leaving an entry.
  ModelServiceResponse answer(const ModelServiceRequest& request, const QByteArray& payload) {
    std::lock_guard lock(mutex);
    switch (request.operation) {
      case Operation::processParakeet:
        // The first sample names the chunk. value(0) gives 0 for an empty payload instead of
        // reading past the end.
        received << QStringLiteral("process %1").arg(littleEndianFloats(payload).value(0));
        return processAnswers.isEmpty() ? ModelServiceResponse::succeeded() : processAnswers.takeFirst();
      case Operation::startParakeet: received << "start"; break;
      case Operation::finishParakeet:
        received << "finish";
        if (finishAnswer) return *finishAnswer;
        break;
      case Operation::releaseParakeet: received << "release"; break;
      default: break;
    }
    return ModelServiceResponse::succeeded();
  }
  QStringList log() {
    std::lock_guard lock(mutex);
    return received;
  }
};

// Passing nullopt makes a successful answer that carries no transcript, which is different from
// one carrying an empty string.
ModelServiceResponse heard(std::optional<QString> transcript, QList<ModelTokenTiming> timings = {}) {
  auto response = ModelServiceResponse::succeeded();
  response.transcript = std::move(transcript);
  response.timings = std::move(timings);
  return response;
}

// The two ways a session can be lost. Inactive makes the transcriber start again and resend its
// chunk; superseded means another session took over, and there it gives up without a restart.
const auto inactive = ModelServiceResponse::failed("session gone", ModelServiceErrorCode::liveSessionInactive);
const auto superseded = ModelServiceResponse::failed("replaced", ModelServiceErrorCode::liveSessionSuperseded);
}  // namespace

class RemoteLiveTranscriberTest : public ManualClockTest {
 protected:
  RemoteLiveTranscriberTest()
      : server([this](const ModelServiceRequest& request, const QByteArray& payload) {
          return script.answer(request, payload);
        }),
        client(options()),
        transcriber(QUuid::createUuid(), &client, &clock) {}

  TarnwickModelServiceClient::Options options() {
    TarnwickModelServiceClient::Options result;
    result.applicationExecutable = QStringLiteral(TARNWICK_BINARY_DIR "/bin/tarnwick");
    result.log = [](const QString&) {};
    return result;
  }
  void append(std::initializer_list<float> firstSamples) {
    for (float sample : firstSamples) ASSERT_TRUE(transcriber.appendAudio(monoBuffer(sample)));
  }

  // The order of these members matters. The server's callback reads script, and the transcriber
  // holds a pointer to client, so each is built after what it uses and destroyed before it.
  Script script;
  InProcessServer server;
  TarnwickModelServiceClient client;
  RemoteLiveTranscriber transcriber;
};

TEST_F(RemoteLiveTranscriberTest, BuffersBecomeInterleavedLittleEndianChunks) {
  ASSERT_TRUE(server.listening());
  // Planes hold one channel each, while the wire format alternates channels within a frame: frame
  // 0 becomes 0.1, -1, frame 1 becomes 0.2, -2, and frame 2 becomes 0.3, -3.
  const CapturedAudio stereo{.sampleRate = 48000,
                             .channelCount = 2,
                             .frameLength = 3,
                             .planes = {floatBytes({0.1f, 0.2f, 0.3f}), floatBytes({-1, -2, -3})}};
  ASSERT_TRUE(transcriber.appendAudio(stereo));
  // Nothing is queued for empty buffers.
  ASSERT_TRUE(transcriber.appendAudio(CapturedAudio{.sampleRate = 48000, .channelCount = 2, .frameLength = 0}));
  // A buffer without channels counts as empty although it claims three frames, and is accepted
  // without error.
  ASSERT_TRUE(transcriber.appendAudio(CapturedAudio{.sampleRate = 48000, .channelCount = 0, .frameLength = 3}));
  ASSERT_EQ(transcriber.pendingBuffers().size(), 1);
  const PCMRequest& chunk = transcriber.pendingBuffers().first();
  EXPECT_EQ(littleEndianFloats(chunk.data), (QList<float>{0.1f, -1, 0.2f, -2, 0.3f, -3}));
  EXPECT_EQ(chunk.sampleRate, 48000);
  EXPECT_EQ(chunk.channelCount, 2);

  struct Case {
    const char* name;
    CapturedAudio buffer;
    const char* message;
  };
  // Each buffer has one thing wrong with it. The 16-bit one has the right size for its two frames,
  // so the format alone refuses it; in the second, channel two brings 4 bytes where two frames
  // need 8; the third announces two channels and brings one plane.
  const Case refused[] = {
      {"16-bit samples",
       {CapturedAudio::SampleFormat::int16, 16000, 1, 2, {QByteArray(4, 0)}},
       "Live audio must be Float32 PCM"},
      {"a plane too short",
       {CapturedAudio::SampleFormat::float32, 16000, 2, 2, {floatBytes({1, 2}), floatBytes({1})}},
       "Live audio buffer is shorter than its frame length"},
      {"a plane missing",
       {CapturedAudio::SampleFormat::float32, 16000, 2, 1, {floatBytes({1})}},
       "Live audio buffer is missing channels"},
  };
  for (const auto& c : refused) {
    const auto appended = transcriber.appendAudio(c.buffer);
    ASSERT_FALSE(appended) << c.name;
    // The false says the session was not superseded: bad input is a plain failure of this call.
    EXPECT_EQ(appended.error(), TranscriberError(RemoteTranscriberError{c.message, false})) << c.name;
  }
  // Refused buffers leave the queue as it was, with the stereo chunk from the start of the test
  // still in it.
  EXPECT_EQ(transcriber.pendingBuffers().size(), 1);
}

TEST_F(RemoteLiveTranscriberTest, AnswersFoldIntoTranscriptAndTimingsTakenOnce) {
  const ModelTokenTiming hello{"hello", 0.1, 0.4}, there{"there", 0.5, 0.8};
  // The second answer brings timings without a transcript, so the two parts of an answer can be
  // checked apart.
  script.processAnswers = {heard("hello", {hello}), heard(std::nullopt, {there})};
  append({1, 2});
  ASSERT_TRUE(QCoro::waitFor(transcriber.processBufferedAudio()));
  EXPECT_EQ(script.log(), (QStringList{"process 1", "process 2"}));
  EXPECT_TRUE(transcriber.pendingBuffers().isEmpty());
  // An answer without a transcript keeps the last one but still brings its timings.
  EXPECT_EQ(transcriber.getPartialTranscript(), "hello");
  EXPECT_EQ(transcriber.consumeTokenTimings(), (QList<ModelTokenTiming>{hello, there}));
  // Reading the timings empties the list, so a caller that polls gets a timing once.
  EXPECT_TRUE(transcriber.consumeTokenTimings().isEmpty());
  // Nothing pending: nothing sent.
  ASSERT_TRUE(QCoro::waitFor(transcriber.processBufferedAudio()));
  EXPECT_EQ(script.log().size(), 2);
}

TEST_F(RemoteLiveTranscriberTest, ALostSessionIsStartedAgainAndTheSameChunkResent) {
  // Four answers for three chunks, since a start takes nothing from this list. Chunk 1 gets "one",
  // chunk 2 gets the lost session, chunk 2 sent again gets "one two", and chunk 3 gets the last.
  script.processAnswers = {heard("one"), inactive, heard("one two"), heard("one two three")};
  append({1, 2, 3});
  ASSERT_TRUE(QCoro::waitFor(transcriber.processBufferedAudio()));
  EXPECT_EQ(script.log(), (QStringList{"process 1", "process 2", "start", "process 2", "process 3"}));
  EXPECT_EQ(transcriber.getPartialTranscript(), "one two three");
}

TEST_F(RemoteLiveTranscriberTest, TheFourthRestartWithinAMinuteFailsAndDropsTheRestOfTheCall) {
  // Restarts at 0, 1 and 2 seconds.
  for (int i = 0; i < 3; ++i) {
    // A single inactive answer per round: the chunk loses its session, the restart succeeds, and
    // the resent chunk finds the list empty and succeeds too. That makes three log entries a
    // round.
    script.processAnswers = {inactive};
    append({float(i)});
    ASSERT_TRUE(QCoro::waitFor(transcriber.processBufferedAudio())) << i;
    advance(1);
  }
  advance(57);  // now 60 s after the first restart: it still counts
  script.processAnswers = {inactive};
  append({7, 8});
  const auto failed = QCoro::waitFor(transcriber.processBufferedAudio());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), TranscriberError(RemoteTranscriberError{
                                "Live transcription keeps losing its speech-model session (session gone). "
                                "The model host may be crashing.",
                                false}));
  // Three rounds of three entries fill places 0 to 8, so mid(9) is what the failing call sent. It
  // holds no start, because the limit is checked before a restart is tried.
  EXPECT_EQ(script.log().mid(9), QStringList{"process 7"});  // chunk 8 was dropped, nothing restarted
  EXPECT_TRUE(transcriber.pendingBuffers().isEmpty());

  advance(0.5);  // the first restart is now more than a minute old
  // At 60.5 s the restart at 0 s no longer counts, while those at 1 s and 2 s still do. That
  // leaves room for one more. Entry 9 of the log was "process 7", hence mid(10).
  script.processAnswers = {inactive};
  append({9});
  ASSERT_TRUE(QCoro::waitFor(transcriber.processBufferedAudio()));
  EXPECT_EQ(script.log().mid(10), (QStringList{"process 9", "start", "process 9"}));
}

TEST_F(RemoteLiveTranscriberTest, FailuresOfTheServiceReachTheCallerAsTheyShould) {
  struct Case {
    const char* name;
    QList<ModelServiceResponse> answers;
    TranscriberError expected;
    QStringList sent;
  };
  // Script answers the start itself with success in the last case; it is the resent chunk that
  // fails. That failure is passed on as it is, and no second restart follows.
  const Case cases[] = {
      {"superseded", {superseded}, RemoteTranscriberError{"replaced", true}, {"process 1"}},
      {"other failure",
       {ModelServiceResponse::failed("decoder broke")},
       ClientError{"decoder broke", false, {}},
       {"process 1"}},
      {"restart fails",
       {inactive, ModelServiceResponse::failed("still broken")},
       ClientError{"still broken", false, {}},
       {"process 1", "start", "process 1"}},
  };
  for (const auto& c : cases) {
    // A new transcriber for each case, so pending audio and counted restarts do not carry over
    // from the one before.
    RemoteLiveTranscriber local(QUuid::createUuid(), &client, &clock);
    {
      std::lock_guard lock(script.mutex);
      script.received.clear();
      script.processAnswers = c.answers;
    }
    ASSERT_TRUE(local.appendAudio(monoBuffer(1)));
    // The second chunk is there to be dropped: it must neither be sent after the first one fails
    // nor stay queued for the next call.
    ASSERT_TRUE(local.appendAudio(monoBuffer(2)));
    const auto result = QCoro::waitFor(local.processBufferedAudio());
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.expected) << c.name;
    EXPECT_EQ(script.log(), c.sent) << c.name;
    EXPECT_TRUE(local.pendingBuffers().isEmpty()) << c.name;
  }
}

TEST_F(RemoteLiveTranscriberTest, FinishSendsWhatIsPendingAndKeepsTheTranscriptOfALostSession) {
  struct Case {
    const char* name;
    std::optional<ModelServiceResponse> finishAnswer;
    std::optional<QString> transcript;  // none: the finish fails
  };
  // Losing the session at the finish is no error to the caller: what was heard so far is returned.
  // Other failures are passed on, even though a partial transcript exists.
  const Case cases[] = {
      {"answered", heard("first words and the last"), "first words and the last"},
      {"inactive", inactive, "first words"},
      {"superseded", superseded, "first words"},
      {"broken", ModelServiceResponse::failed("no model"), std::nullopt},
  };
  for (const auto& c : cases) {
    RemoteLiveTranscriber local(QUuid::createUuid(), &client, &clock);
    {
      std::lock_guard lock(script.mutex);
      script.received.clear();
      // Answers the pending chunk, which finish sends before its own request. This is the
      // transcript that the inactive and superseded cases fall back on.
      script.processAnswers = {heard("first words")};
      script.finishAnswer = c.finishAnswer;
    }
    ASSERT_TRUE(local.appendAudio(monoBuffer(4)));
    const auto finished = QCoro::waitFor(local.finish());
    // The same two requests in each case: a session lost at the finish is not started again, since
    // the audio it had heard could not be brought back.
    EXPECT_EQ(script.log(), (QStringList{"process 4", "finish"})) << c.name;
    if (c.transcript) {
      ASSERT_TRUE(finished) << c.name;
      EXPECT_EQ(*finished, *c.transcript) << c.name;
    } else {
      ASSERT_FALSE(finished) << c.name;
      EXPECT_EQ(describe(finished.error()), "no model") << c.name;
    }
  }
}

TEST_F(RemoteLiveTranscriberTest, ReleaseDropsPendingAudio) {
  append({1, 2});
  QCoro::waitFor(transcriber.release());
  EXPECT_TRUE(transcriber.pendingBuffers().isEmpty());
  // Release is the sole request, so the two waiting chunks were thrown away and not sent first.
  EXPECT_EQ(script.log(), QStringList{"release"});
}

// Real speech through the real service: the daemon synthesises a sentence, and the transcriber
// feeds it back in quarter-second stereo buffers.
class LiveTranscriptionServiceTest : public ::testing::Test {
 protected:
  TarnwickModelServiceClient::Options options() {
    TarnwickModelServiceClient::Options result;
    result.applicationExecutable = QStringLiteral(TARNWICK_BINARY_DIR "/bin/tarnwick");
    result.log = [](const QString&) {};
    return result;
  }

  // Has the service write the sentence to speech.wav in its output folder and reads it back. A
  // later call writes to the same path, but the samples returned are already in memory. A file
  // that cannot be decoded gives an empty DecodedWav, which a caller's check on the length then
  // catches.
  DecodedWav speech(TarnwickModelServiceClient& client, const QString& sentence) {
    const auto root = ModelServicePaths::outputFolder();
    EXPECT_TRUE(root);
    const QString output = *root + "/speech.wav";
    const auto made = QCoro::waitFor(client.synthesizeKokoro(sentence, "af_heart", 1.0f, output));
    EXPECT_TRUE(made) << (made ? "" : made.error().message.toStdString());
    return decodeWav(output).value_or(DecodedWav{});
  }

  // Queues the frames from `from` up to but not including `to`; nothing is sent until
  // processBufferedAudio or finish runs. Samples are indexed as frames, so the recording has to be
  // mono. At 24000 Hz, for example, a step is 6000 frames.
  static void feed(RemoteLiveTranscriber& transcriber, const DecodedWav& wav, std::size_t from, std::size_t to) {
    const std::size_t step = std::size_t(wav.sampleRate) / 4;
    for (std::size_t at = from; at < to; at += step) {
      // The last buffer takes what is left, so no silence is added and no sample is read beyond
      // the range.
      const std::size_t frames = std::min(step, to - at);
      QByteArray plane;
      for (std::size_t i = at; i < at + frames; ++i) {
        // Dividing by 32768 maps the 16-bit range to -1 up to just under 1.
        const float sample = float(wav.samples[i]) / 32768.0f;
        plane.append(reinterpret_cast<const char*>(&sample), sizeof sample);
      }
      // The one voice goes into both channels, so the service has to bring stereo down to a single
      // voice again.
      ASSERT_TRUE(transcriber.appendAudio(CapturedAudio{.sampleRate = double(wav.sampleRate),
                                                        .channelCount = 2,
                                                        .frameLength = qint64(frames),
                                                        .planes = {plane, plane}}));
    }
  }
};

TEST_F(LiveTranscriptionServiceTest, SpokenAudioBecomesATranscriptWithRisingTokenTimes) {
  TarnwickModelServiceClient client(options());
  const DecodedWav wav = speech(client, "Reading every page slowly helps the mind remember the story.");
  ASSERT_EQ(wav.channels, 1);
  ASSERT_GT(wav.seconds(), 1.5);

  RemoteLiveTranscriber transcriber(QUuid::createUuid(), &client);
  ASSERT_TRUE(QCoro::waitFor(transcriber.start()));
  // The cut takes no account of words, so the session has to carry its state from the first half
  // into the second.
  const std::size_t half = wav.samples.size() / 2;
  feed(transcriber, wav, 0, half);
  const auto firstHalf = QCoro::waitFor(transcriber.processBufferedAudio());
  ASSERT_TRUE(firstHalf) << describe(firstHalf.error()).toStdString();
  const QString partial = transcriber.getPartialTranscript();
  EXPECT_FALSE(partial.isEmpty());

  feed(transcriber, wav, half, wav.samples.size());
  const auto finished = QCoro::waitFor(transcriber.finish());
  ASSERT_TRUE(finished) << describe(finished.error()).toStdString();
  // The sentence has ten words; four are enough here, because exact recognition is not what is
  // being tested.
  EXPECT_GE(finished->split(' ', Qt::SkipEmptyParts).size(), 4) << finished->toStdString();

  const auto timings = transcriber.consumeTokenTimings();
  ASSERT_GE(timings.size(), 4);
  QStringList words;
  for (qsizetype i = 0; i < timings.size(); ++i) {
    // Every timed word starts a word, so a reader joining the tokens gets spaced words.
    EXPECT_TRUE(timings[i].token.startsWith(QChar(0x2581))) << timings[i].token.toStdString();
    // Drops the one-character word marker checked above, leaving the bare word for the comparison
    // with the transcript.
    words << timings[i].token.mid(1);
    EXPECT_LT(timings[i].startTime, timings[i].endTime);
    // Allows 50 ms of rounding beyond the end of the recording.
    EXPECT_LE(timings[i].endTime, wav.seconds() + 0.05);
    if (i > 0) {
      EXPECT_GE(timings[i].startTime, timings[i - 1].endTime);
    }
  }
  EXPECT_EQ(words.join(' '), *finished);

  // The session is over in the service: more audio finds it inactive.
  const auto after = QCoro::waitFor(client.processParakeet(transcriber.sessionID(), QByteArray(16, 0), 16000, 1));
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().code, ModelServiceErrorCode::liveSessionInactive);
  QCoro::waitFor(transcriber.release());
}

// Device audio arrives at 48 kHz with sound far above the voice's band (here a loud 11 kHz tone);
// converted for the decoder's 16 kHz it must go, not fold down into the band the voice is heard in.
TEST_F(LiveTranscriptionServiceTest, SoundAboveTheVoiceBandIsNotFoldedIntoIt) {
  TarnwickModelServiceClient client(options());
  const DecodedWav wav =
      speech(client, "Reading every page slowly helps the mind remember the story of the old house.");
  // Runs a recording through a session of its own and returns the words. A failed finish gives an
  // empty list, which the word counts below then reject.
  const auto transcribed = [&](const DecodedWav& audio) {
    RemoteLiveTranscriber transcriber(QUuid::createUuid(), &client);
    EXPECT_TRUE(QCoro::waitFor(transcriber.start()));
    feed(transcriber, audio, 0, audio.samples.size());
    const auto finished = QCoro::waitFor(transcriber.finish());
    QCoro::waitFor(transcriber.release());
    return finished ? finished->split(' ', Qt::SkipEmptyParts) : QStringList{};
  };
  const QStringList clean = transcribed(wav);
  ASSERT_GE(clean.size(), 8);

  auto resampler = AudioResampler::create(1, wav.sampleRate, 48000);
  ASSERT_TRUE(resampler);
  // The voice is raised to 48 kHz first, because a tone of 11 kHz needs a sample rate above 22 kHz
  // to be represented at all.
  std::vector<float> voice(wav.samples.size()), device;
  std::transform(wav.samples.begin(), wav.samples.end(), voice.begin(), [](std::int16_t s) { return s / 32768.0f; });
  ASSERT_TRUE((*resampler)->convert(voice.data(), qint64(voice.size()), device));
  ASSERT_TRUE((*resampler)->flush(device));
  DecodedWav mixed{.sampleRate = 48000, .channels = 1, .bitsPerSample = 16, .samples = {}};
  for (size_t i = 0; i < device.size(); ++i) {
    // At 16 kHz nothing above 8 kHz can be represented. Without filtering, a tone at 11 kHz would
    // come back at 16 - 11 = 5 kHz, on top of the speech.
    const double tone = 0.3 * std::sin(2 * std::numbers::pi * 11000.0 * double(i) / 48000.0);
    // With the voice at 0.6 and the tone at 0.3 the sum stays within 0.9 for a full-scale voice.
    // The clamp covers peaks the resampling may push above that, which would overflow 16 bits.
    mixed.samples.push_back(std::int16_t(std::lround(std::clamp(0.6 * device[i] + tone, -1.0, 1.0) * 32767)));
  }
  const QStringList heard = transcribed(mixed);
  // The words both heard, in order: all but one or two of the clean transcript's.
  std::vector<std::vector<int>> common(size_t(clean.size()) + 1, std::vector<int>(size_t(heard.size()) + 1, 0));
  // Longest common subsequence: common[i][j] is the number of words shared in order by the first i
  // clean and first j heard words. Row and column 0 stand for an empty list and stay 0. For "a b
  // c" against "a c" the last cell is 2. A dropped word therefore costs one and does not shift the
  // rest out of step.
  for (qsizetype i = 1; i <= clean.size(); ++i) {
    for (qsizetype j = 1; j <= heard.size(); ++j) {
      common[i][j] =
          clean[i - 1] == heard[j - 1] ? common[i - 1][j - 1] + 1 : std::max(common[i - 1][j], common[i][j - 1]);
    }
  }
  EXPECT_GE(common[clean.size()][heard.size()], clean.size() - 2)
      << clean.join(' ').toStdString() << " | " << heard.join(' ').toStdString();
}

TEST_F(LiveTranscriptionServiceTest, ANewSessionSupersedesTheRunningOne) {
  TarnwickModelServiceClient client(options());
  const DecodedWav wav = speech(client, "Good morning to every reader.");
  RemoteLiveTranscriber first(QUuid::createUuid(), &client), second(QUuid::createUuid(), &client);
  ASSERT_TRUE(QCoro::waitFor(first.start()));
  feed(first, wav, 0, wav.samples.size());
  ASSERT_TRUE(QCoro::waitFor(first.processBufferedAudio()));
  // Taken before the second session starts, to compare with what finish returns once the first has
  // been replaced.
  const QString heardSoFar = first.getPartialTranscript();

  ASSERT_TRUE(QCoro::waitFor(second.start()));
  // More audio has to be queued, because with nothing pending no request is sent and the first
  // session would not learn that it was replaced.
  feed(first, wav, 0, wav.samples.size() / 4);
  const auto replaced = QCoro::waitFor(first.processBufferedAudio());
  ASSERT_FALSE(replaced);
  ASSERT_TRUE(std::holds_alternative<RemoteTranscriberError>(replaced.error()));
  // The replaced session reports this and does not restart. If it did, two live sessions could go
  // on pushing each other out.
  EXPECT_TRUE(std::get<RemoteTranscriberError>(replaced.error()).isSuperseded);

  const auto finished = QCoro::waitFor(first.finish());
  ASSERT_TRUE(finished);
  EXPECT_EQ(*finished, heardSoFar);
  // The new session is unaffected and its audio is accepted.
  feed(second, wav, 0, wav.samples.size() / 4);
  EXPECT_TRUE(QCoro::waitFor(second.processBufferedAudio()));
  QCoro::waitFor(first.release());
  QCoro::waitFor(second.release());
}

TEST_F(LiveTranscriptionServiceTest, APauseDeliversTheWordsBeforeIt) {
  TarnwickModelServiceClient client(options());
  const DecodedWav sentence = speech(client, "Every chapter begins with a question.");
  ASSERT_GT(sentence.seconds(), 1.0);
  DecodedWav spoken = sentence;
  // As many zero samples as the sample rate, in a mono recording, make exactly one second.
  spoken.samples.insert(spoken.samples.end(), std::size_t(sentence.sampleRate), 0);  // a second of quiet
  const std::size_t firstPart = spoken.samples.size();
  // Copies from the separate sentence, since a vector may not insert a range of its own elements
  // into itself.
  spoken.samples.insert(spoken.samples.end(), sentence.samples.begin(), sentence.samples.end());

  RemoteLiveTranscriber transcriber(QUuid::createUuid(), &client);
  ASSERT_TRUE(QCoro::waitFor(transcriber.start()));
  feed(transcriber, spoken, 0, firstPart);
  ASSERT_TRUE(QCoro::waitFor(transcriber.processBufferedAudio()));
  // Taken before the second sentence is fed, so these timings can come from the first one alone
  // and late holds only what followed.
  const auto early = transcriber.consumeTokenTimings();
  ASSERT_FALSE(early.isEmpty()) << "the pause closes the first sentence";
  // The last word ends with the speech; the second of quiet is not added to it.
  EXPECT_LE(early.last().endTime, sentence.seconds() + 0.05);

  feed(transcriber, spoken, firstPart, spoken.samples.size());
  const auto finished = QCoro::waitFor(transcriber.finish());
  ASSERT_TRUE(finished);
  const auto late = transcriber.consumeTokenTimings();
  ASSERT_FALSE(late.isEmpty());
  // Times count from the start of the session, not of the second sentence.
  // The second sentence begins one second after the first one ends.
  EXPECT_GE(late.first().startTime, sentence.seconds() + 0.5);
  // Recognised word edges are not exact, so the window around the expected second is wide: for a
  // sentence of 2 s the second one must start between 2.5 s and 3.6 s.
  EXPECT_LE(late.first().startTime, sentence.seconds() + 1.6);
  EXPECT_LT(late.first().endTime, late.last().endTime);
  EXPECT_LE(late.last().endTime, spoken.seconds() + 0.05);
  EXPECT_TRUE(finished->startsWith(early.first().token.mid(1))) << finished->toStdString();
  QCoro::waitFor(transcriber.release());
}
