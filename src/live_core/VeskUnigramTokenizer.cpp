#include "live_core/VeskUnigramTokenizer.h"

#include "base/Graphemes.h"
#include "base/JsonFields.h"
#include "live_core/VeskJsonFile.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Marks a position of the best-path search that no segmentation has reached yet.
constexpr float unreachedScore = std::numeric_limits<float>::lowest();
// What a single character that no piece covers costs, so that known pieces win wherever they fit.
constexpr float unknownCharacterScore = -100;
// Control pieces such as "<s>" or "<pad>" are dropped when decoding; longer bracketed text stays.
constexpr int longestControlPiece = 12;

QString tokenizerComposed(const QString& text) { return text.normalized(QString::NormalizationForm_C); }

// A text's characters with their composed forms laid end to end, so that any run of characters
// can be looked up by its composed text without composing it again. Composition never reaches
// across a character boundary, so each run of composed characters is itself composed.
struct TokenizerCharacters {
  QString text;
  QList<qsizetype> bounds;  // of text, one per character plus its end
  QString composedText;
  QList<qsizetype> composedBounds;

  explicit TokenizerCharacters(const QString& source) : text(source), bounds(graphemeBoundaries(source)) {
    composedText.reserve(text.size());
    composedBounds.reserve(bounds.size());
    composedBounds.append(0);
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i) {
      const QStringView character = QStringView(text).mid(bounds[i], bounds[i + 1] - bounds[i]);
      // A single code unit below the combining marks is composed already.
      if (character.size() == 1 && character.front().unicode() < 0x300) {
        composedText += character;
      } else {
        composedText += tokenizerComposed(character.toString());
      }
      composedBounds.append(composedText.size());
    }
  }

  qsizetype count() const { return bounds.size() - 1; }
  QString run(qsizetype from, qsizetype to) const { return text.mid(bounds[from], bounds[to] - bounds[from]); }
  QString composedRun(qsizetype from, qsizetype to) const {
    return composedText.mid(composedBounds[from], composedBounds[to] - composedBounds[from]);
  }
};

bool isTokenizerTrimmed(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

}  // namespace

Result<VeskUnigramTokenizer::Payload> VeskUnigramTokenizer::Payload::fromJson(const QJsonValue& value) {
  using namespace JsonFields;
  if (!value.isObject()) return fail(QStringLiteral("A vocabulary must be a JSON object."));
  const QJsonObject object = value.toObject();
  const auto items = requireArray(object, QStringLiteral("pieces"));
  if (!items) return std::unexpected(items.error());
  Payload payload;
  payload.pieces.reserve(items->size());
  for (const QJsonValue& item : *items) {
    if (!item.isObject()) return fail(QStringLiteral("Every vocabulary piece must be a JSON object."));
    const auto piece = requireString(item.toObject(), QStringLiteral("piece"));
    if (!piece) return std::unexpected(piece.error());
    const auto score = requireNumber(item.toObject(), QStringLiteral("score"));
    if (!score) return std::unexpected(score.error());
    if (!(std::abs(*score) <= double(std::numeric_limits<float>::max()))) {
      return fail(QStringLiteral("The score of \"%1\" does not fit a single-precision number.").arg(*piece));
    }
    payload.pieces.append(Piece{*piece, float(*score)});
  }
  // Absent or null markers take their defaults when the tokenizer is built.
  const auto readMarker = [&](const QString& key, std::optional<QString>& marker) -> Result<void> {
    if (absent(object, key)) return {};
    const auto text = requireString(object, key);
    if (!text) return std::unexpected(text.error());
    marker = *text;
    return {};
  };
  if (const auto unk = readMarker(QStringLiteral("unk"), payload.unk); !unk) return std::unexpected(unk.error());
  if (const auto eos = readMarker(QStringLiteral("eos"), payload.eos); !eos) return std::unexpected(eos.error());
  return payload;
}

