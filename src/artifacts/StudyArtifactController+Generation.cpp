/*
 * Turns the words of the artifact command into a kind and a page range, reads those pages, asks
 * the provider for JSON and stores the artifact that passes validation. createArtifact() makes the
 * immediate checks, then hands the run to the coroutine generateStudyArtifact(), which does not
 * touch the controller itself. The run waits twice, for the page texts and for the reply, and
 * tests the runtime's pointers again after each wait. The shared readingPages flag marks the first
 * wait and the X-Ray store's generating state the second; a new command is refused while either is
 * set.
 */
#include "ai/AgentClient.h"
#include "app/state/ActiveModal.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "artifacts/StudyArtifactController.h"
#include "documents/tabs/DocumentStore.h"
#include "documents/text/PageRange.h"
#include "documents/text/PageTextExtractor.h"
#include "progress/ProgressStore.h"
#include "xray/XRayStore.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

const QString artifactNoDocumentText = QStringLiteral("Open a document first");
const QString artifactInProgressText = QStringLiteral("Artifact generation is already in progress");
const QString artifactUsageText = QStringLiteral("Usage: :artifact [flow|compare] [--pages p|all|3-5]");
const QString artifactNoTextText = QStringLiteral("No readable text in this range");
const QString artifactFailedPrefix = QStringLiteral("Artifact failed: ");

// The default range reaches back over at most this many distinct recent pages, and only while
// they lie closer together than this.
constexpr int artifactHistoryPages = 4;
// An exclusive bound on the highest page minus the lowest: pages 3 and 11 differ by 8 and are
// joined, pages 3 and 12 differ by 9 and are not.
constexpr int artifactHistorySpan = 9;

// What one generation carries from the command to the provider's answer. It holds nothing of the
// controller, which may be gone by the time the answer comes.
struct ArtifactGeneration {
  // Shared with the controller, so the coroutine can clear the flag even after the controller is
  // destroyed.
  std::shared_ptr<bool> readingPages;
  StudyArtifactController::PageTextsReader pageTexts;
  // Borrowed: the clock has to outlive the generation, since the reply is validated with it at the
  // end.
  Clock* clock = nullptr;
  QString documentId;
  QString documentTitle;
  DocumentDriverPtr driver;
  StudyArtifactController::Request request;
};

void reportArtifactStatus(StatusStore* status, const QString& text) {
  if (status) status->reportCommandOutcome(text);
}

// The outcome shows in the X-Ray window while it is still up; the docked panel, which the store
// shows with every outcome, would only lie over it. Closed meanwhile, the docked panel shows it.
void showArtifactOutcomeOnce(XRayStore& xray, const UIStore* ui) {
  if (ui && ui->activeModal() == ActiveModal::xray) xray.setVisible(false);
}

QString requestedKindText(StudyArtifactController::RequestedKind kind) {
  switch (kind) {
    case StudyArtifactController::RequestedKind::flow: return QStringLiteral("flow");
    case StudyArtifactController::RequestedKind::comparison: return QStringLiteral("comparison");
    case StudyArtifactController::RequestedKind::bestSupported:
      return QStringLiteral("best-supported flow or comparison");
  }
  return {};
}

