#pragma once

#include "platform/language/TextRange.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>

class KeyTermTagger;

// The offline key-term engine: the sentences and the ranked key terms of a stretch of page text,
// found without a language model, so a cloze quiz can be built at once. Its operations are pure
// functions of their input text; no state survives a call. A value that only points at an
// immutable tagger, so it may be copied and used on any thread.
struct FastQuizEngine {
  // The running tally of one term while a text is analysed.
  struct CountedTerm {
    int count = 1;  // occurrences in the text
    int score = 0;  // the best term score of any one occurrence

    bool operator==(const CountedTerm&) const = default;
  };

  // One ranked key term, with the letter case it has in the text.
  struct CandidateTerm {
    QString text;
    int score = 0;

    bool operator==(const CandidateTerm&) const = default;
  };

  // Over the language layer's tagger, which is only looked up (and WordNet loaded) on first use.
  FastQuizEngine() = default;
  // Over the given tagger, which must outlive the engine and its copies.
  explicit FastQuizEngine(const KeyTermTagger& tagger) : tagger_(&tagger) {}

  // The 28 lower-case words that break a phrase and are never part of one.
  static const QSet<QString>& keyTermStopWords();

  // The sentences of the text in order, trimmed, those under 35 characters left out.
  static QStringList sentences(const QString& text);

  // The key terms of the text, best first: the noun phrases of every sentence (short ones too),
  // tallied by their lower-cased text. A term scores 5 for each occurrence plus its best
  // occurrence's term score; equal scores put the longer term first.
  QList<CandidateTerm> keyTerms(const QString& text) const;

  // The steps of keyTerms, named so they can be checked one by one.
  // Every sentence range of the text, however short.
  static QList<TextRange> sentenceRanges(const QString& text);
  // The phrases of one sentence, in the order they close: runs of names, nouns, adjectives and
  // tokens without a lower-case letter, broken by any other token, by a stop word and by a mark
  // between two tokens other than a hyphen or apostrophe; a phrase is its words joined by single
  // spaces, kept from 4 characters unless it starts with "these " or "this ".
  QStringList nounPhrases(const QString& sentence, const QSet<QString>& stopWords) const;
  // Characters, plus 3 when any character is upper case, plus 4 for every word after the first.
  static int termScore(const QString& phrase);
  // The tally, in the order it was made, as ranked terms; each term's text is its first
  // occurrence in the text, in any letter case, or the lower-cased key when there is none.
  static QList<CandidateTerm> candidateTerms(const QList<std::pair<QString, CountedTerm>>& tally, const QString& text);

 private:
  const KeyTermTagger& tagger() const;

  const KeyTermTagger* tagger_ = nullptr;
};
