/*
 * Holds the text rules behind locally made quiz questions and builds the term cloze ones. Words
 * are drawn from a passage and ranked by length, capital and ending; terms are picked, given three
 * distractors and blanked out of shuffled sentences; code lines are normalised, sorted into kinds
 * and altered into wrong versions. The methods keep no state between calls: chance comes from the
 * std::mt19937 passed in, so changing the order of the random calls changes what a given seed
 * yields.
 */
#include "quiz/engine/QuizController.h"

#include "base/Graphemes.h"
#include "documents/text/StudyText.h"
#include "quiz/engine/QuizQuestionText.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <initializer_list>
#include <utility>

namespace {
// The match is case-sensitive, so the prompt must arrive lower-cased and the phrases must be
// written in lower case.
bool promptContainsAnyOf(const QString& prompt, std::initializer_list<QLatin1String> phrases) {
  return std::any_of(phrases.begin(), phrases.end(), [&](QLatin1String phrase) { return prompt.contains(phrase); });
}

bool codeTextStartsWithAny(const QString& line, std::initializer_list<QLatin1String> starts) {
  return std::any_of(starts.begin(), starts.end(), [&](QLatin1String start) { return line.startsWith(start); });
}

// The wrong variants a code line's operators and literals give, in order.
constexpr std::array<std::pair<const char*, const char*>, 11> codeLineSubstitutions = {{
    {" == ", " != "},
    {" != ", " == "},
    {" >= ", " > "},
    {" <= ", " < "},
    {" + ", " - "},
    {" - ", " + "},
    {" and ", " or "},
    {" && ", " || "},
    {"True", "False"},
    {"true", "false"},
    {"return ", "raise "},
}};
}  // namespace

// The tests run in order and the first hit wins. "What does _____ mean?" is a definition when a
// context is given, but without one it falls through to cloze because of the blank.
QuizQuestionType QuizController::inferQuestionType(const QString& prompt, const QString& context) {
  const QString text = prompt.trimmed().toLower();
  const bool hasContext = !context.trimmed().isEmpty();
  if (text.contains(QLatin1String("reconstruct the missing line"))) return QuizQuestionType::codeRecall;
  if (promptContainsAnyOf(text, {QLatin1String("supported by this excerpt"), QLatin1String("supported by the excerpt"),
                                 QLatin1String("supported by this passage"), QLatin1String("supported by the passage"),
                                 QLatin1String("based on this excerpt")})) {
    return QuizQuestionType::supportedStatement;
  }
  if (hasContext && promptContainsAnyOf(text, {QLatin1String("what does"), QLatin1String("what is"),
                                               QLatin1String("which description")})) {
    return QuizQuestionType::definition;
  }
  if (promptContainsAnyOf(
          text, {QLatin1String("where does"), QLatin1String("what produces"), QLatin1String("what absorbs"),
                 QLatin1String("what powers"), QLatin1String("what fixes"), QLatin1String("what contains")})) {
    return QuizQuestionType::fact;
  }
  if (promptContainsAnyOf(text, {QLatin1String("_____"), QLatin1String("fill in the blank"),
                                 QLatin1String("completes the sentence")})) {
    return QuizQuestionType::cloze;
  }
  return QuizQuestionType::multipleChoice;
}

QStringList QuizController::candidateWords(const QString& text) {
  // A match has at least five characters: a letter, then four or more letters, apostrophes or
  // hyphens. "well-known" is therefore one word.
  static const QRegularExpression wordPattern(QStringLiteral("[A-Za-z][A-Za-z'-]{4,}"));
  QStringList words;
  if (!wordPattern.isValid()) return words;
  for (const QRegularExpressionMatch& match : wordPattern.globalMatch(text)) words << match.captured();
  return words;
}

// "Density" scores 7 for its length, 3 for the capital and 2 for "ity", 12 in all; "density"
// scores 9.
int QuizController::termScore(const QString& word) {
  int score = graphemeCount(word);
  if (!word.isEmpty() && QChar::isUpper(word.toUcs4().constFirst())) score += 3;
  const QString lower = word.toLower();
  for (const char* suffix : {"tion", "ment", "ity", "ness", "ology", "graphy", "scope", "phase"}) {
    if (lower.endsWith(QLatin1String(suffix))) {
      score += 2;
      break;
    }
  }
  return score;
}

