#pragma once

#include "app/views/controls/TarnwickPlainButton.h"

#include <QString>

#include <functional>

class QVariantAnimation;

// The small "REC" pill that says a live session is recording while its panel is hidden; a
// click brings the panel back. It knows nothing of the stores: the host gives it the elapsed
// time and what a click does. The red dot pulses while it is shown, unless motion is reduced.
class LiveRecordingIndicator : public TarnwickPlainButton {
  Q_OBJECT
 public:
  static constexpr double dimmedDotOpacity = 0.35;
  static constexpr int pulseHalfMs = 800;

  LiveRecordingIndicator(QString elapsed, std::function<void()> onTap, QWidget* parent = nullptr);

  const QString& elapsed() const { return elapsed_; }
  // A new time keeps the pulse where it is.
  void setElapsed(const QString& elapsed);
  double dotOpacity() const { return dotOpacity_; }
  // The pill within the widget; the rest is room for its shadow.
  QRectF pillRect() const;

 protected:
  QSize labelSize() const override;
  void paintLabel(QPainter& painter, const QRectF& rect) override;
  bool hitButton(const QPoint& position) const override;
  void showEvent(QShowEvent* event) override;

 private:
  QString elapsed_;
  double dotOpacity_ = 1;
  QVariantAnimation* pulse_ = nullptr;
};
