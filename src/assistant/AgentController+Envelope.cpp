#include "assistant/AgentController.h"

#include "base/Graphemes.h"
#include "base/OrderedJsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

#include <array>

namespace {

const QString envelopeFence = QStringLiteral("tarnwick_response");
const QString envelopeFenceOpening = QStringLiteral("```tarnwick_response\n");
const QString envelopeFenceClosing = QStringLiteral("\n```");

// What a tool argument's JSON text holds: an array or an object, else nothing.
std::optional<QJsonValue> envelopeArgumentJson(const QString& text) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError) return std::nullopt;
  if (document.isArray()) return QJsonValue(document.array());
  if (document.isObject()) return QJsonValue(document.object());
  return std::nullopt;
}

// The content of the first block fenced with one of the names, trimmed, or the whole trimmed text
// when it is a bare JSON object.
struct AgentFencedBlock {
  QString content;
  bool fenced = false;
};
std::optional<AgentFencedBlock> findAgentFencedBlock(const QString& text, const QStringList& fences) {
  QStringList names;
  for (const QString& fence : fences) names.append(QRegularExpression::escape(fence));
  // The content runs from after the opening (the fence, its name and the white space after them)
  // to the next fence.
  const QRegularExpression block(QStringLiteral("```(?:%1)\\s*([\\s\\S]*?)```").arg(names.join(QLatin1Char('|'))),
                                 QRegularExpression::UseUnicodePropertiesOption);
  const QRegularExpressionMatch match = block.match(text);
  if (match.hasMatch()) return AgentFencedBlock{match.captured(1).trimmed(), true};
  const QString trimmed = text.trimmed();
  if (trimmed.startsWith(QLatin1Char('{')) && trimmed.endsWith(QLatin1Char('}')))
    return AgentFencedBlock{trimmed, false};
  return std::nullopt;
}

// JSON text that cannot end the fenced block it is put in: a backquote only occurs inside a JSON
// string, where it may be written as an escape, so an answer holding a fenced code block stays
// inside its envelope.
QString fenceSafeEnvelopeJson(const QByteArray& json) {
  return QString::fromUtf8(json).replace(QLatin1Char('`'), QStringLiteral("\\u0060"));
}

// Filler openings of a callout that say nothing the reader needs.
constexpr std::array<const char*, 9> calloutFillerPhrases = {"here is what i found",
                                                             "here's what i found",
                                                             "let me",
                                                             "based on",
                                                             "i found",
                                                             "i'll",
                                                             "sure",
                                                             "great",
                                                             "certainly"};

}  // namespace

QString AgentController::responseEnvelope(const QMap<QString, QString>& toolInput) {
  const QString callout = toolInput.value(QStringLiteral("callout"));
  const QString answer = toolInput.value(QStringLiteral("answer"));
  QJsonObject envelope{{QStringLiteral("callout"), callout}, {QStringLiteral("answer"), answer}};
  for (const QString& key : {QStringLiteral("steps"), QStringLiteral("highlights")}) {
    if (!toolInput.contains(key)) continue;
    if (const std::optional<QJsonValue> value = envelopeArgumentJson(toolInput.value(key)))
      envelope.insert(key, *value);
  }
  if (toolInput.contains(QStringLiteral("jump_to_page"))) {
    if (const std::optional<qint64> page = decimalInteger(toolInput.value(QStringLiteral("jump_to_page")))) {
      envelope.insert(QStringLiteral("jump_to_page"), *page);
    }
  }
  const QByteArray json = QJsonDocument(envelope).toJson(QJsonDocument::Indented).trimmed();
  // Qt's writer does not fail on an object; should it ever write nothing, the answer still goes out.
  if (json.isEmpty()) return minimalResponseEnvelope(callout, answer);
  return envelopeFenceOpening + fenceSafeEnvelopeJson(json) + envelopeFenceClosing;
}

QString AgentController::minimalResponseEnvelope(const QString& callout, const QString& answer) {
  // Written as JSON strings: a quotation mark or a line break in either text must not end it.
  const QByteArray json =
      "{\"callout\":" + OrderedJsonWriter::string(callout) + ",\"answer\":" + OrderedJsonWriter::string(answer) + "}";
  return envelopeFenceOpening + fenceSafeEnvelopeJson(json) + envelopeFenceClosing;
}

std::optional<QString> AgentController::extractFencedJSON(const QString& text, const QStringList& fences) {
  const std::optional<AgentFencedBlock> block = findAgentFencedBlock(text, fences);
  if (!block) return std::nullopt;
  return block->content;
}

