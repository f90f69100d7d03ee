#include "base/Clock.h"
#include "base/Graphemes.h"
#include "editing/DocumentEditingSession.h"
#include "editing/views/DocumentEditorView.h"
#include "editing/views/MarkdownLivePreview.h"
#include "editing/views/NativeMarkdownEditor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>

// Typing into the Markdown editor beside its live preview (the split layout, 1200 by 800), as the
// window does it: keystroke to screen, and what the preview's update after a pause in typing costs
// the main thread. Two texts just under the 150 000 characters the preview formats at most:
// Node.js's changelog of version 20 (package nodejs: headings, lists, links, code spans), and one
// word of as many letters (a pasted hash or data address).
namespace {
using namespace std::chrono_literals;

// Just under the preview's limit: the keys typed add one character and take it away in turn.
constexpr int kCharacters = MarkdownLivePreview::characterLimit - 10;

QString changelogText() {
  QFile file(QStringLiteral("/usr/share/doc/nodejs/changelogs/CHANGELOG_V20.md"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return graphemePrefix(QString::fromUtf8(file.readAll()), kCharacters);
}

QString longWordText() {
  QString word;
  word.reserve(kCharacters);
  for (int i = 0; i < kCharacters; ++i) word.append(QChar(char16_t(u'a' + (i * 7) % 26)));
  return word;
}

// An editor view over a temporary copy of the text, on a manual clock, with the preview's first
// formatting done.
struct EditorBench {
  explicit EditorBench(const QString& text) {
    Clock::setShared(&clock);
    const QString path = folder.filePath(QStringLiteral("large.md"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(text.toUtf8());
    file.close();
    auto opened = DocumentEditingSession::open(QUrl::fromLocalFile(path), DocumentEditingSession::Kind::markdown);
    if (!opened) return;
    session = *opened;
    view = std::make_unique<DocumentEditorView>(session, DocumentEditorActions{});
    view->resize(1200, 800);
    view->show();
    QApplication::processEvents();
    editor = view->markdownEditor()->textView();
    preview = view->preview();
    waitForPreview();
    // Typing goes into the middle of the text (the middle line of the word).
    QTextCursor middle(editor->document());
    middle.setPosition(int(text.size() / 2));
    editor->setTextCursor(middle);
    editor->setFocus();
  }
  ~EditorBench() {
    view.reset();
    Clock::setShared(nullptr);
  }

  // One key into the editor (a letter, then Backspace, in turn) and the turn of the event loop
  // that paints it.
  void typeKey() {
    const bool letter = typed++ % 2 == 0;
    const Qt::Key key = letter ? Qt::Key_A : Qt::Key_Backspace;
    const QString text = letter ? QString(QChar(char16_t(u'a' + typed % 26))) : QString();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(editor, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(editor, &release);
    QApplication::processEvents();
  }

  // Lets the copy into the session and the preview's pause run out, then turns the event loop
  // until the preview shows the new text. Answers the longest time one turn of the event loop
  // (or the clock's timers) held the main thread meanwhile.
  double waitForPreview() {
    bool shown = false;
    const auto connection = QObject::connect(preview, &MarkdownLivePreview::rendered, [&shown] { shown = true; });
    QElapsedTimer turn;
    double longest = 0;
    const auto measured = [&](const std::function<void()>& step) {
      turn.restart();
      step();
      longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
    };
    // The copy into the session once typing pauses, the redraw it brings (which hands the text to
    // the preview), the preview's own pause, then the conversion in its real time.
    measured([&] { clock.advance(400ms); });
    measured([] { QApplication::processEvents(); });
    measured([&] { clock.advance(500ms); });
    while (!shown) measured([] { QApplication::processEvents(QEventLoop::AllEvents); });
    QObject::disconnect(connection);
    // The turn that paints the new preview.
    turn.restart();
    QApplication::processEvents();
    return std::max(longest, double(turn.nsecsElapsed()) / 1e6);
  }

  ManualClock clock;
  QTemporaryDir folder;
  std::shared_ptr<DocumentEditingSession> session;
  std::unique_ptr<DocumentEditorView> view;
  QPlainTextEdit* editor = nullptr;
  MarkdownLivePreview* preview = nullptr;
  int typed = 0;
};

QString markdownBenchText(int which) { return which == 0 ? changelogText() : longWordText(); }

// Arg 0: the changelog; 1: the long word. Time per key, to the screen.
void BM_MarkdownKeystrokeToScreen(benchmark::State& state) {
  const QString text = markdownBenchText(int(state.range(0)));
  if (text.isEmpty()) return state.SkipWithError("the nodejs changelog is not installed");
  EditorBench bench(text);
  if (!bench.editor) return state.SkipWithError("the editor did not open");
  for (auto _ : state) bench.typeKey();
  state.counters["characters"] = graphemeCount(text);
}
BENCHMARK(BM_MarkdownKeystrokeToScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg as above. Per iteration a key, then the pause in typing that updates the preview; the time
// reported is the longest stretch the main thread was held (the longest turn of the event loop)
// from the key until the preview shows it: what typing on meanwhile would wait for.
void BM_MarkdownPreviewUpdateLongestStall(benchmark::State& state) {
  const QString text = markdownBenchText(int(state.range(0)));
  if (text.isEmpty()) return state.SkipWithError("the nodejs changelog is not installed");
  EditorBench bench(text);
  if (!bench.editor) return state.SkipWithError("the editor did not open");
  for (auto _ : state) {
    bench.typeKey();
    state.SetIterationTime(bench.waitForPreview() / 1e3);
  }
}
BENCHMARK(BM_MarkdownPreviewUpdateLongestStall)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
}  // namespace
