/*
 * Carries out find, panel, command bar and theme actions by writing to the stores it is given and
 * driving the viewport. Typing starts a delayed search, whose result comes back through the
 * callback made by findReport(); stepping between matches gets its position straight from the
 * viewport. A delayed search carries a task number and runs only while that number is still the
 * current one.
 */
#include "app/UIController.h"

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "base/Graphemes.h"
#include "viewer/DocumentViewportController.h"

#include <QPointer>

namespace {
// Reporting sets the status line and records the same text in the history.
void reportStatus(StatusStore& status, const QString& text) { status.setCurrent(text); }

// The count is the first argument but is printed last: 12 matches with the third current read
// "3/12".
QString positionText(int matchCount, int currentMatch) {
  return QStringLiteral("%1/%2").arg(currentMatch).arg(matchCount);
}

// Stands in the result text while a query has no position to show yet.
const QString pendingText = QStringLiteral("…");
}  // namespace

// A null viewport selects the shared one.
UIController::UIController(Clock& clock, DocumentViewportController* viewport, QObject* parent)
    : QObject(parent), clock_(clock), viewport_(viewport ? *viewport : DocumentViewportController::shared()) {}

void UIController::updateFindQuery(const QString& query, UIStore& ui, StatusStore& status) {
  ui.setFindQuery(query);
  // Done before the length is looked at, so a search waiting for the earlier text cannot run once
  // the query has become too short.
  cancelFindDebounce();
  const QString trimmed = query.trimmed();
  // The store keeps the query as typed; only the trimmed text is measured and searched, so spaces
  // alone count as an empty query.
  const int length = graphemeCount(trimmed);
  if (length >= liveFindMinimumLength) {
    scheduleLiveFind(trimmed, false, ui, status);
    return;
  }
  viewport_.clearFind();
  if (length > 0) {
    ui.setFindResultText(pendingText);
    reportStatus(status, QStringLiteral("Keep typing to search"));
  } else {
    ui.setFindResultText(QStringLiteral("0/0"));
    reportStatus(status, QStringLiteral("Find"));
  }
}

void UIController::scheduleLiveFind(const QString& trimmedQuery, bool keepPlace, UIStore& ui, StatusStore& status) {
  ui.setFindResultText(pendingText);
  // A superseded search still fires when its delay ends, and this number is what stops it: with
  // tasks 4 and 5 both waiting, only 5 matches findDebounceTask_ and runs.
  const quint64 task = ++lastFindDebounceTask_;
  findDebounceTask_ = task;
  // The stores may go away while the find waits; then it does nothing.
  clock_.schedule(findDebounceDelay, this,
                  [this, task, trimmedQuery, keepPlace, ui = QPointer(&ui), status = QPointer(&status)] {
                    if (findDebounceTask_ != task || !ui || !status) return;
                    // A live find highlights and counts; a PDF stays where it is, and so does a
                    // web page found again.
                    if (keepPlace) {
                      viewport_.findKeepingPlace(trimmedQuery, *ui, *status, findReport());
                    } else {
                      runFind(trimmedQuery, false, *ui, *status);
                    }
                  });
}

std::function<void(int, int, UIStore&, StatusStore&)> UIController::findReport() {
  // Holds the controller weakly, so a result that arrives after it is gone is dropped.
  return [controller = QPointer(this)](int matchCount, int currentMatch, UIStore& ui, StatusStore& status) {
    if (controller) controller->reportFindResult(matchCount, currentMatch, ui, status);
  };
}

void UIController::runFind(const QString& trimmedQuery, bool reveal, UIStore& ui, StatusStore& status) {
  viewport_.findNext(trimmedQuery, reveal, ui, status, findReport());
}

void UIController::findNext(UIStore& ui, StatusStore& status) {
  const QString trimmed = ui.findQuery().trimmed();
  if (trimmed.isEmpty()) return;
  // Otherwise the waiting live find would run after this one and replace its result.
  cancelFindDebounce();
  // Matches already found for this very query are used at once; for another query a search starts
  // without delay, this time with reveal set.
  if (!viewport_.hasFindResults(trimmed)) {
    ui.setFindResultText(pendingText);
    runFind(trimmed, true, ui, status);
    return;
  }
  const FindMatchPosition position = viewport_.revealFindMatch();
  showStep(position.matchCount, position.currentMatch, ui, status);
}

void UIController::findPrevious(UIStore& ui, StatusStore& status) {
  const QString trimmed = ui.findQuery().trimmed();
  if (trimmed.isEmpty()) return;
  // With nothing found yet there is no match to step back from, so the first search is left to
  // findNext(), which also cancels the waiting one.
  if (!viewport_.hasFindResults(trimmed)) {
    findNext(ui, status);
    return;
  }
  cancelFindDebounce();
  findPreviousMatch(ui, status);
}

void UIController::findNextMatch(UIStore& ui, StatusStore& status) {
  // Steps through whatever the viewport holds, without looking at the query or at a waiting
  // search.
  const FindMatchPosition position = viewport_.findNextMatch();
  showStep(position.matchCount, position.currentMatch, ui, status);
}

void UIController::findPreviousMatch(UIStore& ui, StatusStore& status) {
  const FindMatchPosition position = viewport_.findPreviousMatch();
  showStep(position.matchCount, position.currentMatch, ui, status);
}

void UIController::showStep(int matchCount, int currentMatch, UIStore& ui, StatusStore& status) {
  ui.setFindResultText(positionText(matchCount, currentMatch));
  if (matchCount >= 1) {
    reportStatus(status, QStringLiteral("Find: ") + ui.findResultText());
  } else {
    reportStatus(status, QStringLiteral("No match"));
  }
}

