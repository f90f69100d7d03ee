/*
 * Builds a session intent from entered text and converts it to and from JSON. Clean-up happens
 * only in make(); the two conversions carry the text as it stands.
 */
#include "live/records/LiveSessionIntent.h"

#include "base/InternetDateTime.h"
#include "base/JsonFields.h"

#include <QJsonArray>

LiveSessionIntent LiveSessionIntent::make(const QString& description, const QStringList& goals,
                                          const QDateTime& updatedAt) {
  LiveSessionIntent intent{description.trimmed(), {}, updatedAt};
  for (const QString& goal : goals) {
    // Goals " a ", "  " and "b" become "a" and "b". Duplicates are kept.
    if (const QString trimmed = goal.trimmed(); !trimmed.isEmpty()) intent.goals.append(trimmed);
  }
  return intent;
}

QJsonObject LiveSessionIntent::toJson() const {
  return QJsonObject{
      {QStringLiteral("description"), description},
      {QStringLiteral("goals"), QJsonArray::fromStringList(goals)},
      {QStringLiteral("updatedAt"), InternetDateTime::toText(updatedAt)},
  };
}

Result<LiveSessionIntent> LiveSessionIntent::fromJson(const QJsonValue& value) {
  if (!value.isObject()) return fail(QStringLiteral("A session intent must be a JSON object."));
  const QJsonObject object = value.toObject();
  const auto description = JsonFields::requireString(object, QStringLiteral("description"));
  if (!description) return std::unexpected(description.error());
  const auto goals = JsonFields::requireStrings(object, QStringLiteral("goals"));
  if (!goals) return std::unexpected(goals.error());
  const auto updatedAt = JsonFields::requireInternetDate(object, QStringLiteral("updatedAt"));
  if (!updatedAt) return std::unexpected(updatedAt.error());
  // Filled by position, without going through make(), so stored goals keep their spaces and blank
  // entries, and a record equals what was written.
  return LiveSessionIntent{*description, *goals, *updatedAt};
}
