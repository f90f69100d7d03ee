/*
 * Turns an index entry into JSON and back, and narrows a list of entries to a typed query. toJson
 * and fromJson must agree key for key, since reading refuses an entry that lacks one of the seven
 * keys. Matching relies on ids already being lower case.
 */
#include "xray/XRayEntry.h"

#include "base/JsonFields.h"

OrderedJsonValue XRayEntry::toJson() const {
  OrderedJsonValue pages = OrderedJsonValue::array();
  for (int page : allPages) pages.append(page);
  return OrderedJsonValue::object({
      {QStringLiteral("id"), id},
      {QStringLiteral("name"), name},
      {QStringLiteral("entityType"), storedText(entityType)},
      {QStringLiteral("introPage"), introPage},
      {QStringLiteral("introPassage"), introPassage},
      {QStringLiteral("allPages"), pages},
      {QStringLiteral("frequency"), frequency},
  });
}

std::optional<XRayEntry> XRayEntry::fromJson(const QJsonObject& json) {
  const auto id = JsonFields::string(json, QStringLiteral("id"));
  const auto name = JsonFields::string(json, QStringLiteral("name"));
  const auto typeText = JsonFields::string(json, QStringLiteral("entityType"));
  const auto entityType = typeText ? fromStoredText<XRayEntityType>(*typeText) : std::nullopt;
  const auto introPage = JsonFields::integer(json, QStringLiteral("introPage"));
  const auto introPassage = JsonFields::string(json, QStringLiteral("introPassage"));
  const auto allPages = JsonFields::integers(json, QStringLiteral("allPages"));
  const auto frequency = JsonFields::integer(json, QStringLiteral("frequency"));
  // The tests ask whether a value was read, not what it is, so a frequency read as 0 passes. A
  // missing type text and an unknown type both end here as an empty entityType.
  if (!id || !name || !entityType || !introPage || !introPassage || !allPages || !frequency) return std::nullopt;
  return XRayEntry{*id, *name, *entityType, *introPage, *introPassage, *allPages, *frequency};
}

QList<XRayEntry> XRayEntry::filter(const QList<XRayEntry>& entries, const QString& query) {
  const QString needle = query.trimmed().toLower();
  if (needle.isEmpty()) return entries;
  QList<XRayEntry> result;
  for (const XRayEntry& entry : entries) {
    if (entry.id.startsWith(needle)) result.append(entry);
  }
  // Looser matches count only when no id starts with the query: among "anna" and "hannah", "ann"
  // gives just "anna", while "nna" gives both.
  if (!result.isEmpty()) return result;
  for (const XRayEntry& entry : entries) {
    if (entry.id.contains(needle) || entry.name.toLower().contains(needle)) result.append(entry);
  }
  return result;
}

// A field left out here would let XRayStore take a changed index for the old one and announce
// nothing.
bool XRayEntry::isIdentical(const XRayEntry& other) const {
  return id == other.id && name == other.name && entityType == other.entityType && introPage == other.introPage &&
         introPassage == other.introPassage && allPages == other.allPages && frequency == other.frequency;
}
