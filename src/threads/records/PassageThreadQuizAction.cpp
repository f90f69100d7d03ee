#include "threads/records/PassageThreadQuizAction.h"

#include "base/JsonFields.h"
#include "base/OrderedJsonWriter.h"

#include <QJsonDocument>

QByteArray PassageThreadQuizAction::toJson() const {
  return OrderedJsonWriter::write(OrderedJsonValue::object({{"documentId", documentId},
                                                            {"pageStart", pageStart},
                                                            {"pageEnd", pageEnd},
                                                            {"quizType", quizType},
                                                            {"questionCount", questionCount},
                                                            {"label", label}}));
}

std::optional<PassageThreadQuizAction> PassageThreadQuizAction::fromJson(const QByteArray& json) {
  const QJsonDocument document = QJsonDocument::fromJson(json);
  if (!document.isObject()) return std::nullopt;
  const QJsonObject object = document.object();
  const std::optional<QString> documentId = JsonFields::string(object, QStringLiteral("documentId"));
  const std::optional<qint64> pageStart = JsonFields::wholeNumber(object.value(QStringLiteral("pageStart")));
  const std::optional<qint64> pageEnd = JsonFields::wholeNumber(object.value(QStringLiteral("pageEnd")));
  const std::optional<QString> quizType = JsonFields::string(object, QStringLiteral("quizType"));
  const std::optional<qint64> questionCount = JsonFields::wholeNumber(object.value(QStringLiteral("questionCount")));
  const std::optional<QString> label = JsonFields::string(object, QStringLiteral("label"));
  if (!documentId || !pageStart || !pageEnd || !quizType || !questionCount || !label) return std::nullopt;
  return PassageThreadQuizAction{*documentId, *pageStart, *pageEnd, *quizType, *questionCount, *label};
}
