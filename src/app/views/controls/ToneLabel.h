#pragma once

#include "app/style/Palette.h"

#include <QLabel>

// A label drawn in a palette colour (at an opacity) resolved for the appearance in effect each
// time it is drawn, so it follows a switch between light and dark while on screen. Plain text
// keeps its colour under the application's style sheet too.
class ToneLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ToneLabel(const DynamicColor& color, double opacity = 1, QWidget* parent = nullptr);

  // The colour it is drawn in now.
  QColor currentColor() const;
  void setColor(const DynamicColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DynamicColor color_;
  double opacity_;
};

// A tone label showing `text` in a font and colour, named for tests; with `wraps` it wraps over as
// many lines as it needs.
ToneLabel* makeToneLabel(const QString& text, const QFont& font, const DynamicColor& color, const char* name,
                         QWidget* parent, bool wraps = false);
