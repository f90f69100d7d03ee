#include "app/AppState.h"

#include "app/SourceTextHeuristics.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "assistant/AgentStore.h"
#include "assistant/records/PassageThreadReply.h"
#include "base/Graphemes.h"
#include "documents/tabs/DocumentStore.h"
#include "retrieval/FoldedString.h"
#include "viewer/DocumentViewportController.h"

#include <QPointer>

#include <algorithm>

// The passages the assistant, a thread's citations and a walkthrough point at, shown in the
// document with a label in the assistant's source strip.

namespace {

constexpr qsizetype citationSearchedTerms = 4;

// The terms the viewer found at least once, in the order asked.
QStringList foundTerms(const QList<std::pair<QString, int>>& counts) {
  QStringList found;
  for (const auto& [term, matches] : counts) {
    if (matches > 0) found << term;
  }
  return found;
}

}  // namespace

void AppState::closeFindSidebar() {
  ui->setFindVisible(false);
  ui->setFindQuery(QString());
  ui->setFindResultText(QStringLiteral("0/0"));
}

void AppState::saveNavigationReturnPoint() {
  if (const std::optional<ReadingLocation> location = currentReadingLocation()) {
    setNavigationReturnPoint(NavigationReturnPoint{location->docId, location->page, location->scrollRatio});
  }
}

void AppState::highlightSourceText(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return;
  recordJump();
  saveNavigationReturnPoint();
  closeFindSidebar();
  showPassage({trimmed}, -1, [this, trimmed](int matches) {
    agent->setActiveHighlights(matches > 0 ? QStringList{trimmed} : QStringList());
    if (matches == 0) {
      agent->setReflexSourceLabel(QStringLiteral("No exact source match"));
      agent->setToolActivity(QStringLiteral("Could not highlight source"));
    } else {
      agent->setReflexSourceLabel(QStringLiteral("Source highlight"));
      agent->setToolActivity(QStringLiteral("Showing source context"));
    }
    refreshViewportStatus();
  });
}

void AppState::showSourcePassage(const QString& text, int pageIndex) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return;
  recordJump();
  saveNavigationReturnPoint();
  closeFindSidebar();
  showPassage({trimmed}, pageIndex, [this, trimmed, pageIndex](int matches) {
    if (matches > 0) {
      agent->setActiveHighlights({trimmed});
      agent->setReflexSourceLabel(QStringLiteral("Source highlight"));
      agent->setToolActivity(QStringLiteral("Showing source context"));
    } else {
      agent->setActiveHighlights({});
      agent->setReflexSourceLabel(QStringLiteral("Passage page"));
      agent->setToolActivity(QStringLiteral("Showing anchored page"));
    }
    // The page is shown whatever the viewer found; a web document is moved there too.
    if (matches > 0) {
      refreshViewportStatus();
    } else {
      goToPage(pageIndex + 1);
    }
  });
}

void AppState::showCitationSource(const PassageThreadReplyStep& step, int pageIndex) {
  if (!step.citation) return;
  recordJump();
  // A series of citations returns to where the reading was before the first.
  if (!navigationReturnPoint_) saveNavigationReturnPoint();
  closeFindSidebar();
  const QStringList terms = QStringList{step.citation->matchedQuote} + step.annotationQuotes;
  agent->setToolActivity(step.relevance.value_or(QStringLiteral("Showing why this source matters")));
  showPassage(terms.first(std::min(terms.size(), citationSearchedTerms)), pageIndex,
              [this, terms, pageIndex](int matches) {
                if (matches > 0) {
                  agent->setActiveHighlights(terms);
                  agent->setReflexSourceLabel(QStringLiteral("Tour source"));
                  refreshViewportStatus();
                } else {
                  agent->setActiveHighlights({});
                  agent->setReflexSourceLabel(QStringLiteral("Source page"));
                  goToPage(pageIndex + 1);
                }
              });
}

