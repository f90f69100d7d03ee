/*
 * Carries out what a reader can do with the current quiz question: get a hint, show its source,
 * copy it as Markdown or jump to the cited place. Each action works through the stores in the
 * QuizRuntime it is given and reports a status message once done. Copying and jumping also report
 * when there is no question, while the hint and the source toggle then do nothing. Jumping relies
 * on the "Line N" text that code questions carry in their excerpt.
 */
#include "quiz/engine/QuizController.h"

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "base/Graphemes.h"
#include "quiz/QuizStore.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>

namespace {
// Three dots fill the gap between the two limits: an excerpt of 121 graphemes is cut to 117 and
// shown as 120, while one of exactly 120 stays whole.
constexpr int hintExcerptLimit = 120;
constexpr int hintExcerptKept = 117;

// The status line and one event in the history.
void reportQuestionAction(const QuizRuntime& runtime, const QString& message) {
  if (StatusStore* status = runtime.status) status->setCurrent(message);
}

// The current question, or none once `missing` is reported.
const QuizQuestionState* currentQuestionOrReport(const QuizRuntime& runtime, const QString& missing) {
  const QuizStore* quiz = runtime.quiz;
  const QuizQuestionState* question = quiz ? quiz->currentQuestion() : nullptr;
  if (!question) reportQuestionAction(runtime, missing);
  return question;
}
}  // namespace

void QuizController::showHint(const QuizRuntime& runtime) {
  QuizStore* quiz = runtime.quiz;
  const QuizQuestionState* question = quiz ? quiz->currentQuestion() : nullptr;
  if (!question) return;
  QString excerpt = question->sourceExcerpt.trimmed();
  if (excerpt.isEmpty()) {
    quiz->setHintText(QStringLiteral("Hint: focus on the exact claim supported by the passage."));
  } else {
    if (graphemeCount(excerpt) > hintExcerptLimit)
      excerpt = graphemePrefix(excerpt, hintExcerptKept) + QStringLiteral("...");
    quiz->setHintText(QStringLiteral("Hint: look for this idea in the source: \"") + excerpt + QLatin1Char('"'));
  }
  reportQuestionAction(runtime, QStringLiteral("Hint shown"));
}

void QuizController::toggleSource(const QuizRuntime& runtime) {
  QuizStore* quiz = runtime.quiz;
  if (!quiz || quiz->questions().isEmpty()) return;
  quiz->setShowSource(!quiz->showSource());
  // The flag is read back from the store, so the message names the state after the switch.
  reportQuestionAction(runtime, quiz->showSource() ? QStringLiteral("Source shown") : QStringLiteral("Source hidden"));
}

void QuizController::copyCurrentQuestion(const QuizRuntime& runtime) {
  const QuizQuestionState* question = currentQuestionOrReport(runtime, QStringLiteral("No quiz question to copy"));
  if (!question) return;
  // A question was found, so runtime.quiz can't be null here.
  const QString markdown = questionMarkdown(*question, runtime.quiz->title(), runtime.quiz->rangeLabel());
  // Only a GUI application has a clipboard; under a plain QCoreApplication, or none, the cast
  // gives null and the method ends without a message.
  QClipboard* clipboard =
      qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
  if (!clipboard) return;
  clipboard->clear();
  clipboard->setText(markdown);
  reportQuestionAction(runtime, QStringLiteral("Copied quiz question"));
}

void QuizController::jumpToSource(const QuizRuntime& runtime) {
  const QuizQuestionState* current = currentQuestionOrReport(runtime, QStringLiteral("No quiz source to show"));
  if (!current) return;
  // The stores' observers may move things; the question is kept by value.
  const QuizQuestionState question = *current;
  if (UIStore* ui = runtime.ui) {
    // Closes the quiz modal alone; another open modal stays.
    if (ui->activeModal() == ActiveModal::quiz) ui->setActiveModal(std::nullopt);
    ui->setSidePanelTab(SidePanelTab::quiz);
    ui->setShowAgentPanel(true);
  }
  // An excerpt without a readable number leaves this empty, and the jump falls back to the
  // question's page, as for the other types.
  const std::optional<int> line =
      question.questionType == QuizQuestionType::codeRecall ? citedLineNumber(question.sourceExcerpt) : std::nullopt;
  if (line) {
    runtime.viewport.scrollToCodeLine(*line);
  } else {
    runtime.viewport.goToPage(question.pageIndex + 1);
  }
  reportQuestionAction(runtime, QStringLiteral("Jumped to quiz source · continue from the Quiz panel"));
}

QString QuizController::questionMarkdown(const QuizQuestionState& question, const QString& title,
                                         const QString& rangeLabel) {
  QStringList answers;
  for (int i = 0; i < question.options.size(); ++i) {
    answers << QString::number(i + 1) + QStringLiteral(". ") + question.options[i];
  }
  // An index of -1, or one past the last option, prints "Unavailable" instead of reading outside
  // the list.
  const bool namesAnOption = question.correctIndex >= 0 && question.correctIndex < question.options.size();
  QString excerpt = question.sourceExcerpt;
  // Only the later lines get their quote mark here; the first has its own at the end of the
  // literal that introduces the source.
  excerpt.replace(QLatin1Char('\n'), QStringLiteral("\n> "));
  return QStringLiteral("## ") + title + QStringLiteral("\n\n*") + rangeLabel + QStringLiteral("*\n\n**Question:** ") +
         question.prompt + QStringLiteral("\n\n**Answers**\n\n") + answers.join(QLatin1Char('\n')) +
         QStringLiteral("\n\n**Correct answer:** ") +
         (namesAnOption ? question.options[question.correctIndex] : QStringLiteral("Unavailable")) +
         QStringLiteral("\n\n**Explanation:** ") + question.explanation + QStringLiteral("\n\n**Source (p.") +
         QString::number(question.pageIndex + 1) + QStringLiteral("):**\n\n> ") + excerpt;
}

std::optional<int> QuizController::citedLineNumber(const QString& text) {
  static const QRegularExpression citedLine(QStringLiteral("(?i)\\bline\\s+(\\d+)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
  const QRegularExpressionMatch match = citedLine.match(text);
  if (!match.hasMatch()) return std::nullopt;
  QString digits;
  for (const QChar character : match.captured(0)) {
    if (character.isDigit()) digits += character;
  }
  bool ok = false;
  const int line = digits.toInt(&ok);
  // A number too big for an int ends up here, and jumpToSource then uses the page.
  if (!ok) return std::nullopt;
  return line;
}
