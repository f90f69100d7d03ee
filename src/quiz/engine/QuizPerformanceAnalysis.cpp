/*
 * Turns the reader's quiz answers into totals, per-type rows and a list of gaps, and formats them
 * as short texts. of() gathers the inputs from the runtime and passes them to compute(), which
 * works on its arguments alone and runs one of two tallies, one over bank rows and one over
 * session questions. Both write the same counters, but each fills its own gap list. They add type
 * rows as they meet them, so compute() sorts those last.
 */
#include "quiz/engine/QuizPerformanceAnalysis.h"

#include "documents/tabs/DocumentStore.h"
#include "persistence/Database.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/QuizRuntime.h"
#include "quiz/records/QuizQuestionFingerprint.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {
const QString analysisDash = QStringLiteral("—");

// Adds one row's figures under its label, keeping the labels in the order they first came; the
// caller sorts them.
void addToTypeRow(QList<QuizPerformanceAnalysis::TypeRow>& rows, const QString& name, int correct, int total) {
  // The label is the row's identity, so different inputs with one label share a row: a missing
  // type and an unrecognised stored text both count under "Question".
  const auto found = std::find_if(rows.begin(), rows.end(),
                                  [&name](const QuizPerformanceAnalysis::TypeRow& row) { return row.name == name; });
  if (found == rows.end()) {
    rows.append({name, correct, total});
    return;
  }
  found->correct += correct;
  found->total += total;
}

void sortTypeRows(QList<QuizPerformanceAnalysis::TypeRow>& rows) {
  // The comparison goes by character code and not by locale, so the order is the same everywhere:
  // "Cloze" comes before "Code Recall", as 'l' precedes 'o'.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const QuizPerformanceAnalysis::TypeRow& a, const QuizPerformanceAnalysis::TypeRow& b) {
                     return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
                   });
}

// A bank row already sums its question's attempts, so one row can add several. A row with 3
// attempts, 2 correct and the latest wrong adds 3 and 2 to the totals and 1 to the assessed, and
// becomes a gap.
void analyseBank(QuizPerformanceAnalysis& analysis, const QList<BankedQuizQuestion>& rows) {
  analysis.mode = QuizPerformanceAnalysis::Mode::bank;
  for (const BankedQuizQuestion& row : rows) {
    analysis.totalAttempts += row.attemptCount;
    analysis.correctAttempts += row.correctCount;
    if (row.latestCorrect == true) ++analysis.currentlyCorrectCount;
    if (row.attemptCount >= 1) ++analysis.assessedCount;
    // An absent latestCorrect equals neither true nor false, so a question never attempted is no
    // gap. Testing with ! instead would list it.
    if (row.latestSkipped || row.latestCorrect == false) analysis.bankedGaps.append(row);
    // Types whose questions were never attempted do not appear.
    if (row.attemptCount > 0) {
      addToTypeRow(analysis.typeRows, QuizPerformanceAnalysis::typeLabel(row.questionType), row.correctCount,
                   row.attemptCount);
    }
  }
  std::stable_sort(analysis.bankedGaps.begin(), analysis.bankedGaps.end(),
                   [](const BankedQuizQuestion& a, const BankedQuizQuestion& b) { return a.pageIndex < b.pageIndex; });
}

void analyseSession(QuizPerformanceAnalysis& analysis, const QList<QuizQuestionState>& questions,
                    const QSet<QString>& weakKeys) {
  analysis.mode = QuizPerformanceAnalysis::Mode::session;
  // Every answered occurrence counts: a prompt asked twice is two attempts.
  for (const QuizQuestionState& question : questions) {
    // Questions without an answer, skips among them, stay out of accuracy; the second loop can
    // still list them as gaps.
    if (!question.isAnswered()) continue;
    ++analysis.totalAttempts;
    if (question.isCorrect()) ++analysis.correctAttempts;
    addToTypeRow(analysis.typeRows, QuizPerformanceAnalysis::typeLabel(question.questionType),
                 question.isCorrect() ? 1 : 0, 1);
  }
  // From here each prompt counts once, by its last occurrence. Asked twice, wrong and then right,
  // it gives 1 of 2 attempts above but 1/1 mastery here.
  for (const QuizQuestionState& question : QuizPerformanceAnalysis::latestQuestionsByPromptKey(questions)) {
    // The weak keys are matched in normalised form, so the prompt has to be normalised before the
    // lookup.
    const bool weak = weakKeys.contains(normalizedQuizPromptKey(question.prompt));
    if (question.isAnswered() && question.isCorrect()) ++analysis.currentlyCorrectCount;
    // A skip leaves no answer but a weak key: assessed. A question never reached has neither.
    if (question.isAnswered() || weak) ++analysis.assessedCount;
    if (weak) analysis.sessionGaps.append(question);
  }
  std::stable_sort(analysis.sessionGaps.begin(), analysis.sessionGaps.end(),
                   [](const QuizQuestionState& a, const QuizQuestionState& b) { return a.pageIndex < b.pageIndex; });
}
}  // namespace

