/*
 * Runs the narrator's ElevenLabs path against an HTTP server with scripted replies and a fake
 * local speech engine, so both the cloud requests and the fallback to Kokoro can be observed. A
 * test queues its replies first, then starts a narration or a single synthesis, and finally
 * compares the recorded requests with the audio, snapshots and status messages that resulted.
 * Replies are used up in queue order, so the position of a failing reply decides which chunk
 * fails. The fixture shares the server, the fake engine and the message list between these steps.
 */
#include "LocalSpeechFake.h"
#include "NarratorFixture.h"
#include "model_service/ModelServicePaths.h"
#include "support/FakeHttpServer.h"
#include "support/ScopedEnvironment.h"
#include "support/Waiting.h"

#include <QCoroTask>

#include <sndfile.h>

namespace {

// Encodes a tone to a file in the test home and returns its bytes, for replies whose audio has to
// load as real MP3. Each call writes the same path, so only the returned bytes are worth keeping.
// The checks are EXPECT because ASSERT returns without a value and cannot be used in a function
// that returns one.
QByteArray mp3Audio(double seconds) {
  const QString path = TestEnvironment::home() + QStringLiteral("/tone.mp3");
  EXPECT_TRUE(AudioSignals::writeTone(path, {.seconds = seconds, .format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}));
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

// Counts only folders whose name starts with "voice-", directly under the output folder. If no
// output folder can be had, the count is 0.
int leftoverCloudWorkFolders() {
  const auto root = ModelServicePaths::outputFolder();
  return root ? int(QDir(*root).entryList({"voice-*"}, QDir::Dirs | QDir::NoDotAndDotDot).size()) : 0;
}

// Three paragraphs that the cloud chunker cannot put into fewer than three chunks.
QString threeChunkText() {
  QStringList paragraphs;
  for (int p = 0; p < 3; ++p) {
    // Each sentence is 40 characters with its trailing space, so the loop stops at 50 of them,
    // exactly 2000 characters, and trimming leaves 1999. Joined by blank lines, the three
    // paragraphs come to 6001 characters.
    QString paragraph;
    while (paragraph.size() < 2000) paragraph += QStringLiteral("Sentence %1 of a long paragraph goes on. ").arg(p);
    paragraphs.append(paragraph.trimmed());
  }
  return paragraphs.join("\n\n");
}

}  // namespace

// Sets up a narrator whose cloud address is the scripted server and whose local engine is the
// fake. The base class holds the narrator, so it would outlive the members declared here; the
// destructor therefore resets it by hand.
class CloudNarrationTest : public NarratorTest {
 protected:
  CloudNarrationTest() {
    environment.set("TARNWICK_ELEVENLABS_BASE_URL", server.baseUrl().toString());
    auto fake = std::make_unique<LocalSpeechFake>(clock);
    // The pointer has to be taken before the move, which leaves `fake` null. From then on it is
    // only borrowed, and it must not be used once the narrator is reset.
    speech = fake.get();
    narrator->setLocalSpeechService(std::move(fake));
    // The callback writes to `messages`, a member of this class, so the narrator has to be gone
    // before that list is destroyed.
    narrator->onStatusMessage = [this](const QString& message) { messages.append(message); };
  }
  // The narrator's HTTP client goes first: the server would otherwise wait out its kept-alive connection.
  ~CloudNarrationTest() override { narrator.reset(); }

  // Makes one cloud request directly, without chunking or fallback, and runs an event loop until
  // the coroutine has finished.
  Result<VoiceNarrator::CloudAudio> synthesize(const QString& voiceID = "voice-1") {
    return QCoro::waitFor(narrator->synthesizeElevenLabs("Hello there.", "secret-key", voiceID, "model-1"));
  }

  // Runs a whole narration to its end, including any fallback. Voice and model stay unset, so the
  // defaults apply; pass a blank key to test narration without the cloud.
  void narrate(const QString& text, const std::optional<QString>& key = "secret-key") {
    VoiceNarrator::NarrationRequest request{.text = text, .provider = "elevenlabs", .elevenLabsAPIKey = key};
    QCoro::waitFor(narrator->generateNarration(request));
  }

