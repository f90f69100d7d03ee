#pragma once

#include "app/style/Palette.h"
#include "app/views/controls/TarnwickPlainButton.h"

#include <QWidget>

#include <optional>

class QVariantAnimation;

// One control of the narration player bar: a fixed-size rounded square in the plain button style
// with its own fill, a glyph (or a short text) centred in it, and, on the main button, a progress
// line along its bottom edge. Its accessible value (a percentage, "On", "Selected") is read by
// screen readers after its name; its tooltip is its help text. Disabled, it is drawn dimmed.
class AudioPlayerBarButton : public TarnwickPlainButton {
  Q_OBJECT
 public:
  static constexpr double disabledOpacity = 0.45;
  // The indeterminate line: a nominal 4-pixel line squeezed to 35 % towards the bottom edge, with
  // a segment of 40 % of the width sweeping across once a second.
  static constexpr double indeterminateHeight = 4 * 0.35;
  static constexpr double indeterminateSegment = 0.4;
  static constexpr int indeterminatePeriodMs = 1000;
  static constexpr double determinateHeight = 2;

  AudioPlayerBarButton(QSize size, double cornerRadius, QWidget* parent = nullptr);

  // The fill behind the glyph; none leaves the square clear.
  void setFill(const std::optional<DynamicColor>& fill, double opacity = 1);
  std::optional<QColor> fillColor() const;
  // The symbol and its colour, redrawn only when they change (the bar sets them on every change
  // of the voice store).
  void setGlyph(const QString& symbolName);
  void setGlyphColor(const DynamicColor& color);

  // The glyph's look while it pulses: opacity and scale about the centre (1 and 1 at rest).
  double glyphOpacity() const { return glyphOpacity_; }
  double glyphScale() const { return glyphScale_; }
  void setGlyphLook(double opacity, double scale);

  // The progress line: a share of the width filled (clamped to 0 ... 1), indeterminate, or none.
  enum class Progress { none, determinate, indeterminate };
  void setProgress(Progress kind, double fraction = 0);
  Progress progress() const { return progress_; }
  // How wide the determinate line is drawn, in pixels.
  double progressWidth() const;
  bool isProgressAnimating() const;

  QString accessibleValue() const;
  void setAccessibleValue(const QString& value);

  QSize sizeHint() const override { return size_; }

 protected:
  void paintLabel(QPainter& painter, const QRectF& rect) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void updateProgressAnimation();

  QSize size_;
  double cornerRadius_;
  std::optional<DynamicColor> fill_;
  double fillOpacity_ = 1;
  std::optional<DynamicColor> glyphColor_;
  double glyphOpacity_ = 1;
  double glyphScale_ = 1;
  Progress progress_ = Progress::none;
  double fraction_ = 0;
  QVariantAnimation* sweep_ = nullptr;
};

// A row of player-bar controls that screen readers take as one group with a name and a value
// ("Reading view", "Karaoke, current word ..."). It may paint a rounded fill with a 1-pixel border
// behind its controls.
class AudioPlayerBarGroup : public QWidget {
  Q_OBJECT
 public:
  explicit AudioPlayerBarGroup(QWidget* parent = nullptr);

  void setFrame(const DynamicColor& fill, const DynamicColor& border, double cornerRadius);

  QString accessibleValue() const;
  void setAccessibleValue(const QString& value);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<DynamicColor> fill_;
  std::optional<DynamicColor> border_;
  double cornerRadius_ = 0;
};
