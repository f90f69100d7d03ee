/*
 * Draws one control of the player bar and the frame around a group of controls. The button's
 * setters store what to show and ask for a repaint only when it differs from what is stored;
 * paintLabel then builds the picture from that state. A change of progress, a show and a hide meet
 * in updateProgressAnimation, so the moving line costs repaints only while it can be seen.
 * Accessible values have no field here: both classes read and write them through AccessibleValue.
 */
#include "narration/views/AudioPlayerBarButton.h"

#include "app/views/controls/AccessibleValue.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

AudioPlayerBarButton::AudioPlayerBarButton(QSize size, double cornerRadius, QWidget* parent)
    : TarnwickPlainButton(QString(), parent), size_(size), cornerRadius_(cornerRadius) {
  AccessibleValue::serve(QStringLiteral("AudioPlayerBarButton"), QAccessible::Button);
  setFixedSize(size);
  setFocusPolicy(Qt::NoFocus);
}

void AudioPlayerBarButton::setFill(const std::optional<DynamicColor>& fill, double opacity) {
  // Presence is compared first: the colours are dereferenced only when both the new and the stored
  // fill exist.
  const bool same = fill.has_value() == fill_.has_value() && opacity == fillOpacity_ &&
                    (!fill || (fill->light == fill_->light && fill->dark == fill_->dark));
  if (same) return;
  fill_ = fill;
  fillOpacity_ = opacity;
  update();
}

void AudioPlayerBarButton::setGlyph(const QString& symbolName) {
  if (symbolName != symbol()) setSymbol(symbolName);
}

// Compares with the last colour given here, not with the button's actual foreground, so colour
// changes need to come through this method. The first call finds nothing stored and goes through.
void AudioPlayerBarButton::setGlyphColor(const DynamicColor& color) {
  if (glyphColor_ && glyphColor_->light == color.light && glyphColor_->dark == color.dark) return;
  glyphColor_ = color;
  setForeground(color);
}

std::optional<QColor> AudioPlayerBarButton::fillColor() const {
  if (!fill_) return std::nullopt;
  return withOpacity(fill_->current(), fillOpacity_);
}

void AudioPlayerBarButton::setGlyphLook(double opacity, double scale) {
  if (opacity == glyphOpacity_ && scale == glyphScale_) return;
  glyphOpacity_ = opacity;
  glyphScale_ = scale;
  update();
}

void AudioPlayerBarButton::setProgress(Progress kind, double fraction) {
  if (kind == progress_ && fraction == fraction_) return;
  progress_ = kind;
  fraction_ = fraction;
  // Reads progress_, so the new kind must be stored before this call.
  updateProgressAnimation();
  update();
}

// For a button 40 pixels wide, 0.25 gives 10 and 1.7 gives 40. NaN needs its own test because
// std::clamp would pass it through.
double AudioPlayerBarButton::progressWidth() const {
  if (progress_ != Progress::determinate) return 0;
  // A share that is not a number draws nothing.
  const double share = std::isnan(fraction_) ? 0.0 : std::clamp(fraction_, 0.0, 1.0);
  return size_.width() * share;
}

bool AudioPlayerBarButton::isProgressAnimating() const {
  return sweep_ && sweep_->state() == QAbstractAnimation::Running;
}

QString AudioPlayerBarButton::accessibleValue() const { return AccessibleValue::of(*this); }

void AudioPlayerBarButton::setAccessibleValue(const QString& value) { AccessibleValue::set(*this, value); }

