#include "BenchPdf.h"
#include "BenchWords.h"
#include "app/state/StatusStore.h"
#include "documents/tabs/DocumentStore.h"
#include "documents/text/PDFDriver.h"
#include "documents/text/PageTextExtractor.h"
#include "live/DocumentLanguageModelCache.h"
#include "live/LiveModeController.h"
#include "live/LiveModeStore.h"
#include "live/records/LiveSessionStore.h"
#include "model_service/ModelServicePaths.h"
#include "model_service/TarnwickModelServiceClient.h"
#include "narration/VoiceNarrator.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>

// How often live mode puts the passage being spoken about in front of the reader. Twenty
// paragraphs of the manual (40-120 words each, from pages spread through it, picked with a fixed
// seed) are normalised as narration normalises them, spoken by the model service's local voice,
// and imported as recordings into live sessions with the manual open and indexed, which is the
// path a recording takes in the application. Each transcript is compared with its paragraph
// (word error rate) and the passages suggested for it with the paragraph's page (top-1, top-3).
//
// Run: build/bin/tarnwick_bench --benchmark_filter=LiveHitRate (a few minutes per argument).
// TARNWICK_BENCH_SHOW_TEXT=1 prints each paragraph, what was heard and the pages suggested.
namespace {

constexpr int paragraphCount = 20;
constexpr unsigned paragraphSeed = 125;

struct Paragraph {
  int pageIndex = 0;
  QString text;  // normalised for speech
  QString audioPath;
};

// Prose a voice can read: no code, markup or symbols the normaliser would spell out.
bool isSpeakable(const QString& line) {
  static const QRegularExpression code(QStringLiteral("[\"\\[\\]:;=_/<>{}@#%^&*+|\\\\~`$]"));
  return !line.contains(code) && line.trimmed().endsWith(QLatin1Char('.'));
}

// The first paragraph of 40-120 words a voice can read, with the words the page broke at its
// line ends whole again ("ex- ample"), as a speaker says them.
std::optional<QString> speakableParagraphOf(const QString& page) {
  static const QRegularExpression brokenWord(QStringLiteral("(\\p{Ll})- (\\p{Ll})"));
  for (const QString& line : page.split(QLatin1Char('\n'))) {
    const qsizetype words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
    if (words >= 40 && words <= 120 && isSpeakable(line))
      return line.trimmed().replace(brokenWord, QStringLiteral("\\1\\2"));
  }
  return std::nullopt;
}

struct HitRateManual {
  DocumentStore documents;
  std::vector<Paragraph> paragraphs;
};

// The manual opened and indexed, its paragraphs picked: one from a random page in each of twenty
// equal spans of the book (the first page on from it that has one).
HitRateManual* hitRateManual() {
  static const std::unique_ptr<HitRateManual> manual = []() -> std::unique_ptr<HitRateManual> {
    auto driver = PDFDriver::open(benchPdf());
    if (!driver) return nullptr;
    auto opened = std::make_unique<HitRateManual>();
    QEventLoop loop;
    QObject::connect(&opened->documents, &DocumentStore::indexingFinished, &loop, &QEventLoop::quit);
    opened->documents.setCurrentDocumentSource(benchPdf());
    opened->documents.setDriver(*driver);
    if (opened->documents.searchIndexing()) loop.exec();
    const int pages = (*driver)->pageCount();
    if (opened->documents.searchIndex().pageCount() != pages) return nullptr;
    std::mt19937 random(paragraphSeed);
    const int span = pages / paragraphCount;
    for (int i = 0; i < paragraphCount; ++i) {
      const int from = i * span + int(random() % unsigned(span));
      for (int page = from; page < std::min(pages, (i + 1) * span + span / 2); ++page) {
        const auto paragraph = speakableParagraphOf((*driver)->readableText(page, page));
        if (!paragraph) continue;
        opened->paragraphs.push_back({page, VoiceNarrator::normalizeForSpeech(*paragraph), {}});
        break;
      }
    }
    return opened;
  }();
  return manual.get();
}

// Runs the event loop until `done` or ten minutes pass.
template <typename Predicate>
bool runEventsUntil(Predicate done) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > 600'000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

struct Outcome {
  QString heard;
  QList<int> pages;  // of the suggestions, best first
};

// One recording imported into a live session with the manual open, and the passages suggested.
std::optional<Outcome> importAndSuggest(LiveModeController& controller, LiveModeStore& store,
                                        const Paragraph& paragraph) {
  controller.importRecording(QUrl::fromLocalFile(paragraph.audioPath));
  if (!runEventsUntil([&] { return !controller.isFileSession() && !store.replayLoading() && store.replaySession(); })) {
    return std::nullopt;
  }
  if (!store.statusLine().startsWith(QStringLiteral("Done"))) return std::nullopt;
  controller.suggestPassagesNow();
  Outcome outcome;
  QStringList texts;
  for (const LiveTranscriptSegment& segment : store.replaySession()->segments) texts << segment.text();
  outcome.heard = texts.join(QLatin1Char(' '));
  for (const LiveSourceSuggestion& suggestion : store.suggestions()) outcome.pages << suggestion.pageIndex;
  controller.endReplay(true);
  return outcome;
}

// Argument 0: the recogniser's general model alone; 1: interpolated with the manual's own model.
void liveHitRate(benchmark::State& state) {
  const bool tuned = state.range(0) != 0;
  if (!benchPdfPresent(state)) return;
  HitRateManual* manual = hitRateManual();
  if (!manual || manual->paragraphs.size() != size_t(paragraphCount)) {
    return state.SkipWithError("the manual was not indexed or has too few paragraphs");
  }
  TarnwickModelServiceClient client;
  if (!QCoro::waitFor(client.warmParakeet()))
    return state.SkipWithError("the model service's recogniser did not start");
  const auto root = ModelServicePaths::outputFolder();
  if (!root || !QDir().mkpath(*root)) return state.SkipWithError("no output folder");
  for (size_t i = 0; i < manual->paragraphs.size(); ++i) {
    Paragraph& paragraph = manual->paragraphs[i];
    if (!paragraph.audioPath.isEmpty() && QFile::exists(paragraph.audioPath)) continue;
    paragraph.audioPath = *root + QStringLiteral("/bench-hit-rate-%1.wav").arg(i, 2, 10, QLatin1Char('0'));
    const auto made =
        QCoro::waitFor(client.synthesizeKokoro(paragraph.text, QStringLiteral("af_heart"), 1.0f, paragraph.audioPath));
    if (!made) return state.SkipWithError(made.error().message.toUtf8().constData());
  }

  const QTemporaryDir sessions;
  LiveSessionStore::setSessionsDirectory(QUrl::fromLocalFile(sessions.path()));
  LiveModeStore store;
  StatusStore status;
  LiveModeController::Parts parts = LiveModeController::systemParts();
  parts.transcribers = modelServiceTranscribers(&client);
  if (!tuned) parts.documentLanguageModels = nullptr;
  LiveModeController controller(std::move(parts));
  controller.setStore(&store);
  controller.setDocuments(&manual->documents);
  controller.setStatus(&status);

  const bool show = qEnvironmentVariableIsSet("TARNWICK_BENCH_SHOW_TEXT");
  qsizetype errors = 0, said = 0;
  int top1 = 0, top3 = 0;
  for (auto _ : state) {
    errors = said = 0;
    top1 = top3 = 0;
    for (const Paragraph& paragraph : manual->paragraphs) {
      const auto outcome = importAndSuggest(controller, store, paragraph);
      if (!outcome) return state.SkipWithError(("the import failed: " + store.statusLine()).toUtf8().constData());
      const QStringList reference = spokenWords(paragraph.text);
      const qsizetype wrong = wordErrors(reference, spokenWords(outcome->heard));
      errors += wrong;
      said += reference.size();
      const bool first = !outcome->pages.isEmpty() && outcome->pages.first() == paragraph.pageIndex;
      const bool anyOfThree = outcome->pages.mid(0, 3).contains(paragraph.pageIndex);
      top1 += first ? 1 : 0;
      top3 += anyOfThree ? 1 : 0;
      QStringList pages;
      for (const int page : outcome->pages) pages << QString::number(page + 1);
      std::printf("p.%-5d words %3lld  errors %3lld  wer %.2f  top-1 %s  top-3 %s  suggested p.%s\n",
                  paragraph.pageIndex + 1, qlonglong(reference.size()), qlonglong(wrong),
                  double(wrong) / double(reference.size()), first ? "yes" : "no ", anyOfThree ? "yes" : "no ",
                  qPrintable(pages.join(QStringLiteral(", p."))));
      if (show) std::printf("  said:  %s\n  heard: %s\n", qPrintable(paragraph.text), qPrintable(outcome->heard));
      std::fflush(stdout);
    }
  }
  client.stopService();
  LiveSessionStore::setSessionsDirectory(LiveSessionStore::defaultSessionsDirectory());
  state.counters["word_error_rate"] = double(errors) / double(std::max<qsizetype>(said, 1));
  state.counters["words"] = double(said);
  state.counters["top1_hits"] = top1;
  state.counters["top3_hits"] = top3;
}

}  // namespace