void QuizController::sortByTermScore(QStringList& words) {
  QList<std::pair<int, QString>> scored;
  scored.reserve(words.size());
  for (const QString& word : std::as_const(words)) scored.emplaceBack(termScore(word), word);
  // Stability keeps equal scores in their incoming order, so among them the word met first in the
  // text is also offered first.
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto& left, const auto& right) { return left.first > right.first; });
  words.clear();
  for (const auto& [score, word] : scored) words << word;
}

std::optional<FastQuizEngine::CandidateTerm> QuizController::pickClozeTerm(
    const QString& sentence, const QList<FastQuizEngine::CandidateTerm>& candidates, std::mt19937& random) {
  const QString lowerSentence = sentence.toLower();
  QList<FastQuizEngine::CandidateTerm> found;
  for (const FastQuizEngine::CandidateTerm& candidate : candidates) {
    // Stops at the first three matches, so the order of the candidates decides which can be drawn
    // at all.
    if (found.size() == 3) break;
    // This is a plain substring test: "cell" is found in "cellular" too. buildTermClozeQuestions
    // sorts that out later with its whole-word pattern.
    if (graphemeCount(candidate.text) > 3 && lowerSentence.contains(candidate.text.toLower())) found << candidate;
  }
  if (found.isEmpty()) return std::nullopt;
  // Both bounds are inclusive, and the return above keeps the upper one from being -1.
  std::uniform_int_distribution<qsizetype> pick(0, found.size() - 1);
  return found[pick(random)];
}

QStringList QuizController::termDistractors(const QString& answer,
                                            const QList<FastQuizEngine::CandidateTerm>& candidates,
                                            std::mt19937& random) {
  QList<FastQuizEngine::CandidateTerm> shuffled = candidates;
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  const QString lowerAnswer = answer.toLower();
  const int answerLength = graphemeCount(answer);
  QSet<QString> taken{lowerAnswer};
  QStringList distractors;
  for (const FastQuizEngine::CandidateTerm& candidate : std::as_const(shuffled)) {
    if (distractors.size() == 3) break;
    const QString lower = candidate.text.toLower();
    // For the answer "cell", "stem cell" is refused because it contains the answer and could pass
    // for right as well. An empty term also drops out, since any string contains the empty one.
    if (taken.contains(lower) || std::abs(graphemeCount(candidate.text) - answerLength) > 12 ||
        lower.contains(lowerAnswer) || lowerAnswer.contains(lower)) {
      continue;
    }
    taken.insert(lower);
    distractors << candidate.text;
  }
  return distractors;
}

QList<QuizQuestionState> QuizController::buildTermClozeQuestions(const QStringList& sentences,
                                                                 const QList<FastQuizEngine::CandidateTerm>& candidates,
                                                                 int firstPage, int lastPage, int count,
                                                                 std::mt19937& random) {
  // At least 1, so the remainder below never divides by zero, even when lastPage lies before
  // firstPage.
  const int span = std::max(lastPage - firstPage + 1, 1);
  QList<PageSentence> paged;
  paged.reserve(sentences.size());
  for (int position = 0; position < sentences.size(); ++position) {
    // Plain sentences carry no page, so pages are dealt out in turn: for pages 3 to 5 the first
    // five sentences get 3, 4, 5, 3, 4.
    const int page = firstPage == lastPage ? firstPage : std::min(firstPage + position % span, lastPage);
    paged << PageSentence{sentences[position], page};
  }
  return buildTermClozeQuestions(paged, candidates, count, random);
}

