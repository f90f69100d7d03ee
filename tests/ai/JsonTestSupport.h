#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <gtest/gtest.h>

// Parses JSON text written in a test; fails the test when the text is not JSON.
inline QJsonValue parseJson(const char* text) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << " in " << text;
  return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

inline std::string jsonText(const QJsonValue& value) {
  if (value.isObject()) return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact).toStdString();
  if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact).toStdString();
  return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}

// Structural equality (member order aside), with both sides printed on failure.
#define EXPECT_JSON_EQ(actual, expectedText) \
  EXPECT_EQ(QJsonValue(actual), parseJson(expectedText)) << "actual: " << jsonText(QJsonValue(actual))
