#include "platform/html/CssSelector.h"
#include "platform/html/HtmlDocument.h"
#include "platform/html/HtmlSanitizer.h"
#include "workspaces/ArticleMeasures.h"
#include "workspaces/WebArticleCaptureService.h"

#include <QFile>

#include <benchmark/benchmark.h>

// Choosing and serialising the article of the largest page of the HTML manual (its function
// index, about 0.9 MB, almost all links): parse, removal, candidates and their scores, absolute
// links, the saved-page sanitising and the serialisation. Nothing is written to disk.
static void BM_ArticleExtraction(benchmark::State& state) {
  QFile page(QStringLiteral("/usr/share/doc/octave/octave.html/Function-Index.html"));
  if (!page.open(QIODevice::ReadOnly)) return state.SkipWithError("octave-doc is not installed");
  const QString html = QString::fromUtf8(page.readAll());
  const QUrl source(QStringLiteral("https://docs.example.org/octave/Function-Index.html"));
  const CssSelector removal =
      *CssSelector::parse(WebArticleCaptureService::articleRemovalSelectors(), CssSelector::ValueCase::ignored);

  qsizetype articleSize = 0;
  int textChars = 0;
  for (auto _ : state) {
    HtmlDocument document = HtmlDocument::parse(html, source);
    document.remove(removal);
    auto chosen = ArticleCandidate::choose(document);
    if (!chosen) return state.SkipWithError("no article was found");
    WebArticleCaptureService::absolutizeLinks(chosen->element, source);
    benchmark::DoNotOptimize(WebArticleCaptureService::articleTitle(document, source.host()));
    HtmlSanitizer::sanitize(chosen->element, HtmlSanitizer::Policy::savedPage);
    articleSize = chosen->element.outerHtml().size();
    textChars = chosen->measures.textChars;
  }
  state.counters["html_chars"] = double(html.size());
  state.counters["article_chars"] = double(articleSize);
  state.counters["text_chars"] = double(textChars);
}
BENCHMARK(BM_ArticleExtraction)->Unit(benchmark::kMillisecond);
