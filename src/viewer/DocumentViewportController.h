#pragma once

#include <QString>

#include <functional>

class StatusStore;
class UIStore;

// Where a find stands: the number of matches and the 1-based current one; (0, 0) is no match.
struct FindMatchPosition {
  int matchCount = 0;
  int currentMatch = 0;

  bool operator==(const FindMatchPosition&) const = default;
};

// The one viewport controller of the window, through which the rest of the application pages,
// zooms, scrolls and finds in the document on screen. Main thread only.
//
// No document view can be attached yet, so every operation answers as it does without a
// document: no matches, and a find that reports "No match". The find operations are virtual
// so that tests can stand in for an attached document.
class DocumentViewportController {
 public:
  // Called with the match count, the 1-based current match and the two stores when a find's
  // results arrive.
  using FindResultHandler = std::function<void(int matchCount, int currentMatch, UIStore& ui, StatusStore& status)>;

  // Created on first use and kept for the life of the process.
  static DocumentViewportController& shared();

  virtual ~DocumentViewportController() = default;
  DocumentViewportController(const DocumentViewportController&) = delete;
  DocumentViewportController& operator=(const DocumentViewportController&) = delete;

  // Ends the current find: removes its highlights and forgets its matches and query.
  virtual void clearFind();
  // True only when the trimmed query is the last find's query and that find has matches.
  virtual bool hasFindMatches(const QString& query) const;
  // Shows the first match when none has been shown since the last find, else the next one.
  virtual FindMatchPosition advanceFindMatch();
  // Steps to the next or previous match, wrapping around, and shows it.
  virtual FindMatchPosition nextFindMatch();
  virtual FindMatchPosition previousFindMatch();
  // Runs or continues a find; results arrive through onResult (possibly later, on the main
  // thread). Without a document it clears the find, sets the counter to "0/0" and reports
  // "No match" itself, without calling onResult.
  virtual void findNext(const QString& query, bool reveal, UIStore& ui, StatusStore& status,
                        FindResultHandler onResult);

 protected:
  DocumentViewportController() = default;
};