// Receives the outcome of a search. With no matches the given position is ignored and "0/0" is
// written, whereas showStep() writes the numbers it was handed.
void UIController::reportFindResult(int matchCount, int currentMatch, UIStore& ui, StatusStore& status) {
  if (matchCount < 1) {
    ui.setFindResultText(QStringLiteral("0/0"));
    reportStatus(status, QStringLiteral("No match"));
    return;
  }
  ui.setFindResultText(positionText(matchCount, currentMatch));
  reportStatus(status, QStringLiteral("Find: ") + ui.findResultText());
}

// The full reset: query, result text, selected page and highlights go, and the next find opens as
// the overlay.
void UIController::closeFind(UIStore& ui, StatusStore& status) {
  cancelFindDebounce();
  ui.setFindVisible(false);
  ui.setSearchPresentation(SearchPresentation::overlay);
  ui.setFindQuery(QString());
  ui.setFindResultText(QStringLiteral("0/0"));
  ui.setSelectedSearchResultPage(std::nullopt);
  viewport_.clearFind();
  reportStatus(status, QStringLiteral("Find closed"));
}

// Unlike closeFind(), keeps the query, its result text and the presentation, so they are still
// there when the find is shown again.
void UIController::hideSidebar(UIStore& ui, StatusStore& status) {
  cancelFindDebounce();
  ui.setFindVisible(false);
  ui.setSelectedSearchResultPage(std::nullopt);
  viewport_.clearFind();
  reportStatus(status, QStringLiteral("Sidebar hidden"));
}

void UIController::setFindAside(UIStore& ui) {
  cancelFindDebounce();
  // Only the overlay on the search tab is hidden; a find shown in the sidebar stays open with its
  // query emptied. No status is reported.
  if (ui.searchPresentation() == SearchPresentation::overlay && ui.leftSidebarTab() == LeftSidebarTab::search) {
    ui.setFindVisible(false);
  }
  ui.setFindQuery(QString());
  ui.setFindResultText(QStringLiteral("0/0"));
  ui.setSelectedSearchResultPage(std::nullopt);
  viewport_.clearFind();
}

// Drops the matches but keeps the query. Any query that is not blank shows as pending, even one
// too short for a live find.
void UIController::holdFind(UIStore& ui) {
  cancelFindDebounce();
  viewport_.clearFind();
  ui.setFindResultText(ui.findQuery().trimmed().isEmpty() ? QStringLiteral("0/0") : pendingText);
}

void UIController::findAgain(UIStore& ui, StatusStore& status) {
  holdFind(ui);
  const QString trimmed = ui.findQuery().trimmed();
  // The old highlights are already gone here. A query below the minimum length is not searched
  // again and stays pending.
  if (graphemeCount(trimmed) >= liveFindMinimumLength) scheduleLiveFind(trimmed, true, ui, status);
}

void UIController::toggleSearchPanel(UIStore& ui, StatusStore& status) {
  const SearchPresentation presentation = ui.searchPresentation() == SearchPresentation::overlay
                                              ? SearchPresentation::sidebar
                                              : SearchPresentation::overlay;
  ui.setSearchPresentation(presentation);
  // Toggling switches between the two presentations and never hides the find, even if it was
  // hidden before.
  ui.setFindVisible(true);
  ui.setLeftSidebarTab(LeftSidebarTab::search);
  // A counter rather than a flag: each request changes the value, so asking twice in a row is
  // still noticed.
  ui.setFindBarFocusRequest(ui.findBarFocusRequest() + 1);
  reportStatus(status,
               presentation == SearchPresentation::sidebar ? QStringLiteral("Search panel") : QStringLiteral("Find"));
}

void UIController::showAgentPanelTab(SidePanelTab tab, UIStore& ui) {
  ui.setShowAgentPanel(true);
  ui.setSidePanelTab(tab);
}

void UIController::cyclePanelTab(bool reverse, UIStore& ui) {
  constexpr auto tabs = allCases<SidePanelTab>();
  constexpr int count = int(tabs.size());
  // Stays 0 if the current tab is not among the cases, so cycling then starts from the first.
  int position = 0;
  for (int i = 0; i < count; ++i) {
    if (tabs[std::size_t(i)] == ui.sidePanelTab()) position = i;
  }
  // Going back adds count - 1 instead of subtracting 1, which keeps the dividend from turning
  // negative: with 4 tabs at position 0, (0 + 3) % 4 gives 3, the last.
  const int next = (position + (reverse ? count - 1 : 1)) % count;
  ui.setShowAgentPanel(true);
  ui.setSidePanelTab(tabs[std::size_t(next)]);
}

void UIController::requestCommandBarFocus(bool prefillColon, QString& commandText, UIStore& ui) {
  // The colon goes only into an empty text, so a command already begun is not overwritten.
  if (prefillColon && commandText.isEmpty()) commandText = QStringLiteral(":");
  ui.setOmnibarVisible(true);
  ui.setCommandBarFocusRequest(ui.commandBarFocusRequest() + 1);
}

void UIController::toggleDarkMode(UIStore& ui, StatusStore& status) {
  // The store changes first, because applyAppearance() and the status text both read the new mode
  // from it.
  ui.setIsDarkMode(!ui.isDarkMode());
  applyAppearance(ui);
  reportStatus(status, ui.isDarkMode() ? QStringLiteral("Theme: dark") : QStringLiteral("Theme: light"));
}

void UIController::applyAppearance(const UIStore& ui) {
  const Appearance appearance = ui.isDarkMode() ? Appearance::dark : Appearance::light;
  // Set before the handler is called, so that a handler reading the palette finds the new
  // appearance. The handler is optional.
  Palette::setAppearance(appearance);
  if (appearanceHandler_) appearanceHandler_(appearance);
}
