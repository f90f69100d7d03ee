#include "threads/PassageThreadReplyParser.h"

#include "base/JsonFields.h"
#include "base/OrderedJsonWriter.h"
#include "documents/text/BestGroundingSentence.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace {

constexpr qsizetype maximumAnnotations = 3;

struct RawCitation {
  QString quote;
  std::optional<qint64> page;
};

// The grounding text, split into sentences on first use only: a reply without quotes never needs it.
class Grounding {
 public:
  explicit Grounding(const QString& text) : text_(text) {}
  std::optional<QString> sentenceFor(const QString& query) {
    if (!passage_) passage_.emplace(text_);
    return passage_->bestSentence(query);
  }

 private:
  const QString& text_;
  std::optional<GroundingPassage> passage_;
};

struct RawStep {
  QString text;
  std::optional<RawCitation> citation;
  std::optional<QString> relevance;
  QStringList annotations;
};

RawCitation decodeCitation(const QJsonObject& object) {
  RawCitation citation;
  citation.quote = object.value(QStringLiteral("quote")).toString();
  const QJsonValue page = object.value(QStringLiteral("page"));
  if (const std::optional<qint64> number = JsonFields::wholeNumber(page)) {
    citation.page = number;
  } else if (page.isString()) {
    citation.page = PassageThreadReplyParser::leadingPageNumber(page.toString());
  }
  return citation;
}

// One element of the reply; none when it is not a step, so that it alone is skipped.
std::optional<RawStep> decodeStep(const QJsonValue& element) {
  if (!element.isObject()) return std::nullopt;
  const QJsonObject object = element.toObject();
  const QJsonValue text = object.value(QStringLiteral("text"));
  if (!text.isString()) return std::nullopt;
  const Result<std::optional<QJsonObject>> citation = JsonFields::optionalObject(object, QStringLiteral("citation"));
  const Result<std::optional<QString>> relevance = JsonFields::optionalString(object, QStringLiteral("relevance"));
  const Result<std::optional<QJsonArray>> annotations =
      JsonFields::optionalArray(object, QStringLiteral("annotations"));
  if (!citation || !relevance || !annotations) return std::nullopt;
  RawStep step{text.toString(), std::nullopt, *relevance, {}};
  if (*citation) step.citation = decodeCitation(**citation);
  if (*annotations) {
    for (const QJsonValue& annotation : **annotations) {
      if (!annotation.isString()) return std::nullopt;
      step.annotations << annotation.toString();
    }
  }
  return step;
}

std::optional<AgentResolvedSourceAnchor> resolveCitation(const std::optional<RawCitation>& citation,
                                                         Grounding& grounding) {
  if (!citation) return std::nullopt;
  const QString quote = citation->quote.trimmed();
  if (quote.isEmpty()) return std::nullopt;
  const std::optional<QString> sentence = grounding.sentenceFor(quote);
  if (!sentence) return std::nullopt;
  AgentResolvedSourceAnchor anchor;
  anchor.page = citation->page.value_or(0);
  anchor.quote = quote;
  anchor.matchedQuote = *sentence;
  anchor.matchConfidence = 1.0;
  return anchor;
}

std::optional<PassageThreadReplyStep> resolveStep(const RawStep& raw, Grounding& grounding) {
  const QString text = raw.text.trimmed();
  if (text.isEmpty()) return std::nullopt;
  PassageThreadReplyStep step;
  step.text = text;
  if (raw.relevance) {
    const QString relevance = raw.relevance->trimmed();
    if (!relevance.isEmpty()) step.relevance = relevance;
  }
  // Only the first three grounded annotations are kept, so grounding stops there.
  for (const QString& annotation : raw.annotations) {
    if (step.annotationQuotes.size() == maximumAnnotations) break;
    const QString trimmed = annotation.trimmed();
    if (trimmed.isEmpty()) continue;
    if (const std::optional<QString> sentence = grounding.sentenceFor(trimmed)) {
      step.annotationQuotes << *sentence;
    }
  }
  step.citation = resolveCitation(raw.citation, grounding);
  return step;
}

// A reply whose elements all failed may still hold prose under "text" keys: one plain step of it.
std::optional<PassageThreadReplyStep> fallbackStep(const QJsonValue& reply) {
  const QStringList texts = PassageThreadReplyParser::collectTextFields(reply);
  if (texts.isEmpty()) return std::nullopt;
  PassageThreadReplyStep step;
  step.text = texts.join(QLatin1Char('\n'));
  return step;
}

OrderedJsonValue storedStep(const PassageThreadReplyStep& step) {
  OrderedJsonValue object = OrderedJsonValue::object({{"text", step.text}});
  if (step.relevance) object.insert(QStringLiteral("relevance"), *step.relevance);
  OrderedJsonValue annotations = OrderedJsonValue::array();
  for (const QString& annotation : step.annotationQuotes) annotations.append(annotation);
  object.insert(QStringLiteral("annotations"), std::move(annotations));
  if (step.citation) {
    object.insert(QStringLiteral("citation"),
                  OrderedJsonValue::object({{"quote", step.citation->quote},
                                            {"matchedQuote", step.citation->matchedQuote},
                                            {"page", step.citation->page},
                                            {"matchConfidence", step.citation->matchConfidence}}));
  }
  return object;
}

