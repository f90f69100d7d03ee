#pragma once

#include "app/state/SearchPresentation.h"
#include "base/Clock.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <vector>

class QLineEdit;
class QWidget;
class StatusStore;
class UIController;
class UIStore;

// What a find bar is given: the window's find state and the controller every action goes to.
struct FindBarEnvironment {
  UIController* controller = nullptr;
  UIStore* ui = nullptr;
  StatusStore* status = nullptr;
  Clock* clock = nullptr;  // the shared clock when null
};

// Binds one find bar's text field to the find state, as both bars do: the field shows findQuery,
// an edit clears the selected search result and goes to updateFindQuery, Return to findNext;
// isFindBarFocused follows the field's focus and turns false when the bar leaves the screen; the
// field takes the focus when the bar comes on screen and at each new findBarFocusRequest, now
// and after each of `focusDelays` (zero: the next turn of the event loop), but only while
// `presentation` is the one this bar shows: a bar still on screen while it slides away must not
// take the focus from the bar that replaces it.
class FindFieldLink : public QObject {
  Q_OBJECT
 public:
  FindFieldLink(QWidget* bar, QLineEdit* field, FindBarEnvironment environment, SearchPresentation presentation,
                bool focusAtOnce, std::vector<std::chrono::milliseconds> focusDelays);
  ~FindFieldLink() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void syncFromStore();
  void requestFocus();
  void focusField();

  QPointer<QWidget> bar_;
  QPointer<QLineEdit> field_;
  FindBarEnvironment environment_;
  QPointer<UIStore> ui_;
  Clock& clock_;
  SearchPresentation presentation_;
  bool focusAtOnce_;
  std::vector<std::chrono::milliseconds> focusDelays_;
  int lastFocusRequest_ = 0;
  bool shown_ = false;
};
