#pragma once

#include "platform/language/LexicalClass.h"
#include "platform/language/NameType.h"
#include "speed_reader/PhraseTagger.h"
#include "speed_reader/SpeedReadWord.h"

#include <QList>
#include <QString>

#include <optional>

// One token while it is grouped: its unit, its text without the punctuation around it, and
// the tags the tagger gave it.
struct ChunkTokenInfo {
  SpeedReadWord word;
  QString cleaned;
  std::optional<LexicalClass> lexical;
  std::optional<NameType> entity;
};

// Phrase grouping: short runs of up to three tokens that read together (an article with its
// adjective and noun, a verb with its object), each shown as one unit and timed as a chunk.

// The units of a session (tokens and page markers) as phrase units, in order. Each run between
// markers is grouped on its own; markers stay as they are.
QList<SpeedReadWord> phraseUnits(const QList<SpeedReadWord>& units,
                                 const PhraseTagger& tagger = LanguagePhraseTagger::shared());
// One run of token units (no markers) as phrase units.
QList<SpeedReadWord> groupPhrases(const QList<SpeedReadWord>& run,
                                  const PhraseTagger& tagger = LanguagePhraseTagger::shared());
// The tokens of a run with their cleaned text and tags. The run's cleaned texts are tagged as
// one text; a token takes the tags of the first tagged word that starts inside it, so a token
// the tagger cuts in two ("don't", "e-mail") never shifts the tags of the tokens after it.
QList<ChunkTokenInfo> chunkTokenInfos(const QList<SpeedReadWord>& run,
                                      const PhraseTagger& tagger = LanguagePhraseTagger::shared());

bool isVerb(const ChunkTokenInfo& token);
// Can start a nominal phrase: a name, or a determiner, adjective, noun, number or pronoun.
bool startsNominalPhrase(const ChunkTokenInfo& token);
// Can join the phrase before it: a name, or a determiner, adjective, noun, number or preposition.
bool continuesPhrase(const ChunkTokenInfo& token);
// The last token of the phrase that starts at `start`: at most two more tokens, never past a
// sentence end or onto "however", "therefore" or "meanwhile". A verb phrase also takes "and",
// "or" and "but".
qsizetype extendVerbPhrase(qsizetype start, const QList<ChunkTokenInfo>& tokens);
qsizetype extendNominalPhrase(qsizetype start, const QList<ChunkTokenInfo>& tokens);
// One unit of one to three tokens: a single token unchanged, several joined by spaces.
SpeedReadWord mergeUnits(const QList<ChunkTokenInfo>& tokens);
