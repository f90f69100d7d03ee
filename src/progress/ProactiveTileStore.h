#pragma once

#include "ai/AgentReplyDecoding.h"
#include "base/Store.h"
#include "documents/DocumentDriver.h"
#include "documents/text/PageSignals.h"
#include "progress/QuestionGenerator.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class AgentClient;
class Clock;
class LocalModel;
class PDFDriver;

// What the question chips over the page are made from: the cues of the page the reader is on,
// the on-device model's questions per page, the provider's deeper questions asked for on
// request, and the chips used on this page. Memory only; main thread only.
//
// A page change waits (400 ms, or 800 ms while no cues are known), then analyses the page on a
// background thread of the store's own: its cues are published, then again with its central
// sentence as the anchor, and, when allowed, on-device questions are asked for. A newer page
// change cancels the wait and the analysis: a cancelled analysis publishes nothing and asks for
// no questions. The page's prose is analysed (StudyText: no page number, running head, heading,
// table or code); a page without prose, and every page of a table or a source file, publishes
// the empty cues, so the chips follow the tab shown. Another document forgets the suggestions
// made for the last one.
class ProactiveTileStore : public Store {
  Q_OBJECT
 public:
  using ReadingQuestion = AgentReadingQuestion;
  struct GeneratedEntry {
    int page = 0;
    QList<GeneratedChip> chips;
    bool operator==(const GeneratedEntry&) const = default;
  };
  // One page's text (0-based index) of a document; any thread.
  using PageTextReader = std::function<QString(const DocumentDriver& driver, int index)>;

  ProactiveTileStore(Clock& clock, LocalModel& model, QObject* parent = nullptr);
  // Waits for the analyses still reading.
  ~ProactiveTileStore() override;

  // The open document's driver while it is a PDF, as of the last page change.
  const std::shared_ptr<PDFDriver>& currentPDFDriver() const { return currentPDFDriver_; }
  // Published.
  const QSet<QString>& dismissedIDs() const { return dismissedIDs_; }
  void setDismissedIDs(const QSet<QString>& ids) { assign(dismissedIDs_, ids); }
  void dismiss(const QString& id);
  const PageSignals& pageSignals() const { return pageSignals_; }
  // The analysis publishes the cues through this.
  void setPageSignals(const PageSignals& cues) { assign(pageSignals_, cues); }
  const QList<ReadingQuestion>& deepQuestions() const { return deepQuestions_; }
  void setDeepQuestions(const QList<ReadingQuestion>& questions) { assign(deepQuestions_, questions); }
  bool isGeneratingDeepQuestions() const { return isGeneratingDeepQuestions_; }
  // On-device questions by 1-based page.
  const QMap<int, QList<GeneratedChip>>& generatedChips() const { return generatedChips_; }
  const std::optional<GeneratedEntry>& latestGeneratedEntry() const { return latestGeneratedEntry_; }
  // Plain; −1 for no page.
  int lastExtractedPage() const { return lastExtractedPage_; }
  int titlesGeneratedForPage() const { return titlesGeneratedForPage_; }
  int lastDeepQuestionsPage() const { return lastDeepQuestionsPage_; }
  void setLastDeepQuestionsPage(int page) { lastDeepQuestionsPage_ = page; }

  // The reader is on `page` (1-based) of the document of `driver`. The same page again does
  // nothing.
  void pageChanged(int page, const DocumentDriverPtr& driver, bool generateQuestions);
  // Asks the on-device model for the page's questions unless that was the last page asked for;
  // ends when the answer is stored (or dropped).
  QCoro::Task<> generateChipsIfNeeded(int page, QString pageText, QString previousPageText);
  // Asks the provider for reading questions about the page, one request at a time; a failure
  // leaves none.
  void requestDeepQuestions(AgentClient& client, const QString& pageText, int page);
  // Forgets the suggestions; the cues and the last page stay.
  void reset();

  // Tests read pages through their own reader; the driver's page text otherwise.
  void setPageTextReader(PageTextReader reader) { pageTextReader_ = std::move(reader); }
  // Blocks until every background read so far has ended.
  void waitForAnalyses() { pool_.waitForDone(); }

  // The worker's two steps of the analysis, on any thread: the cues of the page's text, and its
  // central sentence (none without one).
  static PageSignals cuesOf(const QString& pageText);
  static std::optional<QString> centralSentenceOf(const QString& pageText);

 private:
  struct Analysis {
    std::atomic<bool> cancelled = false;
  };
  struct Generation {
    bool cancelled = false;
  };

  void cancelAnalysis();
  static QCoro::Task<> analyse(QPointer<ProactiveTileStore> store, std::shared_ptr<Analysis> job,
                               DocumentDriverPtr driver, int page, bool generateQuestions);
  static QCoro::Task<> askDeepQuestions(QPointer<ProactiveTileStore> store, AgentClient* client, QString pageText,
                                        PageSignals cues);

  Clock& clock_;
  QuestionGenerator generator_;
  PageTextReader pageTextReader_;
  QThreadPool pool_;

  std::shared_ptr<PDFDriver> currentPDFDriver_;
  // The document of the last page change, only to tell that the reader moved to another one.
  const DocumentDriver* lastDriver_ = nullptr;
  QSet<QString> dismissedIDs_;
  PageSignals pageSignals_;
  QList<ReadingQuestion> deepQuestions_;
  bool isGeneratingDeepQuestions_ = false;
  QMap<int, QList<GeneratedChip>> generatedChips_;
  std::optional<GeneratedEntry> latestGeneratedEntry_;
  int lastExtractedPage_ = -1;
  // The pending wait by number: it starts its analysis only while it is still the one held.
  quint64 debounce_ = 0;
  quint64 lastDebounce_ = 0;
  std::shared_ptr<Analysis> analysis_;
  std::shared_ptr<Generation> generation_;
  int titlesGeneratedForPage_ = -1;
  int lastDeepQuestionsPage_ = -1;
};