static void BM_LiveHitRate(benchmark::State& state) { liveHitRate(state); }
BENCHMARK(BM_LiveHitRate)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// The manual's language model built from its page texts (as the search index has them) and
// written, as live mode does the first time it starts over a document.
static void BM_DocumentLanguageModelBuild(benchmark::State& state) {
  if (!benchPdfPresent(state)) return;
  HitRateManual* manual = hitRateManual();
  if (!manual) return state.SkipWithError("the manual was not indexed");
  auto extracting =
      PageTextExtractor::shared().extractPageTexts(manual->documents.currentDocumentId(), manual->documents.driver());
  const std::optional<QStringList> pages = QCoro::waitFor(extracting);
  if (!pages) return state.SkipWithError("no page texts");
  const QTemporaryDir folder;
  const DocumentLanguageModelCache cache(folder.path());
  qint64 bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (const QString& file : QDir(folder.path()).entryList(QDir::Files)) QFile::remove(folder.filePath(file));
    state.ResumeTiming();
    const auto built = cache.modelFor(QStringLiteral("bench-manual"), *pages);
    if (!built) return state.SkipWithError(built.error().message.toUtf8().constData());
    bytes = QFileInfo(built->path).size();
  }
  state.counters["pages"] = double(pages->size());
  state.counters["arpa_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_DocumentLanguageModelBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
