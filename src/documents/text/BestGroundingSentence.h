#pragma once

#include "platform/language/TextRange.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The sentence of `passage` that best matches `query`: query words of the open classes and
// numbers (at least 2 characters unless a number) are weighed, 2 for a number and 1 otherwise;
// a sentence (trimmed, from 20 characters on) scores the summed weights of its words. The first
// sentence with the highest score wins when that score is at least 2; a winner longer than 130
// characters is cut to 130 and "…". None when no sentence qualifies. Pure; any thread.
std::optional<QString> bestGroundingSentence(const QString& passage, const QString& query);

// The same for many queries against one passage: its sentences and their words are found once.
class GroundingPassage {
 public:
  explicit GroundingPassage(const QString& passage);
  std::optional<QString> bestSentence(const QString& query) const;

 private:
  friend std::optional<QString> bestGroundingSentence(const QString& passage, const QString& query);
  std::optional<QString> bestSentence(const QHash<QString, int>& weights) const;

  struct Sentence {
    QString text;
    QStringList words;  // lower-cased
  };
  QList<Sentence> sentences_;
};

// One step of a sentence enumeration: trims the sentence at `range` of `text` and appends it to
// `into` when it has at least 20 characters. Always asks to proceed.
EnumerationStep collectSentence(TextRange range, const QString& text, QStringList& into);
