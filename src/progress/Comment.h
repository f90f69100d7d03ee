#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// A reader's own note on a page of a document: no quote, no replies.
struct Comment {
  QUuid id;
  int page = 1;  // 1-based
  QString text;
  QDateTime createdAt;

  // {"id": upper-case UUID, "page", "text", "createdAt": seconds since 2001-01-01 UTC}.
  QJsonObject toJson() const;
  // None when a key is missing or of the wrong kind.
  static std::optional<Comment> fromJson(const QJsonObject& json);

  bool operator==(const Comment&) const = default;
};

// A comments file: one array in list order. None when the data is not such an array, so a
// damaged file is told apart from an empty one.
std::optional<QList<Comment>> decodeComments(const QByteArray& data);
QByteArray encodeComments(const QList<Comment>& comments);
