#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A multiple-choice question written by the language model, before the quiz engine makes it part
// of a session.
struct GeneratedQuizQuestion {
  QString prompt;       // never empty
  QStringList options;  // exactly four, without letter labels
  int correctIndex = 0;  // 0 to 3
  QString explanation;
  std::optional<int> sourcePage;  // as the model gave it
  std::optional<QString> sourceSection;
  std::optional<QString> sourcePassage;

  bool operator==(const GeneratedQuizQuestion&) const = default;
};

// What quiz generation returns: the model's title, if it gave one, and its usable questions in
// its order (possibly none).
struct GeneratedQuiz {
  std::optional<QString> title;
  QList<GeneratedQuizQuestion> questions;

  bool operator==(const GeneratedQuiz&) const = default;
};
