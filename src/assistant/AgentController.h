#pragma once

#include "assistant/records/AgentWalkthroughStep.h"
#include "base/Error.h"
#include "documents/Section.h"
#include "retrieval/FoldedString.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QtGlobal>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <utility>

class AgentStore;
class DocumentDriver;
class NarrationCancellation;
class SettingsStore;
class StatusStore;
struct AgentRuntime;
struct AgentTurn;
struct AgentViewport;

// The assistant's logic. It keeps no state: every operation works on what it is given, and the
// operations that reach the application take an AgentRuntime built for the call. One instance
// is owned by the application state. Main thread only.
//
// Reading the model's replies (the answer envelope, walkthrough and beat blocks) never fails: a
// reply without a usable block is shown as it came.
class AgentController {
 public:
  // The replies' wire records. Each decodes strictly: the text must be a JSON object; a member
  // that is present and not null must have its field's JSON type (text, a whole number, an
  // array, an object), or the whole record fails to decode, however deep the bad member; other
  // members are ignored. Field names are the JSON keys.

  // The answer envelope: the input of the final-reply tool, or a fenced tarnwick_response block.
  struct TarnwickResponsePayload {
    struct Step {
      std::optional<QString> title;
      std::optional<QString> say;
      std::optional<qint64> page;  // 1-based
      std::optional<QString> quote;
    };
    std::optional<QString> answer;  // Markdown
    std::optional<QString> callout;
    std::optional<QString> quote;
    std::optional<QList<Step>> steps;
    std::optional<QStringList> highlights;
    std::optional<qint64> jump_to_page;  // 1-based
    std::optional<QStringList> suggestions;

    static Result<TarnwickResponsePayload> decode(const QByteArray& json);
  };

  // A guided explanation in a walkthrough block; "steps" must be there.
  struct WalkthroughPayload {
    struct Step {
      std::optional<QString> title;
      std::optional<QString> say;
      std::optional<qint64> page;  // 1-based
      std::optional<QStringList> show;
    };
    std::optional<QString> title;
    std::optional<QString> summary;
    QList<Step> steps;

    static Result<WalkthroughPayload> decode(const QByteArray& json);
  };

  // A guided explanation as source-grounded beats; "beats" must be there.
  struct BeatPayload {
    struct SourceAnchor {
      std::optional<qint64> page;  // 1-based
      std::optional<qint64> start_offset;
      std::optional<qint64> end_offset;
      std::optional<QString> quote;
    };
    struct AudioState {
      // Meant to be an AgentBeatAudioStatus name; any text decodes.
      std::optional<QString> status;
    };
    struct Beat {
      std::optional<QString> id;
      std::optional<QString> title;
      std::optional<QString> text;
      std::optional<QString> gloss;
      std::optional<QString> bridge;
      std::optional<SourceAnchor> source_anchor;
      std::optional<AudioState> audio;
    };
    std::optional<QString> title;
    std::optional<QString> summary;
    QList<Beat> beats;
    std::optional<qint64> current_beat;

    static Result<BeatPayload> decode(const QByteArray& json);
  };

  // A reply as read: what the turn shows, reveals and acts on.
  struct ParsedAgentResponse {
    QString displayText;
    std::optional<QString> callout;
    std::optional<QString> quote;
    QList<AgentWalkthroughStep> steps;
    // The passage of the document the answer rests on.
    std::optional<QString> sourcePassage;
    QStringList highlights;
    std::optional<qint64> jumpToPage;  // 1-based
    QStringList suggestions;
  };

  // One page candidate of the page finder.
  struct Scored {
    qint64 page = 1;  // 1-based
    qint64 score = 0;
    // How many of the query's terms the page holds.
    qint64 distinctTerms = 0;

    bool operator==(const Scored&) const = default;
  };

  // A quiz request read from the user's words.
  struct ResolvedQuizRequest {
    qint64 pageStart = 1;  // 1-based
    qint64 pageEnd = 1;    // 1-based, not below pageStart
    QString type;          // "cloze", "definition", "fact", "supported" or "mixed"
    qint64 count = 1;      // 1 to 12
    // What names the request to the user.
    QString label;

    // "--pages 3-5 --type mixed --count 6" (a single page as "--pages 7").
    QString commandArguments() const;

    bool operator==(const ResolvedQuizRequest&) const = default;
  };

  // A walkthrough or beats block as shown: its title and summary in Markdown, and its steps.
  struct Walkthrough {
    QString displayText;
    QList<AgentWalkthroughStep> steps;
  };

  // A beat's narration after de-duplication against its quote.
  struct BeatNarration {
    QString say;
    QString gloss;
    QString bridge;
  };

  // Reply envelopes.