// Walks the sentences in random order until count questions are made. A sentence that fails a
// check is skipped, so the result can be shorter, and a count of 0 gives none.
QList<QuizQuestionState> QuizController::buildTermClozeQuestions(const QList<PageSentence>& sentences,
                                                                 const QList<FastQuizEngine::CandidateTerm>& candidates,
                                                                 int count, std::mt19937& random) {
  QList<QuizQuestionState> questions;
  // "page 30" or "2.1" is where something is, not a term to learn: never an answer or a distractor.
  QList<FastQuizEngine::CandidateTerm> terms;
  for (const FastQuizEngine::CandidateTerm& term : candidates) {
    if (!StudyText::isReferenceOrNumber(term.text)) terms << term;
  }
  if (terms.isEmpty()) return questions;
  QList<PageSentence> shuffled = sentences;
  std::shuffle(shuffled.begin(), shuffled.end(), random);

  for (const auto& [sentence, page] : std::as_const(shuffled)) {
    if (questions.size() >= count) break;
    const std::optional<FastQuizEngine::CandidateTerm> term = pickClozeTerm(sentence, terms, random);
    if (!term) continue;
    const QStringList distractors = termDistractors(term->text, terms, random);
    if (distractors.size() < 3) continue;
    const QRegularExpression blank(
        QStringLiteral("\\b") + QRegularExpression::escape(term->text) + QStringLiteral("\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    if (!blank.isValid()) continue;
    QString blanked = sentence;
    blanked.replace(blank, QStringLiteral("_____"));
    // Happens when pickClozeTerm found the term only inside a longer word, so nothing was blanked.
    if (blanked == sentence) continue;

    QStringList options = QStringList{term->text} + distractors;
    std::shuffle(options.begin(), options.end(), random);
    int correctIndex = 0;
    for (int i = 0; i < options.size(); ++i) {
      if (options[i].compare(term->text, Qt::CaseInsensitive) == 0) {
        correctIndex = i;
        break;
      }
    }

    QuizQuestionState question;
    question.id = newQuizQuestionId();
    question.pageIndex = page - 1;
    question.prompt =
        QStringLiteral("Which term best completes the passage sentence?\n\n") + shortenedQuizText(blanked);
    // Shortening comes after the index was found on the full terms and keeps their order, so
    // correctIndex still points at the answer.
    for (const QString& option : std::as_const(options)) question.options << shortenedQuizText(option);
    question.correctIndex = correctIndex;
    question.explanation =
        QStringLiteral("The missing term is \"") + term->text + QStringLiteral("\" in the original passage.");
    question.sourceExcerpt = sentence.trimmed();
    question.origin = QuizQuestionOrigin::quick;
    question.questionType = QuizQuestionType::cloze;
    questions << question;
  }
  return questions;
}

// A line of nothing but spaces and tabs comes back whole.
QString QuizController::leadingIndentation(const QString& line) {
  qsizetype end = 0;
  while (end < line.size() && (line[end] == u' ' || line[end] == u'\t')) ++end;
  return line.left(end);
}

// Gives a form for comparing lines, not for showing them. Margins go and tabs become four spaces,
// but runs of spaces inside a line stay, so two lines that differ there count as different.
QString QuizController::normalizedCodeText(const QString& code) {
  QString text = code;
  // Goes before the split, or lines could keep a carriage return at their end.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\t'), QStringLiteral("    "));
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& line : lines) line = trimmedOfSpacesAndTabs(line);
  return lines.join(QLatin1Char('\n')).trimmed();
}

QString QuizController::codeLineKind(const QString& line) {
  const QString text = normalizedCodeText(line);
  // The space is part of each keyword, so a bare "return" is no exit and ends up as a statement.
  if (codeTextStartsWithAny(text, {QLatin1String("return "), QLatin1String("raise "), QLatin1String("throw ")})) {
    return QStringLiteral("exit");
  }
  if (codeTextStartsWithAny(text, {QLatin1String("if "), QLatin1String("guard "), QLatin1String("elif ")})) {
    return QStringLiteral("condition");
  }
  if (codeTextStartsWithAny(text, {QLatin1String("for "), QLatin1String("while ")})) {
    return QStringLiteral("loop");
  }
  // Comes after the keywords, because "if a == b" also has an equals sign. Any such sign counts,
  // so a call like "f(x=1)" is an assignment too.
  if (text.contains(QLatin1Char('='))) return QStringLiteral("assignment");
  return QStringLiteral("statement");
}

// The list can hold the same variant twice; codeRecallQuestion weeds out repeats by their
// normalised form.
QStringList QuizController::codeLineVariants(const QString& line) {
  QStringList variants;
  // Each substitution starts from the untouched line and changes all its occurrences, so opposite
  // pairs can't undo one another: "a + b + c" gives "a - b - c".
  for (const auto& [pattern, replacement] : codeLineSubstitutions) {
    const QLatin1String from(pattern);
    if (line.contains(from)) variants << QString(line).replace(from, QLatin1String(replacement));
  }
  const QString indentation = leadingIndentation(line);
  const QString body = trimmedOfSpacesAndTabs(line);
  if (body.startsWith(QLatin1String("return "))) {
    variants << indentation + QStringLiteral("raise ") + body.mid(int(qstrlen("return ")));
  }
  // Only a single sign with a space on both sides matches: "x = 1" becomes "x == 1", while "x ==
  // 1" and "x += 1" are left alone.
  if (body.contains(QLatin1String(" = "))) {
    variants << indentation + QString(body).replace(QLatin1String(" = "), QLatin1String(" == "));
  }
  return variants;
}
