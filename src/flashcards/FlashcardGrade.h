#pragma once

// The reader's answer to a card, in the order the review view offers them.
enum class FlashcardGrade { missed, hard, easy };

// The SM-2 quality a grade is scheduled and recorded with.
constexpr int flashcardQuality(FlashcardGrade grade) {
  switch (grade) {
    case FlashcardGrade::missed: return 0;
    case FlashcardGrade::hard: return 3;
    case FlashcardGrade::easy: return 5;
  }
  return 0;
}
