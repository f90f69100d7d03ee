#include "BenchAppHome.h"
#include "app/AppState.h"
#include "documents/PlainTextDriver.h"
#include "documents/tabs/DocumentStore.h"
#include "threads/PassageThreadController.h"
#include "threads/PassageThreadStore.h"
#include "threads/records/PassageThreadCommentKind.h"
#include "threads/views/PassageThreadCardView.h"

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {
// A note of a few lines, as a reader writes them in a thread.
QString note(int index) {
  return QStringLiteral(
             "Note %1: the passage says the river carries its silt to the sea, and the delta grows "
             "where the current slows; compare the figure on the next page.")
      .arg(index);
}
}  // namespace

// A note stored in a thread that already holds range(0) comments, with the thread open the way
// a reader sees it: its compact card in the margin and its expanded view, both on screen, each
// redrawn before the next note. The cost of one note should not grow with the thread.
static void BM_ThreadCommentAppend(benchmark::State& state) {
  BenchAppHome home;
  ManualClock& clock = home.clock;
  {
    auto app = std::make_unique<AppState>(clock, [](const QString&) {});
    app->documents->setCurrentDocumentSource(QStringLiteral("/books/Rivers.txt"));
    app->documents->setDriver(std::make_shared<PlainTextDriver>(
        QByteArray("Rivers carry silt to the sea.\n\nThe delta grows where the current slows."),
        QStringLiteral("Rivers"), QUrl(), std::nullopt));
    PassageThreadController& controller = *app->passageThreadController;
    PassageThreadStore& store = *app->passageThreads;
    const std::optional<PassageThread> thread = controller.createThread(
        app->documents->currentDocumentId(), 0, QStringLiteral("Rivers carry silt to the sea."), store);
    if (!thread) {
      state.SkipWithError("the thread could not be made");
    } else {
      const int earlier = int(state.range(0));
      int written = 0;
      const auto append = [&] {
        clock.advance(std::chrono::milliseconds(10));
        const PassageThreadComment comment = controller.makeComment(
            thread->id, written % 2 ? PassageThreadCommentKind::agent() : PassageThreadCommentKind::user(),
            note(written));
        ++written;
        return controller.appendComment(comment, store);
      };
      for (int i = 0; i < earlier; ++i) append();
      QWidget window;
      window.resize(1180, 800);
      auto* card = new PassageThreadCardView(*app, *thread, PassageThreadCardView::Presentation::compact, {}, &window);
      card->setGeometry(840, 20, 320, 600);
      auto* expanded =
          new PassageThreadCardView(*app, *thread, PassageThreadCardView::Presentation::expanded, {}, &window);
      expanded->setGeometry(20, 20, 800, 760);
      window.show();
      QApplication::processEvents();
      window.repaint();
      bool stored = true;
      for (auto _ : state) {
        stored = append() && stored;
        // The layouts, the scroll to the new note and the painting it asks for.
        QApplication::processEvents();
        window.repaint();
      }
      if (!stored) state.SkipWithError("a note could not be stored");
      state.counters["comments before"] = earlier;
      state.counters["rows shown"] = double(card->comments().size());
      window.hide();
    }
    app.reset();
  }
}
BENCHMARK(BM_ThreadCommentAppend)
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(100)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly();
