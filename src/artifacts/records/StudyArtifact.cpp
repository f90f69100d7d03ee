/*
 * Turns study artifacts into JSON and back, and into plain text for reading. Writing goes from the
 * list down through artifacts, steps and rows to their evidence, and reading takes the same path
 * with the same keys. Reading is strict: a member that is missing or of the wrong type gives
 * nullopt, which passes up through each caller, so one bad element refuses the whole list. The
 * functions share no state, and a key changed on one side has to be changed on the other.
 */
#include "artifacts/records/StudyArtifact.h"

#include "base/JsonFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// Artifacts, steps and rows all write their ids through here, so the three records keep one text
// form.
OrderedJsonValue uuidJson(const QUuid& id) { return JsonFields::uuidText(id); }

// The bare upper- or lower-case 36-character form only.
std::optional<QUuid> uuidField(const QJsonObject& json, const QString& key) {
  // The result is only tested and unwrapped: callers learn that an id was refused, not why.
  const auto id = JsonFields::requireUuid(json, key);
  return id ? std::optional(*id) : std::nullopt;
}

// All or nothing: of three elements with a bad second one, nothing is returned rather than two. An
// absent key reads as an undefined value, which is not an array and so is refused like a wrong
// type, while [] gives an empty list. T needs a static fromJson that returns an optional.
template <typename T>
std::optional<QList<T>> listField(const QJsonObject& json, const QString& key) {
  const QJsonValue value = json.value(key);
  if (!value.isArray()) return std::nullopt;
  QList<T> result;
  for (const QJsonValue& element : value.toArray()) {
    auto item = T::fromJson(element);
    if (!item) return std::nullopt;
    result.append(std::move(*item));
  }
  return result;
}

}  // namespace

OrderedJsonValue StudyArtifactEvidence::toJson() const {
  return OrderedJsonValue::object({{QStringLiteral("page"), page}, {QStringLiteral("excerpt"), excerpt}});
}

// Checks that both members can be read; the page is not compared with the page range of the
// artifact that holds it.
std::optional<StudyArtifactEvidence> StudyArtifactEvidence::fromJson(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject json = value.toObject();
  const auto page = JsonFields::integer(json, QStringLiteral("page"));
  const auto excerpt = JsonFields::string(json, QStringLiteral("excerpt"));
  if (!page || !excerpt) return std::nullopt;
  return StudyArtifactEvidence{*page, *excerpt};
}

OrderedJsonValue StudyArtifactStep::toJson() const {
  return OrderedJsonValue::object({
      {QStringLiteral("id"), uuidJson(id)},
      {QStringLiteral("label"), label},
      {QStringLiteral("detail"), detail},
      {QStringLiteral("evidence"), evidence.toJson()},
  });
}

// A step has to carry evidence. A missing key gives an undefined value, which the evidence reader
// refuses as no object, and a null is refused the same way, unlike in a comparison row.
std::optional<StudyArtifactStep> StudyArtifactStep::fromJson(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject json = value.toObject();
  const auto id = uuidField(json, QStringLiteral("id"));
  const auto label = JsonFields::string(json, QStringLiteral("label"));
  const auto detail = JsonFields::string(json, QStringLiteral("detail"));
  const auto evidence = StudyArtifactEvidence::fromJson(json.value(QStringLiteral("evidence")));
  if (!id || !label || !detail || !evidence) return std::nullopt;
  return StudyArtifactStep{*id, *label, *detail, *evidence};
}

// values and evidence run in parallel: entry i of both belongs to item i of the artifact's
// comparisonItems, so their order must not change here.
OrderedJsonValue StudyArtifactComparisonRow::toJson() const {
  OrderedJsonValue valueList = OrderedJsonValue::array();
  for (const QString& value : values) valueList.append(value);
  OrderedJsonValue evidenceList = OrderedJsonValue::array();
  // An absent entry still takes its slot, as a null, so later entries stay beside their values.
  // With two values and no support for the second, the list is one object followed by null.
  for (const auto& entry : evidence) evidenceList.append(entry ? entry->toJson() : OrderedJsonValue());
  return OrderedJsonValue::object({
      {QStringLiteral("id"), uuidJson(id)},
      {QStringLiteral("attribute"), attribute},
      {QStringLiteral("values"), valueList},
      {QStringLiteral("evidence"), evidenceList},
  });
}

std::optional<StudyArtifactComparisonRow> StudyArtifactComparisonRow::fromJson(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject json = value.toObject();
  const auto id = uuidField(json, QStringLiteral("id"));
  const auto attribute = JsonFields::string(json, QStringLiteral("attribute"));
  const auto values = JsonFields::strings(json, QStringLiteral("values"));
  const QJsonValue evidenceValue = json.value(QStringLiteral("evidence"));
  if (!id || !attribute || !values || !evidenceValue.isArray()) return std::nullopt;
  // The one place a null belongs: the missing evidence of a "Not stated" value.
  QList<std::optional<StudyArtifactEvidence>> evidence;
  for (const QJsonValue& element : evidenceValue.toArray()) {
    // Without this branch the evidence reader would refuse the null as no object, and one
    // unsupported cell would cost the whole artifact.
    if (element.isNull()) {
      evidence.append(std::nullopt);
      continue;
    }
    auto entry = StudyArtifactEvidence::fromJson(element);
    if (!entry) return std::nullopt;
    evidence.append(std::move(*entry));
  }
  return StudyArtifactComparisonRow{*id, *attribute, *values, evidence};
}