VeskUnigramTokenizer::VeskUnigramTokenizer(const QList<Payload::Piece>& pieces, const QString& unknownPiece,
                                           const QString& endOfSequence)
    : unknownPiece_(unknownPiece), endOfSequence_(endOfSequence) {
  scores_.reserve(pieces.size());
  for (const Payload::Piece& piece : pieces) {
    scores_.insert(tokenizerComposed(piece.piece), piece.score);
    longestPiece_ = std::max(longestPiece_, graphemeCount(piece.piece));
  }
}

std::optional<VeskUnigramTokenizer> VeskUnigramTokenizer::load(const QString& path) {
  const std::optional<QJsonObject> object = VeskJsonFile::readObject(path);
  if (!object) return std::nullopt;
  const Result<Payload> payload = Payload::fromJson(*object);
  if (!payload || payload->pieces.isEmpty()) return std::nullopt;
  return VeskUnigramTokenizer(payload->pieces, payload->unk.value_or(QStringLiteral("<unk>")),
                              payload->eos.value_or(QStringLiteral("</s>")));
}

QStringList VeskUnigramTokenizer::encode(const QString& text, bool appendingTerminator) const {
  QString normalised = text.trimmed();
  if (normalised.isEmpty()) return appendingTerminator ? QStringList{endOfSequence_} : QStringList{};
  normalised.replace(QLatin1Char(' '), wordBoundary);
  TokenizerCharacters characters(normalised);
  if (characters.run(0, 1) != wordBoundary) characters = TokenizerCharacters(wordBoundary + normalised);

  // best[p]: the highest total of any segmentation of the first p characters; back[p]: where its
  // last piece starts. Single precision throughout, as the scores are.
  const qsizetype n = characters.count();
  std::vector<float> best(size_t(n) + 1, unreachedScore);
  std::vector<qsizetype> back(size_t(n) + 1, -1);
  best[0] = 0;
  for (qsizetype i = 1; i <= n; ++i) {
    // Longer final pieces first: on equal totals the first one tried stays.
    for (qsizetype j = std::max<qsizetype>(0, i - longestPiece_); j < i; ++j) {
      if (!(best[size_t(j)] > unreachedScore)) continue;
      float score = unknownCharacterScore;
      if (const auto known = scores_.constFind(characters.composedRun(j, i)); known != scores_.cend()) {
        score = *known;
      } else if (j != i - 1) {
        continue;
      }
      const float total = best[size_t(j)] + score;
      if (total > best[size_t(i)]) {
        best[size_t(i)] = total;
        back[size_t(i)] = j;
      }
    }
  }

  QStringList pieces;
  for (qsizetype p = n; back[size_t(p)] >= 0; p = back[size_t(p)]) pieces.append(characters.run(back[size_t(p)], p));
  std::reverse(pieces.begin(), pieces.end());
  if (appendingTerminator) pieces.append(endOfSequence_);
  return pieces;
}

QString VeskUnigramTokenizer::decode(const QStringList& pieces) const {
  const QString composedEnd = tokenizerComposed(endOfSequence_);
  const QString composedUnknown = tokenizerComposed(unknownPiece_);
  auto isMarker = [&](const QString& piece) {
    if (piece == endOfSequence_ || piece == unknownPiece_) return true;
    const QString form = tokenizerComposed(piece);
    if (form == composedEnd || form == composedUnknown) return true;
    const QList<qsizetype> bounds = graphemeBoundaries(piece);
    const qsizetype count = bounds.size() - 1;
    return count >= 1 && count <= longestControlPiece && piece.first(bounds[1]) == QLatin1String("<") &&
           piece.sliced(bounds[count - 1]) == QLatin1String(">");
  };
  QString text;
  for (const QString& piece : pieces) {
    if (!isMarker(piece)) text += piece;
  }
  text.replace(wordBoundary, QStringLiteral(" "));
  qsizetype from = 0;
  qsizetype to = text.size();
  while (from < to && isTokenizerTrimmed(text[from])) ++from;
  while (to > from && isTokenizerTrimmed(text[to - 1])) --to;
  return text.sliced(from, to - from);
}
