#pragma once

#include "app/style/Palette.h"

#include <QWidget>

#include <optional>

// One line of plain text that never wraps: when it does not fit, the part given by the elide
// mode gives way to an ellipsis. Drawn in its font and colour (the palette's text by default).
class ElidedLabel : public QWidget {
  Q_OBJECT
 public:
  explicit ElidedLabel(const QString& text = {}, Qt::TextElideMode mode = Qt::ElideRight, QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  void setText(const QString& text);
  // What is drawn instead when the text does not fit (itself shortened if it must); none by
  // default. The label still asks for the room of the whole text.
  void setShorterText(const QString& text);
  void setColor(const DynamicColor& color);
  // The text as drawn at the present width.
  QString shownText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QString text_;
  QString shorter_;
  Qt::TextElideMode mode_;
  std::optional<DynamicColor> color_;
};