void AppState::showPassage(const QStringList& terms, int pageIndex, std::function<void(int matches)> shown) {
  DocumentViewportController& viewport = DocumentViewportController::shared();
  if (viewport.webView()) {
    // The page finds the text itself and answers later; by then the reader may be elsewhere.
    viewport.highlightWebPassage(
        terms, pageIndex,
        [self = QPointer<AppState>(this), source = documents->currentDocumentSource(), shown](int matches) {
          if (self && self->documents->currentDocumentSource() == source) shown(matches);
        });
    return;
  }
  int matches = pageIndex >= 0 ? viewport.highlightTerms(terms, pageIndex) : 0;
  // A citation's page may be a guess (an on-device reply names page 1): its text anywhere counts.
  if (matches == 0) {
    for (const auto& [term, count] : viewport.highlightTerms(terms, true)) matches += count;
  }
  shown(matches);
}

std::optional<AgentResolvedSourceAnchor> AppState::resolveSourceAnchor(const std::optional<AgentSourceAnchor>& anchor,
                                                                       qint64 fallbackPage, bool useCurrentPage) const {
  const DocumentDriverPtr& driver = documents->driver();
  if (!anchor || !driver) return std::nullopt;
  const QString quote = anchor->quote.trimmed();
  if (quote.isEmpty()) return std::nullopt;
  const int pageCount = std::max(driver->pageCount(), 1);
  qint64 page = fallbackPage;
  if (anchor->page) {
    page = *anchor->page;
  } else if (useCurrentPage) {
    page = currentPageNumber(pageCount);
  }
  page = std::clamp<qint64>(page, 1, pageCount);
  const QString pageText = driver->text(int(page) - 1, int(page) - 1);
  if (pageText.isEmpty()) return std::nullopt;

  AgentResolvedSourceAnchor resolved;
  resolved.page = page;
  resolved.quote = quote;
  if (const QList<FoldedString::Range> found = FoldedString::fold(pageText).find(quote); !found.isEmpty()) {
    const FoldedString::Range range = found.first();
    resolved.matchedQuote = pageText.mid(range.start, range.length());
    resolved.startOffset = graphemeCount(pageText.left(range.start));
    resolved.endOffset = *resolved.startOffset + graphemeCount(resolved.matchedQuote);
    resolved.matchConfidence = 1.0;
  } else if (const std::optional<SourceTextHeuristics::SentenceMatch> sentence =
                 SourceTextHeuristics::bestMatchingSentence(quote, pageText)) {
    resolved.matchedQuote = sentence->matchedText;
    resolved.startOffset = sentence->startOffset;
    resolved.endOffset = sentence->endOffset;
    resolved.matchConfidence = sentence->score;
  } else {
    resolved.startOffset = anchor->startOffset;
    resolved.endOffset = anchor->endOffset;
  }
  return resolved;
}

bool AppState::showFallbackTourSource(const AgentWalkthroughStep& step) {
  const DocumentDriverPtr driver = documents->driver();
  if (!driver) return false;
  const QStringList keywords = SourceTextHeuristics::walkthroughStepKeywords(step);
  if (keywords.size() < 2) return false;
  const int pageCount = std::max(driver->pageCount(), 1);
  const int page = int(std::clamp<qint64>(step.page.value_or(currentPageNumber(pageCount)), 1, pageCount));
  const QStringList labels = SourceTextHeuristics::tourFallbackLabels(driver->text(page - 1, page - 1), keywords);
  if (labels.isEmpty()) return false;
  if (step.page) goToPage(page);
  const QStringList found = foundTerms(DocumentViewportController::shared().highlightTerms(labels, true));
  refreshViewportStatus();
  if (found.isEmpty()) return false;
  agent->setActiveHighlights(found);
  agent->setReflexSourceLabel(QStringLiteral("p.%1 · fallback source").arg(page));
  closeFindSidebar();
  return true;
}

void AppState::logBeatAction(const AgentWalkthroughStep& step, AgentBeatActionLogEntry::Kind kind,
                             const std::optional<AgentResolvedSourceAnchor>& source,
                             const QStringList& highlightedQueries,
                             const std::optional<ReadingLocation>& locationBefore) {
  AgentBeatActionLogEntry entry;
  entry.kind = kind;
  entry.title = step.title.trimmed();
  if (entry.title.isEmpty()) entry.title = QStringLiteral("Beat %1").arg(agent->showWalkthroughIndex() + 1);
  entry.text = step.say.trimmed();
  entry.page = source ? std::optional<qint64>(source->page) : step.page;
  entry.source = source;
  entry.highlightedQueries = highlightedQueries;
  entry.locationBefore = locationBefore;
  entry.createdAt = clock_.wallNow();
  agent->appendBeatAction(entry);
}
