/*
 * Turns comments into JSON and back, one by one in toJson and fromJson and as a whole list in
 * encodeComments and decodeComments. Reading is all or nothing: one element that fromJson refuses
 * makes the whole list unreadable.
 */
#include "progress/Comment.h"

#include "base/JsonFields.h"

#include <QJsonDocument>

QJsonObject Comment::toJson() const {
  return {{QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
          {QStringLiteral("page"), page},
          {QStringLiteral("text"), text},
          {QStringLiteral("createdAt"), JsonFields::secondsSinceReferenceDate(createdAt)}};
}

std::optional<Comment> Comment::fromJson(const QJsonObject& json) {
  const auto id = JsonFields::string(json, QStringLiteral("id"));
  const auto page = JsonFields::integer(json, QStringLiteral("page"));
  const auto text = JsonFields::string(json, QStringLiteral("text"));
  const auto createdAt = JsonFields::date(json, QStringLiteral("createdAt"));
  if (!id || !page || !text || !createdAt) return std::nullopt;
  const QUuid uuid = QUuid::fromString(*id);
  // Text that is not a UUID parses to a null one, so a malformed id is refused here rather than
  // kept as a null id.
  if (uuid.isNull()) return std::nullopt;
  return Comment{uuid, *page, *text, *createdAt};
}

std::optional<QList<Comment>> decodeComments(const QByteArray& data) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(data, &error);
  if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
  QList<Comment> comments;
  for (const QJsonValue& element : document.array()) {
    const auto comment = Comment::fromJson(element.toObject());
    // toObject() gives an empty object for an element of another kind, so calling fromJson before
    // this check does no harm.
    if (!element.isObject() || !comment) return std::nullopt;
    comments << *comment;
  }
  return comments;
}

QByteArray encodeComments(const QList<Comment>& comments) {
  QJsonArray array;
  for (const Comment& comment : comments) array.append(comment.toJson());
  return QJsonDocument(array).toJson(QJsonDocument::Compact);
}
