#pragma once

#include "shell/views/ViewSlots.h"
#include "threads/records/PassageThread.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class AppState;
class PassageThreadCardView;
class QLabel;

// A passage thread at full size, as the window's modal: a header ("Passage thread", "p. N · M
// messages" and Collapse) over the thread's expanded card, or "Thread unavailable" once the thread
// the window expanded is gone. At most 1040 by 780, centred, rounded and shadowed. Collapsing
// returns to the document, where the thread's card stays open in the margin. An archived thread of
// the shown document is shown to be read, without the composer and the actions that change it.
// Main thread.
class ExpandedPassageThreadView : public QWidget, public ShadowedView {
  Q_OBJECT
 public:
  static constexpr int maximumWidth = 1040;
  static constexpr int maximumHeight = 780;
  static constexpr double cornerRadius = 14;
  static constexpr double shadowBlur = 28;
  static constexpr double shadowDrop = 12;
  static constexpr double shadowOpacity = 0.35;

  explicit ExpandedPassageThreadView(AppState& state, QWidget* parent = nullptr);

  // "p. 1 · 2 messages"; empty while no thread is shown.
  QString subtitle() const;
  PassageThreadCardView* card() const { return card_; }
  bool showsUnavailable() const { return unavailable_ != nullptr; }
  QMargins shadowMargins() const override { return {}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void sync();
  void collapse();
  // Where the panel goes in the space given: its largest size, centred.
  QRect panelRect() const;

  QPointer<AppState> state_;
  std::optional<QString> shownId_;
  // The archived thread shown, as the database gave it.
  std::optional<PassageThread> archived_;
  bool built_ = false;
  QWidget* panel_ = nullptr;
  QLabel* subtitle_ = nullptr;
  PassageThreadCardView* card_ = nullptr;
  QWidget* unavailable_ = nullptr;
};
