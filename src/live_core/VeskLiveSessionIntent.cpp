/*
 * Converts a session intent to and from its JSON record and keeps that record in the session
 * folder. Writing has two outcomes: an intent with content replaces the file, and a blank one
 * deletes it, so a later read finds none.
 */
#include "live_core/VeskLiveSessionIntent.h"

#include "base/InternetDateTime.h"
#include "base/JsonFields.h"
#include "live_core/VeskJsonFile.h"

#include <QDir>
#include <QFile>

#include <algorithm>

bool VeskLiveSessionIntent::isEmpty() const {
  // Text of nothing but whitespace counts as blank, and all_of is true for an empty list, so no
  // goals and goals of only spaces are treated alike.
  return title.trimmed().isEmpty() && summary.trimmed().isEmpty() &&
         std::all_of(goals.cbegin(), goals.cend(), [](const QString& goal) { return goal.trimmed().isEmpty(); });
}

OrderedJsonValue VeskLiveSessionIntent::toJson() const {
  return OrderedJsonValue::object({
      {QStringLiteral("title"), title},
      {QStringLiteral("summary"), summary},
      {QStringLiteral("goals"), VeskJsonFile::textList(goals)},
      {QStringLiteral("updatedAt"), InternetDateTime::toText(updatedAt)},
  });
}

Result<VeskLiveSessionIntent> VeskLiveSessionIntent::fromJson(const QJsonValue& value) {
  using namespace JsonFields;
  if (!value.isObject()) return fail(QStringLiteral("A session intent must be a JSON object."));
  const QJsonObject object = value.toObject();
  const auto title = requireString(object, QStringLiteral("title"));
  if (!title) return std::unexpected(title.error());
  const auto summary = requireString(object, QStringLiteral("summary"));
  if (!summary) return std::unexpected(summary.error());
  const auto goals = requireStrings(object, QStringLiteral("goals"));
  if (!goals) return std::unexpected(goals.error());
  const auto updatedAt = requireInternetDate(object, QStringLiteral("updatedAt"));
  if (!updatedAt) return std::unexpected(updatedAt.error());
  // Filled by position: title and summary share a type, so swapping them would still compile.
  return VeskLiveSessionIntent{*title, *summary, *goals, *updatedAt};
}

std::optional<VeskLiveSessionIntent> VeskLiveSessionIntent::read(const QString& folder) {
  return VeskJsonFile::readRecord<VeskLiveSessionIntent>(folder);
}

void VeskLiveSessionIntent::write(const QString& folder) const {
  if (isEmpty()) {
    // Removing a file that isn't there just returns false, which is ignored.
    QFile::remove(QDir(folder).filePath(fileName));
    return;
  }
  VeskJsonFile::writeRecord(*this, folder);
}
