#pragma once

#include "app/views/controls/ToneLabel.h"

#include <QFont>

// A key as the speed reader and auto-scroll show it in their hints: the caption in the primary
// text colour on the well colour, in a 1-point border of radius 4, padded 7 a side for "Space"
// and 5 for any other key, at least 16 high. It only describes a key: it takes no clicks.
class KeyCap : public ToneLabel {
  Q_OBJECT
 public:
  KeyCap(const QString& caption, const QFont& font, QWidget* parent = nullptr);

  static constexpr int minimumHeight = 16;
  static constexpr double cornerRadius = 4;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
