#pragma once

#include "app/views/controls/TarnwickPlainButton.h"

#include <optional>

class QBoxLayout;

// A plain button whose label is a row or column of widgets (texts, symbols, key badges, whole
// cards): the widgets draw themselves and never take the mouse, so the whole rectangle is the
// button. It may sit on a fill and an outline of its own.
class PlainContentButton : public TarnwickPlainButton {
  Q_OBJECT
 public:
  struct Look {
    std::optional<DynamicColor> fill;
    double fillOpacity = 1;
    std::optional<DynamicColor> outline;
    double outlineOpacity = 1;
    double cornerRadius = 6;
  };

  explicit PlainContentButton(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

  // Where the label's widgets go; its margins are the button's padding.
  QBoxLayout* content() const { return content_; }
  void setLook(const Look& look);
  const Look& look() const { return look_; }
  // Paints a look's fill and outline into a rectangle; grounds that are no button share it.
  static void paintLook(QPainter& painter, const QRectF& rect, const Look& look);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  QSize labelSize() const override { return {}; }
  void paintLabel(QPainter&, const QRectF&) override {}
  void paintEvent(QPaintEvent* event) override;
  void childEvent(QChildEvent* event) override;

 private:
  QBoxLayout* content_;
  Look look_;
};
