/*
 * Converts insights to and from their JSON record and keeps that record in a session folder.
 * toJson and fromJson must agree on keys and types, or saved files no longer read back;
 * VeskJsonFile does the file work and calls both.
 */
#include "live_core/VeskLiveInsights.h"

#include "base/InternetDateTime.h"
#include "base/JsonFields.h"
#include "live_core/VeskJsonFile.h"

bool VeskLiveInsights::isEmpty() const { return summary.isEmpty() && questions.isEmpty() && actions.isEmpty(); }

OrderedJsonValue VeskLiveInsights::toJson() const {
  return OrderedJsonValue::object({
      {QStringLiteral("summary"), VeskJsonFile::textList(summary)},
      {QStringLiteral("questions"), VeskJsonFile::textList(questions)},
      {QStringLiteral("actions"), VeskJsonFile::textList(actions)},
      {QStringLiteral("model"), model},
      {QStringLiteral("updatedAt"), InternetDateTime::toText(updatedAt)},
  });
}

Result<VeskLiveInsights> VeskLiveInsights::fromJson(const QJsonValue& value) {
  using namespace JsonFields;
  if (!value.isObject()) return fail(QStringLiteral("Session insights must be a JSON object."));
  const QJsonObject object = value.toObject();
  // The checks run one by one, and the first key that is missing or of the wrong type ends the
  // parse with its error, so no half-filled record gets out.
  const auto summary = requireStrings(object, QStringLiteral("summary"));
  if (!summary) return std::unexpected(summary.error());
  const auto questions = requireStrings(object, QStringLiteral("questions"));
  if (!questions) return std::unexpected(questions.error());
  const auto actions = requireStrings(object, QStringLiteral("actions"));
  if (!actions) return std::unexpected(actions.error());
  const auto model = requireString(object, QStringLiteral("model"));
  if (!model) return std::unexpected(model.error());
  const auto updatedAt = requireInternetDate(object, QStringLiteral("updatedAt"));
  if (!updatedAt) return std::unexpected(updatedAt.error());
  // Filled by position: the three lists share a type, so swapping two of them would still compile.
  return VeskLiveInsights{*summary, *questions, *actions, *model, *updatedAt};
}

std::optional<VeskLiveInsights> VeskLiveInsights::read(const QString& folder) {
  return VeskJsonFile::readRecord<VeskLiveInsights>(folder);
}

void VeskLiveInsights::write(const QString& folder) const {
  if (isEmpty()) return;
  // The result is dropped, so the caller is not told of a failed save.
  VeskJsonFile::writeRecord(*this, folder);
}
