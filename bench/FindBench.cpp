#include "BenchPdf.h"
#include "BenchWebView.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "documents/DocumentIdentity.h"
#include "documents/InPageFind.h"
#include "documents/PlainTextDriver.h"
#include "documents/ReaderPage.h"
#include "documents/text/PDFDriver.h"
#include "documents/text/PageTextExtractor.h"
#include "platform/pdf/views/PdfView.h"
#include "viewer/DocumentViewportController.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QFile>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>

// Find in the whole Octave manual (1158 pages) with its page texts cached, and the read-along
// word on its densest page.
namespace {
class FindBenchViewport : public DocumentViewportController {};

double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Manual {
  PdfDocument document;
  std::shared_ptr<PDFDriver> driver;
  QString documentId;
};

// The manual with its page texts in the cache, as after its first opening.
std::optional<Manual> cachedManual(benchmark::State& state) {
  if (!benchPdfPresent(state)) return std::nullopt;
  auto document = PdfDocument::open(benchPdf());
  if (!document) {
    state.SkipWithError(document.error().message.toUtf8().constData());
    return std::nullopt;
  }
  Manual manual{*document, std::make_shared<PDFDriver>(*document), {}};
  manual.documentId = DocumentIdentity::documentId(manual.driver.get(), document->filePath());
  if (!QCoro::waitFor(PageTextExtractor::shared().extractPageTexts(manual.documentId, manual.driver))) {
    state.SkipWithError("the manual's page texts could not be read");
    return std::nullopt;
  }
  return manual;
}

struct FindTiming {
  double firstReport = 0;  // milliseconds from the call
  double finalReport = 0;
  double longestSlice = 0;  // the longest stretch the main thread spent at once
  int matches = 0;
};

// Runs one find to its end in the event loop. The main thread's busy stretches are measured from
// each wake-up of the event loop to its next wait: one stretch may hold several steps of the
// search when their events were queued together, so the longest is an upper bound.
FindTiming timeFind(DocumentViewportController& controller, const QString& query, UIStore& ui, StatusStore& status) {
  FindTiming timing;
  std::optional<double> first;
  double last = 0;
  QEventLoop loop;
  const auto start = std::chrono::steady_clock::now();
  controller.findNext(query, false, ui, status, [&](int count, int, UIStore&, StatusStore&) {
    if (!first) first = millisecondsSince(start);
    last = millisecondsSince(start);
    timing.matches = count;
    if (!controller.isFinding()) loop.quit();
  });
  timing.longestSlice = millisecondsSince(start);
  if (controller.isFinding()) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    auto awake = std::chrono::steady_clock::now();
    const QMetaObject::Connection woke = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake,
                                                          [&] { awake = std::chrono::steady_clock::now(); });
    const QMetaObject::Connection blocking = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
      timing.longestSlice = std::max(timing.longestSlice, millisecondsSince(awake));
    });
    loop.exec();
    timing.longestSlice = std::max(timing.longestSlice, millisecondsSince(awake));
    QObject::disconnect(woke);
    QObject::disconnect(blocking);
  }
  timing.firstReport = first.value_or(0);
  timing.finalReport = last;
  return timing;
}

void reportTimings(benchmark::State& state, const QList<FindTiming>& timings) {
  FindTiming worst;
  for (const FindTiming& t : timings) {
    worst.firstReport = std::max(worst.firstReport, t.firstReport);
    worst.finalReport = std::max(worst.finalReport, t.finalReport);
    worst.longestSlice = std::max(worst.longestSlice, t.longestSlice);
    worst.matches = t.matches;
  }
  state.counters["first_report_ms_worst"] = worst.firstReport;
  state.counters["final_report_ms_worst"] = worst.finalReport;
  state.counters["longest_main_thread_ms"] = worst.longestSlice;
  state.counters["matches"] = worst.matches;
}
}  // namespace

// A new two-word query. Argument 0: on a controller that has not searched the manual yet, so its
// page texts come from the cache on disk and are folded on the worker as the search goes.
// Argument 1: once the controller holds the manual's texts (every query after the first).
static void BM_PdfFindNewQuery(benchmark::State& state) {
  const auto manual = cachedManual(state);
  if (!manual) return;
  const bool textsHeld = state.range(0) == 1;
  PdfView view;
  view.resize(1000, 800);
  view.setDocument(manual->document);
  UIStore ui;
  StatusStore status;
  auto attached = [&] {
    auto controller = std::make_unique<FindBenchViewport>();
    controller->setPdfView(&view);
    controller->setPdfTextSource(manual->documentId, manual->driver);
    return controller;
  };
  const QStringList queries = {QStringLiteral("matrix eigenvalue"), QStringLiteral("vector eigenvalue")};
  std::unique_ptr<FindBenchViewport> controller = attached();
  if (textsHeld) timeFind(*controller, queries[1], ui, status);  // the texts are read and folded once
  QList<FindTiming> timings;
  int turn = 0;
  for (auto _ : state) {
    if (!textsHeld) controller = attached();
    const FindTiming timing = timeFind(*controller, queries[textsHeld ? turn++ % 2 : 0], ui, status);
    state.SetIterationTime(timing.finalReport / 1000);
    timings.append(timing);
  }
  reportTimings(state, timings);
}
BENCHMARK(BM_PdfFindNewQuery)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

