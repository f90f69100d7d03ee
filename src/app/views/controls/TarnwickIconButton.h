#pragma once

#include "app/views/controls/TarnwickPlainButton.h"

#include <optional>

// A toolbar or panel button that shows only a symbol: the symbol in the 13-point semibold token,
// in its foreground colour, centred in a `size` by `size` square that is all hit area, on the
// surface colour while active, clipped to a 6-point rounded square, in the plain style. Its
// tooltip and accessible name are its label; its accessible description is its hint or empty.
// The action is the clicked() signal.
class TarnwickIconButton : public TarnwickPlainButton {
  Q_OBJECT
 public:
  TarnwickIconButton(const QString& symbol, const QString& label, double size, QWidget* parent = nullptr);

  const QString& label() const { return label_; }
  void setLabel(const QString& label);
  const std::optional<QString>& hint() const { return hint_; }
  void setHint(const std::optional<QString>& hint);

  bool isActive() const { return active_; }
  void setActive(bool active);

  QSize sizeHint() const override;

 protected:
  QSize labelSize() const override;
  void paintLabel(QPainter& painter, const QRectF& rect) override;

 private:
  QString label_;
  std::optional<QString> hint_;
  int side_;
  bool active_ = false;
};
