#include "documents/Section.h"

#include <cmath>

QJsonObject Section::toJson() const {
  QJsonObject json{
      {QStringLiteral("title"), title}, {QStringLiteral("pageIndex"), pageIndex}, {QStringLiteral("level"), level}};
  if (!anchor.isEmpty()) json.insert(QStringLiteral("anchor"), anchor);
  return json;
}

std::optional<Section> Section::fromJson(const QJsonObject& json) {
  const QJsonValue title = json.value(QStringLiteral("title"));
  const QJsonValue page = json.value(QStringLiteral("pageIndex"));
  const QJsonValue level = json.value(QStringLiteral("level"));
  if (!title.isString() || !page.isDouble() || !level.isDouble()) return std::nullopt;
  const double pageValue = page.toDouble();
  const double levelValue = level.toDouble();
  if (pageValue < 0 || pageValue > 1e9 || pageValue != std::floor(pageValue)) return std::nullopt;
  if (levelValue < 1 || levelValue > 64 || levelValue != std::floor(levelValue)) return std::nullopt;
  return make(title.toString(), static_cast<int>(pageValue), static_cast<int>(levelValue),
              json.value(QStringLiteral("anchor")).toString());
}
