/*
 * Asks the on-device model for questions about a page and turns its free-form reply into chips.
 * The page texts are shortened into a prompt, the reply is split and cleaned into candidate
 * questions, and those of acceptable form are paired with a sentence of the page. The steps run
 * strictly in that order, and an unavailable model, an error or too few questions ends the run
 * with a log line and no chips.
 */
#include "progress/QuestionGenerator.h"

#include "ai/LocalModel.h"
#include "base/LogLine.h"
#include "documents/text/BestGroundingSentence.h"

#include <QRegularExpression>

namespace {

constexpr qsizetype pageLimit = 700;
constexpr qsizetype previousPageLimit = 400;
constexpr qsizetype shortestQuestion = 8;
constexpr qsizetype longestQuestion = 120;
constexpr qsizetype questionsKept = 3;

QString cleanedQuestion(QString piece) {
  static const QRegularExpression listNumber(QStringLiteral("^\\d+[\\.\\)]\\s+"),
                                             QRegularExpression::UseUnicodePropertiesOption);
  piece = piece.trimmed();
  const QRegularExpressionMatch number = listNumber.match(piece);
  if (number.hasMatch()) piece.remove(number.capturedStart(), number.capturedLength());
  if (piece.startsWith(QLatin1String("- ")) || piece.startsWith(QStringLiteral("\u2022 "))) piece.remove(0, 2);
  while (piece.endsWith(QLatin1String("? ?"))) piece.chop(2);
  while (piece.endsWith(QLatin1String("??"))) piece.chop(1);
  return piece.trimmed();
}

}  // namespace

// The last piece is dropped because the cut may fall inside a word: "alpha beta gamma" at 12 is
// cut to "alpha beta g" and gives "alpha beta…". A long text without spaces leaves only "…", and
// runs of spaces shrink to one.
QString QuestionGenerator::shortened(const QString& text, qsizetype limit) {
  if (text.size() <= limit) return text;
  QStringList pieces = text.left(limit).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (!pieces.isEmpty()) pieces.removeLast();
  return pieces.join(QLatin1Char(' ')) + QStringLiteral("\u2026");
}

QString QuestionGenerator::prompt(const QString& pageText, const QString& previousPageText) {
  QString result;
  if (!previousPageText.isEmpty()) {
    result +=
        QStringLiteral("Prior context:\n") + shortened(previousPageText, previousPageLimit) + QStringLiteral("\n\n");
  }
  result += QStringLiteral("Current page:\n") + shortened(pageText, pageLimit);
  result += QStringLiteral(
      "\n\nWrite exactly 3 questions a thoughtful reader would ask about the current page.\nRules: under 8 words "
      "each, specific to the names/events/ideas above (never generic), end with ?, one per line, no numbers or "
      "bullets.");
  return result;
}

QStringList QuestionGenerator::questions(const QString& response) {
  QStringList pieces;
  // A reply with line breaks is taken line by line, so a heading without a question mark is
  // dropped by the check below. A reply on one line is split at its question marks instead.
  if (response.contains(QLatin1Char('\n'))) {
    pieces = response.split(QLatin1Char('\n'));
  } else {
    // split() removes the marks, so each piece gets its own back. The empty piece after a final
    // mark becomes a lone "?", which is too short to pass.
    for (const QString& piece : response.split(QLatin1Char('?'))) pieces << piece + QLatin1Char('?');
  }
  QStringList result;
  for (const QString& piece : pieces) {
    const QString question = cleanedQuestion(piece);
    // The length is measured after cleaning, so list numbers and bullets do not count towards it.
    if (question.endsWith(QLatin1Char('?')) && question.size() >= shortestQuestion &&
        question.size() <= longestQuestion) {
      result << question;
    }
  }
  return result;
}

// The texts are taken by value so that they outlive the wait for the model; pageText is needed
// again after it.
QCoro::Task<std::optional<QList<GeneratedChip>>> QuestionGenerator::generate(QString pageText, QString previousPageText,
                                                                             int page,
                                                                             QPointer<HttpCancellation> cancellation) {
  writeLogLine(QStringLiteral("[QuestionGenerator] generate() called for page=") + QString::number(page));
  if (const std::optional<QString> reason = model_.unavailableReason()) {
    writeLogLine(QStringLiteral("[QuestionGenerator] On-device model unavailable: ") + *reason);
    co_return std::nullopt;
  }
  const QString text = prompt(pageText, previousPageText);
  QCoro::Task<Result<QString>> responding = model_.respond(QString(), text, cancellation);
  const Result<QString> response = co_await responding;
  if (!response) {
    writeLogLine(QStringLiteral("[QuestionGenerator] Error: ") + response.error().message);
    co_return std::nullopt;
  }
  const QStringList found = questions(*response);
  if (found.size() < 2) {
    writeLogLine(QStringLiteral("[QuestionGenerator] Not enough valid questions: ") + *response);
    co_return std::nullopt;
  }
  // Built from the full page, not the shortened prompt text, so a grounding sentence may come from
  // beyond the part the model saw.
  const GroundingPassage passage(pageText);
  QList<GeneratedChip> chips;
  for (const QString& question : found.mid(0, questionsKept)) {
    // A question with no matching sentence is kept, with an empty grounding.
    chips.append(GeneratedChip{question, passage.bestSentence(question).value_or(QString())});
  }
  co_return chips;
}
