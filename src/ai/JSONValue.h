#pragma once

#include <QJsonValue>
#include <QMap>
#include <QString>

// Any JSON value a model sent as a tool argument: a string, number, bool, object, array or null.
class JSONValue {
 public:
  JSONValue() = default;  // null
  // Reading never fails: anything that is not one of the six JSON kinds becomes null.
  static JSONValue fromJson(const QJsonValue& value);

  const QJsonValue& json() const { return value_; }

  // The text form handed to the tool runners: a string as it is; an integral number within the
  // 64-bit range without fraction (3, -7); another number in its shortest round-trip form (2.5);
  // "true"/"false"; null as empty text; an object or array as compact JSON.
  QString stringValue() const;

  bool operator==(const JSONValue&) const = default;

 private:
  QJsonValue value_{QJsonValue::Null};
};

using JSONArguments = QMap<QString, JSONValue>;

// Every argument in its text form.
QMap<QString, QString> stringArguments(const JSONArguments& arguments);
