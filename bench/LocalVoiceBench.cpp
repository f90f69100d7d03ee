#include "BenchPdf.h"
#include "BenchWords.h"
#include "documents/text/PDFDriver.h"
#include "model_service/ModelServicePaths.h"
#include "model_service/TarnwickModelServiceClient.h"
#include "narration/VoiceNarrator.h"
#include "platform/audio/FakeAudioOutput.h"
#include "platform/speech/EspeakSynthesizer.h"
#include "platform/speech/FliteSynthesizer.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>

// The local voice, measured by ear of the model service's own recogniser: ten fixed paragraphs of
// the Octave manual are normalised as narration normalises them, spoken by each engine and
// transcribed by the service; the word error rate is the word-level edit distance between what was
// said and what was heard, over the words said. And the time to a chunk's audio, which is the time
// to the first audio of a narration, since playback starts with its first chunk.
//
// TARNWICK_BENCH_SHOW_TEXT=1 prints each paragraph and what the recogniser heard.
namespace {

// Pages spread over the manual's chapters (0-based), one paragraph from each.
constexpr int paragraphPages[] = {20, 41, 60, 152, 206, 274, 505, 605, 840, 951};

// A paragraph of running prose: no code, quotes, brackets or digits, which the recogniser's
// dictionary has no words for.
bool isProse(const QString& line) {
  static const QRegularExpression code(QStringLiteral("[\"()\\[\\]:;=_0-9/<>{}@#%^&*+|\\\\]"));
  return line.size() >= 220 && !line.contains(code) && line.trimmed().endsWith(QLatin1Char('.'));
}

// The first paragraph of prose on the page, cut after the last sentence that ends within 400
// characters: about what a narration chunk holds.
QString paragraphOf(const QString& page) {
  for (const QString& line : page.split(QLatin1Char('\n'))) {
    if (!isProse(line)) continue;
    const QString head = line.trimmed().left(400);
    const qsizetype end = head.lastIndexOf(QStringLiteral(". "));
    return end > 150 ? head.left(end + 1) : head;
  }
  return {};
}

const QStringList& paragraphs(benchmark::State& state) {
  static QStringList found;
  if (!found.isEmpty() || !benchPdfPresent(state)) return found;
  const auto driver = PDFDriver::open(benchPdf());
  if (!driver) return found;
  // From each page on, the first page that has such a paragraph (a function reference page has
  // none).
  for (const int first : paragraphPages) {
    for (int page = first; page < first + 20; ++page) {
      const QString paragraph = paragraphOf((*driver)->readableText(page, page));
      if (paragraph.isEmpty()) continue;
      found.append(VoiceNarrator::normalizeForSpeech(paragraph));
      break;
    }
  }
  return found;
}

// The recogniser's transcript of the speech, fed as the live mode feeds it: half a second a time.
QString transcribed(TarnwickModelServiceClient& client, const SpokenAudio& speech) {
  const QUuid session = QUuid::createUuid();
  if (!QCoro::waitFor(client.startParakeet(session))) return {};
  const size_t step = size_t(speech.sampleRate) / 2;
  // A second of quiet after the speech lets its last utterance close.
  std::vector<std::int16_t> samples = speech.samples;
  samples.resize(samples.size() + size_t(speech.sampleRate), 0);
  for (size_t at = 0; at < samples.size(); at += step) {
    QByteArray block;
    for (size_t i = at; i < std::min(samples.size(), at + step); ++i) {
      const float value = qToLittleEndian(float(samples[i]) / 32768.0f);
      block.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    if (!QCoro::waitFor(client.processParakeet(session, block, double(speech.sampleRate), 1))) return {};
  }
  const auto finished = QCoro::waitFor(client.finishParakeet(session));
  QCoro::waitFor(client.releaseParakeet(session));
  return finished ? finished->transcript.value_or(QString()) : QString();
}

enum class Engine { espeak, flite };

Result<SpokenAudio> spoken(Engine engine, const QString& voice, const QString& text) {
  if (engine == Engine::flite) return FliteSynthesizer().synthesize(text, voice, 1.0f);
  return EspeakSynthesizer().synthesize(text, voice, 1.0f);
}

void roundTrip(benchmark::State& state, Engine engine, const QString& voice) {
  const QStringList& texts = paragraphs(state);
  if (texts.size() != int(std::size(paragraphPages))) {
    state.SkipWithError("the manual's paragraphs could not be read");
    return;
  }
  TarnwickModelServiceClient client;
  if (!QCoro::waitFor(client.warmParakeet())) {
    state.SkipWithError("the model service's recogniser did not start");
    return;
  }
  const bool show = qEnvironmentVariableIsSet("TARNWICK_BENCH_SHOW_TEXT");
  qsizetype errors = 0, said = 0;
  double seconds = 0;
  for (auto _ : state) {
    errors = said = 0;
    seconds = 0;
    for (const QString& text : texts) {
      const auto speech = spoken(engine, voice, text);
      if (!speech) {
        state.SkipWithError(speech.error().message.toUtf8().constData());
        return;
      }
      seconds += speech->seconds();
      const QString heard = transcribed(client, *speech);
      const QStringList reference = spokenWords(text);
      const qsizetype wrong = wordErrors(reference, spokenWords(heard));
      errors += wrong;
      said += reference.size();
      if (show) {
        std::printf("\n[%s] %lld/%lld errors\n  said:  %s\n  heard: %s\n", qPrintable(voice), qlonglong(wrong),
                    qlonglong(reference.size()), qPrintable(text), qPrintable(heard));
      }
    }
  }
  client.stopService();
  state.counters["word_error_rate"] = double(errors) / double(std::max<qsizetype>(said, 1));
  state.counters["word_errors"] = double(errors);
  state.counters["words"] = double(said);
  state.counters["speech_s"] = seconds;
}

// About 300 characters of the manual's prose, cut at a word: a little over the longest chunk
// narration gives the voice (280).
QString chunkOf300(benchmark::State& state) {
  const QStringList& texts = paragraphs(state);
  if (texts.isEmpty()) return {};
  const QString text = texts.join(QLatin1Char(' ')).left(301);
  return text.left(text.lastIndexOf(QLatin1Char(' ')));
}
}  // namespace

static void BM_RoundTripEspeakEnUsF3(benchmark::State& state) { roundTrip(state, Engine::espeak, "en-us+f3"); }
BENCHMARK(BM_RoundTripEspeakEnUsF3)->Iterations(1)->Unit(benchmark::kSecond);

static void BM_RoundTripFliteSlt(benchmark::State& state) { roundTrip(state, Engine::flite, "slt"); }
BENCHMARK(BM_RoundTripFliteSlt)->Iterations(1)->Unit(benchmark::kSecond);

static void BM_RoundTripFliteRms(benchmark::State& state) { roundTrip(state, Engine::flite, "rms"); }
BENCHMARK(BM_RoundTripFliteRms)->Iterations(1)->Unit(benchmark::kSecond);

static void BM_RoundTripFliteAwb(benchmark::State& state) { roundTrip(state, Engine::flite, "awb"); }
BENCHMARK(BM_RoundTripFliteAwb)->Iterations(1)->Unit(benchmark::kSecond);

// One 300-character chunk with the default voice, in this process: the synthesis alone, on the
// one core it runs on. real_time_factor: seconds of work per second of speech.
static void BM_Flite300CharacterChunk(benchmark::State& state) {
  const QString chunk = chunkOf300(state);
  if (chunk.isEmpty()) {
    state.SkipWithError("no chunk");
    return;
  }
  FliteSynthesizer flite;
  if (!flite.warm("slt")) return state.SkipWithError("no voice");
  double speech = 0;
  for (auto _ : state) {
    const auto made = flite.synthesize(chunk, "slt", 1.0f);
    if (!made) return state.SkipWithError(made.error().message.toUtf8().constData());
    speech = made->seconds();
  }
  state.counters["speech_s"] = speech;
  state.counters["real_time_factor"] =
      benchmark::Counter(speech, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Flite300CharacterChunk)->Unit(benchmark::kMillisecond)->UseRealTime();

// A chunk asked of the running model service, as narration asks for its first chunk: the request,
// the synthesis and the WAV file written, until the answer is back. Argument 0: the 300 characters
// above; 1: "Hello.", what the service's round trip costs beside the synthesis.
static void BM_ServiceFirstChunk(benchmark::State& state) {
  const QString chunk = state.range(0) == 0 ? chunkOf300(state) : QStringLiteral("Hello.");
  if (chunk.isEmpty()) return state.SkipWithError("no chunk");
  TarnwickModelServiceClient client;
  if (!QCoro::waitFor(client.warmKokoro())) return state.SkipWithError("the model service did not start");
  const auto root = ModelServicePaths::outputFolder();
  if (!root || !QDir().mkpath(*root)) return state.SkipWithError("no output folder");
  const QString output = *root + QStringLiteral("/bench-chunk-000.wav");
  for (auto _ : state) {
    const auto made = QCoro::waitFor(client.synthesizeKokoro(chunk, "af_heart", 1.0f, output));
    if (!made) return state.SkipWithError(made.error().message.toUtf8().constData());
  }
  state.counters["characters"] = double(chunk.size());
  QFile::remove(output);
  client.stopService();
}
BENCHMARK(BM_ServiceFirstChunk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Asking to narrate until the first audio plays: three paragraphs of the manual's prose (the
// ten above; a chunk of 280 characters in one piece would start it), read as a selection is, with
// the default voice (normalised and chunked, the first chunk synthesised by the model service and
// written, read back, queued and the output started). The output is the sound server when
// PULSE_SERVER names one (a null sink will do), else one that plays nothing. Argument 0: the
// service already runs, as the application starts it at the first sign of narration (its controls
// hovered, the player or the Audio tab shown); 1: the request starts it.
static void BM_NarrationFirstAudio(benchmark::State& state) {
  const QStringList& texts = paragraphs(state);
  if (texts.size() < 3) return state.SkipWithError("the manual's paragraphs could not be read");
  const QString selection = texts.mid(0, 3).join(QLatin1Char(' '));
  const bool soundServer = qEnvironmentVariableIsSet("PULSE_SERVER");
  const bool cold = state.range(0) == 1;
  auto& client = TarnwickModelServiceClient::shared();
  if (!cold && !QCoro::waitFor(client.prepareService())) return state.SkipWithError("the model service did not start");
  qsizetype firstChunk = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (cold) client.stopService();
    VoiceNarrator narrator(soundServer ? nullptr : std::make_unique<FakeAudioOutput>());
    QEventLoop loop;
    QElapsedTimer clock;
    bool playing = false;
    narrator.onUpdate = [&](const VoicePlaybackSnapshot& shown) {
      if (shown.playing && !playing) {
        playing = true;
        loop.quit();
      }
      if (shown.error) loop.quit();
    };
    state.ResumeTiming();
    clock.start();
    VoiceNarrator::NarrationRequest request;
    request.provider = QStringLiteral("kokoro");
    request.kokoroVoice = QStringLiteral("af_heart");
    request.title = QStringLiteral("Selection");
    request.pageStart = request.pageEnd = 21;
    request.selectionID = QStringLiteral("bench");
    request.text = selection;
    request.pageTexts = {{21, selection}};
    QCoro::Task<> narrating = narrator.generateNarration(request);
    if (!playing) loop.exec();
    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    state.PauseTiming();
    if (!playing)
      return state.SkipWithError(("no audio: " + narrator.snapshot().error.value_or(QString())).toUtf8().constData());
    firstChunk = narrator.syncChunkChars().isEmpty() ? 0 : narrator.syncChunkChars().first();
    narrator.stop();
    QCoro::waitFor(narrating);
    state.ResumeTiming();
  }
  state.counters["first_chunk_chars"] = double(firstChunk);
  state.counters["sound_server"] = soundServer ? 1 : 0;
  if (cold) client.stopService();
}
BENCHMARK(BM_NarrationFirstAudio)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();