// Brings the sweep in line with the current kind and visibility, and may be called repeatedly. The
// animation is created at the first need, belongs to the button and loops until stopped; after a
// stop it begins again from 0.
void AudioPlayerBarButton::updateProgressAnimation() {
  const bool wanted = progress_ == Progress::indeterminate && isVisible();
  if (wanted && !sweep_) {
    sweep_ = new QVariantAnimation(this);
    sweep_->setStartValue(0.0);
    sweep_->setEndValue(1.0);
    sweep_->setDuration(indeterminatePeriodMs);
    sweep_->setLoopCount(-1);
    connect(sweep_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  }
  if (!sweep_) return;
  if (wanted && sweep_->state() != QAbstractAnimation::Running) sweep_->start();
  if (!wanted) sweep_->stop();
}

void AudioPlayerBarButton::showEvent(QShowEvent* event) {
  // The base class goes first; isVisible() already reports the new state when Qt delivers a show
  // or hide event.
  TarnwickPlainButton::showEvent(event);
  updateProgressAnimation();
}

void AudioPlayerBarButton::hideEvent(QHideEvent* event) {
  TarnwickPlainButton::hideEvent(event);
  updateProgressAnimation();
}

// Paints fill, glyph and progress line in that order. The outer save holds the dimming of a
// disabled button, which covers all three; the inner one confines the pulse to the glyph. Disabled
// at 0.45 with a glyph opacity of 0.55, the glyph is drawn at about 0.25 and the fill still at
// 0.45.
void AudioPlayerBarButton::paintLabel(QPainter& painter, const QRectF& rect) {
  painter.save();
  if (!isEnabled()) painter.setOpacity(painter.opacity() * disabledOpacity);
  if (const std::optional<QColor> fill = fillColor()) {
    QPainterPath shape;
    shape.addRoundedRect(rect, cornerRadius_, cornerRadius_);
    painter.fillPath(shape, *fill);
  }

  painter.save();
  painter.setOpacity(painter.opacity() * glyphOpacity_);
  if (glyphScale_ != 1) {
    // Moving the origin to the centre and back keeps the glyph centred while it grows.
    painter.translate(rect.center());
    painter.scale(glyphScale_, glyphScale_);
    painter.translate(-rect.center());
  }
  TarnwickPlainButton::paintLabel(painter, rect);
  painter.restore();

  const QColor accent = Palette::accent();
  if (progress_ == Progress::determinate) {
    painter.fillRect(QRectF(rect.left(), rect.bottom() - determinateHeight, progressWidth(), determinateHeight),
                     accent);
  } else if (progress_ == Progress::indeterminate) {
    const QRectF track(rect.left(), rect.bottom() - indeterminateHeight, rect.width(), indeterminateHeight);
    painter.fillRect(track, withOpacity(accent, 0.25));
    const double sweep = sweep_ ? sweep_->currentValue().toDouble() : 0.0;
    const double width = track.width() * indeterminateSegment;
    // The segment starts and ends just outside the track, so the jump back at each loop is not
    // seen. With a track of 100 and a segment of 40, left runs from -40 through 30 at half time to
    // 100; the intersection cuts off what lies outside.
    const double left = track.left() + sweep * (track.width() + width) - width;
    painter.fillRect(QRectF(left, track.top(), width, track.height()).intersected(track), accent);
  }
  painter.restore();
}

AudioPlayerBarGroup::AudioPlayerBarGroup(QWidget* parent) : QWidget(parent) {
  AccessibleValue::serve(QStringLiteral("AudioPlayerBarGroup"), QAccessible::Grouping);
}

void AudioPlayerBarGroup::setFrame(const DynamicColor& fill, const DynamicColor& border, double cornerRadius) {
  fill_ = fill;
  border_ = border;
  cornerRadius_ = cornerRadius;
  update();
}

QString AudioPlayerBarGroup::accessibleValue() const { return AccessibleValue::of(*this); }

void AudioPlayerBarGroup::setAccessibleValue(const QString& value) { AccessibleValue::set(*this, value); }

void AudioPlayerBarGroup::paintEvent(QPaintEvent*) {
  // Until setFrame is called the group paints nothing and only holds its controls.
  if (!fill_ && !border_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The 1-pixel border lies inside the frame.
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(frame, cornerRadius_, cornerRadius_);
  if (fill_) painter.fillPath(shape, fill_->current());
  if (border_) {
    // The pen is centred on the path, so the half-pixel inset puts the line's outer edge on the
    // widget's edge instead of beyond it.
    painter.setPen(QPen(border_->current(), 1));
    painter.drawPath(shape);
  }
}
