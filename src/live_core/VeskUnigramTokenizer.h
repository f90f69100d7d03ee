#pragma once

#include "base/Error.h"

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Splits text into the pieces of a unigram vocabulary, choosing the segmentation whose summed
// piece scores are highest, and joins pieces back into text. Lengths count user-perceived
// characters, and pieces compare under canonical equivalence (a precomposed and a decomposed
// accent are the same piece). Immutable once built, so any thread may encode and decode at once.
class VeskUnigramTokenizer {
 public:
  // The vocabulary file: {"pieces": [{"piece": "▁the", "score": -3.2}, ...], "unk": ..., "eos": ...}.
  struct Payload {
    struct Piece {
      QString piece;
      float score = 0;
    };
    QList<Piece> pieces;
    std::optional<QString> unk;  // absent or null in the file
    std::optional<QString> eos;

    // "pieces" with every item's "piece" and "score" is required; a score must fit a float.
    // Other keys are ignored.
    static Result<Payload> fromJson(const QJsonValue& value);
  };

  // Stands for a space inside pieces.
  static inline const QString wordBoundary = QStringLiteral("\u2581");

  // A later duplicate piece takes the earlier one's place. The markers are not pieces.
  VeskUnigramTokenizer(const QList<Payload::Piece>& pieces, const QString& unknownPiece, const QString& endOfSequence);

  // The vocabulary file at the path, with "<unk>" and "</s>" for markers it leaves out; none when
  // the file cannot be read, is not a vocabulary or has no pieces.
  static std::optional<VeskUnigramTokenizer> load(const QString& path);

  // The best-scoring pieces of the trimmed text, spaces written as "▁" and one "▁" in front;
  // a character no piece covers comes out alone, as itself. The end-of-sequence marker follows
  // when asked for, and is all there is for a blank text.
  QStringList encode(const QString& text, bool appendingTerminator = false) const;
  // The pieces joined without the markers and short control pieces such as "<s>", "▁" read as a
  // space, spaces and tabs trimmed at both ends.
  QString decode(const QStringList& pieces) const;

  // Scores by composed piece text.
  const QHash<QString, float>& scores() const { return scores_; }
  // The longest piece in characters, at least 1.
  int longestPiece() const { return longestPiece_; }
  const QString& unknownPiece() const { return unknownPiece_; }
  const QString& endOfSequence() const { return endOfSequence_; }

 private:
  QHash<QString, float> scores_;
  int longestPiece_ = 1;
  QString unknownPiece_;
  QString endOfSequence_;
};
