#pragma once

#include <QString>

// The kinds of proper names the name tagger tells apart.
enum class NameType { personalName, placeName, organizationName };

// "PersonalName", "PlaceName", "OrganizationName".
inline QString nameTypeName(NameType type) {
  switch (type) {
    case NameType::personalName: return QStringLiteral("PersonalName");
    case NameType::placeName: return QStringLiteral("PlaceName");
    case NameType::organizationName: return QStringLiteral("OrganizationName");
  }
  return {};
}
