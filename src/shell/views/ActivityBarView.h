#pragma once

#include "app/views/controls/TarnwickPlainButton.h"
#include "shell/ActivityBar.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class ActivityBarButton;
class SettingsStore;
class UIStore;

// The 44-wide column of tool buttons at the window's trailing edge.
class ActivityBarView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int width = 44;

  ActivityBarView(UIStore& ui, const SettingsStore& settings, ActivityBar::Actions actions,
                  std::function<bool()> liveRunning, QWidget* parent = nullptr);

  ActivityBarButton* button(ActivityBar::Item item) const { return buttons_.value(int(item)); }
  // Live mode started or stopped: the Audio item's dot follows.
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  UIStore& ui_;
  ActivityBar::Actions actions_;
  std::function<bool()> liveRunning_;
  QHash<int, QPointer<ActivityBarButton>> buttons_;
};

// One item, in the plain button style: the symbol, the accent bar while active and, on Audio,
// the recording dot.
class ActivityBarButton : public TarnwickPlainButton {
  Q_OBJECT
 public:
  ActivityBarButton(const ActivityBar::ItemInfo& info, QWidget* parent = nullptr);

  const ActivityBar::ItemInfo& info() const { return info_; }
  bool isActive() const { return active_; }
  bool showsRecordingDot() const { return dot_; }
  void setState(bool active, bool dot);

 protected:
  QSize labelSize() const override;
  void paintLabel(QPainter& painter, const QRectF& rect) override;
  std::pair<QString, int> shownSymbol() const override;

 private:
  ActivityBar::ItemInfo info_;
  bool active_ = false;
  bool dot_ = false;
};