  FakeHttpServer server;
  ScopedEnvironment environment;
  LocalSpeechFake* speech = nullptr;
  QStringList messages;
};

TEST_F(CloudNarrationTest, TheRequestCarriesTheEscapedVoiceTheKeyAndTheBodyInOrder) {
  server.enqueue(ScriptedReply{200, "ID3audio", "audio/mpeg"});
  const auto audio = QCoro::waitFor(narrator->synthesizeElevenLabs("Say \"hi\"", "secret-key", "a b?c#d%e", "m"));
  ASSERT_TRUE(audio);
  EXPECT_EQ(audio->mp3, "ID3audio");
  ASSERT_EQ(server.requestCount(), 1);
  const RecordedRequest sent = server.requests().first();
  EXPECT_EQ(sent.method, "POST");
  // The voice is one path segment: a raw "?" would start the query and a raw "#" the fragment. The
  // "%" becomes "%25", so it cannot be read as the start of an escape.
  EXPECT_EQ(sent.target, "/v1/text-to-speech/a%20b%3Fc%23d%25e?output_format=mp3_44100_128");
  EXPECT_EQ(sent.header("xi-api-key"), "secret-key");
  EXPECT_EQ(sent.header("content-type"), "application/json");
  EXPECT_EQ(sent.header("accept"), "audio/mpeg");
  // Compared as raw bytes, because parsing the JSON would hide the order of the keys and the
  // escaping of the quotes.
  EXPECT_EQ(sent.body, R"({"text":"Say \"hi\"","model_id":"m"})");

  // The timeout never reaches the server, so it is checked on a request that is built but not
  // sent.
  const auto request = VoiceNarrator::elevenLabsRequest("t", "k", "v", "m");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->headers,
            (HttpHeaders{{"xi-api-key", "k"}, {"Content-Type", "application/json"}, {"Accept", "audio/mpeg"}}));
  EXPECT_EQ(request->timeout, std::chrono::seconds(60));

  // A slash or a dot segment would change the path of the request, so such voices are refused, not
  // escaped. An empty voice is refused here too: synthesis does not put in the default itself.
  for (const QString voice : {"", ".", "..", "../x", "a/b"}) {
    const auto refused = synthesize(voice);
    ASSERT_FALSE(refused) << voice.toStdString();
    EXPECT_EQ(refused.error(), (Error{"Invalid ElevenLabs TTS URL", "VoiceNarrator", 31}));
  }
  EXPECT_EQ(server.requestCount(), 1) << "a refused voice sends nothing";

  // The resolvers trim their input and fall back to a default when nothing is left, so a blank
  // setting still gives a usable voice or model.
  EXPECT_EQ(VoiceNarrator::resolvedElevenLabsVoiceID("  \n"), "JBFqnCBsd6RMkjVDRZzb");
  EXPECT_EQ(VoiceNarrator::resolvedElevenLabsVoiceID(" abc "), "abc");
  EXPECT_EQ(VoiceNarrator::resolvedElevenLabsModelID(""), "eleven_multilingual_v2");
  EXPECT_EQ(VoiceNarrator::resolvedElevenLabsModelID(" eleven_flash_v2 "), "eleven_flash_v2");
}