namespace {
// A view of the dense page's document with a controller attached, narrating that page.
struct DensePageReader {
  explicit DensePageReader(const DensePage& page) : number(page.index + 1) {
    view.resize(1000, 800);
    view.setDocument(page.document);
    controller.setPdfView(&view);
  }
  PdfView view;
  FindBenchViewport controller;
  int number;  // 1-based
};
}  // namespace

// The spoken word moving through the densest page with its tokens built: one call per update.
static void BM_ShowKaraokeOnCachedTokens(benchmark::State& state) {
  const auto page = benchDensePage(state);
  if (!page) return;
  DensePageReader reader(*page);
  auto& [view, controller, number] = reader;
  controller.showKaraoke(number, number, std::nullopt, std::nullopt, std::nullopt, 0, 0);
  int step = 0;
  for (auto _ : state) {
    // A word further on at every call: each call draws.
    const double fraction = double(step++ % 300) / 300;
    benchmark::DoNotOptimize(
        controller.showKaraoke(number, number, std::nullopt, std::nullopt, std::nullopt, fraction, 0));
  }
  state.counters["tokens"] = double(controller.karaokeTokens().size());
  state.counters["words_drawn"] = double(view.highlights().size());
}
BENCHMARK(BM_ShowKaraokeOnCachedTokens)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly();

// Building the tokens of that page: each call narrates it under another selection key, so the
// list is built afresh (the view keeps the page's text, as it does while the page is read).
static void BM_KaraokeTokensOfADensePage(benchmark::State& state) {
  const auto page = benchDensePage(state);
  if (!page) return;
  DensePageReader reader(*page);
  auto& [view, controller, number] = reader;
  bool blankSelection = false;
  for (auto _ : state) {
    blankSelection = !blankSelection;
    const auto selection = blankSelection ? std::optional<QString>(QString()) : std::nullopt;
    benchmark::DoNotOptimize(controller.showKaraoke(number, number, selection, std::nullopt, std::nullopt, 0.5, 0));
  }
  state.counters["tokens"] = double(controller.karaokeTokens().size());
  state.counters["characters"] = double(page->text.text.size());
}
BENCHMARK(BM_KaraokeTokensOfADensePage)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly();

// The reader page's own find over a 2.7 MB page with 42,000 matches, timed inside the page.
static void BM_WebFindOnALargePage(benchmark::State& state) {
  allowWebEngineAsRoot();
  QString body;
  for (int p = 0; p < 10500; ++p) {
    body +=
        QStringLiteral("<p>Paragraph %1: alpha beta gamma delta alpha epsilon zeta eta alpha theta iota kappa ").arg(p);
    body += QStringLiteral("lambda mu alpha nu xi omicron pi rho sigma tau upsilon phi chi psi omega and some more ");
    body += QStringLiteral("words to make the paragraph as long as a real one in a long technical article.</p>");
  }
  WebDocumentContent content;
  content.html = readerHTMLPage(body);
  content.logicalPageCount = 900;
  DetachedViewport viewport;
  TarnwickWebDocumentView view(viewport);
  loadContent(view, content);
  double count = 0;
  for (auto _ : state) {
    const QVariant answer = evaluate(view,
                                     QStringLiteral("(function () { const t0 = performance.now();"
                                                    " const n = window.tarnwickFind('alpha');"
                                                    " const ms = performance.now() - t0;"
                                                    " window.tarnwickClearFind(); return [n, ms]; })()"),
                                     false);
    const QVariantList pair = answer.toList();
    count = pair.value(0).toDouble();
    state.SetIterationTime(pair.value(1).toDouble() / 1000);
  }
  state.counters["matches"] = count;
  state.counters["page_megabytes"] = double(body.toUtf8().size()) / 1e6;
}
BENCHMARK(BM_WebFindOnALargePage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Find over a 50 MB plain text shown a window at a time: every page's matches counted off the
// page, as the viewer does before the page marks those of the blocks it holds. Arg 0: a phrase
// that occurs (one pass); 1: two words that never stand together (the phrase pass, then the
// terms').
static void BM_FindInPagesOfALongText(benchmark::State& state) {
  QByteArray licences;
  for (const QFileInfo& file : QDir(QStringLiteral("/usr/share/common-licenses")).entryInfoList(QDir::Files)) {
    QFile text(file.absoluteFilePath());
    if (text.open(QIODevice::ReadOnly)) licences += text.readAll() + "\n\n";
  }
  if (licences.isEmpty()) {
    state.SkipWithError("no licences in /usr/share/common-licenses");
    return;
  }
  QByteArray text;
  text.reserve(50'000'000 + licences.size());
  while (text.size() < 50'000'000) text += licences;
  const PlainTextDriver driver(std::move(text), QStringLiteral("licences"), {}, std::nullopt);
  const std::shared_ptr<const WebPageBlocks> blocks = driver.webDocument()->blocks;
  const QString query = state.range(0) == 0 ? QStringLiteral("warranty of any kind") : QStringLiteral("kind warranty");
  int matches = 0;
  for (auto _ : state) matches = InPageFind::find(*blocks, query).total;
  state.counters["matches"] = matches;
  state.counters["pages"] = driver.pageCount();
}
BENCHMARK(BM_FindInPagesOfALongText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