QuizPerformanceAnalysis QuizPerformanceAnalysis::of(const QuizRuntime& runtime) {
  const QuizStore* quiz = runtime.quiz;
  // The default result has zero counts, so both texts show the dash.
  if (!quiz) return {};
  const DocumentStore* documents = runtime.documents;
  const Database* database = runtime.database;
  const QString documentId = documents ? documents->currentDocumentId() : QString();
  // Without a document the bank is not asked: rows banked while none was open carry no id, and
  // they belong to no document.
  QList<BankedQuizQuestion> bankRows;
  if (database && !documentId.isEmpty()) {
    bankRows = database->bankedQuizQuestions(documentId, quiz->continuousPageStart, quiz->continuousPageEnd);
  }
  return compute(quiz->questions(), quiz->continuousWeakKeys, bankRows);
}

QuizPerformanceAnalysis QuizPerformanceAnalysis::compute(const QList<QuizQuestionState>& questions,
                                                         const QSet<QString>& weakKeys,
                                                         const QList<BankedQuizQuestion>& bankRows) {
  QuizPerformanceAnalysis analysis;
  // A single row, even one without attempts, selects the bank and leaves the session's answers
  // out.
  if (bankRows.isEmpty()) {
    analyseSession(analysis, questions, weakKeys);
  } else {
    analyseBank(analysis, bankRows);
  }
  sortTypeRows(analysis.typeRows);
  return analysis;
}

QString QuizPerformanceAnalysis::accuracyText() const {
  // Without this check roundedPercent() would return 0, and "0%" would look like attempts that
  // were all wrong.
  if (totalAttempts == 0) return analysisDash;
  return QString::number(roundedPercent(correctAttempts, totalAttempts)) + QLatin1Char('%');
}

QString QuizPerformanceAnalysis::masteryText() const {
  if (assessedCount == 0) return analysisDash;
  return QString::number(currentlyCorrectCount) + QLatin1Char('/') + QString::number(assessedCount);
}

QString QuizPerformanceAnalysis::typeLabel(std::optional<QuizQuestionType> type) {
  if (!type) return QStringLiteral("Question");
  // With no default case, compilers can warn when a new type lacks a label; the return after the
  // switch covers values outside the enum.
  switch (*type) {
    case QuizQuestionType::cloze: return QStringLiteral("Cloze");
    case QuizQuestionType::definition: return QStringLiteral("Definition");
    case QuizQuestionType::fact: return QStringLiteral("Fact");
    case QuizQuestionType::supportedStatement: return QStringLiteral("Supported Statement");
    case QuizQuestionType::multipleChoice: return QStringLiteral("MCQ");
    case QuizQuestionType::flashcard: return QStringLiteral("Flashcard");
    case QuizQuestionType::codeRecall: return QStringLiteral("Code Recall");
  }
  return QStringLiteral("Question");
}

QString QuizPerformanceAnalysis::typeLabel(const QString& storedType) {
  return typeLabel(quizQuestionTypeFromRaw(storedType));
}

int QuizPerformanceAnalysis::roundedPercent(int part, int whole) {
  if (whole == 0) return 0;
  // Dividing as doubles keeps the fraction that integer division would drop: 2 of 3 gives 67, and
  // 1 of 8 is 12.5 and gives 13.
  return int(std::lround(double(part) / double(whole) * 100.0));
}

QList<QuizQuestionState> QuizPerformanceAnalysis::latestQuestionsByPromptKey(
    const QList<QuizQuestionState>& questions) {
  QList<QuizQuestionState> latest;
  // Maps each key to its index in latest. An index stays valid when append() moves the list's
  // storage, which a pointer would not.
  QHash<QString, qsizetype> positions;
  for (const QuizQuestionState& question : questions) {
    const QString key = normalizedQuizPromptKey(question.prompt);
    if (const auto found = positions.constFind(key); found != positions.cend()) {
      // Overwriting in place keeps the key's first position: A1, B, A2 becomes A2, B.
      latest[*found] = question;
    } else {
      positions.insert(key, latest.size());
      latest.append(question);
    }
  }
  return latest;
}