// Both parameters are taken by value because the coroutine can outlive the call that starts it;
// references would dangle after the first suspension.
QCoro::Task<> generateStudyArtifact(ArtifactGeneration generation, StudyArtifactRuntime runtime) {
  auto reading = generation.pageTexts(generation.documentId, generation.driver);
  const std::optional<QStringList> texts = co_await reading;
  *generation.readingPages = false;
  // The driver is not needed any more; a closed document must not be kept alive by the request.
  generation.driver.reset();
  if (!runtime.xray || !runtime.ui || !runtime.status) co_return;

  const StudyArtifactController::Request request = generation.request;
  QHash<int, QString> pageTexts;
  bool anyText = false;
  for (int page = request.pageStart; page <= request.pageEnd; ++page) {
    // Pages count from 1 and the list from 0, so page 3 is at(2). A failed read or a page beyond
    // the list gives an empty string, and the page still gets its entry.
    const QString text = texts && page <= texts->size() ? texts->at(page - 1).trimmed() : QString();
    anyText = anyText || !text.isEmpty();
    pageTexts.insert(page, text);
  }
  // Tested before the store hears of a generation, so a range without text ends with a status
  // message and leaves the X-Ray window unopened.
  if (!anyText) {
    reportArtifactStatus(runtime.status, artifactNoTextText);
    co_return;
  }

  // From here the store's state stands for the running generation. There is no co_await between
  // clearing readingPages and this call, so no other command on the main thread can slip in
  // between.
  runtime.xray->beginArtifactGeneration();
  runtime.xray->setVisible(false);
  runtime.ui->setActiveModal(ActiveModal::xray);
  reportArtifactStatus(runtime.status,
                       QStringLiteral("Creating artifact · p.%1–%2").arg(request.pageStart).arg(request.pageEnd));
  if (!runtime.agentClient) co_return;

  // The map sent here is the one the validator searches later, so quotes are checked against the
  // same text the provider was given.
  auto asking = runtime.agentClient->complete(StudyArtifactController::prompt(request.kind),
                                              StudyArtifactController::source(pageTexts));
  const Result<QString> reply = co_await asking;
  if (!runtime.xray || !runtime.status) co_return;

  // Starts as the error for a reply without a usable artifact, so that case needs no branch: a
  // failed request puts its own error here, a valid artifact replaces it.
  Result<StudyArtifact> outcome = std::unexpected(StudyArtifactController::notEnoughStructureError());
  if (!reply) {
    outcome = std::unexpected(reply.error());
  } else {
    // A temporary controller does the validating, because the one that started the run may be
    // gone. validatedArtifact() uses nothing of the object but its clock.
    const StudyArtifactController validator(*generation.clock);
    if (auto artifact = validator.validatedArtifact(*reply, request.kind, request.pageStart, request.pageEnd, pageTexts,
                                                    generation.documentId, generation.documentTitle)) {
      outcome = std::move(*artifact);
    }
  }
  if (!outcome) {
    runtime.xray->failArtifactGeneration(outcome.error().message);
    showArtifactOutcomeOnce(*runtime.xray, runtime.ui);
    reportArtifactStatus(runtime.status, artifactFailedPrefix + outcome.error().message);
    co_return;
  }

  // The user may have switched documents during the waits. The id decides, as the driver was
  // released after reading; without a document store the document counts as closed.
  const bool stillOpen = runtime.documents && runtime.documents->currentDocumentId() == generation.documentId;
  if (stillOpen) {
    runtime.xray->addArtifact(*outcome);
    showArtifactOutcomeOnce(*runtime.xray, runtime.ui);
  } else {
    runtime.xray->fileArtifactForClosedDocument(*outcome);
  }
  // Names the kind that was built, which for a best-supported request was chosen by the reply.
  const QString kind = outcome->kind == StudyArtifactKind::flow ? QStringLiteral("Flow") : QStringLiteral("Comparison");
  reportArtifactStatus(runtime.status,
                       QStringLiteral("Artifact ready · ") + kind + QStringLiteral(" · ") + outcome->pageLabel());
}

}  // namespace

StudyArtifactController::StudyArtifactController(Clock& clock, CurrentPageNumber currentPageNumber,
                                                 PageTextsReader pageTexts)
    : clock_(clock), currentPageNumber_(std::move(currentPageNumber)), pageTexts_(std::move(pageTexts)) {
  // Calling an empty std::function throws, so a default is put in here and pageTexts_ can be
  // called without a check.
  if (!pageTexts_) {
    pageTexts_ = [](QString documentId, DocumentDriverPtr driver) {
      return PageTextExtractor::shared().extractPageTexts(std::move(documentId), std::move(driver));
    };
  }
}

int StudyArtifactController::currentPage(int pageCount) const {
  const std::optional<int> shown = currentPageNumber_ ? currentPageNumber_() : std::nullopt;
  // std::clamp needs its lower bound not to exceed the upper, hence the inner max. A page count of
  // 0 gives page 1; page 12 of 10 becomes 10.
  return std::clamp(shown.value_or(1), 1, std::max(1, pageCount));
}

void StudyArtifactController::createArtifact(const QString& arguments, const StudyArtifactRuntime& runtime) {
  if (!runtime.documents || !runtime.xray || !runtime.ui || !runtime.status) return;
  const DocumentDriverPtr driver = runtime.documents->driver();
  if (!driver) {
    reportArtifactStatus(runtime.status, artifactNoDocumentText);
    return;
  }
  if (runtime.xray->artifactGenerating() || *readingPages_) {
    reportArtifactStatus(runtime.status, artifactInProgressText);
    return;
  }
  const int pageCount = std::max(1, driver->pageCount());
  const std::optional<Request> request = parseArguments(arguments, pageCount, runtime);
  // A usage error returns before the reading flag is raised, which matters because the coroutine
  // is what lowers it again.
  if (!request) {
    reportArtifactStatus(runtime.status, artifactUsageText);
    return;
  }

  *readingPages_ = true;
  ArtifactGeneration generation;
  generation.readingPages = readingPages_;
  generation.pageTexts = pageTexts_;
  generation.clock = &clock_;
  generation.documentId = runtime.documents->currentDocumentId();
  generation.documentTitle = driver->title();
  generation.driver = driver;
  generation.request = *request;
  // A QCoro task starts at once and runs on after its handle is dropped, so this returns at the
  // first suspension.
  generateStudyArtifact(std::move(generation), runtime);
}

