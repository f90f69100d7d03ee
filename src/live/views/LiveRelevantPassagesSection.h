#pragma once

#include "live/views/LivePanelActions.h"
#include "retrieval/LiveSourceSuggestion.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class LiveModeStore;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class TarnwickPlainButton;

// The passages of the open document that relate to what was said: a refresh button (live panels
// only), a hint while there are none, the engine's last word on the search, and the latest five
// as cards that jump to their page. A review-only panel shows the reviewed session's saved
// passages, each with a button that makes it a passage thread.
class LiveRelevantPassagesSection : public QWidget {
  Q_OBJECT
 public:
  static constexpr int shownCards = 5;
  static constexpr int spacing = 7;
  static constexpr int padding = 12;
  static inline const QString untitledInsight = QStringLiteral("Recording insight");

  LiveRelevantPassagesSection(LiveModeStore& store, LivePanelActions actions, bool reviewOnly,
                              QWidget* parent = nullptr);

  // The reviewed session's saved passages in a review-only panel, else the store's.
  static QList<LiveSourceSuggestion> displayedSuggestions(const LiveModeStore& store, bool reviewOnly);
  // The thread a passage becomes: titled by its heading when it has one, even of spaces.
  static LiveAnnotationDraft annotationDraft(const LiveSourceSuggestion& suggestion);

  // A scroll area named "passagesScroll" that holds `section` at its top, however tall the area.
  static QScrollArea* inScrollArea(LiveRelevantPassagesSection* section, QWidget* parent);

  // The cards shown, oldest first; null in a live panel.
  QList<QWidget*> cards() const;
  TarnwickPlainButton* refreshButton() const { return refreshButton_; }
  QLabel* hintLabel() const { return hint_; }
  QLabel* statusLabel() const { return status_; }

 private:
  void refresh();
  QWidget* makeRow(const LiveSourceSuggestion& suggestion);

  QPointer<LiveModeStore> store_;
  LivePanelActions actions_;
  bool reviewOnly_;
  TarnwickPlainButton* refreshButton_ = nullptr;
  QLabel* hint_ = nullptr;
  QLabel* status_ = nullptr;
  QVBoxLayout* cardsLayout_ = nullptr;
  QList<QWidget*> rows_;
  // What the cards show, so a change elsewhere in the store leaves them alone.
  QList<LiveSourceSuggestion> shown_;
};
