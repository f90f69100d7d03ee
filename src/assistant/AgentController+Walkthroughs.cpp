/*
 * Turns the JSON block of a model reply into walkthrough steps and the Markdown shown above them.
 * The block is read first as beats and then as a plain walkthrough; both routes drop unusable
 * entries and give nothing when no step is left. A beat's narration is compared with its source
 * quote by the content words they share, so that speech which merely repeats the quote is dropped
 * or cut. The functions keep no state between calls apart from constant tables.
 */
#include "assistant/AgentController.h"

#include "base/Graphemes.h"
#include "retrieval/FoldedText.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace {

// A narration that shares this much of its content words with its quote repeats it.
constexpr double beatRepeatsQuoteRatio = 0.62;
// Below this a narration, or one of its sentences, says something new.
constexpr double beatNovelRatio = 0.48;
// A beat's own text stands in for an empty narration while it overlaps its quote less than this.
constexpr double beatTextFallbackRatio = 0.52;
// Only narrations this long are cut to a novel sentence; shorter ones are kept or dropped whole.
constexpr int beatSentenceCutLength = 121;

// Words too common to say whether two texts talk about the same thing.
constexpr std::array<const char*, 34> beatStopWords = {
    "about", "after", "again", "also",  "because", "been",  "being", "could", "does", "from",  "have",  "here",
    "into",  "just",  "like",  "more",  "next",    "note",  "only",  "same",  "that", "their", "there", "these",
    "this",  "what",  "when",  "where", "which",   "while", "with",  "would", "your", "youre"};

// "I broke this into 3 source-grounded beats.": the count with the noun, plural unless it is one.
QString walkthroughSummary(qsizetype count, const QString& noun) {
  return QStringLiteral("I broke this into %1 %2%3.")
      .arg(count)
      .arg(noun, count == 1 ? QString() : QStringLiteral("s"));
}

// The block's title, or the default when it has none (a blank one included, which would show as
// "****").
AgentController::Walkthrough walkthroughShown(const std::optional<QString>& title, const QString& defaultTitle,
                                              const std::optional<QString>& summary, const QString& defaultSummary,
                                              QList<AgentWalkthroughStep> steps) {
  QString heading = title.value_or(QString()).trimmed();
  if (heading.isEmpty()) heading = defaultTitle;
  // The default summary replaces only a missing one; a summary that is present but blank stays
  // empty.
  const QString text = summary.value_or(defaultSummary).trimmed();
  return {QStringLiteral("**") + heading + QStringLiteral("**\n\n") + text, std::move(steps)};
}

}  // namespace

std::optional<QString> AgentController::extractWalkthroughJSON(const QString& reply) {
  return extractFencedJSON(
      reply, {QStringLiteral("tarnwick_walkthrough"), QStringLiteral("tarnwick_beats"), QStringLiteral("json")});
}

std::optional<AgentController::Walkthrough> AgentController::parseWalkthrough(const QString& reply) {
  const std::optional<QString> block = extractWalkthroughJSON(reply);
  if (!block) return std::nullopt;
  const QByteArray json = block->toUtf8();
  // The block comes back without its fence name, so decoding decides what it is. Text without
  // "beats" fails here and goes on to the walkthrough decoder, as does a beats block with no
  // usable beat.
  if (const Result<BeatPayload> beats = BeatPayload::decode(json)) {
    if (std::optional<Walkthrough> result = steps(*beats)) return result;
  }
  const Result<WalkthroughPayload> walkthrough = WalkthroughPayload::decode(json);
  if (!walkthrough) return std::nullopt;
  QList<AgentWalkthroughStep> made;
  for (const WalkthroughPayload::Step& step : walkthrough->steps) {
    if (std::optional<AgentWalkthroughStep> one = walkthroughStep(step)) made.append(std::move(*one));
  }
  if (made.isEmpty()) return std::nullopt;
  // The default summary counts the steps that were kept, not those in the block: five steps of
  // which two are blank are announced as 3.
  const QString summary = walkthroughSummary(made.size(), QStringLiteral("visual step"));
  return walkthroughShown(walkthrough->title, QStringLiteral("Walkthrough"), walkthrough->summary, summary,
                          std::move(made));
}

std::optional<AgentController::Walkthrough> AgentController::steps(const BeatPayload& payload) {
  QList<AgentWalkthroughStep> made;
  for (qsizetype index = 0; index < payload.beats.size(); ++index) {
    // The index is the beat's place in the payload, not among the kept steps. If the second of
    // three untitled beats is dropped, the others are still called "Beat 1" and "Beat 3".
    if (std::optional<AgentWalkthroughStep> one = walkthroughStep(payload.beats[index], index)) {
      made.append(std::move(*one));
    }
  }
  if (made.isEmpty()) return std::nullopt;
  const QString summary = walkthroughSummary(made.size(), QStringLiteral("source-grounded beat"));
  return walkthroughShown(payload.title, QStringLiteral("Guided explanation"), payload.summary, summary,
                          std::move(made));
}

std::optional<AgentWalkthroughStep> AgentController::walkthroughStep(const WalkthroughPayload::Step& step) {
  QString title = step.title.value_or(QString()).trimmed();
  const QString say = step.say.value_or(QString()).trimmed();
  // Either part is enough: text alone gets the title "Step", and a title alone makes a step with
  // nothing to say.
  if (title.isEmpty() && say.isEmpty()) return std::nullopt;
  if (title.isEmpty()) title = QStringLiteral("Step");
  AgentWalkthroughStep made;
  made.title = title;
  made.say = say;
  made.page = step.page;
  for (const QString& shown : step.show.value_or(QStringList())) {
    if (const QString trimmed = shown.trimmed(); !trimmed.isEmpty()) made.show.append(trimmed);
  }
  made.audioStatus = AgentBeatAudioStatus::pending;
  return made;
}