QString StudyArtifact::pageLabel() const {
  QString label = QStringLiteral("p.") + QString::number(pageStart);
  // A single page needs no range: 3 and 5 give both numbers, 7 and 7 only the first.
  if (pageEnd != pageStart) label += QChar(0x2013) + QString::number(pageEnd);
  return label;
}

// The kind alone picks the layout; lists that belong to the other kind are left out even when they
// hold something.
QString StudyArtifact::plainText() const {
  QStringList lines;
  if (kind == StudyArtifactKind::flow) {
    for (qsizetype i = 0; i < steps.size(); ++i) {
      const StudyArtifactStep& step = steps[i];
      // One arg call with four texts fills the places in a single pass, so a "%1" inside a label
      // stays as it is; chained calls could replace it. The third step (i = 2) with label
      // "Filter", detail "removes salts" and page 4 gives "3. Filter: removes salts [p.4]".
      lines << QStringLiteral("%1. %2: %3 [p.%4]")
                   .arg(QString::number(i + 1), step.label, step.detail, QString::number(step.evidence.page));
    }
  } else {
    // Values meet their item by position only: items A and B with a row "Size" holding "small" and
    // "large" give "Attribute | A | B" and "Size | small | large". Evidence is not part of this
    // text.
    lines << (QStringList{QStringLiteral("Attribute")} + comparisonItems).join(QStringLiteral(" | "));
    for (const StudyArtifactComparisonRow& row : comparisonRows) {
      lines << (QStringList{row.attribute} + row.values).join(QStringLiteral(" | "));
    }
  }
  return lines.join(u'\n');
}

// Writes all three lists whatever the kind, an unused one as an empty array, because fromJson
// refuses an artifact that lacks one of them.
OrderedJsonValue StudyArtifact::toJson() const {
  OrderedJsonValue stepList = OrderedJsonValue::array();
  for (const StudyArtifactStep& step : steps) stepList.append(step.toJson());
  OrderedJsonValue itemList = OrderedJsonValue::array();
  for (const QString& item : comparisonItems) itemList.append(item);
  OrderedJsonValue rowList = OrderedJsonValue::array();
  for (const StudyArtifactComparisonRow& row : comparisonRows) rowList.append(row.toJson());
  return OrderedJsonValue::object({
      {QStringLiteral("id"), uuidJson(id)},
      {QStringLiteral("documentID"), documentID},
      {QStringLiteral("documentTitle"), documentTitle},
      {QStringLiteral("title"), title},
      {QStringLiteral("kind"), storedText(kind)},
      {QStringLiteral("pageStart"), pageStart},
      {QStringLiteral("pageEnd"), pageEnd},
      {QStringLiteral("createdAt"), createdAt},
      {QStringLiteral("steps"), stepList},
      {QStringLiteral("comparisonItems"), itemList},
      {QStringLiteral("comparisonRows"), rowList},
  });
}

std::optional<StudyArtifact> StudyArtifact::fromJson(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject json = value.toObject();
  const auto id = uuidField(json, QStringLiteral("id"));
  const auto documentID = JsonFields::string(json, QStringLiteral("documentID"));
  const auto documentTitle = JsonFields::string(json, QStringLiteral("documentTitle"));
  const auto title = JsonFields::string(json, QStringLiteral("title"));
  const auto kindText = JsonFields::string(json, QStringLiteral("kind"));
  // Missing text and unknown text both end as nullopt. The texts come from StoredEnumCases, so
  // changing one there makes files that hold the old text unreadable.
  const auto kind = kindText ? fromStoredText<StudyArtifactKind>(*kindText) : std::nullopt;
  const auto pageStart = JsonFields::integer(json, QStringLiteral("pageStart"));
  const auto pageEnd = JsonFields::integer(json, QStringLiteral("pageEnd"));
  const auto createdAt = JsonFields::number(json, QStringLiteral("createdAt"));
  const auto steps = listField<StudyArtifactStep>(json, QStringLiteral("steps"));
  const auto items = JsonFields::strings(json, QStringLiteral("comparisonItems"));
  const auto rows = listField<StudyArtifactComparisonRow>(json, QStringLiteral("comparisonRows"));
  // Asks whether each member was read, not what it holds, and must come before the dereferences
  // below. A new member added to this test also refuses files written without it.
  if (!id || !documentID || !documentTitle || !title || !kind || !pageStart || !pageEnd || !createdAt || !steps ||
      !items || !rows) {
    return std::nullopt;
  }
  // Filled by position, so the order must match the field declarations. documentID, documentTitle
  // and title are all strings, and the two pages both integers: a swap would compile and mix them
  // up unnoticed.
  return StudyArtifact{*id,      *documentID, *documentTitle, *title, *kind, *pageStart,
                       *pageEnd, *createdAt,  *steps,         *items, *rows};
}

QByteArray StudyArtifact::encodeList(const QList<StudyArtifact>& artifacts) {
  OrderedJsonValue list = OrderedJsonValue::array();
  for (const StudyArtifact& artifact : artifacts) list.append(artifact.toJson());
  return OrderedJsonWriter::write(list);
}

// An empty file is not an empty list: zero bytes give nullopt, while "[]" gives a list without
// elements.
std::optional<QList<StudyArtifact>> StudyArtifact::decodeList(const QByteArray& bytes) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
  QList<StudyArtifact> result;
  for (const QJsonValue& element : document.array()) {
    auto artifact = fromJson(element);
    // Skipping the bad element would make a damaged file look like a shorter healthy one.
    // saveStudyArtifacts relies on nullopt to move such a file aside before writing.
    if (!artifact) return std::nullopt;
    result.append(std::move(*artifact));
  }
  return result;
}
