#pragma once

#include "base/Error.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The input schema of a tool, identical in the Anthropic ("input_schema") and Gemini
// ("parameters") forms.
struct ToolSchema {
  struct Property {
    struct ArrayItem {
      QString type;
      bool operator==(const ArrayItem&) const = default;
    };
    QString type;
    QString description;
    std::optional<ArrayItem> items;  // left out when absent

    QJsonObject toJson() const;
    bool operator==(const Property&) const = default;
  };

  QString type = QStringLiteral("object");
  QMap<QString, Property> properties;
  QStringList required;  // written as [] when empty

  QJsonObject toJson() const;
  bool operator==(const ToolSchema&) const = default;
};

// Compact JSON text of an object, ready to be a request body.
QByteArray compactJson(const QJsonObject& object);
