#include "app/AppState.h"

#include "app/SourceTextHeuristics.h"
#include "app/state/StatusStore.h"
#include "assistant/AgentStore.h"
#include "assistant/AgentVoiceInputController.h"
#include "assistant/AgentVoiceInputRuntime.h"
#include "documents/tabs/DocumentStore.h"
#include "narration/VoiceNarrator.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/QuizController.h"
#include "quiz/engine/QuizRuntime.h"
#include "viewer/DocumentViewportController.h"

#include <algorithm>

// Show mode: the assistant's walkthrough presented one step at a time, and the clearing of every
// mark it leaves.

namespace {

constexpr qsizetype walkthroughStepPhraseLimit = 3;

// A step worth showing says something, or at least points somewhere.
bool isShowable(const AgentWalkthroughStep& step) {
  if (!step.title.trimmed().isEmpty() || !step.say.trimmed().isEmpty()) return true;
  return !step.show.isEmpty() || step.page.has_value();
}

// What a step highlights: its anchor's quote, then its own phrases, trimmed, each once, at most three.
QStringList walkthroughStepPhrases(const AgentWalkthroughStep& step) {
  QStringList candidates;
  if (step.sourceAnchor) candidates << step.sourceAnchor->quote;
  candidates << step.show;
  QStringList phrases;
  for (const QString& candidate : candidates) {
    const QString phrase = candidate.trimmed();
    if (phrase.isEmpty() || phrases.contains(phrase)) continue;
    phrases << phrase;
    if (phrases.size() == walkthroughStepPhraseLimit) break;
  }
  return phrases;
}

}  // namespace

void AppState::startWalkthrough(const QList<AgentWalkthroughStep>& steps, qsizetype startIndex) {
  QList<AgentWalkthroughStep> kept;
  std::ranges::copy_if(steps, std::back_inserter(kept), isShowable);
  if (kept.isEmpty()) {
    statusStore->setCurrent(QStringLiteral("No walkthrough steps to show"));
    return;
  }
  if (agent->voiceModeEnabled() || agent->voiceListening()) {
    agentVoiceInputController->cancel(agentVoiceInputRuntime());
  }
  voice->stop();
  if (quiz->liveOverlayVisible()) quizController->toggleLiveQuizMode(quizRuntime());
  const qsizetype index = std::clamp<qsizetype>(startIndex, 0, kept.size() - 1);
  const AgentWalkthroughStep shown = kept[index];
  agent->setShowWalkthroughSteps(std::move(kept));
  agent->setShowWalkthroughIndex(index);
  agent->setShowModeEnabled(true);
  agent->setPresentationLockEnabled(false);
  showWalkthroughStep(shown);
  statusStore->setCurrent(QStringLiteral("Show started"));
}

void AppState::showWalkthroughStep(const AgentWalkthroughStep& step) {
  const std::optional<ReadingLocation> location = currentReadingLocation();
  if (!agent->visualReturnLocation() && location) agent->setVisualReturnLocation(location);
  DocumentViewportController& viewport = DocumentViewportController::shared();
  agent->setActiveHighlights({});
  agent->setReflexSourceLabel(std::nullopt);
  agent->setNavigationBanner(std::nullopt);
  agent->setToolActivity(QString());
  viewport.clearFind();

  // A step without a page of its own is looked for where the reader is.
  const std::optional<AgentResolvedSourceAnchor> resolved =
      resolveSourceAnchor(step.sourceAnchor, step.page.value_or(1), !step.page);

  const QString stepLabel = SourceTextHeuristics::walkthroughStepLabel(step);
  const QStringList phrases = walkthroughStepPhrases(step);
  QString label;
  bool found = false;
  if (!phrases.isEmpty()) {
    QStringList matched;
    for (const auto& [phrase, matches] : viewport.highlightTerms(phrases, false)) {
      if (matches > 0) matched << phrase;
    }
    agent->setActiveHighlights(matched);
    closeFindSidebar();
    if (!matched.isEmpty()) {
      const DocumentDriverPtr& driver = documents->driver();
      const qint64 page = step.page.value_or(currentPageNumber(driver ? std::max(driver->pageCount(), 1) : 1));
      label = stepLabel + QStringLiteral(" · p.") + QString::number(page);
      found = true;
    } else {
      label = QStringLiteral("No exact match for this step");
    }
  }
  if (agent->activeHighlights().isEmpty() && showFallbackTourSource(step)) {
    found = true;
    if (agent->reflexSourceLabel()) label = *agent->reflexSourceLabel();
  }
  if (found) {
    if (agent->reflexSourceLabel().value_or(QString()).isEmpty()) {
      agent->setReflexSourceLabel(label.isEmpty() ? QStringLiteral("Visual target shown") : label);
    }
    agent->setToolActivity(stepLabel);
  } else {
    agent->setReflexSourceLabel(label.isEmpty() ? QStringLiteral("No visual target found for this step") : label);
    agent->setToolActivity(QStringLiteral("No visual target found"));
  }
  const QString pageSuffix = step.page ? QStringLiteral(" · p.") + QString::number(*step.page) : QString();
  statusStore->setCurrent(found ? QStringLiteral("Walkthrough step") + pageSuffix
                                : QStringLiteral("Walkthrough step · no visual target"));
  logBeatAction(step, found ? AgentBeatActionLogEntry::Kind::beat : AgentBeatActionLogEntry::Kind::noTarget, resolved,
                agent->activeHighlights(), location);
}

void AppState::clearAgentHighlights() {
  agent->setActiveHighlights({});
  agent->setReflexSourceLabel(std::nullopt);
  agent->setNavigationBanner(std::nullopt);
  agent->setToolActivity(QString());
  agent->setLiveResponseVisible(false);
  agent->setShowModeEnabled(false);
  agent->setPresentationLockEnabled(false);
  agent->setShowWalkthroughSteps({});
  agent->setShowWalkthroughIndex(0);
  agent->setSuggestedJumpPage(std::nullopt);
  agent->setVisualReturnLocation(std::nullopt);
  agent->setBeatActionLog({});
  closeFindSidebar();
  DocumentViewportController::shared().clearFind();
  // The conversation stays: it lives in memory only, and the assistant's own clear command,
  // which refuses while a reply is pending, is the one way to empty it.
  voice->stop();
  statusStore->setCurrent(QStringLiteral("Agent marks cleared"));
}