  // The final-reply tool's arguments (all texts) as a fenced tarnwick_response block: callout and
  // answer always; "steps" and "highlights" when their texts are JSON; "jump_to_page" when it is
  // a decimal integer (an optional sign and digits, nothing else).
  static QString responseEnvelope(const QMap<QString, QString>& toolInput);
  // A decimal integer as the model writes one in a text argument: an optional sign, then ASCII
  // digits only, within 64 bits; none otherwise.
  static std::optional<qint64> decimalInteger(const QString& text);
  // The block with only the callout and answer, for when the JSON cannot be written.
  static QString minimalResponseEnvelope(const QString& callout, const QString& answer);
  // A reply as shown: its envelope, else its walkthrough or beats, else its text as it came.
  static ParsedAgentResponse parseResponse(const QString& reply);
  // The trimmed content of the first block fenced with one of the names, else the whole trimmed
  // text when it is a bare JSON object ("{" to "}"), else none.
  static std::optional<QString> extractFencedJSON(const QString& text, const QStringList& fences);
  // The callout trimmed, or none when it is blank or opens with a filler phrase ("Sure", "Based
  // on", "Let me", ...).
  static std::optional<QString> cleanCallout(const QString& callout);
  // An envelope step as a walkthrough step, done already; none when it says nothing.
  static std::optional<AgentWalkthroughStep> walkthroughStep(const TarnwickResponsePayload::Step& step);
  // The block-quoted lines ("> ") joined, when longer than 14 characters, else the first
  // quotation of 15 characters or more; none without either.
  static std::optional<QString> extractSourcePassage(const QString& text);

  // Walkthroughs and beats.

  // A reply's walkthrough or beats block as shown; none without one that has a usable step.
  // Beats are tried before walkthroughs.
  static std::optional<Walkthrough> parseWalkthrough(const QString& reply);
  // The first block fenced as tarnwick_walkthrough, tarnwick_beats or json, or a bare object.
  static std::optional<QString> extractWalkthroughJSON(const QString& reply);
  static std::optional<Walkthrough> steps(const BeatPayload& payload);
  // A walkthrough step, pending narration; none when it has neither title nor text.
  static std::optional<AgentWalkthroughStep> walkthroughStep(const WalkthroughPayload::Step& step);
  // A beat (0-based index among its beats) as a step; none when it has neither narration nor
  // quote.
  static std::optional<AgentWalkthroughStep> walkthroughStep(const BeatPayload::Beat& beat, qint64 index);
  // What a beat says: its gloss (else its text) and its bridge, each emptied when it repeats the
  // quote, or cut to its first sentence that does not.
  static BeatNarration beatNarration(const QString& text, const QString& gloss, const QString& bridge,
                                     const QString& quote);
  // The text trimmed, or "" when it mostly repeats the reference, or its first novel sentence
  // when a long text repeats it in part.
  static QString deduplicated(const QString& text, const QString& reference);
  // The first sentence of the text that mostly says something the reference does not, without its
  // ending mark; none when every sentence repeats it.
  static std::optional<QString> firstNovelSentence(const QString& text, const QString& reference);
  // The share of the smaller set of content words found in the other; 0 when either has none.
  static double overlapRatio(const QString& a, const QString& b);
  // The folded words of 4 or more characters that are not stop words.
  static QSet<QString> contentWords(const QString& text);

  // Document context.

  // What the model is told about the open document before a question: the metadata block with
  // the outline, then the selection, the current, neighbouring and recently read pages, the
  // passages the index finds for the question (or the first pages when nothing else is there),
  // then the viewer's layout; cut to `budget` characters. "" without a document.
  static QString documentContext(const QString& query, int budget, const AgentRuntime& runtime);

  // The reflex source: passages of the current page that likely answer the question, highlighted
  // the moment it is asked.

  // Highlights up to three sentences of the current page that hold the most of the question's
  // terms, and labels and reports them; nothing when too little matches.
  static void markReflexSource(const QString& query, const AgentRuntime& runtime);
  // The question's folded words of 4 or more characters that are no stop words, each once, at
  // most 8.
  static QStringList queryTerms(const QString& query);
  // The same over any text with another list of stop words: the folded words of 4 or more
  // characters not in `stopWords`, each once, in order, at most `limit`.
  static QStringList keywordTerms(const QString& text, const QSet<QString>& stopWords, int limit);
  // The sentences of a text (split at . ? ! and ;) of 24 to 260 characters, trimmed.
  static QStringList candidatePassages(const QString& text);
  // How many of the terms the folded passage contains.
  static int termHits(const QString& passage, const QStringList& terms);
  // White space collapsed; a passage of more than 96 characters and 6 words cut to 12 words.
  static QString compactPassage(const QString& passage);

  // Local document tools: each answers the model with a text, never an error.

