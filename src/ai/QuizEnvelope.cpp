/*
 * Decodes a model's quiz reply strictly by type but leniently by presence. Decoding goes down from
 * the envelope to its items and their sources, and the first error at any level is handed straight
 * up, so no partly read quiz gets out. Absent members stay empty optionals, which leaves it to the
 * caller to decide what a usable quiz needs.
 */
#include "ai/QuizEnvelope.h"

#include "base/JsonFields.h"

#include <cmath>
#include <limits>

namespace {

// The result has two layers: an error for a value of the wrong kind, and an empty optional for a
// member that is not there. JSON has a single number type, so 3.0 is taken as 3 while 3.5 is
// refused.
Result<std::optional<int>> optionalEnvelopeInteger(const QJsonObject& object, const QString& key) {
  const auto number = JsonFields::optionalNumber(object, key);
  if (!number) return std::unexpected(number.error());
  if (!*number) return std::optional<int>();
  const double value = **number;
  // The range is tested before the cast, because converting a double that int cannot hold is
  // undefined behaviour: 2147483647 passes, 2147483648 is refused.
  if (value != std::trunc(value) || value < std::numeric_limits<int>::min() ||
      value > std::numeric_limits<int>::max()) {
    return JsonFields::wrongType(key, "a whole number");
  }
  return std::optional<int>(static_cast<int>(value));
}

Result<QuizEnvelope::Source> readSource(const QJsonObject& object) {
  QuizEnvelope::Source source;
  auto page = optionalEnvelopeInteger(object, QStringLiteral("page"));
  if (!page) return std::unexpected(page.error());
  source.page = *page;
  auto section = JsonFields::optionalString(object, QStringLiteral("section"));
  if (!section) return std::unexpected(section.error());
  source.section = *section;
  auto passage = JsonFields::optionalString(object, QStringLiteral("passage"));
  if (!passage) return std::unexpected(passage.error());
  source.passage = *passage;
  return source;
}

Result<QuizEnvelope::Item> readItem(const QJsonObject& object) {
  QuizEnvelope::Item item;
  // Pairs each key with the address of the field it fills, so the three texts share one read and
  // one error path.
  for (auto [key, field] :
       {std::pair{QStringLiteral("question"), &item.question}, std::pair{QStringLiteral("answer"), &item.answer},
        std::pair{QStringLiteral("explanation"), &item.explanation}}) {
    auto value = JsonFields::optionalString(object, key);
    if (!value) return std::unexpected(value.error());
    *field = *value;
  }
  auto choices = JsonFields::optionalArray(object, QStringLiteral("choices"));
  if (!choices) return std::unexpected(choices.error());
  if (*choices) {
    // An empty "choices" array gives a present but empty list, distinct from a missing member.
    QStringList texts;
    for (const QJsonValue& choice : **choices) {
      // A null entry is refused as well; only the member as a whole may be null.
      if (!choice.isString()) return JsonFields::wrongType(QStringLiteral("choices"), "a list of strings");
      texts.append(choice.toString());
    }
    item.choices = texts;
  }
  auto source = JsonFields::optionalObject(object, QStringLiteral("source"));
  if (!source) return std::unexpected(source.error());
  if (*source) {
    Result<QuizEnvelope::Source> read = readSource(**source);
    if (!read) return std::unexpected(read.error());
    item.source = *read;
  }
  return item;
}

}  // namespace

Result<QuizEnvelope> QuizEnvelope::decode(const QByteArray& json) {
  const Result<QJsonObject> root = JsonFields::object(json);
  if (!root) return std::unexpected(root.error());
  QuizEnvelope envelope;
  auto title = JsonFields::optionalString(*root, QStringLiteral("title"));
  if (!title) return std::unexpected(title.error());
  envelope.title = *title;
  auto questions = JsonFields::optionalArray(*root, QStringLiteral("questions"));
  if (!questions) return std::unexpected(questions.error());
  if (*questions) {
    QList<Item> items;
    for (const QJsonValue& element : **questions) {
      Result<QJsonObject> object = JsonFields::objectElement(element, QStringLiteral("questions"));
      if (!object) return std::unexpected(object.error());
      // One bad item rejects the whole quiz instead of being dropped from the list.
      Result<Item> item = readItem(*object);
      if (!item) return std::unexpected(item.error());
      items.append(*item);
    }
    envelope.questions = items;
  }
  return envelope;
}
