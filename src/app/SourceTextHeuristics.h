#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct AgentWalkthroughStep;

// How the assistant's display finds the passages it points at when the model's quotes do not
// match the page letter for letter, and how it names what it shows. Pure functions: no state, no
// failure. Text is compared folded (blind to case and accents); words are runs of letters and
// digits; lengths and offsets count user-perceived characters.
namespace SourceTextHeuristics {

// The sentence of a text that best matches a quote.
struct SentenceMatch {
  // Where the sentence lies in the searched text, end exclusive.
  qsizetype startOffset = 0;
  qsizetype endOffset = 0;
  // The sentence as the text has it.
  QString matchedText;
  // The share of words the two have in common, minimumSentenceScore ... 1.
  double score = 0;
};

// A score below this finds no sentence.
inline constexpr double minimumSentenceScore = 0.28;

// The first sentence (split at line breaks and at . ? ! ;, over 23 characters) that shares the
// most words of over 3 characters with the quote, scored by those shared over the larger word
// set; none below minimumSentenceScore or when the quote has no such words.
std::optional<SentenceMatch> bestMatchingSentence(const QString& quote, const QString& text);

// The words that find a step's sentences on its page: from its title, say and show texts, folded,
// of 4 characters or more, no stop words, each once, the first 8.
QStringList walkthroughStepKeywords(const AgentWalkthroughStep& step);

// A passage as a label: white space made single spaces; one of more than 96 characters and more
// than 6 words cut to its first 12 words, no ellipsis added.
QString shortPassageLabel(const QString& passage);

// A step as a label: its title, else its gloss, else "Showing source"; from 55 characters cut to
// 51 and "...".
QString walkthroughStepLabel(const AgentWalkthroughStep& step);

// A sentence of a step's page that may show the step: its short label and how many of the
// step's keywords it holds.
struct TourCandidate {
  QString label;
  int hits = 0;

  bool operator==(const TourCandidate&) const = default;
};

// The sentence as a candidate when it holds at least two of the keywords (all of them when there
// are fewer), as folded substrings; none otherwise.
std::optional<TourCandidate> scoreTourSentence(const QString& sentence, const QStringList& keywords);

// The labels of up to three sentences of a page's text that best show a step with these
// keywords: those holding the most keywords first, the shorter label first among equals, else in
// page order. None for a page of under 80 characters or with fewer than two keywords.
QStringList tourFallbackLabels(const QString& pageText, const QStringList& keywords);

}  // namespace SourceTextHeuristics