TEST_F(CloudNarrationTest, AnswersOutsideSuccessBecomeErrorsWithTheProvidersWords) {
  struct Case {
    int status;
    QByteArray body;
    std::optional<Error> error;  // none: the body is the audio
  };
  // The statuses sit on both sides of the success range: 200 and 299 pass, 199 and 300 fail. A
  // success without a body is still an error, with its own code 32. For failures the code is the
  // HTTP status, and the text is `detail.message`, else `detail.status`, else a generic line when
  // `detail` is a list, a plain string or not JSON at all.
  const QList<Case> cases{
      {200, "mp3", std::nullopt},
      {299, "mp3", std::nullopt},
      {204, "", Error{"ElevenLabs returned empty audio", "VoiceNarrator", 32}},
      {200, "", Error{"ElevenLabs returned empty audio", "VoiceNarrator", 32}},
      {401, R"({"detail":{"status":"invalid_api_key","message":"Invalid API key"}})",
       Error{"Invalid API key", "VoiceNarrator", 401}},
      {401, R"({"detail":{"status":"invalid_api_key"}})", Error{"invalid_api_key", "VoiceNarrator", 401}},
      {401, R"({"detail":[{"msg":"bad"}]})", Error{"ElevenLabs HTTP 401", "VoiceNarrator", 401}},
      {401, R"({"detail":"bad key"})", Error{"ElevenLabs HTTP 401", "VoiceNarrator", 401}},
      {401, "<html>no</html>", Error{"ElevenLabs HTTP 401", "VoiceNarrator", 401}},
      {199, "mp3", Error{"ElevenLabs HTTP 199", "VoiceNarrator", 199}},
      {300, "mp3", Error{"ElevenLabs HTTP 300", "VoiceNarrator", 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    server.enqueue(ScriptedReply{c.status, c.body});
    const auto audio = synthesize();
    if (c.error) {
      ASSERT_FALSE(audio);
      EXPECT_EQ(audio.error(), *c.error);
      EXPECT_FALSE(audio.error().message.contains("secret-key"));
    } else {
      ASSERT_TRUE(audio);
      EXPECT_EQ(audio->mp3, c.body);
    }
  }
}

TEST_F(CloudNarrationTest, ACloudNarrationPlaysEachAnswerAsItArrives) {
  const QByteArray mp3 = mp3Audio(0.3);
  for (int i = 0; i < 3; ++i) server.enqueue(ScriptedReply{200, mp3, "audio/mpeg"});
  narrate(threeChunkText());
  ASSERT_EQ(server.requestCount(), 3);
  EXPECT_TRUE(speech->calls.isEmpty());

  QList<std::pair<QString, std::optional<double>>> steps;
  for (const VoicePlaybackSnapshot& shown : published) {
    const std::pair<QString, std::optional<double>> step{shown.generationStatus, shown.generationProgress};
    // Snapshots that repeat the last status and progress are dropped, so the list holds changes
    // only and does not depend on how often the narrator publishes.
    if (shown.generating && (steps.isEmpty() || steps.last() != step)) steps.append(step);
  }
  // Each chunk appears twice: when it is requested, with the share finished so far, and again when
  // its audio has arrived. Chunk 2 thus goes from 1/3 to 2/3.
  const QList<std::pair<QString, std::optional<double>>> expected{
      {"Generating chunk 1 of 3...", 0.0},     {"Generating chunk 1 of 3...", 1.0 / 3},
      {"Generating chunk 2 of 3...", 1.0 / 3}, {"Generating chunk 2 of 3...", 2.0 / 3},
      {"Generating chunk 3 of 3...", 2.0 / 3}, {"Generating chunk 3 of 3...", 1.0}};
  EXPECT_EQ(steps, expected);
  EXPECT_EQ(narrator->snapshot().generationStatus, "");
  EXPECT_EQ(narrator->snapshot().generationProgress, std::nullopt);
  EXPECT_EQ(narrator->snapshot().engineDescription, "ElevenLabs · JBFqnCBsd6RMkjVDRZzb");
  EXPECT_EQ(narrator->chunkDurations().size(), 3u);
  EXPECT_EQ(narrator->syncChunkChars().size(), 3);
  EXPECT_EQ(leftoverCloudWorkFolders(), 0);
  // The second request holds the second paragraph, whose sentences carry the digit 1. Local speech
  // gets numbers as words, so finding the digit shows that this preparation is skipped for the
  // cloud.
  const QJsonObject body = server.requests()[1].json().object();
  EXPECT_LE(body.value("text").toString().size(), VoiceNarrator::elevenLabsChunkLength);
  EXPECT_TRUE(body.value("text").toString().contains("Sentence 1")) << "chunks go as written, not spelled out";
}

TEST_F(CloudNarrationTest, ACloudFailureIsReportedAndTheWholeTextIsNarratedWithKokoro) {
  server.enqueue(ScriptedReply{200, mp3Audio(0.3), "audio/mpeg"});
  // The second of three chunks fails, and the third is never requested, hence two requests in all.
  server.enqueue(ScriptedReply{500, R"({"detail":{"message":"quota exceeded"}})"});
  testing::internal::CaptureStdout();
  narrate(threeChunkText());
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(server.requestCount(), 2);
  EXPECT_EQ(messages, QStringList{"ElevenLabs failed: quota exceeded · using Kokoro"});
  EXPECT_NE(log.find("[Speech] ElevenLabs failed: quota exceeded · using Kokoro"), std::string::npos);
  EXPECT_EQ(log.find("secret-key"), std::string::npos);
  ASSERT_FALSE(speech->calls.isEmpty());
  // One duration for each local call leaves no room for the cloud chunk: a narration that is not
  // appended starts over from the beginning of the text.
  EXPECT_EQ(narrator->chunkDurations().size(), size_t(speech->calls.size())) << "the cloud chunk was replaced";
  EXPECT_EQ(narrator->snapshot().engineDescription, "Kokoro · af_heart");
  EXPECT_EQ(narrator->snapshot().error, std::nullopt);
}

// A page added to a narration that plays on: what the cloud delivered is not said again, and each
// sentence counts once in the highlighting totals.
TEST_F(CloudNarrationTest, ACloudFailureInAnAppendedPageGoesOnWithKokoroFromTheFirstUndeliveredChunk) {
  // Sentences named by letters, which speech preparation keeps as they are; more than two chunks.
  QStringList sentences;
  // The letters count in base 26: 0 gives "aa", 27 gives "bb" and 149 gives "ft", so each marker
  // is unique and can be searched for.
  for (int i = 0; i < 150; ++i) {
    sentences << QStringLiteral("Marker %1%2 ends here.").arg(QChar('a' + i / 26)).arg(QChar('a' + i % 26));
  }
  const QString page = sentences.join(' ');
  server.enqueue(ScriptedReply{200, mp3Audio(0.3), "audio/mpeg"});
  server.enqueue(ScriptedReply{500, R"({"detail":{"message":"quota exceeded"}})"});
  // `appending` makes the difference from the previous test: the delivered chunk is kept, and only
  // the rest of the page goes to Kokoro.
  VoiceNarrator::NarrationRequest request{.text = page,
                                          .provider = "elevenlabs",
                                          .elevenLabsAPIKey = QString("secret-key"),
                                          .pageTexts = {{4, page}},
                                          .appending = true};
  QCoro::waitFor(narrator->generateNarration(request));
  ASSERT_EQ(server.requestCount(), 2);
  ASSERT_FALSE(speech->calls.isEmpty());

  const QString cloudText = server.requests()[0].json().object().value("text").toString();
  QStringList localTexts;
  for (const LocalSpeechFake::Call& call : speech->calls) localTexts << call.text;
  const QString localText = localTexts.join(' ');
  for (const QString& sentence : sentences) {
    const QString marker = sentence.section(' ', 0, 1);
    // Comparing the two results for inequality is an exclusive or: it fails for a sentence said by
    // both engines and also for one said by neither.
    EXPECT_NE(cloudText.contains(marker), localText.contains(marker)) << "said exactly once: " << marker.toStdString();
  }
  EXPECT_EQ(narrator->chunkDurations().size(), size_t(1 + speech->calls.size())) << "the cloud chunk plays on";
  qsizetype recorded = 0;
  for (int chars : narrator->syncChunkChars()) recorded += chars;
  // Counting the whole page again on fallback would push the total above the sum of the chunks,
  // and highlighting would drift.
  EXPECT_EQ(narrator->syncTotalChars(), recorded);
  EXPECT_EQ(narrator->syncPageTotalChars(), (QMap<int, qsizetype>{{4, recorded}}));
  // The local pieces keep their place in the page, right after the delivered chunk.
  const std::optional<TextRange> firstLocal = narrator->syncChunkRawRanges().value(1);
  // Index 0 is the cloud chunk, so index 1 is the first local piece. `value` yields an empty
  // optional if there is no such chunk, which this check catches.
  ASSERT_TRUE(firstLocal);
  EXPECT_TRUE(page.mid(firstLocal->start, firstLocal->length).startsWith(QStringLiteral("Marker")));
  EXPECT_FALSE(cloudText.contains(page.mid(firstLocal->start, firstLocal->length)));
  EXPECT_EQ(narrator->snapshot().error, std::nullopt);
}

TEST_F(CloudNarrationTest, WithoutAKeyNothingIsSentAndKokoroNarrates) {
  // A key of whitespace counts as no key. That is not a failure, so the user gets no message about
  // a fallback.
  narrate("Hello there.", "  \n");
  EXPECT_EQ(server.requestCount(), 0);
  EXPECT_TRUE(messages.isEmpty());
  ASSERT_EQ(speech->calls.size(), 1);
  EXPECT_EQ(narrator->snapshot().engineDescription, "Kokoro · af_heart");
}

TEST_F(CloudNarrationTest, StoppingDuringARequestKeepsTheAudioDeliveredAndFallsBackToNothing) {
  server.enqueue(ScriptedReply{200, mp3Audio(0.3), "audio/mpeg"});
  ScriptedReply held{200, "never"};
  // The held reply keeps the second request open, so the cancellation is sure to arrive in the
  // middle of it.
  held.held = true;
  server.enqueue(held);
  auto token = std::make_shared<NarrationCancellation>();
  VoiceNarrator::NarrationRequest request{
      .text = threeChunkText(), .provider = "elevenlabs", .elevenLabsAPIKey = QString("secret-key")};
  auto running = narrator->generateNarration(request, token);
  // A second request means that the first chunk has been answered, so there is delivered audio to
  // keep when the stop comes.
  ASSERT_TRUE(waitUntil([&] { return server.requestCount() >= 2; }));
  ASSERT_EQ(server.requestCount(), 2);
  token->cancel();
  QCoro::waitFor(std::move(running));
  // Released only after the narration has ended, so it was the cancellation and not a reply that
  // ended it.
  server.release();

  EXPECT_EQ(narrator->chunkDurations().size(), 1u) << "the first chunk stays loaded";
  EXPECT_FALSE(narrator->snapshot().generating);
  EXPECT_EQ(narrator->snapshot().error, std::nullopt);
  EXPECT_TRUE(speech->calls.isEmpty()) << "a stop is not a failure to fall back from";
  EXPECT_TRUE(messages.isEmpty());
}