AgentController::ParsedAgentResponse AgentController::parseResponse(const QString& reply) {
  const std::optional<AgentFencedBlock> block = findAgentFencedBlock(reply, {envelopeFence});
  std::optional<TarnwickResponsePayload> payload;
  if (block) {
    if (Result<TarnwickResponsePayload> decoded = TarnwickResponsePayload::decode(block->content.toUtf8())) {
      payload = std::move(*decoded);
    }
  }
  // A bare JSON object decodes as an envelope whatever it holds; one without an answer that is a
  // walkthrough or beats block is read as that, rather than as an empty answer ("Done.").
  const bool bareObject = block && !block->fenced;
  const std::optional<Walkthrough> walkthrough =
      !payload || (bareObject && !payload->answer) ? parseWalkthrough(reply) : std::nullopt;

  ParsedAgentResponse parsed;
  if (payload && !walkthrough) {
    const QString answer = payload->answer.value_or(QString()).trimmed();
    parsed.displayText = answer.isEmpty() ? QStringLiteral("Done.") : answer;
    for (const QString& highlight : payload->highlights.value_or(QStringList())) {
      if (const QString trimmed = highlight.trimmed(); !trimmed.isEmpty()) parsed.highlights.append(trimmed);
    }
    for (const QString& suggestion : payload->suggestions.value_or(QStringList())) {
      if (const QString trimmed = suggestion.trimmed(); !trimmed.isEmpty()) parsed.suggestions.append(trimmed);
    }
    if (payload->callout) parsed.callout = cleanCallout(*payload->callout);
    if (const QString quote = payload->quote.value_or(QString()).trimmed(); !quote.isEmpty()) parsed.quote = quote;
    for (const TarnwickResponsePayload::Step& step : payload->steps.value_or(QList<TarnwickResponsePayload::Step>())) {
      if (std::optional<AgentWalkthroughStep> made = walkthroughStep(step)) parsed.steps.append(std::move(*made));
    }
    parsed.sourcePassage = extractSourcePassage(parsed.displayText);
    parsed.jumpToPage = payload->jump_to_page;
    return parsed;
  }
  if (walkthrough) {
    parsed.displayText = walkthrough->displayText;
    parsed.steps = walkthrough->steps;
  } else {
    parsed.displayText = reply;
  }
  parsed.sourcePassage = extractSourcePassage(reply);
  return parsed;
}

std::optional<QString> AgentController::cleanCallout(const QString& callout) {
  const QString trimmed = callout.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const QString lower = trimmed.toLower();
  for (const char* phrase : calloutFillerPhrases) {
    if (lower.startsWith(QString::fromUtf8(phrase))) return std::nullopt;
  }
  return trimmed;
}

std::optional<AgentWalkthroughStep> AgentController::walkthroughStep(const TarnwickResponsePayload::Step& step) {
  const QString say = step.say.value_or(QString()).trimmed();
  if (say.isEmpty()) return std::nullopt;
  AgentWalkthroughStep made;
  made.title = step.title.value_or(QString()).trimmed();
  made.say = say;
  made.page = step.page;
  made.audioStatus = AgentBeatAudioStatus::done;
  if (step.quote) {
    made.show = {*step.quote};
    made.sourceAnchor = AgentSourceAnchor{step.page, std::nullopt, std::nullopt, *step.quote};
  }
  return made;
}

std::optional<QString> AgentController::extractSourcePassage(const QString& text) {
  QStringList quoted;
  for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (!line.startsWith(QLatin1String("> "))) continue;
    line = line.mid(2);
    while (!line.isEmpty() && (line.front() == QLatin1Char(' ') || line.front() == QLatin1Char('\t')))
      line = line.mid(1);
    while (!line.isEmpty() && (line.back() == QLatin1Char(' ') || line.back() == QLatin1Char('\t'))) line.chop(1);
    quoted.append(line.toString());
  }
  const QString joined = quoted.join(QLatin1Char(' '));
  if (graphemeCount(joined) > 14) return joined;
  static const QRegularExpression quotation(QStringLiteral("\"([^\"]{15,}?)\""),
                                            QRegularExpression::UseUnicodePropertiesOption);
  const QRegularExpressionMatch match = quotation.match(text);
  if (match.hasMatch()) return match.captured(1);
  return std::nullopt;
}

std::optional<qint64> AgentController::decimalInteger(const QString& text) {
  static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
  if (!decimal.match(text).hasMatch()) return std::nullopt;
  bool ok = false;
  const qint64 number = text.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return number;
}
