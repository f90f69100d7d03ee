#include "base/Graphemes.h"
#include "editing/views/MarkdownLivePreview.h"

#include <QFile>
#include <QImage>
#include <QTextBrowser>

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

// Putting the HTML into the preview (1200 by 800) and drawing its first screen: the main
// thread's part, which the user feels.
void BM_PreviewDisplayHtml(benchmark::State& state) {
  const QString text = largestPreviewedChangelog();
  if (text.isEmpty()) return state.SkipWithError("the nodejs changelog is not installed");
  const QString html = MarkdownLivePreview::htmlOf(text);
  MarkdownLivePreview preview;
  preview.resize(1200, 800);
  preview.show();
  QImage image(preview.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    preview.browser()->setHtml(html);
    preview.browser()->viewport()->render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["html_kb"] = double(html.size()) / 1024;
}
BENCHMARK(BM_PreviewDisplayHtml)->Unit(benchmark::kMillisecond);
}  // namespace
