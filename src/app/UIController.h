#pragma once

#include "app/state/SidePanelTab.h"
#include "app/style/Palette.h"
#include "base/Clock.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class DocumentViewportController;
class StatusStore;
class UIStore;

// The window-level actions on the UI state: live find with a debounce, stepping through
// matches, closing find and the left sidebar, switching the search presentation, opening and
// cycling the study panel's tabs, focusing the command field and switching the appearance.
// Outcomes are reported on the status channel. Main thread only.
class UIController : public QObject {
  Q_OBJECT
 public:
  // The smallest trimmed query (in user-perceived characters) that starts a live find.
  static constexpr int liveFindMinimumLength = 3;
  // Only the last query typed within this delay is searched.
  static constexpr std::chrono::milliseconds findDebounceDelay{300};

  // Applies an appearance to everything on screen; the widget layer supplies it.
  using AppearanceHandler = std::function<void(Appearance)>;

  // Finds go to the given viewport controller, the window's shared one by default.
  explicit UIController(Clock& clock = Clock::shared(), DocumentViewportController* viewport = nullptr,
                        QObject* parent = nullptr);

  void setAppearanceHandler(AppearanceHandler handler) { appearanceHandler_ = std::move(handler); }

  // Find.
  void updateFindQuery(const QString& query, UIStore& ui, StatusStore& status);
  void findNext(UIStore& ui, StatusStore& status);
  // Shift+Return in a find field: the match before the current one, or the search itself when
  // the query has not been searched yet.
  void findPrevious(UIStore& ui, StatusStore& status);
  void findNextMatch(UIStore& ui, StatusStore& status);
  void findPreviousMatch(UIStore& ui, StatusStore& status);
  void reportFindResult(int matchCount, int currentMatch, UIStore& ui, StatusStore& status);
  void closeFind(UIStore& ui, StatusStore& status);
  void hideSidebar(UIStore& ui, StatusStore& status);
  // The find of a tab no longer shown set aside without a word: a pending find dropped, the
  // matches and their marks cleared, the query and the counter emptied; the floating bar goes
  // down, the search panel stays.
  void setFindAside(UIStore& ui);
  // The query in the field found again in the document that is now in front (a tab shown again,
  // another document in the tab), a debounce later so that the document is in its view by then:
  // the last document's matches and marks go at once, the counter is pending until the new
  // count; the view stays where the document came in. A query too short to search only clears.
  void findAgain(UIStore& ui, StatusStore& status);
  // What findAgain() clears, for a document whose place is still to come: the find waits for it.
  void holdFind(UIStore& ui);
  void toggleSearchPanel(UIStore& ui, StatusStore& status);

  // Panels and focus.
  void showAgentPanelTab(SidePanelTab tab, UIStore& ui);
  void cyclePanelTab(bool reverse, UIStore& ui);
  // Shows the omnibar and asks the command field for focus; with prefillColon an empty command
  // text becomes ":".
  void requestCommandBarFocus(bool prefillColon, QString& commandText, UIStore& ui);

  // Appearance.
  void toggleDarkMode(UIStore& ui, StatusStore& status);
  // Light or dark by the UI store's flag, for the palette and, through the handler, on screen.
  void applyAppearance(const UIStore& ui);

 private:
  void cancelFindDebounce() { findDebounceTask_.reset(); }
  void runFind(const QString& trimmedQuery, bool reveal, UIStore& ui, StatusStore& status);
  // The live find of the query a debounce from now, unless another comes first.
  void scheduleLiveFind(const QString& trimmedQuery, bool keepPlace, UIStore& ui, StatusStore& status);
  // Hands a find's results to reportFindResult() while this controller lives.
  std::function<void(int, int, UIStore&, StatusStore&)> findReport();
  void showStep(int matchCount, int currentMatch, UIStore& ui, StatusStore& status);

  Clock& clock_;
  DocumentViewportController& viewport_;
  AppearanceHandler appearanceHandler_;
  // The pending live find, by number; a scheduled find runs only while it is still the one held.
  std::optional<quint64> findDebounceTask_;
  quint64 lastFindDebounceTask_ = 0;
};
