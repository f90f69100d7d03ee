#pragma once

#include "base/OrderedJsonWriter.h"
#include "base/StoredEnum.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// What an indexed name denotes.
enum class XRayEntityType { person, place, organization };

template <>
struct StoredEnumCases<XRayEntityType> {
  static constexpr std::array<std::pair<XRayEntityType, std::string_view>, 3> cases{{
      {XRayEntityType::person, "person"},
      {XRayEntityType::place, "place"},
      {XRayEntityType::organization, "organization"},
  }};
};

// One name of a document's entity index. Pages count from 1. Two entries with the same id are
// the same name, whatever else they hold.
struct XRayEntry {
  QString id;  // the name in lower case, unique within an index
  QString name;
  XRayEntityType entityType = XRayEntityType::person;
  int introPage = 1;
  QString introPassage;
  QList<int> allPages;  // distinct, ascending
  int frequency = 0;    // pages the name was accepted on

  bool operator==(const XRayEntry& other) const { return id == other.id; }
  // Every field equal: a rebuilt index may keep a name's id and change its pages or passage.
  bool isIdentical(const XRayEntry& other) const;

  // The keys in their fixed order: id, name, entityType, introPage, introPassage, allPages,
  // frequency.
  OrderedJsonValue toJson() const;
  // Every key required and of its type; an unknown entity type refuses the entry.
  static std::optional<XRayEntry> fromJson(const QJsonObject& json);

  // The entries whose id starts with the trimmed, lower-cased query, or when there are none,
  // those whose id or lower-cased name contains it; in the order given. A blank query keeps all.
  static QList<XRayEntry> filter(const QList<XRayEntry>& entries, const QString& query);
};
