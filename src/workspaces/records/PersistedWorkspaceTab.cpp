/*
 * Converts one saved tab to JSON and back, where reading either yields a complete tab or none at
 * all, never one patched up with default values.
 */
#include "workspaces/records/PersistedWorkspaceTab.h"

#include "base/JsonFields.h"

OrderedJsonValue PersistedWorkspaceTab::toJson() const {
  OrderedJsonValue json = OrderedJsonValue::object({
      {QStringLiteral("source"), source},
      {QStringLiteral("active"), active},
      {QStringLiteral("page"), page},
      {QStringLiteral("zoom"), zoom},
      {QStringLiteral("scrollRatio"), scrollRatio},
  });
  // Left out rather than written as null; fromJson() reads both as no quiz.
  if (quizSessionId) json.insert(QStringLiteral("quizSessionId"), *quizSessionId);
  return json;
}

std::optional<PersistedWorkspaceTab> PersistedWorkspaceTab::fromJson(const QJsonObject& json) {
  const std::optional<QString> source = JsonFields::string(json, QStringLiteral("source"));
  // A missing key gives an undefined value, which fails isBool() below just as a wrong type does.
  const QJsonValue active = json.value(QStringLiteral("active"));
  const std::optional<qint64> page = JsonFields::wholeNumber(json.value(QStringLiteral("page")));
  const std::optional<double> zoom = JsonFields::number(json, QStringLiteral("zoom"));
  const std::optional<double> scrollRatio = JsonFields::number(json, QStringLiteral("scrollRatio"));
  if (!source || !active.isBool() || !page || !zoom || !scrollRatio) return std::nullopt;
  const QJsonValue quiz = json.value(QStringLiteral("quizSessionId"));
  // A quizSessionId of another type, such as a number, rejects the whole tab instead of reading as
  // no quiz.
  if (!quiz.isUndefined() && !quiz.isNull() && !quiz.isString()) return std::nullopt;

  PersistedWorkspaceTab tab;
  tab.source = *source;
  tab.active = active.toBool();
  tab.page = *page;
  tab.zoom = *zoom;
  tab.scrollRatio = *scrollRatio;
  if (quiz.isString()) tab.quizSessionId = quiz.toString();
  return tab;
}
