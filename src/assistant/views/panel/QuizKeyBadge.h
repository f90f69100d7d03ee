#pragma once

#include "app/style/Palette.h"
#include "app/views/controls/ToneLabel.h"

#include <QFont>
#include <QString>

class PlainContentButton;
class QWidget;

// The key badge of the study panel's quiz controls: the key at 11 points semibold, at least 20
// wide and 18 high, in a rectangle with 4-point corners. Selected, the text is in `color` on that
// colour at 10 % with a 65 % outline; otherwise muted text with a hairline outline. It shows a
// key and handles none.
class QuizKeyBadge : public ToneLabel {
  Q_OBJECT
 public:
  static constexpr int height = 18;
  static constexpr int minimumWidth = 20;

  QuizKeyBadge(const QString& key, const DynamicColor& color, bool selected, QWidget* parent = nullptr);

  bool isSelected() const { return selected_; }
  const DynamicColor& badgeColor() const { return badgeColor_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DynamicColor badgeColor_;
  bool selected_;
};

// The label of a wide quiz action: the title on one line (cut at its end when too long), a
// flexible space and the key's badge, not selected.
QWidget* quizActionLabel(const QString& title, const QString& key, const QFont& font, const DynamicColor& tint,
                         QWidget* parent);

// A wide quiz action: that label as the whole button, 10 in from the sides, as wide as its column
// and at least 40 high, on the surface in a rectangle with 6-point corners, outlined by the tint at
// 45 % when `tintedOutline`, else by the hairline.
PlainContentButton* quizActionButton(const QString& title, const QString& key, const QFont& font,
                                     const DynamicColor& tint, bool tintedOutline, const char* name, QWidget* parent);
