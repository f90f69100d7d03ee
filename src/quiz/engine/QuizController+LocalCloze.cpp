/*
 * Builds two kinds of quiz question: a sentence with one word blanked out, and a code excerpt with
 * one line missing. Both collect exactly three wrong options by rules shared through
 * QuizController, shuffle with the caller's generator and only then settle the correct index. Each
 * returns no question when it runs short of distractors, so a caller must expect an empty
 * optional. Nothing is kept between calls apart from the fixed stop word list.
 */
#include "quiz/engine/QuizController.h"

#include "base/Graphemes.h"
#include "documents/CodeDriver.h"
#include "quiz/engine/QuizQuestionText.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstdlib>

namespace {

// The candidate answers of a sentence: its long words that are not stop words, in order.
QStringList localClozeAnswerCandidates(const QString& sentence) {
  const QStringList& stopWords = QuizController::wordClozeStopWords();
  QStringList kept;
  for (const QString& word : QuizController::candidateWords(sentence)) {
    // Only the lookup is lower-cased: "Their" is dropped as a stop word, while a kept word stays
    // in the letter case of the sentence.
    if (graphemeCount(word) > 4 && !stopWords.contains(word.toLower())) kept << word;
  }
  return kept;
}

// Up to three pool words, the most salient first, each within 4 characters of the answer's length
// and none the answer or another taken word in some other letter case.
QStringList localClozeWordDistractors(const QString& answer, const QStringList& pool) {
  const QString lowerAnswer = answer.toLower();
  QStringList words;
  for (const QString& sentence : pool) {
    for (const QString& word : QuizController::candidateWords(sentence)) {
      if (word.toLower() != lowerAnswer) words << word;
    }
  }
  // Sorting comes before letter-case duplicates are dropped, so "Energy" (6 letters and 3 for its
  // capital, 9) goes ahead of "energy" (6) and is the spelling kept.
  QuizController::sortByTermScore(words);
  const int answerLength = graphemeCount(answer);
  QSet<QString> taken;
  QStringList distractors;
  for (const QString& word : std::as_const(words)) {
    if (distractors.size() == 3) break;
    const QString lower = word.toLower();
    if (std::abs(graphemeCount(word) - answerLength) > 4 || taken.contains(lower)) continue;
    taken.insert(lower);
    distractors << word;
  }
  return distractors;
}

// The line moved to the answer's indentation, so no option gives itself away by its margin.
QStringList localClozeReindented(const QStringList& lines, const QString& indentation) {
  QStringList moved;
  moved.reserve(lines.size());
  for (const QString& line : lines) moved << indentation + trimmedOfSpacesAndTabs(line);
  return moved;
}

}  // namespace

// Entries must be lower case, because the lookup lower-cases the word first. The list is built
// once and lives until the program ends, so the returned reference stays valid.
const QStringList& QuizController::wordClozeStopWords() {
  static const QStringList words = {"about", "after", "before", "being",   "between", "could", "every", "first",
                                    "found", "great", "other",  "their",   "there",   "these", "those", "through",
                                    "under", "which", "would",  "because", "should",  "while", "where", "when"};
  return words;
}