  // Runs one of the eight document tools.
  static QString runTool(const QString& name, const QMap<QString, QString>& input, const AgentRuntime& runtime);
  // The read-only tools a passage-thread reply may call; any other name is refused.
  static QString runThreadTool(const QString& name, const QMap<QString, QString>& input, const AgentRuntime& runtime);
  // 1-based pages for the query, best first, at most `limit`: from the search index when it
  // covers the document, else by scanning every page's text.
  static QList<int> findPages(const QString& query, int limit, const AgentRuntime& runtime);
  // Every page holding a term of the query (its words of 3 or more characters), scored 4 a term
  // found, 6 more when all are and 12 more when the page holds the whole query of two terms or
  // more; best first, equal scores by page.
  static QList<Scored> scoredPages(const QString& query, const DocumentDriver& driver);
  // "### Page N" blocks of the 1-based pages, each cut to `maxCharacters` with "...".
  static QString pageExcerpts(const QList<int>& pages, const DocumentDriver& driver, int maxCharacters);
  // The needle's occurrences in the text ignoring case and accents, as ranges of the text
  // itself, never overlapping.
  static QList<FoldedString::Range> foldedOccurrences(const QString& needle, const QString& text);
  // The text around a range, `radius` characters each side, with "..." where it was cut.
  static QString excerpt(const FoldedString::Range& match, const QString& text, int radius);
  // The 1-based pages of the outline section a name or number names: from its start page to the
  // page before the next section at its level or above; none when no section matches.
  static std::optional<std::pair<int, int>> sectionPageRange(const QString& name, const QList<Section>& sections,
                                                             int pageCount);
  // Lower-cased, a leading "section", "chapter" or "§" removed, every run of other characters
  // than a-z, 0-9 and "." made one space, trimmed.
  static QString normalizedSectionKey(const QString& name);
  // What a turn answers from its last tool result when the model gave no reply.
  static QString fallbackAnswer(const QString& lastToolResult);

  // Quiz requests in typed words ("quiz me on section 27.4 with 10 cloze questions"): the pages
  // from an outline section or a page reference, the question type and count. None unless the
  // text says "quiz" or "test" and names pages that can be found. `pageCount` is at least 1.
  static std::optional<ResolvedQuizRequest> resolveQuizRequest(const QString& text, const QList<Section>& sections,
                                                               int pageCount);

  // The assistant turn.

  // Answers a question about the open document into the conversation: the question is marked,
  // the reflex source shown and the context built once; the provider is asked with the document
  // tools offered, each tool it calls is run here and the provider asked again, at most five runs
  // in all (the fifth result then makes the answer); the reply is parsed, revealed, its highlights,
  // jump page and walkthrough applied, and in voice mode spoken. A provider error becomes an
  // "Agent error: " message. Never fails. Turns may overlap: thinking stays on until the last one
  // ends. Holds the stores weakly across every wait and ends quietly once they are gone.
  static QCoro::Task<> ask(QString question, AgentRuntime runtime);
  // The newest `limit` (at least 1) "You" and "Agent" messages as provider turns, oldest first.
  static QList<AgentTurn> recentHistory(int limit, const AgentRuntime& runtime);
  // "[TOOL_USE: find_pages(["query": "mitochondria"])] Result: …": a tool run as the history keeps
  // it, the arguments by key, "[:]" for none.
  static QString toolUseHistoryEntry(const QString& name, const QMap<QString, QString>& input, const QString& result);
  // The arguments as written in that entry: keys and values quoted, escaped, sorted by key.
  static QString renderedToolInput(const QMap<QString, QString>& input);
  // A reply's effects: its highlights (the label says how many were found), its jump page (kept
  // within the document, with the place to return to), its walkthrough.
  static void applyParsedResponse(const ParsedAgentResponse& response, const AgentRuntime& runtime);
  // Empties the conversation and the assistant's marks and modes and ends find; refused while a
  // reply is pending.
  static void clearPanel(AgentStore& agent, StatusStore* status, const AgentViewport& viewport);

  // Progressive reveal and spoken replies.

  // Writes the text into the message a few characters at a time (18, or 28 from a white space, a
  // step every 24 ms, every 18 ms through a long text), then whole. A message since removed is
  // written nowhere.
  static QCoro::Task<> revealResponse(QString text, QUuid messageId, AgentRuntime runtime);
  // In voice mode, speaks the reply cleaned of Markdown in a task of its own; returns at once.
  static void speakReplyIfVoiceMode(const QString& text, const AgentRuntime& runtime);
  // "elevenlabs", "supertonic", or else "kokoro".
  static QString replySpeechEngine(const SettingsStore* settings);
  // Markdown as it is said: code blocks, inline-code, link, heading, quote, bullet and emphasis
  // marks removed, white space made single spaces, trimmed.
  static QString speechText(const QString& markdown);
  // Frees the audio, has the narrator speak the text, then says voice mode is ready and listens
  // again while it is on.
  static QCoro::Task<> speakReply(QString text, QString engine, AgentRuntime runtime,
                                  std::shared_ptr<NarrationCancellation> cancellation);
};
