/*
 * Looks on demand for document passages that match what was said, and clears the other insights on
 * show. A review searches the whole saved transcript at the replay position; otherwise the live
 * transcript is used at the session's elapsed time. Both branches leave their result in the store,
 * and the status text is worded from what the store then holds.
 */
#include "app/state/StatusStore.h"
#include "documents/tabs/DocumentStore.h"
#include "live/LiveModeController.h"
#include "live/LiveModeStore.h"
#include "live/records/LiveSessionStore.h"

void LiveModeController::suggestPassagesNow() {
  if (!store_) return;
  const DocumentSearchIndex noDocument;
  const DocumentSearchIndex& index = documents_ ? documents_->searchIndex() : noDocument;
  const auto& replay = store_->replaySession();
  if (store_->phase() == LiveModeStore::Phase::replay && replay) {
    QStringList texts;
    for (const LiveTranscriptSegment& segment : replay->segments) texts << segment.text();
    QList<LiveSourceSuggestion> found =
        processor_.suggestNow(texts.join(QLatin1Char(' ')), store_->replayPositionMs(), index);
    // A reviewed session only shows: what it saved stands in when nothing new is found.
    store_->setSuggestions(found.isEmpty() ? replay->suggestions : found);
  } else {
    const QList<LiveSourceSuggestion> found =
        processor_.suggestNow(store_->liveTranscript(), sessionElapsedMs(), index);
    // Finding nothing leaves the earlier suggestions in place, and the count below includes them:
    // two kept from before still read as "2 relevant passages found."
    if (!found.isEmpty()) {
      store_->setSuggestions(found);
      // A finished session's store writes nothing more, so only an open session keeps them.
      if (sessionStore_) {
        for (const LiveSourceSuggestion& suggestion : found) sessionStore_->appendSuggestion(suggestion);
      }
    }
  }
  store_->setAnnotationDrafts({});
  store_->setInsightsSummary({});
  store_->setInsightsQuestions({});
  const qsizetype count = store_->suggestions().size();
  store_->setInsightsStatus(
      count > 0
          ? QStringLiteral("%1 relevant passage%2 found.").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"))
          : QStringLiteral("No relevant document passages found yet. Try again after more transcript."));
}

void LiveModeController::jumpToSuggestion(const LiveSourceSuggestion& suggestion) {
  const QString term = suggestion.highlightTerm.isEmpty() ? suggestion.snippet : suggestion.highlightTerm;
  if (highlightTerms_) highlightTerms_(QStringList{term}, suggestion.pageIndex);
  // Page indexes start at zero, so index 4 is announced as p.5.
  report(QStringLiteral("Jumped to p.%1").arg(suggestion.pageIndex + 1));
}
