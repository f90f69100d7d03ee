#pragma once

#include "app/views/controls/ToneLabel.h"

#include <QMargins>

// Accent text on a faint rounded accent tile, as small counts and page badges are drawn: the tile
// fills the label, the margins are the room around the text. Fixed to its text's size.
class AccentTileLabel : public ToneLabel {
  Q_OBJECT
 public:
  static constexpr double tileOpacity = 0.12;

  AccentTileLabel(const QString& text, const QFont& font, double cornerRadius, const QMargins& margins,
                  QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double cornerRadius_;
};
