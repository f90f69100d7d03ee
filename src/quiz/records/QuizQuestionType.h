/*
 * Gives each kind of question its stored word and reads the word back by searching that same
 * mapping, so a word is spelled in one place only.
 */
#pragma once

#include <QString>

#include <array>
#include <optional>

// The kind of a quiz question. Stored (question bank, reports) by its case name.
enum class QuizQuestionType { cloze, definition, fact, supportedStatement, multipleChoice, flashcard, codeRecall };

// The reading direction walks this list. A new enumerator missing here could still be written, but
// its word would not be read back.
inline constexpr std::array allQuizQuestionTypes = {
    QuizQuestionType::cloze,          QuizQuestionType::definition,
    QuizQuestionType::fact,           QuizQuestionType::supportedStatement,
    QuizQuestionType::multipleChoice, QuizQuestionType::flashcard,
    QuizQuestionType::codeRecall};

// These words are stored, so changing one makes records already written with it unreadable.
inline QString quizQuestionTypeRaw(QuizQuestionType type) {
  switch (type) {
    case QuizQuestionType::cloze: return QStringLiteral("cloze");
    case QuizQuestionType::definition: return QStringLiteral("definition");
    case QuizQuestionType::fact: return QStringLiteral("fact");
    case QuizQuestionType::supportedStatement: return QStringLiteral("supportedStatement");
    case QuizQuestionType::multipleChoice: return QStringLiteral("multipleChoice");
    case QuizQuestionType::flashcard: return QStringLiteral("flashcard");
    case QuizQuestionType::codeRecall: return QStringLiteral("codeRecall");
  }
  // Reached only by a value that is no enumerator. The switch has no default, which lets the
  // compiler warn about an unhandled case.
  return QStringLiteral("fact");
}

// Exact, case-sensitive; any other text is no type.
inline std::optional<QuizQuestionType> quizQuestionTypeFromRaw(const QString& raw) {
  for (QuizQuestionType type : allQuizQuestionTypes) {
    // For "flashcard" the sixth comparison matches; "Flashcard" matches none and gives nullopt.
    if (quizQuestionTypeRaw(type) == raw) return type;
  }
  return std::nullopt;
}
