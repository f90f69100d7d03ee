#include "base/Graphemes.h"
#include "editing/views/MarkdownLivePreview.h"
#include "editing/views/PreviewTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QImage>
#include <QTextDocument>

#include <benchmark/benchmark.h>

// The live preview over the first 150 000 characters (grapheme clusters, the most it formats) of a
// real Markdown file: Node.js's changelog of version 20 (package nodejs), headings, lists, links,
// code spans and raw HTML anchors.
namespace {
QString largestPreviewedChangelog() {
  QFile file(QStringLiteral("/usr/share/doc/nodejs/changelogs/CHANGELOG_V20.md"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return graphemePrefix(QString::fromUtf8(file.readAll()), MarkdownLivePreview::characterLimit);
}

// The conversion to HTML, which runs off the main thread.
void BM_PreviewConvertMarkdown(benchmark::State& state) {
  const QString text = largestPreviewedChangelog();
  if (text.isEmpty()) return state.SkipWithError("the nodejs changelog is not installed");
  for (auto _ : state) benchmark::DoNotOptimize(MarkdownLivePreview::htmlOf(text).size());
  state.counters["characters"] = graphemeCount(text);
}
BENCHMARK(BM_PreviewConvertMarkdown)->Unit(benchmark::kMillisecond);

// A document laid out at the preview's width (1200 by 800), as a conversion hands it over, put
// into the preview's view and its first screen drawn: the main thread's part, which the user
// feels. Two documents in turn, so that every iteration shows another.
void BM_PreviewDisplayHtml(benchmark::State& state) {
  const QString text = largestPreviewedChangelog();
  if (text.isEmpty()) return state.SkipWithError("the nodejs changelog is not installed");
  const QString html = MarkdownLivePreview::htmlOf(text);
  MarkdownLivePreview preview;
  preview.resize(1200, 800);
  preview.show();
  PreviewTextView& view = *preview.textView();
  QTextDocument documents[2];
  for (QTextDocument& document : documents) {
    document.setDocumentMargin(MarkdownLivePreview::padding);
    document.setHtml(html);
    document.setPageSize(QSizeF(view.layoutWidth(), -1));
    benchmark::DoNotOptimize(document.documentLayout()->documentSize());
  }
  QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  int shown = 0;
  for (auto _ : state) {
    view.setDocument(&documents[shown++ % 2]);
    view.viewport()->render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
  view.setDocument(nullptr);
  state.counters["html_kb"] = double(html.size()) / 1024;
}
BENCHMARK(BM_PreviewDisplayHtml)->Unit(benchmark::kMillisecond);
}  // namespace
