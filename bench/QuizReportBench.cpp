#include "base/Clock.h"
#include "documents/tabs/DocumentStore.h"
#include "persistence/Database.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/QuizPerformanceAnalysis.h"
#include "quiz/records/QuizQuestionFingerprint.h"
#include "quiz/views/QuizPerformanceReportView.h"

#include <QCoreApplication>
#include <QDir>
#include <QObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A document's question bank of `questions` questions over 100 pages, three attempts each: two
// questions in three end right, the third ends wrong and is a gap. The quiz covers every page.
struct QuizReportBank {
  explicit QuizReportBank(int questions) {
    database = std::make_unique<Database>(QDir(folder.path()).filePath(QStringLiteral("bench.sqlite")));
    documents.setStableDocumentId(QStringLiteral("/books/manual.pdf"), QStringLiteral("doc"));
    documents.setCurrentDocumentSource(QStringLiteral("/books/manual.pdf"));
    quiz.continuousPageStart = 1;
    quiz.continuousPageEnd = 100;
    QList<QuizQuestionState> bank;
    for (int i = 0; i < questions; ++i) {
      QuizQuestionState question;
      question.id = QString::number(i);
      question.pageIndex = i % 100;
      question.prompt = QStringLiteral("Which statement about topic %1 does the passage support?").arg(i);
      question.options = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
      question.questionType = allQuizQuestionTypes[size_t(i) % allQuizQuestionTypes.size()];
      bank << question;
    }
    database->upsertBankedQuizQuestions(bank, QStringLiteral("doc"), QString());
    for (const QuizQuestionState& question : bank) {
      const QString fingerprint = quizQuestionFingerprint(question);
      const bool endsWrong = question.id.toInt() % 3 == 2;
      for (int attempt = 0; attempt < 3; ++attempt) {
        const int choice = attempt == 2 && endsWrong ? 1 : attempt % 2;
        database->recordQuizQuestionAttempt(std::nullopt, choice, choice == 0, false, QStringLiteral("doc"),
                                            fingerprint);
      }
    }
  }

  QuizRuntime runtime() {
    QuizRuntime runtime;
    runtime.documents = &documents;
    runtime.quiz = &quiz;
    runtime.database = {database.get(), &anchor};
    return runtime;
  }

  QTemporaryDir folder;
  QObject anchor;
  std::unique_ptr<Database> database;
  DocumentStore documents;
  QuizStore quiz;
};

}  // namespace

// What every drawing of the knowledge report reads: the bank of the quiz's range, once, and the
// figures from it, on the main thread.
static void BM_QuizReportFigures(benchmark::State& state) {
  QuizReportBank bank(int(state.range(0)));
  int gaps = 0;
  for (auto _ : state) {
    const QuizPerformanceAnalysis analysis = QuizPerformanceAnalysis::of(bank.runtime());
    gaps = analysis.gapCount();
    benchmark::DoNotOptimize(gaps);
  }
  state.counters["gaps"] = double(gaps);
}
BENCHMARK(BM_QuizReportFigures)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

// The report made and laid out over the same bank: the figures, the cards, the type lines and a
// row for every gap.
static void BM_QuizReportView(benchmark::State& state) {
  QuizReportBank bank(int(state.range(0)));
  QuizViewEnvironment environment;
  environment.quiz = &bank.quiz;
  environment.runtime = [&bank] { return bank.runtime(); };
  qsizetype rows = 0;
  for (auto _ : state) {
    QuizPerformanceReportView view(environment);
    view.resize(900, 700);
    view.show();
    QCoreApplication::processEvents();
    rows = view.gapRows().size();
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_QuizReportView)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);
