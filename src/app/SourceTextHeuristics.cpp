/*
 * Finds passages by counting the folded words they share with a quote or a step, and makes short
 * labels for what is shown. bestMatchingSentence() splits the text, scores each piece, then looks
 * the winner up in the whole text to learn its offsets. For a tour, tourFallbackLabels() passes
 * each candidate sentence and the caller's keywords to scoreTourSentence() and ranks what comes
 * back. Splitting into passages, picking keywords and counting hits are left to AgentController.
 */
#include "app/SourceTextHeuristics.h"

#include "assistant/AgentController.h"
#include "assistant/records/AgentWalkthroughStep.h"
#include "base/Graphemes.h"
#include "retrieval/FoldedString.h"
#include "retrieval/FoldedText.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>

namespace {

constexpr int sentenceWordLength = 4;
constexpr int shortestMatchedSentence = 24;
constexpr int stepKeywordLimit = 8;
constexpr int stepLabelLimit = 55;
constexpr int stepLabelKept = 51;
constexpr int shortestTourPage = 80;
constexpr int leastTourHits = 2;
constexpr int tourLabelCount = 3;

// Words of a step that say nothing about where it points.
constexpr std::array<const char*, 34> stepStopWords = {
    "about", "again", "also", "because", "could", "does",  "doing", "explain", "from", "have", "help", "here",
    "into",  "just",  "like", "mean",    "means", "more",  "page",  "please",  "show", "step", "that", "their",
    "there", "these", "this", "what",    "when",  "where", "which", "while",   "with", "would"};

// The folded words of a text that are long enough to say something.
QSet<QString> sentenceWords(const QString& text) {
  const FoldedText folded = foldText(text);
  QSet<QString> words;
  for (const FoldedWord& word : folded.words) {
    const QString folding = folded.word(word).toString();
    // Length is taken from the folded form, and the set keeps a repeated word from counting twice
    // in a score.
    if (graphemeCount(folding) >= sentenceWordLength) words.insert(folding);
  }
  return words;
}

}  // namespace

namespace SourceTextHeuristics {

std::optional<SentenceMatch> bestMatchingSentence(const QString& quote, const QString& text) {
  const QSet<QString> queryWords = sentenceWords(quote);
  if (queryWords.isEmpty()) return std::nullopt;
  static const QRegularExpression sentenceEnds(QStringLiteral("[.?!;]"));
  QString best;
  qsizetype bestShared = 0;
  // Starting from 0/1 lets the first sentence that shares a word win, and keeps the denominator
  // above zero.
  qsizetype bestDenominator = 1;
  for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
    for (const QString& piece : line.split(sentenceEnds)) {
      const QString sentence = piece.trimmed();
      if (graphemeCount(sentence) < shortestMatchedSentence) continue;
      const QSet<QString> words = sentenceWords(sentence);
      const qsizetype shared = std::ranges::count_if(words, [&](const QString& w) { return queryWords.contains(w); });
      // Dividing by the larger set keeps a long sentence from winning merely by containing the
      // quote: 4 shared words between sets of 5 and 10 score 4/10, not 4/5.
      const qsizetype denominator = std::max({queryWords.size(), words.size(), qsizetype(1)});
      // Compared as fractions, so that a tie stays a tie and the earlier sentence keeps its place.
      if (shared > 0 && shared * bestDenominator > bestShared * denominator) {
        best = sentence;
        bestShared = shared;
        bestDenominator = denominator;
      }
    }
  }
  // Exactly 0.28 (7/25) is accepted; integers keep it exact.
  if (bestShared == 0 || bestShared * 25 < 7 * bestDenominator) return std::nullopt;
  // The pieces were trimmed and carry no offsets, so the winner is searched for in the whole text;
  // where it occurs more than once, the first place is reported.
  const QList<FoldedString::Range> found = FoldedString::fold(text).find(best);
  if (found.isEmpty()) return std::nullopt;
  const FoldedString::Range range = found.first();
  SentenceMatch match;
  // The range counts QChars, the result user-perceived characters, so both ends are recounted: an
  // "e" with a separate combining accent is two QChars but one character.
  match.startOffset = graphemeCount(text.left(range.start));
  match.endOffset = match.startOffset + graphemeCount(text.mid(range.start, range.length()));
  match.matchedText = text.mid(range.start, range.length());
  match.score = double(bestShared) / double(bestDenominator);
  return match;
}

QStringList walkthroughStepKeywords(const AgentWalkthroughStep& step) {
  static const QSet<QString> stopWords = [] {
    QSet<QString> words;
    for (const char* word : stepStopWords) words.insert(QString::fromLatin1(word));
    return words;
  }();
  // Title words come first, so they are the last to be lost to the keyword limit. The joining
  // space keeps neighbouring texts from running into one word.
  const QString joined = (QStringList{step.title, step.say} + step.show).join(u' ');
  return AgentController::keywordTerms(joined, stopWords, stepKeywordLimit);
}

QString shortPassageLabel(const QString& passage) { return AgentController::compactPassage(passage); }

QString walkthroughStepLabel(const AgentWalkthroughStep& step) {
  QString label = step.title.trimmed();
  if (label.isEmpty()) label = step.gloss.trimmed();
  if (label.isEmpty()) return QStringLiteral("Showing source");
  // A label of 54 characters stays whole; one of 55 becomes 51 and three dots, 54 in all, so no
  // result reaches the limit.
  if (graphemeCount(label) >= stepLabelLimit) return graphemePrefix(label, stepLabelKept) + QStringLiteral("...");
  return label;
}

std::optional<TourCandidate> scoreTourSentence(const QString& sentence, const QStringList& keywords) {
  const int hits = AgentController::termHits(sentence, keywords);
  // The bar sinks with the list: one keyword needs one hit, and an empty list needs none.
  if (hits < std::min<qsizetype>(leastTourHits, keywords.size())) return std::nullopt;
  return TourCandidate{shortPassageLabel(sentence), hits};
}

QStringList tourFallbackLabels(const QString& pageText, const QStringList& keywords) {
  // Tested here because scoreTourSentence() alone would settle for one hit when there is a single
  // keyword.
  if (keywords.size() < leastTourHits) return {};
  const QString text = pageText.trimmed();
  if (graphemeCount(text) < shortestTourPage) return {};
  struct Ranked {
    TourCandidate candidate;
    int labelLength = 0;
  };
  QList<Ranked> ranked;
  for (const QString& sentence : AgentController::candidatePassages(text)) {
    if (std::optional<TourCandidate> candidate = scoreTourSentence(sentence, keywords)) {
      // Measured before the candidate is moved into the list, after which its label can no longer
      // be relied on.
      const int length = graphemeCount(candidate->label);
      ranked.append({std::move(*candidate), length});
    }
  }
  // The sort must be stable to keep page order among equals. Sentences with 3 hits and a label of
  // 40, 3 hits and 25, and 5 hits and 60 come out as 60, 25, 40.
  std::ranges::stable_sort(ranked, [](const Ranked& a, const Ranked& b) {
    return a.candidate.hits != b.candidate.hits ? a.candidate.hits > b.candidate.hits : a.labelLength < b.labelLength;
  });
  QStringList labels;
  // first() must not be asked for more entries than the list has.
  for (const Ranked& entry : ranked.first(std::min<qsizetype>(ranked.size(), tourLabelCount))) {
    labels << entry.candidate.label;
  }
  return labels;
}

}  // namespace SourceTextHeuristics
