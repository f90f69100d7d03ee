#pragma once

#include "quiz/records/BankedQuizQuestion.h"
#include "quiz/records/QuizQuestionState.h"
#include "quiz/records/QuizQuestionType.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

struct QuizRuntime;

// What the knowledge report says of the reader's quiz work on the open document. The figures come
// from one reading of the question bank over the quiz's page range: whenever that reading has rows
// (attempted or not) they are the bank's, over every attempt ever recorded; only without one are
// they the session's in memory, with its weak prompt keys. Nothing is kept between readings.
struct QuizPerformanceAnalysis {
  enum class Mode { bank, session };

  // One question type's attempts, under its label.
  struct TypeRow {
    QString name;
    int correct = 0;
    int total = 0;

    bool operator==(const TypeRow&) const = default;
  };

  Mode mode = Mode::session;
  int totalAttempts = 0;
  int correctAttempts = 0;
  // Questions whose latest outcome is right, among those assessed (a skip counts as assessed).
  int currentlyCorrectCount = 0;
  int assessedCount = 0;
  // The gaps of the mode in use, earliest page first (the same page keeps its order).
  QList<BankedQuizQuestion> bankedGaps;
  QList<QuizQuestionState> sessionGaps;
  // By name, in plain text order; types with no attempt are left out.
  QList<TypeRow> typeRows;

  // Reads the bank of the open document for the quiz's range once, on the runtime's database. No
  // document, no database or a failing statement reads as no rows.
  static QuizPerformanceAnalysis of(const QuizRuntime& runtime);
  static QuizPerformanceAnalysis compute(const QList<QuizQuestionState>& questions, const QSet<QString>& weakKeys,
                                         const QList<BankedQuizQuestion>& bankRows);

  bool operator==(const QuizPerformanceAnalysis&) const = default;

  int gapCount() const { return int(mode == Mode::bank ? bankedGaps.size() : sessionGaps.size()); }
  // "67%", or "—" without an attempt.
  QString accuracyText() const;
  // "3/5", or "—" with nothing assessed.
  QString masteryText() const;
  QString gapCountText() const { return QString::number(gapCount()); }

  // "Cloze", "Definition", "Fact", "Supported Statement", "MCQ", "Flashcard", "Code Recall";
  // "Question" for no type, or a stored text that names none.
  static QString typeLabel(std::optional<QuizQuestionType> type);
  static QString typeLabel(const QString& storedType);
  // part ÷ whole as a whole percentage, halves away from zero; 0 when whole is 0.
  static int roundedPercent(int part, int whole);
  // One question per prompt key, the last one asked with it, in the order the keys first came.
  static QList<QuizQuestionState> latestQuestionsByPromptKey(const QList<QuizQuestionState>& questions);
};
