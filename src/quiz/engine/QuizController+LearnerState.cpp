/*
 * Assembles the prompt text that describes the learner for question generation, and turns stored
 * bank rows back into questions a session can ask. The prompt joins pages read, comments, session
 * questions and bank history, reading the stores without changing them. Bank rows for the prompt
 * and for the unseen questions come through one shared lookup, so both follow the same rule about
 * the open document. Merging works on plain lists and needs no store.
 */
#include "quiz/engine/QuizController.h"

#include "documents/tabs/DocumentStore.h"
#include "persistence/Database.h"
#include "progress/ProgressStore.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/QuizQuestionText.h"

#include <QSet>

#include <algorithm>

namespace {
constexpr int learnerStateCommentLimit = 10;
constexpr int learnerStateQuestionLimit = 40;
constexpr int learnerStateBankLimit = 40;

template <typename T>
QList<T> learnerStateTail(const QList<T>& items, int limit) {
  // Clamping the start at 0 keeps a short list whole: 55 items with a limit of 40 start at 15,
  // while 12 items start at 0 instead of -28.
  return items.mid(std::max<qsizetype>(items.size() - limit, 0));
}

QString learnerStateList(const QStringList& lines) {
  // An empty section still gets a line, so its heading in the prompt stands over an explicit
  // "none" instead of a gap.
  return lines.isEmpty() ? QStringLiteral("- none") : lines.join(QLatin1Char('\n'));
}

QString sessionQuestionStatus(const QuizQuestionState& question) {
  // Tested first because a question without a selection would otherwise be reported as answered,
  // one way or the other.
  if (!question.selectedIndex) return QStringLiteral("already asked");
  return question.isCorrect() ? QStringLiteral("answered correctly") : QStringLiteral("answered incorrectly");
}

QString bankRowStatus(const BankedQuizQuestion& row) {
  // The newest attempt decides: a skip after a right answer reads as a skip.
  if (row.latestSkipped) return QStringLiteral("skipped");
  // latestCorrect may hold no value, so this test has to come before the dereference below.
  if (!row.latestCorrect) return QStringLiteral("generated but unseen");
  return *row.latestCorrect ? QStringLiteral("answered correctly") : QStringLiteral("answered incorrectly");
}

// The open document's bank rows of the pages, in the bank's order; none without a document id.
QList<BankedQuizQuestion> learnerStateBankRows(int firstPage, int lastPage, const QuizRuntime& runtime) {
  const DocumentStore* documents = runtime.documents;
  const Database* database = runtime.database;
  const QString documentId = documents ? documents->currentDocumentId() : QString();
  // An empty id covers both a missing document store and no open document.
  if (!database || documentId.isEmpty()) return {};
  return database->bankedQuizQuestions(documentId, firstPage, lastPage);
}
}  // namespace

