/*
 * Converts session insights to and from JSON, with each annotation draft going through
 * LiveAnnotationDraft. An error in any part ends the conversion and is passed up, so no partial
 * record is returned.
 */
#include "live/records/LiveSessionInsights.h"

#include "base/InternetDateTime.h"
#include "base/JsonFields.h"

#include <QJsonArray>

Result<QJsonObject> LiveSessionInsights::toJson() const {
  QJsonObject object{
      {QStringLiteral("summary"), summary},
      {QStringLiteral("questions"), QJsonArray::fromStringList(questions)},
      {QStringLiteral("updatedAt"), InternetDateTime::toText(updatedAt)},
  };
  // No list and an empty list stay distinct: without a value the key is left out, while an empty
  // list is written as [].
  if (annotationDrafts) {
    QJsonArray drafts;
    for (const LiveAnnotationDraft& draft : *annotationDrafts) {
      const auto json = draft.toJson();
      if (!json) return std::unexpected(json.error());
      drafts.append(*json);
    }
    object.insert(QStringLiteral("annotationDrafts"), drafts);
  }
  return object;
}

Result<LiveSessionInsights> LiveSessionInsights::fromJson(const QJsonValue& value) {
  if (!value.isObject()) return fail(QStringLiteral("Session insights must be a JSON object."));
  const QJsonObject object = value.toObject();
  LiveSessionInsights insights;
  const auto summary = JsonFields::requireString(object, QStringLiteral("summary"));
  if (!summary) return std::unexpected(summary.error());
  insights.summary = *summary;
  const auto questions = JsonFields::requireStrings(object, QStringLiteral("questions"));
  if (!questions) return std::unexpected(questions.error());
  insights.questions = *questions;
  // A missing key leaves the member without a value. A key that is present must hold an array, and
  // an empty one gives an empty list.
  if (!JsonFields::absent(object, QStringLiteral("annotationDrafts"))) {
    const auto array = JsonFields::requireArray(object, QStringLiteral("annotationDrafts"));
    if (!array) return std::unexpected(array.error());
    // Drafts are gathered here in file order and moved into the record only once all of them have
    // decoded.
    QList<LiveAnnotationDraft> drafts;
    for (const QJsonValue& element : *array) {
      auto draft = LiveAnnotationDraft::fromJson(element);
      if (!draft) return std::unexpected(draft.error());
      drafts.append(std::move(*draft));
    }
    insights.annotationDrafts = std::move(drafts);
  }
  const auto updatedAt = JsonFields::requireInternetDate(object, QStringLiteral("updatedAt"));
  if (!updatedAt) return std::unexpected(updatedAt.error());
  insights.updatedAt = *updatedAt;
  return insights;
}