std::optional<StudyArtifactController::Request> StudyArtifactController::parseArguments(
    const QString& arguments, int pageCount, const StudyArtifactRuntime& runtime) const {
  static const QRegularExpression whitespace(QStringLiteral("\\s+"));
  const QStringList words = arguments.toLower().split(whitespace, Qt::SkipEmptyParts);
  Request request;
  std::optional<QString> pageArgument;
  for (qsizetype i = 0; i < words.size(); ++i) {
    const QString& word = words[i];
    if (word == QLatin1String("flow")) {
      request.kind = RequestedKind::flow;
    } else if (word == QLatin1String("compare") || word == QLatin1String("comparison") ||
               word == QLatin1String("table")) {
      request.kind = RequestedKind::comparison;
    } else if (word == QLatin1String("--pages")) {
      if (i + 1 >= words.size()) return std::nullopt;
      // Advancing i consumes the value as well, so it is not read again as a kind or as a bare
      // page text.
      pageArgument = words[++i];
    } else {
      if (pageArgument) return std::nullopt;
      pageArgument = word;
    }
  }

  const int current = currentPage(pageCount);
  if (pageArgument) {
    const std::optional<PageRange> range = parsePageRange(*pageArgument, current, pageCount);
    if (!range) return std::nullopt;
    request.pageStart = range->first;
    request.pageEnd = range->last;
    return request;
  }

  // Walks from the newest entry back; repeats and pages outside the document do not count towards
  // the four. History 5, 7, 9, 7, 8 takes 8, 7, 9, 5 and gives pages 5–9. History 40, 12, 14, 12,
  // 13 takes 40 too, spans 28 and falls back to the current page.
  QList<int> taken;
  const QList<int> history = runtime.progress ? runtime.progress->recentPageHistory : QList<int>{};
  for (auto page = history.crbegin(); page != history.crend() && taken.size() < artifactHistoryPages; ++page) {
    if (*page < 1 || *page > pageCount || taken.contains(*page)) continue;
    taken.append(*page);
  }
  request.pageStart = current;
  request.pageEnd = current;
  if (!taken.isEmpty()) {
    const auto [low, high] = std::ranges::minmax(taken);
    if (high - low < artifactHistorySpan) {
      request.pageStart = low;
      request.pageEnd = high;
    }
  }
  return request;
}

// The keys and kind words must match what Envelope::decode() and validatedArtifact() read. The
// minimum counts asked for are higher than those enforced: the validator accepts two steps or two
// rows.
QString StudyArtifactController::prompt(RequestedKind kind) {
  return QStringLiteral("Create one compact study artifact from the supplied page-labeled source. Requested kind: ") +
         requestedKindText(kind) +
         QStringLiteral(
             ".\n"
             "Return JSON only. Never add facts that are not explicitly supported by the source.\n"
             "\n"
             "For a flow return:\n"
             R"({"title":"...","kind":"flow","steps":[{"label":"...","detail":"one sentence","page":1,"evidence":"short exact quote"}]})"
             "\n"
             "Use 3–8 genuinely ordered steps.\n"
             "\n"
             "For a comparison return:\n"
             R"({"title":"...","kind":"comparison","items":["A","B"],"rows":[{"attribute":"...","cells":[{"value":"...","page":1,"evidence":"short exact quote"},{"value":"Not stated","page":null,"evidence":null}]}]})"
             "\n"
             "Use 2–4 items and 3–8 useful attributes. Use exactly \"Not stated\" whenever the source does not "
             "support a value.\n"
             "Every non-empty claim must include its source page and a short verbatim evidence quote.");
}

QString StudyArtifactController::source(const QHash<int, QString>& pageTexts) {
  // A QHash has no order, so the keys are sorted first. The labels carry the page numbers the
  // provider must cite.
  QList<int> pages = pageTexts.keys();
  std::ranges::sort(pages);
  QStringList blocks;
  for (int page : pages) blocks << QStringLiteral("[PAGE %1]\n").arg(page) + pageTexts.value(page);
  return blocks.join(QStringLiteral("\n\n"));
}

Error StudyArtifactController::notEnoughStructureError() {
  return Error{QStringLiteral("Not enough source-supported structure was found."), QStringLiteral("Tarnwick.Artifact"),
               1};
}
