#pragma once

#include "base/Clock.h"
#include "live/views/LivePanelActions.h"

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <chrono>
#include <optional>

class ActivitySpinner;
class LiveModeStore;
class LivePanelView;
class QLabel;
class QLineEdit;
class SymbolGlyph;
class TarnwickPlainButton;

// Live mode in a large card over the whole window: a dimmed backdrop (a click on it closes the
// card), then the header row with the mode's icon, title and time and its controls, a divider and
// the live panel. In live mode it shows the running or next session with its stop control; in a
// review it shows a saved session under an editable title, while a new recording can be started
// or keeps running behind it.
//
// The review's title draft belongs to one session: it is filled again whenever another session is
// loaded, and only a draft the user edited for the session loaded now is saved, on Return and
// when the review closes. So a review opened while its session loads, or over an earlier one,
// never renames a session with another one's title or an empty one.
class LiveExpandedPanelOverlay : public QWidget {
  Q_OBJECT
 public:
  static constexpr double backdropOpacity = 0.42;
  static constexpr int cardInset = 64;
  static constexpr int minimumCardWidth = 360;
  static constexpr int minimumCardHeight = 420;
  static constexpr int maximumCardWidth = 920;
  static constexpr int maximumCardHeight = 760;
  static constexpr double cardRadius = 10;
  static constexpr double cardOpacity = 0.98;
  static constexpr double shadowOpacity = 0.36;
  static constexpr double shadowBlur = 28;
  static constexpr double shadowDrop = 12;
  static constexpr int headerHeight = 44;
  static constexpr int controlSide = 28;
  static constexpr int titleMaximumWidth = 360;
  static constexpr std::chrono::milliseconds copiedDuration{1400};

  LiveExpandedPanelOverlay(LiveModeStore& store, LivePanelActions actions, bool reviewOnly,
                           Clock& clock = Clock::shared(), QWidget* parent = nullptr);
  // A review that goes without being closed (the window closes) keeps its edited title too.
  ~LiveExpandedPanelOverlay() override;

  // The card within an area of `area`: 64 less on each axis, never under 360 by 420 nor over 920 by 760.
  static QSize cardSize(const QSize& area);
  QRect cardRect() const;
  bool isReviewOnly() const { return reviewOnly_; }

  SymbolGlyph* modeIcon() const { return icon_; }
  // The live title, or (in a review) the title field; the other is null.
  QLabel* titleLabel() const { return title_; }
  QLineEdit* titleField() const { return titleField_; }
  QLabel* timeLabel() const { return time_; }
  // Review only: the running recording's badge and the record control, one of them shown.
  QWidget* elapsedBadge() const { return badge_; }
  TarnwickPlainButton* recordButton() const { return record_; }
  // Live only: the stop control, or the spinner while stopping, only while a session runs.
  TarnwickPlainButton* stopButton() const { return stop_; }
  QWidget* stoppingSpinner() const { return stopping_; }
  TarnwickPlainButton* copyButton() const { return copy_; }
  TarnwickPlainButton* revealButton() const { return reveal_; }
  TarnwickPlainButton* closeButton() const { return close_; }
  LivePanelView* panel() const { return panel_; }

  const QString& reviewTitleDraft() const { return draft_; }
  bool transcriptCopied() const { return transcriptCopied_; }
  // Copies what the panel shows with timestamps; nothing happens when it is empty.
  void copyTranscript();
  // The close control and the backdrop: the review's flag in a review, else the expanded one.
  void dismiss();

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QWidget* makeHeader(QWidget* parent);
  void refresh();
  void refillDraft();
  void saveDraft();
  bool isPresented() const;

  QPointer<LiveModeStore> store_;
  LivePanelActions actions_;
  bool reviewOnly_;
  Clock& clock_;
  QWidget* card_ = nullptr;
  SymbolGlyph* icon_ = nullptr;
  QLabel* title_ = nullptr;
  QLineEdit* titleField_ = nullptr;
  QLabel* time_ = nullptr;
  QWidget* badge_ = nullptr;
  QLabel* badgeTime_ = nullptr;
  TarnwickPlainButton* record_ = nullptr;
  TarnwickPlainButton* stop_ = nullptr;
  QWidget* stopping_ = nullptr;
  TarnwickPlainButton* copy_ = nullptr;
  TarnwickPlainButton* reveal_ = nullptr;
  TarnwickPlainButton* close_ = nullptr;
  LivePanelView* panel_ = nullptr;
  bool transcriptCopied_ = false;
  // The review's title, the session it was filled for (its folder; none while none is loaded) and
  // whether the user has edited it for that session.
  QString draft_;
  std::optional<QString> draftSession_;
  bool draftEdited_ = false;
  // The flag that presents the card was cleared: the draft has been saved once for it.
  bool dismissed_ = false;
};
