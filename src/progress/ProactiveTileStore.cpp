/*
 * Turns a page change into cues for the question chips and, where allowed, into on-device
 * questions. pageChanged arms a delayed start; when it fires, analyse runs two pool jobs one after
 * the other, publishes after each, and then hands the page to generateChipsIfNeeded. Deeper
 * questions take a separate path that only requestDeepQuestions starts. Late work is stopped by a
 * debounce number while waiting, and by a cancelled flag on the job object once running, so each
 * co_await is followed by a check before the store is touched.
 */
#include "progress/ProactiveTileStore.h"

#include "ai/AgentClient.h"
#include "base/Clock.h"
#include "base/HopJitter.h"
#include "base/LogLine.h"
#include "documents/CSVDriver.h"
#include "documents/CodeDriver.h"
#include "documents/text/PDFDriver.h"
#include "documents/text/StudyText.h"
#include "platform/ThreadPriority.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>

namespace {

using namespace std::chrono_literals;

constexpr auto waitWithCues = 400ms;
constexpr auto waitWithoutCues = 800ms;

// For the log line only: two chips give ["A", "B"], none give []. Quotes inside a title are not
// escaped.
QString titlesList(const QList<GeneratedChip>& chips) {
  QStringList quoted;
  for (const GeneratedChip& chip : chips) quoted << QLatin1Char('"') + chip.title + QLatin1Char('"');
  return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// A PDF is read through its own pageText; other drivers are asked for a range that starts and ends
// at the same index.
QString documentPageText(const DocumentDriver& driver, int index) {
  const auto* pdf = dynamic_cast<const PDFDriver*>(&driver);
  return pdf ? pdf->pageText(index) : driver.text(index, index);
}

// The prose of a page read through `reader`; its neighbours, only compared with it for running
// heads, are read from the driver.
QString proseOfPage(const ProactiveTileStore::PageTextReader& reader, const DocumentDriver& driver, int index) {
  const auto pageText = [&](int page) { return page == index ? reader(driver, page) : documentPageText(driver, page); };
  return StudyText::proseAt(index, driver.pageCount(), pageText);
}

// What the first pool job hands back. When `text` is blank, `cues` was not extracted and analyse
// does not read it.
struct PageCues {
  QString text;
  PageSignals cues;
};

// What the second pool job hands back. `previousPageText` stays empty for page 1 and when no
// questions are wanted.
struct CentralSentence {
  std::optional<QString> sentence;
  QString previousPageText;
};

}  // namespace

ProactiveTileStore::ProactiveTileStore(Clock& clock, LocalModel& model, QObject* parent)
    : Store(parent),
      clock_(clock),
      generator_(model),
      pageTextReader_(&documentPageText),
      pageSignals_(PageSignals::empty()) {
  // One page at a time is all the analysis needs; a second thread serves a page change that
  // comes while a slow page is still being read.
  pool_.setMaxThreadCount(2);
}

// The pool jobs do not look at the cancelled flag, so a read already running goes on to its end
// and the wait lasts that long.
ProactiveTileStore::~ProactiveTileStore() {
  cancelAnalysis();
  pool_.waitForDone();
}

void ProactiveTileStore::dismiss(const QString& id) {
  if (dismissedIDs_.contains(id)) return;
  QSet<QString> ids = dismissedIDs_;
  ids.insert(id);
  assign(dismissedIDs_, ids);
}

PageSignals ProactiveTileStore::cuesOf(const QString& pageText) { return PageSignals::extract(pageText); }

std::optional<QString> ProactiveTileStore::centralSentenceOf(const QString& pageText) {
  // Line breaks become spaces and white space runs one space.
  const QString normalised = QString(pageText).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified();
  return PageSignals::centralSentence(PageSignals::analyzeSentences(normalised).sentences);
}

// Zero stands for no wait: pageChanged increments before it hands out a ticket, so the first one
// is 1. The scheduled callback still fires, finds another number and returns. A running analysis
// sees its flag only after its next co_await.
void ProactiveTileStore::cancelAnalysis() {
  debounce_ = 0;
  if (analysis_) analysis_->cancelled = true;
}

void ProactiveTileStore::pageChanged(int page, const DocumentDriverPtr& driver, bool generateQuestions) {
  if (page == lastExtractedPage_ && driver.get() == lastDriver_) return;
  if (driver.get() != lastDriver_) {
    // Another tab: nothing of the last document's page stays on the strip while this one's is read.
    lastDriver_ = driver.get();
    // Questions are stored by page number alone, so a late answer for the last document would land
    // on the same page of this one.
    if (generation_) generation_->cancelled = true;
    // Also forgets which page was asked for last; otherwise page 3 here would count as done
    // because page 3 there was.
    reset();
    // Emptied before the delay is chosen below, so the first page of another document gets the
    // longer wait.
    setPageSignals(PageSignals::empty());
  }
  lastExtractedPage_ = page;
  cancelAnalysis();
  currentPDFDriver_ = std::dynamic_pointer_cast<PDFDriver>(driver);
  const Clock::Duration delay =
      pageSignals_ == PageSignals::empty() ? Clock::Duration(waitWithoutCues) : Clock::Duration(waitWithCues);
  // With two quick page changes holding tickets 7 and 8, the callback of 7 finds 8 in debounce_
  // and does nothing.
  const quint64 ticket = ++lastDebounce_;
  debounce_ = ticket;
  // Tables and source files have no prose to ask about.
  const bool prose =
      driver && !dynamic_cast<const CSVDriver*>(driver.get()) && !dynamic_cast<const CodeDriver*>(driver.get());
  // The callback shares ownership of the driver, so the document outlives the wait. A null driver
  // goes through the same path and ends in empty cues.
  clock_.schedule(delay, this, [this, ticket, driver = prose ? driver : DocumentDriverPtr(), page, generateQuestions] {
    if (debounce_ != ticket) return;
    debounce_ = 0;
    // Each analysis has a flag of its own, so cancelling an older one cannot touch its successor.
    auto job = std::make_shared<Analysis>();
    analysis_ = job;
    // Not kept: it ends on its own, and a newer page change cancels it through its job.
    QCoro::Task<> analysing = analyse(QPointer<ProactiveTileStore>(this), job, driver, page, generateQuestions);
  });
}

// Static, with its arguments by value, because the coroutine can outlast both the caller and the
// store; after a suspension the store is reached only through the QPointer.
QCoro::Task<> ProactiveTileStore::analyse(QPointer<ProactiveTileStore> store, std::shared_ptr<Analysis> job,
                                          DocumentDriverPtr driver, int page, bool generateQuestions) {
  // The workers hold copies of what they need, never the store.
  const PageTextReader reader = store->pageTextReader_;
  auto reading = QtConcurrent::run(&store->pool_, HopJitter::around([reader, driver, page] {
    ThreadPriority::makeCurrentThreadBackground();
    PageCues found;
    // Pages count from 1 and reader indexes from 0: page 3 is read at index 2.
    if (driver) found.text = proseOfPage(reader, *driver, page - 1);
    if (!found.text.trimmed().isEmpty()) found.cues = cuesOf(found.text);
    return found;
  }));
  const PageCues found = co_await reading;
  if (!store || job->cancelled) co_return;
  // A page without prose has nothing to ask about: the last page's chips do not stay.
  if (found.text.trimmed().isEmpty()) {
    store->setPageSignals(PageSignals::empty());
    co_return;
  }
  store->setPageSignals(found.cues);

  auto centring =
      QtConcurrent::run(&store->pool_, HopJitter::around([reader, driver, page, generateQuestions, text = found.text] {
        CentralSentence result{centralSentenceOf(text), QString()};
        // The page before, again as an index: page 3 reads index 1, and page 1 has none.
        if (generateQuestions && page >= 2) result.previousPageText = proseOfPage(reader, *driver, page - 2);
        return result;
      }));
  const CentralSentence central = co_await centring;
  if (!store || job->cancelled) co_return;
  PageSignals anchored = found.cues;
  // Without a central sentence the anchor that came with the cues stays.
  if (central.sentence) anchored.anchorSentence = central.sentence;
  store->setPageSignals(anchored);
  if (!generateQuestions) co_return;
  // From here the Analysis flag no longer counts. A page turn alone lets the questions finish and
  // be stored under their own page; a request for another page or a change of document cancels
  // them.
  QCoro::Task<> generating = store->generateChipsIfNeeded(page, found.text, central.previousPageText);
  co_await generating;
}

// Only the last page asked for is remembered, so going 3, 4, 3 asks for page 3 twice and the later
// answer replaces the earlier. The page is marked before the model answers, so a failed answer
// also counts as asked.
QCoro::Task<> ProactiveTileStore::generateChipsIfNeeded(int page, QString pageText, QString previousPageText) {
  const bool alreadyDone = page == titlesGeneratedForPage_;
  writeLogLine(QStringLiteral("[ProactiveTileStore] generateChipsIfNeeded page=%1 alreadyDone=%2")
                   .arg(page)
                   .arg(alreadyDone ? QStringLiteral("true") : QStringLiteral("false")));
  if (alreadyDone) co_return;
  titlesGeneratedForPage_ = page;
  if (generation_) generation_->cancelled = true;
  auto job = std::make_shared<Generation>();
  generation_ = job;
  // Taken before the suspension, because `this` may be gone when the answer comes.
  QPointer<ProactiveTileStore> store(this);
  writeLogLine(QStringLiteral("[ProactiveTileStore] calling QuestionGenerator.generate page=") + QString::number(page));
  QCoro::Task<std::optional<QList<GeneratedChip>>> generating = generator_.generate(pageText, previousPageText, page);
  const std::optional<QList<GeneratedChip>> chips = co_await generating;
  if (!chips || job->cancelled || !store) {
    writeLogLine(QStringLiteral("[ProactiveTileStore] generate returned nil or cancelled for page=") +
                 QString::number(page));
    co_return;
  }
  writeLogLine(QStringLiteral("[ProactiveTileStore] got %1 chips for page=%2: %3")
                   .arg(chips->size())
                   .arg(page)
                   .arg(titlesList(*chips)));
  QMap<int, QList<GeneratedChip>> stored = store->generatedChips_;
  stored.insert(page, *chips);
  store->assign(store->generatedChips_, stored);
  store->assign(store->latestGeneratedEntry_, std::optional<GeneratedEntry>(GeneratedEntry{page, *chips}));
  // Let go only while it is still this job, so the handle of a newer request is not lost.
  if (store->generation_ == job) store->generation_.reset();
}

void ProactiveTileStore::requestDeepQuestions(AgentClient& client, const QString& pageText, int page) {
  if (isGeneratingDeepQuestions_) return;
  assign(isGeneratingDeepQuestions_, true);
  lastDeepQuestionsPage_ = page;
  // Not kept: one request at a time, ended by its own answer.
  QCoro::Task<> asking = askDeepQuestions(QPointer<ProactiveTileStore>(this), &client, pageText, pageSignals_);
}

// Works on the cues as they were at the request, even if the page changes meanwhile.
QCoro::Task<> ProactiveTileStore::askDeepQuestions(QPointer<ProactiveTileStore> store, AgentClient* client,
                                                   QString pageText, PageSignals cues) {
  const std::optional<QString> figure =
      cues.figureRefs.isEmpty() ? std::nullopt : std::optional<QString>(cues.figureRefs.first());
  QCoro::Task<Result<QList<ReadingQuestion>>> asking =
      client->readingQuestions(pageText, cues.pageHeading, cues.keyNouns + cues.definitionTerms, figure);
  const Result<QList<ReadingQuestion>> questions = co_await asking;
  if (!store) co_return;
  // The questions are set before the flag falls, so whoever reacts to the flag finds them in
  // place.
  store->setDeepQuestions(questions ? *questions : QList<ReadingQuestion>());
  store->assign(store->isGeneratingDeepQuestions_, false);
}

// Does not cancel a generation under way; pageChanged does that itself before calling this. The -1
// matches no page, as pages count from 1.
void ProactiveTileStore::reset() {
  setDismissedIDs({});
  setDeepQuestions({});
  assign(generatedChips_, QMap<int, QList<GeneratedChip>>());
  assign(latestGeneratedEntry_, std::optional<GeneratedEntry>());
  titlesGeneratedForPage_ = -1;
  lastDeepQuestionsPage_ = -1;
}