std::optional<AgentResolvedSourceAnchor> storedCitation(const QJsonObject& object) {
  const Result<QString> quote = JsonFields::requiredString(object, QStringLiteral("quote"));
  const Result<QString> matchedQuote = JsonFields::requiredString(object, QStringLiteral("matchedQuote"));
  const Result<std::optional<qint64>> page = JsonFields::optionalInteger(object, QStringLiteral("page"));
  const Result<std::optional<double>> confidence =
      JsonFields::optionalNumber(object, QStringLiteral("matchConfidence"));
  if (!quote || !matchedQuote || !page || !*page || !confidence || !*confidence) return std::nullopt;
  AgentResolvedSourceAnchor anchor;
  anchor.page = **page;
  anchor.quote = *quote;
  anchor.matchedQuote = *matchedQuote;
  anchor.matchConfidence = **confidence;
  return anchor;
}

std::optional<PassageThreadReplyStep> storedStep(const QJsonValue& element) {
  if (!element.isObject()) return std::nullopt;
  const QJsonObject object = element.toObject();
  const Result<QString> text = JsonFields::requiredString(object, QStringLiteral("text"));
  const Result<std::optional<QString>> relevance = JsonFields::optionalString(object, QStringLiteral("relevance"));
  const Result<std::optional<QJsonArray>> annotations =
      JsonFields::optionalArray(object, QStringLiteral("annotations"));
  const Result<std::optional<QJsonObject>> citation = JsonFields::optionalObject(object, QStringLiteral("citation"));
  if (!text || !relevance || !annotations || !citation) return std::nullopt;
  PassageThreadReplyStep step;
  step.text = *text;
  step.relevance = *relevance;
  if (*annotations) {
    for (const QJsonValue& annotation : **annotations) {
      if (!annotation.isString()) return std::nullopt;
      step.annotationQuotes << annotation.toString();
    }
  }
  if (*citation) {
    step.citation = storedCitation(**citation);
    if (!step.citation) return std::nullopt;
  }
  return step;
}

}  // namespace

namespace PassageThreadReplyParser {

QList<PassageThreadReplyStep> parseSteps(const QString& stepsJSON, const QString& groundingText) {
  const QJsonDocument document = QJsonDocument::fromJson(stepsJSON.toUtf8());
  if (!document.isArray()) return {};
  const QJsonArray elements = document.array();
  Grounding grounding(groundingText);
  QList<PassageThreadReplyStep> steps;
  for (const QJsonValue& element : elements) {
    const std::optional<RawStep> raw = decodeStep(element);
    if (!raw) continue;
    if (std::optional<PassageThreadReplyStep> step = resolveStep(*raw, grounding)) steps << std::move(*step);
  }
  if (!steps.isEmpty()) return steps;
  if (std::optional<PassageThreadReplyStep> fallback = fallbackStep(elements)) return {std::move(*fallback)};
  return {};
}

std::optional<QString> encodeStoredSteps(const QList<PassageThreadReplyStep>& steps) {
  OrderedJsonValue array = OrderedJsonValue::array();
  for (const PassageThreadReplyStep& step : steps) {
    // The writer would put null for a confidence JSON cannot hold, which no reader takes back.
    if (step.citation && !std::isfinite(step.citation->matchConfidence)) return std::nullopt;
    array.append(storedStep(step));
  }
  return QString::fromUtf8(OrderedJsonWriter::write(array));
}

std::optional<QList<PassageThreadReplyStep>> decodeStoredSteps(const QString& citationsJSON) {
  const QJsonDocument document = QJsonDocument::fromJson(citationsJSON.toUtf8());
  if (!document.isArray()) return std::nullopt;
  QList<PassageThreadReplyStep> steps;
  for (const QJsonValue& element : document.array()) {
    std::optional<PassageThreadReplyStep> step = storedStep(element);
    if (!step) return std::nullopt;
    steps << std::move(*step);
  }
  return steps;
}

std::optional<qint64> leadingPageNumber(const QString& text) {
  const QStringView view(text);
  qsizetype start = -1;
  qsizetype end = -1;
  for (qsizetype index = 0; index < view.size();) {
    char32_t character = view[index].unicode();
    qsizetype width = 1;
    if (view[index].isHighSurrogate() && index + 1 < view.size() && view[index + 1].isLowSurrogate()) {
      character = QChar::surrogateToUcs4(view[index], view[index + 1]);
      width = 2;
    }
    if (QChar::isNumber(character)) {
      if (start < 0) start = index;
      end = index + width;
    } else if (start >= 0) {
      break;
    }
    index += width;
  }
  if (start < 0) return std::nullopt;
  qint64 value = 0;
  for (const QChar character : view.sliced(start, end - start)) {
    if (character < QLatin1Char('0') || character > QLatin1Char('9')) return std::nullopt;
    const int digit = character.unicode() - u'0';
    if (value > (std::numeric_limits<qint64>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

QStringList collectTextFields(const QJsonValue& value) {
  QStringList texts;
  if (value.isArray()) {
    for (const QJsonValue& element : value.toArray()) texts << collectTextFields(element);
  } else if (value.isObject()) {
    const QJsonObject object = value.toObject();
    const QJsonValue own = object.value(QStringLiteral("text"));
    if (own.isString()) {
      const QString trimmed = own.toString().trimmed();
      if (!trimmed.isEmpty()) texts << trimmed;
    }
    for (auto member = object.begin(); member != object.end(); ++member) {
      if (member.key() == QLatin1String("text")) continue;
      texts << collectTextFields(member.value());
    }
  }
  return texts;
}

}  // namespace PassageThreadReplyParser
