#pragma once

#include <QString>

// The offline key-term engine: the sentences and the ranked key terms of a stretch of page text,
// found without a language model, so a cloze quiz can be built at once. Its operations are pure
// functions of their input text; no state survives a call.
struct FastQuizEngine {
  // One ranked key term, with the letter case it has in the text.
  struct CandidateTerm {
    QString text;
    int score = 0;

    bool operator==(const CandidateTerm&) const = default;
  };
};
