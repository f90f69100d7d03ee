#include "documents/ReadingPosition.h"

#include "base/Clock.h"
#include "documents/DocumentIdentity.h"
#include "persistence/Database.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

QString ReadingPosition::toJson() const {
  const QJsonObject object{{QStringLiteral("page"), page},
                           {QStringLiteral("zoom"), zoom},
                           {QStringLiteral("scrollRatio"), scrollRatio},
                           {QStringLiteral("savedAt"), savedAt}};
  return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<ReadingPosition> ReadingPosition::fromJson(const QString& json) {
  const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
  if (!document.isObject()) return std::nullopt;
  const QJsonObject object = document.object();
  const QJsonValue page = object.value(QStringLiteral("page"));
  if (!page.isDouble() || !std::isfinite(page.toDouble())) return std::nullopt;
  ReadingPosition position;
  // A page far outside int range is clamped later anyway; keep the conversion defined.
  position.page = static_cast<int>(std::clamp(page.toDouble(), -1e9, 1e9));
  position.zoom = object.value(QStringLiteral("zoom")).toDouble(0);
  position.scrollRatio = object.value(QStringLiteral("scrollRatio")).toDouble(0);
  position.savedAt = object.value(QStringLiteral("savedAt")).toDouble(0);
  return position;
}

std::optional<ReadingPosition> ReadingPosition::load(const Database& database, const QString& source, int pageCount) {
  const std::optional<QString> stored = database.appStateValue(DocumentIdentity::readingPositionKey(source));
  if (!stored) return std::nullopt;
  std::optional<ReadingPosition> position = fromJson(*stored);
  if (!position) return std::nullopt;
  position->page = std::max(1, pageCount > 0 ? std::min(position->page, pageCount) : position->page);
  position->scrollRatio = std::isfinite(position->scrollRatio) ? std::clamp(position->scrollRatio, 0.0, 1.0) : 0.0;
  if (!std::isfinite(position->zoom) || position->zoom <= 0) position->zoom = 0;
  return position;
}

bool ReadingPosition::save(Database& database, const QString& source, ReadingPosition position) {
  position.savedAt = static_cast<double>(Clock::shared().wallNow().toMSecsSinceEpoch()) / 1000.0;
  return database.setAppStateValue(DocumentIdentity::readingPositionKey(source), position.toJson());
}

bool ReadingPosition::move(Database& database, const QString& from, const QString& to) {
  const QString fromKey = DocumentIdentity::readingPositionKey(from);
  const std::optional<QString> stored = database.appStateValue(fromKey);
  if (!stored || !database.setAppStateValue(DocumentIdentity::readingPositionKey(to), *stored)) return false;
  database.deleteAppStateValue(fromKey);
  return true;
}
