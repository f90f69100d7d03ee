/*
 * Decides whether a provider's reply becomes an artifact. The reply is cut down to its first JSON
 * object, parsed, decoded into an Envelope of optional fields and then checked against the page
 * texts. A value of the wrong JSON type refuses the whole reply while decoding, whereas a missing
 * or unsupported value inside a step, row or cell costs just that part, until too few parts
 * remain. Decoding reports errors through Result, but validatedArtifact() reduces each failure to
 * none.
 */
#include "artifacts/StudyArtifactController.h"

#include "base/JsonFields.h"

#include <QJsonArray>
#include <QSet>

#include <unicode/uchar.h>

namespace {

const QString studyArtifactTitle = QStringLiteral("Study Artifact");

// The outer Result separates a wrong type from a good read, the inner optional separates absent
// from present. The prompt itself asks for a null page in a "Not stated" cell, so null has to read
// as absent and not as an error.
Result<std::optional<int>> optionalArtifactInteger(const QJsonObject& json, const QString& key) {
  const QJsonValue value = json.value(key);
  if (value.isUndefined() || value.isNull()) return std::optional<int>();
  const auto number = JsonFields::integer(value);
  if (!number) return JsonFields::wrongType(key, "a whole number");
  return std::optional<int>(*number);
}

// A missing key gives none and [] gives an empty list; validatedArtifact() later treats the two
// alike.
Result<std::optional<QStringList>> optionalStrings(const QJsonObject& json, const QString& key) {
  const auto array = JsonFields::optionalArray(json, key);
  if (!array) return std::unexpected(array.error());
  if (!*array) return std::optional<QStringList>();
  QStringList result;
  for (const QJsonValue& element : **array) {
    if (!element.isString()) return JsonFields::wrongType(key, "a list of strings");
    result << element.toString();
  }
  return std::optional<QStringList>(result);
}

// A list of objects, each read by `read`; one element that fails refuses the list.
template <typename T, typename Read>
Result<std::optional<QList<T>>> optionalObjects(const QJsonObject& json, const QString& key, Read read) {
  const auto array = JsonFields::optionalArray(json, key);
  if (!array) return std::unexpected(array.error());
  if (!*array) return std::optional<QList<T>>();
  QList<T> result;
  for (const QJsonValue& element : **array) {
    const auto object = JsonFields::objectElement(element, key);
    if (!object) return std::unexpected(object.error());
    // `read` has to return a Result. Its error is passed up unchanged, so one page of the wrong
    // type in a single step fails the whole envelope.
    auto item = read(*object);
    if (!item) return std::unexpected(item.error());
    result.append(std::move(*item));
  }
  return std::optional<QList<T>>(std::move(result));
}

using Envelope = StudyArtifactController::Envelope;

// Checks types and nothing more: a step without a label passes here and is dropped later in
// validatedArtifact().
Result<Envelope::Step> readStep(const QJsonObject& json) {
  const auto label = JsonFields::optionalString(json, QStringLiteral("label"));
  if (!label) return std::unexpected(label.error());
  const auto detail = JsonFields::optionalString(json, QStringLiteral("detail"));
  if (!detail) return std::unexpected(detail.error());
  const auto page = optionalArtifactInteger(json, QStringLiteral("page"));
  if (!page) return std::unexpected(page.error());
  const auto evidence = JsonFields::optionalString(json, QStringLiteral("evidence"));
  if (!evidence) return std::unexpected(evidence.error());
  return Envelope::Step{*label, *detail, *page, *evidence};
}

Result<Envelope::Cell> readCell(const QJsonObject& json) {
  const auto value = JsonFields::optionalString(json, QStringLiteral("value"));
  if (!value) return std::unexpected(value.error());
  const auto page = optionalArtifactInteger(json, QStringLiteral("page"));
  if (!page) return std::unexpected(page.error());
  const auto evidence = JsonFields::optionalString(json, QStringLiteral("evidence"));
  if (!evidence) return std::unexpected(evidence.error());
  return Envelope::Cell{*value, *page, *evidence};
}

Result<Envelope::Row> readRow(const QJsonObject& json) {
  const auto attribute = JsonFields::optionalString(json, QStringLiteral("attribute"));
  if (!attribute) return std::unexpected(attribute.error());
  const auto cells = optionalObjects<Envelope::Cell>(json, QStringLiteral("cells"), readCell);
  if (!cells) return std::unexpected(cells.error());
  return Envelope::Row{*attribute, *cells};
}

// The trimmed text, or none when it is absent or blank.
std::optional<QString> filled(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  QString trimmed = text->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

// Expects text from normalizedForMatching(), where a space is the only separator.
QStringList splitWords(const QString& normalized) { return normalized.split(u' ', Qt::SkipEmptyParts); }

}  // namespace

Result<Envelope> Envelope::decode(const QJsonObject& json) {
  Envelope envelope;
  const auto title = JsonFields::optionalString(json, QStringLiteral("title"));
  if (!title) return std::unexpected(title.error());
  const auto kind = JsonFields::optionalString(json, QStringLiteral("kind"));
  if (!kind) return std::unexpected(kind.error());
  // Steps, items and rows are read whatever the kind says, so a flow reply with a malformed rows
  // list is refused too.
  const auto steps = optionalObjects<Step>(json, QStringLiteral("steps"), readStep);
  if (!steps) return std::unexpected(steps.error());
  const auto items = optionalStrings(json, QStringLiteral("items"));
  if (!items) return std::unexpected(items.error());
  const auto rows = optionalObjects<Row>(json, QStringLiteral("rows"), readRow);
  if (!rows) return std::unexpected(rows.error());
  // The values are matched to the members by position. Title and kind have the same type, so
  // swapping them would compile without complaint.
  return Envelope{*title, *kind, *steps, *items, *rows};
}

std::optional<StudyArtifact> StudyArtifactController::validatedArtifact(
    const QString& reply, RequestedKind requestedKind, int pageStart, int pageEnd, const QHash<int, QString>& pageTexts,
    const QString& documentID, const QString& documentTitle) const {
  const auto bytes = extractJSONObject(reply);
  if (!bytes) return std::nullopt;
  // The extraction merely balances braces and quotes; whether the piece is valid JSON is settled
  // by this parse.
  const auto json = JsonFields::object(*bytes);
  if (!json) return std::nullopt;
  const auto envelope = Envelope::decode(*json);
  if (!envelope) return std::nullopt;

  // A kind named in the command is binding and the reply's own kind is then not consulted. A reply
  // of the other shape lacks the needed list, falls short of the minimum count and gives no
  // artifact.
  StudyArtifactKind kind = StudyArtifactKind::flow;
  switch (requestedKind) {
    case RequestedKind::flow: kind = StudyArtifactKind::flow; break;
    case RequestedKind::comparison: kind = StudyArtifactKind::comparison; break;
    case RequestedKind::bestSupported: {
      // Lower-cased but not trimmed: " flow" is no kind.
      const auto chosen = envelope->kind ? fromStoredText<StudyArtifactKind>(envelope->kind->toLower()) : std::nullopt;
      if (!chosen) return std::nullopt;
      kind = *chosen;
      break;
    }
  }

  StudyArtifact artifact;
  artifact.id = QUuid::createUuid();
  artifact.documentID = documentID;
  artifact.documentTitle = documentTitle;
  artifact.title = filled(envelope->title).value_or(studyArtifactTitle);
  artifact.kind = kind;
  artifact.pageStart = pageStart;
  artifact.pageEnd = pageEnd;
  artifact.createdAt = JsonFields::secondsSinceReferenceDate(clock_.wallNow());

  // True implies that both the evidence and the page are present, which is why the code below may
  // dereference them after this check.
  const auto supported = [&](const std::optional<QString>& evidence, std::optional<int> page) {
    const auto excerpt = filled(evidence);
    return excerpt && page && evidenceSupported(*excerpt, *page, pageStart, pageEnd, pageTexts);
  };

  if (kind == StudyArtifactKind::flow) {
    for (const Envelope::Step& step : envelope->steps.value_or(QList<Envelope::Step>{})) {
      const auto label = filled(step.label);
      const auto detail = filled(step.detail);
      if (!label || !detail || !supported(step.evidence, step.page)) continue;
      // The quote is stored trimmed but otherwise as the provider wrote it; normalising serves the
      // comparison alone.
      artifact.steps.append({QUuid::createUuid(), *label, *detail, {*step.page, step.evidence->trimmed()}});
    }
    if (artifact.steps.size() < 2) return std::nullopt;
    return artifact;
  }

  for (const QString& item : envelope->items.value_or(QStringList{})) {
    if (const auto trimmed = filled(item)) artifact.comparisonItems << *trimmed;
  }
  // The size is tested first because resize() would pad a list of two or three items with empty
  // names.
  if (artifact.comparisonItems.size() > 4) artifact.comparisonItems.resize(4);
  const qsizetype itemCount = artifact.comparisonItems.size();
  if (itemCount < 2) return std::nullopt;

  for (const Envelope::Row& row : envelope->rows.value_or(QList<Envelope::Row>{})) {
    const auto attribute = filled(row.attribute);
    const QList<Envelope::Cell> cells = row.cells.value_or(QList<Envelope::Cell>{});
    // Cells beyond the item count are ignored, such as those of a fifth item that was cut above.
    if (!attribute || cells.size() < itemCount) continue;
    StudyArtifactComparisonRow kept{QUuid::createUuid(), *attribute, {}, {}};
    for (qsizetype i = 0; i < itemCount; ++i) {
      const Envelope::Cell& cell = cells[i];
      // A missing or blank value takes the same path as a literal "not stated" in any case, and is
      // stored in the one standard spelling.
      const QString value = filled(cell.value).value_or(StudyArtifact::notStated());
      const bool statedAsMissing = value.compare(StudyArtifact::notStated(), Qt::CaseInsensitive) == 0;
      if (statedAsMissing || !supported(cell.evidence, cell.page)) {
        // Values and evidence grow together, one entry for each item, so an index means the same
        // item in both lists.
        kept.values << StudyArtifact::notStated();
        kept.evidence << std::nullopt;
      } else {
        kept.values << value;
        kept.evidence << StudyArtifactEvidence{*cell.page, cell.evidence->trimmed()};
      }
    }
    artifact.comparisonRows.append(std::move(kept));
  }
  if (artifact.comparisonRows.size() < 2) return std::nullopt;
  return artifact;
}

// Counts braces outside strings until the depth is back at 0. In `Here: {"a":"}"} done` the brace
// inside the string is passed over and `{"a":"}"}` is returned. A reply cut off before its closing
// brace gives none.
std::optional<QByteArray> StudyArtifactController::extractJSONObject(const QString& text) {
  const qsizetype start = text.indexOf(u'{');
  if (start < 0) return std::nullopt;
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (qsizetype i = start; i < text.size(); ++i) {
    const QChar c = text[i];
    if (inString) {
      // The character after a backslash is skipped whatever it is: after two backslashes a quote
      // does close the string, after one it does not.
      if (escaped) {
        escaped = false;
      } else if (c == u'\\') {
        escaped = true;
      } else if (c == u'"') {
        inString = false;
      }
      continue;
    }
    if (c == u'"') {
      inString = true;
    } else if (c == u'{') {
      ++depth;
    } else if (c == u'}') {
      if (--depth == 0) return text.mid(start, i - start + 1).toUtf8();
    }
  }
  return std::nullopt;
}

bool StudyArtifactController::evidenceSupported(const QString& excerpt, int page, int pageStart, int pageEnd,
                                                const QHash<int, QString>& pageTexts) {
  if (page < pageStart || page > pageEnd || pageTexts.isEmpty()) return false;
  const auto pageText = pageTexts.constFind(page);
  if (pageText == pageTexts.constEnd()) return false;

  const QString normalizedExcerpt = normalizedForMatching(excerpt);
  const QStringList excerptWords = splitWords(normalizedExcerpt);
  // Two words are found on nearly any page: too short to count as a quotation.
  if (excerptWords.size() <= 2) return false;
  const QString normalizedPage = normalizedForMatching(*pageText);
  if (normalizedPage.contains(normalizedExcerpt)) return true;

  // The fallback for a quote that is not contained word for word: it looks up single words and
  // ignores their order.
  const QStringList pageWordList = splitWords(normalizedPage);
  const QSet<QString> pageWords(pageWordList.cbegin(), pageWordList.cend());
  qsizetype found = 0;
  for (const QString& word : excerptWords) {
    if (pageWords.contains(word)) ++found;
  }
  // The divisor is at least 3 after the length check above. Of 20 words 17 must be found; 6 of 7
  // passes with 0.857, while 5 of 6 fails with 0.833, so a quote of six words or fewer allows no
  // miss.
  return double(found) / double(excerptWords.size()) >= 0.85;
}

// Excerpt and page both pass through here, so punctuation, case and line breaks do not decide a
// match. A space is written just before the next word character, which leaves none at either end:
// " Re-use, (2) " becomes "re use 2".
QString StudyArtifactController::normalizedForMatching(const QString& text) {
  const QString lowered = text.toLower();
  QString result;
  result.reserve(lowered.size());
  bool pendingSpace = false;
  // Goes by code points, not UTF-16 units, so a character stored as a surrogate pair reaches ICU
  // whole.
  for (const char32_t c : QStringView(lowered).toUcs4()) {
    // Marks count as word characters, so a combining accent does not split its word.
    const bool wordCharacter = (U_GET_GC_MASK(UChar32(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
    if (!wordCharacter) {
      pendingSpace = !result.isEmpty();
      continue;
    }
    if (pendingSpace) result.append(u' ');
    pendingSpace = false;
    result.append(QString::fromUcs4(&c, 1));
  }
  return result;
}
