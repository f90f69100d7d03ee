/*
 * Builds multiple-choice questions from an artifact's own steps or cells, without asking the
 * provider again, and passes them to the runtime's quiz callback. quizQuestions() picks the route:
 * each flow step but the last asks for its successor, while a comparison cell asks which item it
 * belongs to if its value singles out one item. Question ids are made from ids stored in the
 * artifact and from positions, so the same artifact gives the same ids again.
 */
#include "app/state/UIStore.h"
#include "artifacts/StudyArtifactController.h"
#include "base/JsonFields.h"
#include "xray/XRayStore.h"

#include <algorithm>

namespace {

// An artifact quiz keeps its first questions; the quiz engine shows no more than this either.
constexpr qsizetype artifactQuizQuestionLimit = 8;
// Wrong answers offered beside the right step.
constexpr qsizetype artifactFlowDistractors = 3;

QString artifactQuestionId(const StudyArtifact& artifact) {
  return QStringLiteral("artifact-") + JsonFields::uuidText(artifact.id);
}

// Goes row by row and through the items within a row, so the limit favours the earlier rows. With
// the values fast, Slow, slow only the first can give a question: the other two are equal once
// case is ignored.
QList<QuizQuestionState> comparisonQuestions(const StudyArtifact& artifact) {
  QList<QuizQuestionState> questions;
  for (const StudyArtifactComparisonRow& row : artifact.comparisonRows) {
    for (qsizetype item = 0; item < artifact.comparisonItems.size(); ++item) {
      // Together with the evidence check below, this lets a row shorter than the item list be read
      // without going out of range.
      if (item >= row.values.size()) continue;
      const QString& value = row.values[item];
      if (value.compare(StudyArtifact::notStated(), Qt::CaseInsensitive) == 0) continue;
      const auto sameValue = [&](const QString& other) { return other.compare(value, Qt::CaseInsensitive) == 0; };
      // A value two items share does not tell them apart.
      if (std::ranges::count_if(row.values, sameValue) != 1) continue;
      if (item >= row.evidence.size() || !row.evidence[item]) continue;
      const StudyArtifactEvidence& evidence = *row.evidence[item];

      QuizQuestionState question;
      question.id = artifactQuestionId(artifact) + QStringLiteral("-comparison-") + JsonFields::uuidText(row.id) +
                    QStringLiteral("-%1").arg(item);
      // Evidence pages count from 1 and the quiz's page index from 0; the max keeps a page of 0
      // from becoming -1.
      question.pageIndex = std::max(evidence.page - 1, 0);
      question.prompt = QStringLiteral("Which item has “") + row.attribute + QStringLiteral("” described as “") +
                        value + QStringLiteral("”?");
      // The options are the items in their own order, so the item's index is also that of the
      // right answer.
      question.options = artifact.comparisonItems;
      question.correctIndex = int(item);
      question.explanation = QStringLiteral("The artifact records ") + value + QStringLiteral(" for ") +
                             artifact.comparisonItems[item] + QStringLiteral(" under ") + row.attribute +
                             QStringLiteral(".");
      question.sourceExcerpt = evidence.excerpt;
      question.origin = QuizQuestionOrigin::deep;
      question.questionType = QuizQuestionType::multipleChoice;
      questions.append(question);
      if (questions.size() == artifactQuizQuestionLimit) return questions;
    }
  }
  return questions;
}

}  // namespace

void StudyArtifactController::startQuiz(const StudyArtifact& artifact, const StudyArtifactRuntime& runtime) const {
  const QString title = artifact.title + QStringLiteral(" Quiz");
  const QList<QuizQuestionState> questions = quizQuestions(artifact);
  if (runtime.startPreparedQuiz) {
    runtime.startPreparedQuiz(title, questions, artifact.pageStart, artifact.pageEnd, artifact.pageLabel(),
                              artifact.plainText());
  }
  if (runtime.xray) runtime.xray->close();
  if (runtime.ui) runtime.ui->setActiveModal(std::nullopt);
}

QList<QuizQuestionState> StudyArtifactController::quizQuestions(const StudyArtifact& artifact) {
  if (artifact.kind == StudyArtifactKind::comparison) return comparisonQuestions(artifact);
  QList<QuizQuestionState> questions;
  // The bound keeps at(index + 1) in flowQuestion() valid: five steps give four questions, one
  // step or none gives none.
  for (qsizetype index = 0; index + 1 < artifact.steps.size(); ++index) {
    questions.append(flowQuestion(int(index), artifact.steps[index], artifact));
  }
  return questions;
}

QuizQuestionState StudyArtifactController::flowQuestion(int index, const StudyArtifactStep& step,
                                                        const StudyArtifact& artifact) {
  const StudyArtifactStep& next = artifact.steps.at(index + 1);
  QStringList options;
  for (const StudyArtifactStep& other : artifact.steps) {
    // Each label once: two steps of the same name would otherwise show two equal options.
    if (other.label != next.label && !options.contains(other.label)) options << other.label;
  }
  // The size is tested first because resize() would pad a shorter list with empty options.
  if (options.size() > artifactFlowDistractors) options.resize(artifactFlowDistractors);
  // The extra 1 counts the place after the last wrong answer and keeps the divisor above zero. For
  // steps A to E and index 1, the right answer is C, the others are cut to A, B, D, and 1 % 4 puts
  // C second: A, C, B, D.
  const int correctIndex = index % int(options.size() + 1);
  options.insert(correctIndex, next.label);

  QuizQuestionState question;
  question.id = artifactQuestionId(artifact) + QStringLiteral("-flow-%1").arg(index);
  question.pageIndex = std::max(next.evidence.page - 1, 0);
  question.prompt = QStringLiteral("Which step comes immediately after “") + step.label + QStringLiteral("”?");
  question.options = options;
  question.correctIndex = correctIndex;
  question.explanation =
      next.label + QStringLiteral(" follows ") + step.label + QStringLiteral(" in the artifact’s ordered flow.");
  question.sourceExcerpt = next.evidence.excerpt;
  question.origin = QuizQuestionOrigin::deep;
  question.questionType = QuizQuestionType::multipleChoice;
  return question;
}
