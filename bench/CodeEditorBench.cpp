#include "documents/CodeHighlighter.h"
#include "editing/CodeSyntaxHighlighter.h"
#include "editing/CodeTextEditing.h"
#include "editing/DocumentEditingSession.h"
#include "editing/NativePassageSelection.h"
#include "editing/views/CodeTextView.h"
#include "editing/views/NativeCodeEditor.h"

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextBlock>

#include <benchmark/benchmark.h>

// The code editor over Debian's decimal module (libpython3.11-stdlib, 6425 lines), 1200 by 800.
namespace {
const QString kDecimalModule = QStringLiteral("/usr/lib/python3.11/_pydecimal.py");

QString decimalModuleText() {
  QFile file(kDecimalModule);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct CodeEditorBenchView {
  CodeEditorBenchView() {
    // Opened read-only: the benchmarks never save.
    auto opened = DocumentEditingSession::open(QUrl::fromLocalFile(kDecimalModule), DocumentEditingSession::Kind::code);
    if (!opened) return;
    session = *opened;
    editor = std::make_unique<NativeCodeEditor>(session);
    editor->resize(1200, 800);
    editor->show();
    editor->highlighter()->setTiming(CodeSyntaxHighlighter::Timing::immediate);
    QCoreApplication::processEvents();
    editor->highlighter()->recolourNow();
    view = editor->textView();
  }
  std::shared_ptr<DocumentEditingSession> session;
  std::unique_ptr<NativeCodeEditor> editor;
  CodeTextView* view = nullptr;
};

// The whole-text colour runs alone, as every edit computes them.
void BM_CodeColourRunsOfDecimalModule(benchmark::State& state) {
  const QString text = decimalModuleText();
  if (text.isEmpty()) return state.SkipWithError("_pydecimal.py is not installed");
  for (auto _ : state) benchmark::DoNotOptimize(CodeHighlighter::roles(text, QStringLiteral("Python")).size());
}
BENCHMARK(BM_CodeColourRunsOfDecimalModule)->Unit(benchmark::kMillisecond);

// Typed characters in the middle of the module, with all they set off: the session's text, the
// whole-text colouring and the blocks it changed, the bracket match and the selection report.
// Arg 0: colouring at once after every key, the event loop turning after each. Arg n > 0: the
// colouring deferred to the event loop, which turns once after every n keys (a burst coalesces
// into one run). Time per turn; keys per second as items.
void BM_CodeEditorKeystroke(benchmark::State& state) {
  CodeEditorBenchView bench;
  if (!bench.view) return state.SkipWithError("_pydecimal.py is not installed");
  const int keysPerTurn = int(state.range(0));
  bench.editor->highlighter()->setTiming(keysPerTurn == 0 ? CodeSyntaxHighlighter::Timing::immediate
                                                          : CodeSyntaxHighlighter::Timing::deferred);
  const QTextBlock middle = bench.view->document()->findBlockByNumber(3200);
  bench.view->setSelectionSpan({middle.position(), 0});
  int typed = 0;
  for (auto _ : state) {
    for (int key = 0; key < std::max(keysPerTurn, 1); ++key) {
      // Typing and deleting in turn keeps the text the same size.
      QTextCursor cursor = bench.view->textCursor();
      if (typed++ % 2 == 0) {
        cursor.insertText(QStringLiteral("x"));
      } else {
        cursor.deletePreviousChar();
      }
      bench.view->setTextCursor(cursor);
    }
    // The turn of the event loop paints what changed, as the window does.
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(bench.session->text().size());
  }
  state.SetItemsProcessed(state.iterations() * std::max(keysPerTurn, 1));
  state.SetLabel(keysPerTurn == 0 ? "coloured after every key" : "deferred, keys per event-loop turn");
}
BENCHMARK(BM_CodeEditorKeystroke)->Arg(0)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

// The bracket scan from the start of the file to its end: an opener before the first character
// that nothing closes, and the module's first real bracket.
void BM_CodeBracketScanFromStart(benchmark::State& state) {
  const QString module = decimalModuleText();
  if (module.isEmpty()) return state.SkipWithError("_pydecimal.py is not installed");
  const bool unmatched = state.range(0) == 1;
  const QString text = unmatched ? QStringLiteral("(") + module : module;
  const qsizetype caret = unmatched ? 1 : text.indexOf(QLatin1Char('(')) + 1;
  for (auto _ : state) benchmark::DoNotOptimize(CodeTextEditing::matchingBracket(text, caret));
  state.SetLabel(unmatched ? "unmatched opener, whole file" : "first bracket of the file");
}
BENCHMARK(BM_CodeBracketScanFromStart)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Selecting a line, and then the whole module: the bracket match and the selection report
// (trimmed text, page, the rectangle of every selected line) that follow each selection.
void BM_CodeSelectionReport(benchmark::State& state) {
  CodeEditorBenchView bench;
  if (!bench.view) return state.SkipWithError("_pydecimal.py is not installed");
  const bool whole = state.range(0) == 1;
  const QTextBlock line = bench.view->document()->findBlockByNumber(3200);
  const CodeTextEditing::Span span = whole ? CodeTextEditing::Span{0, bench.view->document()->characterCount() - 1}
                                           : CodeTextEditing::Span{line.position(), line.length()};
  for (auto _ : state) {
    bench.view->setSelectionSpan(span);
    benchmark::DoNotOptimize(NativePassageSelection::shared().value());
    state.PauseTiming();
    bench.view->setSelectionSpan({0, 0});
    state.ResumeTiming();
  }
  state.SetLabel(whole ? "the whole module" : "one line");
}
BENCHMARK(BM_CodeSelectionReport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
}  // namespace

namespace {
// A code file of one line of 150 000 characters: a data blob in a string, as minified or
// generated files hold them.
QString longLineModule() {
  QString blob;
  blob.reserve(150'000);
  blob += QStringLiteral("blob = \"");
  while (blob.size() < 150'000 - 2) blob.append(QChar(char16_t(u'a' + (blob.size() * 7) % 26)));
  return blob + QStringLiteral("\"\n");
}

// Keys typed into the code editor as the window types them (key events into the text view, the
// highlighter on the timing the application gives it), one turn of the event loop after each,
// which paints it and applies what colouring finished meanwhile. Arg 0: the decimal module, in
// its middle; 1: the one-line blob, in the middle of the line. Time per key.
void BM_CodeEditorKeystrokeToScreen(benchmark::State& state) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("typed.py"));
  const QString text = state.range(0) == 0 ? decimalModuleText() : longLineModule();
  if (text.isEmpty()) return state.SkipWithError("_pydecimal.py is not installed");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return state.SkipWithError("no temporary file");
  file.write(text.toUtf8());
  file.close();
  auto opened = DocumentEditingSession::open(QUrl::fromLocalFile(path), DocumentEditingSession::Kind::code);
  if (!opened) return state.SkipWithError("the file did not open");
  auto editor = std::make_unique<NativeCodeEditor>(*opened);
  editor->resize(1200, 800);
  editor->show();
  CodeTextView* view = editor->textView();
  view->setFocus();
  QCoreApplication::processEvents();
  editor->highlighter()->recolourNow();
  view->setSelectionSpan(
      {state.range(0) == 0 ? view->document()->findBlockByNumber(3200).position() : qsizetype(text.size() / 2), 0});
  int typed = 0;
  for (auto _ : state) {
    const bool insert = typed++ % 2 == 0;
    QKeyEvent press(QEvent::KeyPress, insert ? Qt::Key_X : Qt::Key_Backspace, Qt::NoModifier,
                    insert ? QStringLiteral("x") : QString());
    QCoreApplication::sendEvent(view, &press);
    QCoreApplication::processEvents();
  }
  // What is still colouring is let finish outside the timing.
  while (editor->highlighter()->hasPendingRun()) QCoreApplication::processEvents();
}
BENCHMARK(BM_CodeEditorKeystrokeToScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
