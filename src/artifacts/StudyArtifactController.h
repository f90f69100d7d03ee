#pragma once

#include "artifacts/StudyArtifactRuntime.h"
#include "artifacts/records/StudyArtifact.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "documents/DocumentDriver.h"
#include "quiz/records/QuizQuestionState.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Study artifacts built by the AI provider from a page range, and quizzes drawn from them.
// Nothing the provider returns is trusted: a reply becomes an artifact only through
// validatedArtifact(), which keeps the claims that quote their own page closely enough. One
// generation runs at a time. Main thread.
class StudyArtifactController {
 public:
  enum class RequestedKind { flow, comparison, bestSupported };

  // The viewer's 1-based page, none when nothing is shown.
  using CurrentPageNumber = std::function<std::optional<int>()>;
  // Every page's text of a document in page order, read off the main thread; none when it
  // cannot be had.
  using PageTextsReader =
      std::function<QCoro::Task<std::optional<QStringList>>(QString documentId, DocumentDriverPtr driver)>;

  // What the artifact command's arguments ask for: a kind and pages 1 ≤ pageStart ≤ pageEnd ≤
  // the page count.
  struct Request {
    RequestedKind kind = RequestedKind::bestSupported;
    int pageStart = 1;
    int pageEnd = 1;

    bool operator==(const Request&) const = default;
  };

  // The shape the provider is asked for. Every field is optional: a key that is missing or null
  // is absent, while a value of another JSON type refuses the whole reply.
  struct Envelope {
    struct Step {
      std::optional<QString> label;
      std::optional<QString> detail;
      std::optional<int> page;  // 1-based
      std::optional<QString> evidence;
    };
    struct Cell {
      std::optional<QString> value;
      std::optional<int> page;  // 1-based
      std::optional<QString> evidence;
    };
    struct Row {
      std::optional<QString> attribute;
      std::optional<QList<Cell>> cells;
    };

    std::optional<QString> title;
    std::optional<QString> kind;
    std::optional<QList<Step>> steps;
    std::optional<QStringList> items;
    std::optional<QList<Row>> rows;

    static Result<Envelope> decode(const QJsonObject& json);
  };

  // Without a current page the reader counts as on page 1; without a reader the pages come from
  // the shared page-text extractor (its cache, or the document read on workers).
  explicit StudyArtifactController(Clock& clock = Clock::shared(), CurrentPageNumber currentPageNumber = {},
                                   PageTextsReader pageTexts = {});

  // ":artifact" with the words after it. Reports every outcome on the status channel; returns as
  // soon as the pages are being read, and the artifact, or why there is none, comes later. The
  // artifact belongs to the document open now: it is filed under that document even when another
  // is open by the time the provider answers, and shown only while that document is open.
  void createArtifact(const QString& arguments, const StudyArtifactRuntime& runtime);
  // "flow", "compare"/"comparison"/"table" (the later kind word wins), "--pages" followed by a
  // page text, or one bare page text. Without pages: the four newest distinct pages of the
  // reading history when they lie within 9 pages of each other, else the current page. None when
  // the words do not read.
  std::optional<Request> parseArguments(const QString& arguments, int pageCount,
                                        const StudyArtifactRuntime& runtime) const;
  // The request to the provider for a kind: eleven lines, no line feed after the last.
  static QString prompt(RequestedKind kind);
  // "[PAGE n]", a line feed and the page's text, for each page in ascending order, joined by a
  // blank line.
  static QString source(const QHash<int, QString>& pageTexts);
  // A reply that holds no usable artifact.
  static Error notEnoughStructureError();

  // A quiz over an artifact's own content, handed to the quiz engine; the X-Ray closes and no
  // modal stays, also when the artifact gives no question.
  void startQuiz(const StudyArtifact& artifact, const StudyArtifactRuntime& runtime) const;
  // Flow: which step follows each step. Comparison: which item has a value that is stated,
  // supported and unique in its row, at most 8.
  static QList<QuizQuestionState> quizQuestions(const StudyArtifact& artifact);
  // The question on the step after step `index` (< the number of steps - 1): its label among up
  // to three other labels, each label once, at a position that moves with the index.
  static QuizQuestionState flowQuestion(int index, const StudyArtifactStep& step, const StudyArtifact& artifact);

  // The artifact the reply supports over pages pageStart...pageEnd (1-based, inclusive), or
  // none: steps and rows that fail their checks are dropped, unsupported cells become
  // "Not stated", and a flow needs 2 kept steps, a comparison 2 items and 2 kept rows.
  // `pageTexts` maps a 1-based page to its trimmed text.
  std::optional<StudyArtifact> validatedArtifact(const QString& reply, RequestedKind requestedKind, int pageStart,
                                                 int pageEnd, const QHash<int, QString>& pageTexts,
                                                 const QString& documentID, const QString& documentTitle) const;

  // The first complete JSON object in text that may carry prose or fences around it, as UTF-8.
  static std::optional<QByteArray> extractJSONObject(const QString& text);
  // Whether the excerpt (of more than 2 words) is found on its page inside the range: contained
  // after normalising, or at least 85% of its words (repeats counted) among the page's words.
  static bool evidenceSupported(const QString& excerpt, int page, int pageStart, int pageEnd,
                                const QHash<int, QString>& pageTexts);
  // Lower-cased words of letters, marks and digits joined by single spaces: "Don't" is "don t".
  static QString normalizedForMatching(const QString& text);

 private:
  int currentPage(int pageCount) const;

  Clock& clock_;
  CurrentPageNumber currentPageNumber_;
  PageTextsReader pageTexts_;
  // Set while the pages of a new artifact are read, before the store marks it as generating.
  std::shared_ptr<bool> readingPages_ = std::make_shared<bool>(false);
};
