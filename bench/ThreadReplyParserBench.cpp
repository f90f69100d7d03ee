#include "BenchPdf.h"
#include "base/Graphemes.h"
#include "documents/text/BestGroundingSentence.h"
#include "platform/language/Sentences.h"
#include "threads/PassageThreadReplyParser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

// A thread reply as long as a model writes one: six steps, each citing a passage and marking three
// more, grounded against the 16000 characters of manual text the question went out with. Every
// citation and annotation grounds against the whole text again.
static void BM_ThreadReplyParseSixSteps(benchmark::State& state) {
  if (!benchPdfPresent(state)) return;
  auto document = PdfDocument::open(benchPdf());
  if (!document) return state.SkipWithError(document.error().message.toUtf8().constData());
  QStringList pages;
  for (int i = 20; i < 40; ++i) pages.append(document->pageText(i).value_or(QString()));
  const QString grounding = graphemePrefix(pages.join(QStringLiteral("\n\n")), 16000);

  QStringList sentences;
  Sentences::enumerate(grounding, [&](TextRange range) { return collectSentence(range, grounding, sentences); });
  if (sentences.size() < 24) return state.SkipWithError("too few sentences in the grounding text");
  // Each quote is a sentence's first six words, as a model paraphrases.
  const auto quote = [&](qsizetype index) {
    return sentences[index * sentences.size() / 24].split(QLatin1Char(' ')).mid(0, 6).join(QLatin1Char(' '));
  };
  QJsonArray steps;
  for (int step = 0; step < 6; ++step) {
    QJsonArray annotations;
    for (int annotation = 1; annotation <= 3; ++annotation) annotations.append(quote(step * 4 + annotation));
    steps.append(QJsonObject{{"text", QStringLiteral("Step %1 of the walk through the manual.").arg(step + 1)},
                             {"relevance", "It shows where the answer comes from."},
                             {"citation", QJsonObject{{"quote", quote(step * 4)}, {"page", 21 + step}}},
                             {"annotations", annotations}});
  }
  const QString reply = QString::fromUtf8(QJsonDocument(steps).toJson(QJsonDocument::Compact));

  qsizetype grounded = 0;
  for (const PassageThreadReplyStep& step : PassageThreadReplyParser::parseSteps(reply, grounding)) {
    grounded += (step.citation ? 1 : 0) + step.annotationQuotes.size();
  }
  state.counters["grounded"] = static_cast<double>(grounded);
  for (auto _ : state) benchmark::DoNotOptimize(PassageThreadReplyParser::parseSteps(reply, grounding));
}
BENCHMARK(BM_ThreadReplyParseSixSteps)->Unit(benchmark::kMillisecond);
