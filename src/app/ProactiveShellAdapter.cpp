/*
 * Forwards the root window's calls to the proactive store, which is looked up through the weakly
 * held state on each call rather than kept.
 */
#include "app/ProactiveShellAdapter.h"

#include "app/AppState.h"
#include "progress/ProactiveTileStore.h"

ProactiveShellAdapter::ProactiveShellAdapter(AppState& state) : state_(&state) {}

void ProactiveShellAdapter::pageChanged(int page, const DocumentDriverPtr& driver, bool generateQuestions) {
  if (state_) state_->proactive->pageChanged(page, driver, generateQuestions);
}

void ProactiveShellAdapter::setDismissedIDs(const QSet<QString>& ids) {
  if (state_) state_->proactive->setDismissedIDs(ids);
}

int ProactiveShellAdapter::lastDeepQuestionsPage() const {
  // Without a state the answer is -1, so callers must not take the result for a page unchecked.
  return state_ ? state_->proactive->lastDeepQuestionsPage() : -1;
}

void ProactiveShellAdapter::setLastDeepQuestionsPage(int page) {
  if (state_) state_->proactive->setLastDeepQuestionsPage(page);
}

void ProactiveShellAdapter::clearDeepQuestions() {
  // Clears by handing the store's ordinary setter an empty value.
  if (state_) state_->proactive->setDeepQuestions({});
}