QString QuizController::learnerStatePrompt(const QString& sourceText, const QuizRuntime& runtime) {
  const QuizStore* quiz = runtime.quiz;
  const ProgressStore* progress = runtime.progress;
  // A scope whose start lies after its end holds no page: every list of it reads empty.
  const int start = quiz ? quiz->continuousPageStart : 1;
  // Without a quiz store both bounds fall back to 1, so the scope is page 1 alone. Both ends are
  // inclusive: 3 to 5 covers pages 3, 4 and 5.
  const int end = quiz ? quiz->continuousPageEnd : 1;
  const auto inScope = [start, end](int page) { return page >= start && page <= end; };

  QList<int> pagesRead;
  QStringList comments;
  if (progress) {
    for (int page : progress->pagesVisited) {
      if (inScope(page)) pagesRead << page;
    }
    for (const Comment& comment : progress->comments()) {
      // Counts accepted comments, so those outside the scope use up no room. This keeps the first
      // ten in store order, whereas the question lists below keep their last entries.
      if (comments.size() >= learnerStateCommentLimit) break;
      if (inScope(comment.page)) {
        comments << QStringLiteral("- p.") + QString::number(comment.page) + QStringLiteral(": ") + comment.text;
      }
    }
  }
  // Sorted as numbers before becoming text; as strings, "10" would come before "9".
  std::sort(pagesRead.begin(), pagesRead.end());
  QStringList pageNumbers;
  for (int page : pagesRead) pageNumbers << QString::number(page);

  QStringList presented;
  if (quiz) {
    // Session questions are not filtered by page, so a question from outside the scope is listed
    // too.
    for (const QuizQuestionState& question : learnerStateTail(quiz->questions(), learnerStateQuestionLimit)) {
      presented << QStringLiteral("- [") + sessionQuestionStatus(question) + QStringLiteral("] ") + question.prompt;
    }
  }
  QStringList bank;
  // The lookup applies the page range before the cut, so rows of other pages take none of the 40
  // places.
  for (const BankedQuizQuestion& row :
       learnerStateTail(learnerStateBankRows(start, end, runtime), learnerStateBankLimit)) {
    bank << QStringLiteral("- [") + bankRowStatus(row) + QStringLiteral("] ") + row.prompt;
  }

  QString purpose = quiz ? quiz->continuousPurpose.trimmed() : QString();
  // Trimming comes first, so a purpose made only of spaces also gets this default.
  if (purpose.isEmpty()) purpose = QStringLiteral("general comprehension and durable recall");

  // The closing instructions name the quiz_source tag and the "Questions already presented"
  // heading word for word, so a change to either must be made in both places.
  return QStringLiteral("<quiz_source>\n") + sourceText +
         QStringLiteral("\n</quiz_source>\n\n<learner_state>\nPractice purpose: ") + purpose +
         QStringLiteral("\nPages read in this scope: ") +
         (pageNumbers.isEmpty() ? QStringLiteral("none recorded") : pageNumbers.join(QStringLiteral(", "))) +
         QStringLiteral("\nReader comments and study notes:\n") + learnerStateList(comments) +
         QStringLiteral("\n\nQuestions already presented:\n") + learnerStateList(presented) +
         QStringLiteral("\n\nDurable question-bank history:\n") + learnerStateList(bank) +
         QStringLiteral(
             "\n</learner_state>\n\nGenerate questions grounded only in <quiz_source>. Do not repeat or closely "
             "paraphrase any question in \"Questions already presented.\" Prefer untested concepts. Use incorrect "
             "answers only to target the underlying knowledge gap with a materially different question.");
}

// Copies the row's content under a new id and carries over none of its attempt results, so an
// earlier answer does not follow the question into the session.
QuizQuestionState QuizController::freshQuestionFromBank(const BankedQuizQuestion& row) {
  QuizQuestionState question;
  question.id = newQuizQuestionId();
  question.pageIndex = row.pageIndex;
  question.prompt = row.prompt;
  question.options = row.options;
  question.correctIndex = row.correctIndex;
  question.explanation = row.explanation;
  question.sourceExcerpt = row.sourceExcerpt;
  // Every origin other than "quick" becomes deep, and a type that cannot be parsed becomes
  // multiple choice, so an unknown value does not drop the row.
  question.origin = row.origin == QLatin1String("quick") ? QuizQuestionOrigin::quick : QuizQuestionOrigin::deep;
  question.questionType = quizQuestionTypeFromRaw(row.questionType).value_or(QuizQuestionType::multipleChoice);
  return question;
}

QList<QuizQuestionState> QuizController::unseenBankQuestions(int firstPage, int lastPage, int limit,
                                                             const QuizRuntime& runtime) {
  // A limit of zero or less still asks for one question.
  const int wanted = std::max(limit, 1);
  QList<QuizQuestionState> questions;
  for (const BankedQuizQuestion& row : learnerStateBankRows(firstPage, lastPage, runtime)) {
    if (questions.size() >= wanted) break;
    // Attempted rows do not count towards the limit: with a limit of 2 and attempt counts 1, 0, 3,
    // 0, 0, the second and fourth rows are returned.
    if (row.attemptCount != 0) continue;
    questions << freshQuestionFromBank(row);
  }
  return questions;
}

// Session questions keep their positions and new ones follow, so an index into the session still
// points at the same question. Prompts must match exactly; a different capital or space makes a
// question count as new.
QList<QuizQuestionState> QuizController::mergeNewQuestions(const QList<QuizQuestionState>& newQuestions,
                                                           const QList<QuizQuestionState>& session) {
  QSet<QString> sessionPrompts;
  for (const QuizQuestionState& question : session) sessionPrompts.insert(question.prompt);
  // Only the session's prompts count: two equal prompts of the new batch are both kept.
  QList<QuizQuestionState> merged = session;
  for (const QuizQuestionState& question : newQuestions) {
    if (!sessionPrompts.contains(question.prompt)) merged << question;
  }
  return merged;
}