std::optional<QuizQuestionState> QuizController::wordClozeQuestion(const QString& sentence, const QStringList& pool,
                                                                   int pageNumber, std::mt19937& random) {
  const QStringList candidates = localClozeAnswerCandidates(sentence);
  if (candidates.isEmpty()) return std::nullopt;
  QString answer = candidates.first();
  int best = termScore(answer);
  for (const QString& candidate : candidates) {
    const int salience = termScore(candidate);
    // Only a strictly higher score replaces the answer, so the earliest word wins a tie.
    if (salience > best) {
      best = salience;
      answer = candidate;
    }
  }

  const QStringList distractors = localClozeWordDistractors(answer, pool);
  if (distractors.size() < 3) return std::nullopt;

  // Blanks each whole-word occurrence in whatever letter case, so a second mention can't give the
  // answer away; escaping keeps characters of the word from acting as pattern syntax.
  const QRegularExpression blank(
      QStringLiteral("\\b") + QRegularExpression::escape(answer) + QStringLiteral("\\b"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
  if (!blank.isValid()) return std::nullopt;
  QString blanked = sentence;
  blanked.replace(blank, QStringLiteral("_____"));
  // The pattern can miss: candidateWords may hand over "students'" with its apostrophe, and no
  // word boundary lies between that and a following space. Without a blank there is nothing to
  // ask.
  if (blanked == sentence) return std::nullopt;

  // The options are compared as shown: words of 181 characters or more are cut, and two that
  // read the same once cut would leave the question without one right answer.
  QStringList options;
  QSet<QString> shown;
  for (const QString& word : QStringList{answer} + distractors) {
    const QString option = shortenedQuizText(word);
    shown.insert(option.toLower());
    options << option;
  }
  if (shown.size() != options.size()) return std::nullopt;
  // Taken while the answer is still first; after the shuffle its place has to be searched for.
  const QString shownAnswer = options.first();
  std::shuffle(options.begin(), options.end(), random);

  QuizQuestionState question;
  question.id = newQuizQuestionId();
  // Pages count from 1 for the caller and from 0 in the question: page 7 is stored as 6.
  question.pageIndex = pageNumber - 1;
  question.prompt =
      QStringLiteral("Which word best completes the sentence from the passage?\n\n") + shortenedQuizText(blanked);
  for (int i = 0; i < options.size(); ++i) {
    if (options[i].compare(shownAnswer, Qt::CaseInsensitive) == 0) {
      question.correctIndex = i;
      break;
    }
  }
  question.options = options;
  question.explanation =
      QStringLiteral("The missing word is \"") + answer + QStringLiteral("\" in the original sentence.");
  question.sourceExcerpt = sentence.trimmed();
  question.origin = QuizQuestionOrigin::quick;
  question.questionType = QuizQuestionType::cloze;
  return question;
}

std::optional<QuizQuestionState> QuizController::codeRecallQuestion(const CodeRecallCandidate& candidate,
                                                                    const QList<CodeRecallCandidate>& pool,
                                                                    std::mt19937& random) {
  const QString marker = CodeDriver::missingLineMarker();
  QStringList restored;
  // The prompt keeps the marker; this copy, with the answer in its place, becomes the source
  // excerpt.
  for (const QString& line : candidate.promptLines) restored << (line.contains(marker) ? candidate.answer : line);

  const QString& answer = candidate.answer;
  const QString indentation = leadingIndentation(answer);
  const QString kind = codeLineKind(answer);
  const QString answerForm = normalizedCodeText(answer);
  QStringList others;
  QStringList sameKind;
  for (const CodeRecallCandidate& other : pool) {
    // Comparing normalised forms also drops the candidate itself when the pool holds it.
    if (normalizedCodeText(other.answer) == answerForm) continue;
    others << other.answer;
    if (codeLineKind(other.answer) == kind) sameKind << other.answer;
  }

  QStringList variants = codeLineVariants(answer);
  std::shuffle(variants.begin(), variants.end(), random);
  // The variants need no such move, since codeLineVariants keeps the answer's own margin.
  sameKind = localClozeReindented(sameKind, indentation);
  std::shuffle(sameKind.begin(), sameKind.end(), random);
  others = localClozeReindented(others, indentation);
  std::shuffle(others.begin(), others.end(), random);

  // Lines that differ only in their margins or surrounding spaces read as the same option.
  QSet<QString> takenForms{answerForm};
  QStringList distractors;
  // The lists go from closest to loosest. For "return a + b" the variants give "return a - b" and
  // "raise a + b", so the third option comes from another line of the same kind, or failing that
  // from the remaining lines.
  for (const QStringList* lines : {&variants, &sameKind, &others}) {
    for (const QString& line : *lines) {
      if (distractors.size() == 3) break;
      const QString form = normalizedCodeText(line);
      if (takenForms.contains(form)) continue;
      takenForms.insert(form);
      distractors << line;
    }
  }
  if (distractors.size() < 3) return std::nullopt;

  QStringList options = QStringList{answer} + distractors;
  std::shuffle(options.begin(), options.end(), random);

  const QString lineNumber = QString::number(candidate.lineNumber);
  QuizQuestionState question;
  question.id = newQuizQuestionId();
  // Lines count from 1, so without the minus one the last line of a page would land on the next.
  question.pageIndex = (candidate.lineNumber - 1) / CodeDriver::kLinesPerPage;
  question.prompt =
      QStringLiteral("Which line correctly fills the blank?\n\n") + candidate.promptLines.join(QLatin1Char('\n'));
  question.correctIndex = int(std::max<qsizetype>(0, options.indexOf(answer)));
  question.options = options;
  question.explanation = QStringLiteral("Original line ") + lineNumber + QStringLiteral(":\n") + answer;
  // jumpToSource reads the number back out of this opening "Line N", so the wording must go on
  // matching citedLineNumber.
  question.sourceExcerpt =
      QStringLiteral("Line ") + lineNumber + QStringLiteral("\n\n") + restored.join(QLatin1Char('\n'));
  question.origin = QuizQuestionOrigin::quick;
  question.questionType = QuizQuestionType::codeRecall;
  return question;
}