std::optional<AgentWalkthroughStep> AgentController::walkthroughStep(const BeatPayload::Beat& beat, qint64 index) {
  const std::optional<BeatPayload::SourceAnchor>& anchor = beat.source_anchor;
  const QString quote = anchor ? anchor->quote.value_or(QString()).trimmed() : QString();
  const BeatNarration narration =
      beatNarration(beat.text.value_or(QString()).trimmed(), beat.gloss.value_or(QString()).trimmed(),
                    beat.bridge.value_or(QString()).trimmed(), quote);
  // A title alone does not keep a beat, but a quote does: a beat whose narration was dropped as
  // repetition can still show its passage.
  if (narration.say.isEmpty() && quote.isEmpty()) return std::nullopt;
  const QString numbered = QStringLiteral("Beat %1").arg(index + 1);
  AgentWalkthroughStep made;
  // The number covers a missing title here and a blank one on the next line.
  made.title = beat.title.value_or(numbered).trimmed();
  if (made.title.isEmpty()) made.title = numbered;
  made.say = narration.say;
  made.gloss = narration.gloss;
  made.bridge = narration.bridge;
  // A non-empty quote implies that the anchor exists, so it can be dereferenced here. Without a
  // quote the offsets are not kept, but the page below still is.
  if (!quote.isEmpty()) {
    made.show = {quote};
    made.sourceAnchor = AgentSourceAnchor{anchor->page, anchor->start_offset, anchor->end_offset, quote};
  }
  if (anchor) made.page = anchor->page;
  const std::optional<QString> status = beat.audio ? beat.audio->status : std::nullopt;
  // A status text that names no known value falls back to pending instead of losing the beat.
  made.audioStatus =
      fromStoredText<AgentBeatAudioStatus>(status.value_or(QString())).value_or(AgentBeatAudioStatus::pending);
  return made;
}

AgentController::BeatNarration AgentController::beatNarration(const QString& text, const QString& gloss,
                                                              const QString& bridge, const QString& quote) {
  // The gloss takes precedence. When it is dropped as repetition, the text is considered only by
  // the fallback below.
  QString spoken = deduplicated(gloss.isEmpty() ? text : gloss, quote);
  const QString linked = deduplicated(bridge, quote);
  // The fallback applies only when neither gloss nor bridge left anything to say. A text sharing 2
  // of 5 content words with the quote (0.4) is then spoken whole; one sharing 3 of 5 (0.6) is not,
  // and the narration stays empty.
  if (spoken.isEmpty() && linked.isEmpty() && !text.isEmpty() && overlapRatio(text, quote) < beatTextFallbackRatio) {
    spoken = text;
  }
  QStringList parts;
  for (const QString& part : {spoken.trimmed(), linked.trimmed()}) {
    if (!part.isEmpty()) parts.append(part);
  }
  // The second member holds whatever was chosen as the main narration, so after the fallback the
  // gloss field carries the beat's text.
  return {parts.join(QLatin1Char(' ')).trimmed(), spoken, linked};
}

QString AgentController::deduplicated(const QString& text, const QString& reference) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return {};
  if (reference.trimmed().isEmpty()) return trimmed;
  // With 8 content words in the smaller set, 5 shared (0.625) drop the text and 3 shared (0.375)
  // keep it whole. 4 shared (0.5) fall between the limits: a text under 121 characters is kept
  // whole, a longer one is cut to one sentence.
  const double ratio = overlapRatio(text, reference);
  if (ratio >= beatRepeatsQuoteRatio) return {};
  if (ratio < beatNovelRatio || graphemeCount(trimmed) < beatSentenceCutLength) return trimmed;
  return firstNovelSentence(text, reference).value_or(QString());
}

std::optional<QString> AgentController::firstNovelSentence(const QString& text, const QString& reference) {
  static const QRegularExpression sentenceEnd(QStringLiteral("[.?!]"));
  for (const QString& piece : text.split(sentenceEnd)) {
    const QString sentence = piece.trimmed();
    // Each sentence is held to the same limit as a whole text, so a long narration can lose its
    // opening repetition and keep the first new statement.
    if (!sentence.isEmpty() && overlapRatio(sentence, reference) < beatNovelRatio) return sentence;
  }
  return std::nullopt;
}

double AgentController::overlapRatio(const QString& a, const QString& b) {
  const QSet<QString> first = contentWords(a);
  const QSet<QString> second = contentWords(b);
  // Zero reads as no repetition, so a text made only of short or common words is never dropped as
  // a copy of the quote.
  if (first.isEmpty() || second.isEmpty()) return 0;
  const qsizetype shared = QSet<QString>(first).intersect(second).size();
  // Dividing by the smaller set catches a short narration lifted from a long quote: 4 words all
  // found among the quote's 20 give 1.0, where dividing by the larger set would give 0.2.
  return double(shared) / double(std::max<qsizetype>(1, std::min(first.size(), second.size())));
}

QSet<QString> AgentController::contentWords(const QString& text) {
  // Built once, on the first call, and shared by later ones.
  static const QSet<QString> stopWords = [] {
    QSet<QString> words;
    for (const char* word : beatStopWords) words.insert(QString::fromLatin1(word));
    return words;
  }();
  const FoldedText folded = foldText(text);
  QSet<QString> words;
  for (const FoldedWord& word : folded.words) {
    const QString content = folded.word(word).toString();
    // Shorter words such as "the" already fail the length test, so the stop list holds only words
    // of four letters or more. The set counts a repeated word once.
    if (graphemeCount(content) >= 4 && !stopWords.contains(content)) words.insert(content);
  }
  return words;
}
