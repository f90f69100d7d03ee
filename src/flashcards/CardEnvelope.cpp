#include "flashcards/CardEnvelope.h"

#include "base/JsonFields.h"

Result<CardEnvelope> CardEnvelope::decode(const QByteArray& json) {
  const Result<QJsonObject> root = JsonFields::object(json);
  if (!root) return std::unexpected(root.error());
  CardEnvelope envelope;
  const QString cardsKey = QStringLiteral("cards");
  const auto cards = JsonFields::optionalArray(*root, cardsKey);
  if (!cards) return std::unexpected(cards.error());
  if (!*cards) return envelope;
  QList<Item> items;
  for (const QJsonValue& element : **cards) {
    const Result<QJsonObject> object = JsonFields::objectElement(element, cardsKey);
    if (!object) return std::unexpected(object.error());
    Item item;
    auto front = JsonFields::optionalString(*object, QStringLiteral("front"));
    if (!front) return std::unexpected(front.error());
    auto back = JsonFields::optionalString(*object, QStringLiteral("back"));
    if (!back) return std::unexpected(back.error());
    item.front = *front;
    item.back = *back;
    items.append(item);
  }
  envelope.cards = items;
  return envelope;
}
