#include "shell/views/LiveRecordingIndicator.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/SoftShadow.h"
#include "platform/desktop/ReduceMotion.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace {
constexpr double dotSide = 8;
constexpr double spacing = 6;
constexpr double horizontalPadding = 10;
constexpr double verticalPadding = 6;
constexpr double shadowOpacity = 0.25;
constexpr double pillShadowBlur = 8;
const QPointF pillShadowOffset(0, 3);

const QString& recText() {
  static const QString text = QStringLiteral("REC");
  return text;
}

const QFont& recFont() { return FontToken::ui10Bold(); }

const QFont& elapsedFont() {
  static const QFont font = FontToken::make(10, QFont::Medium, FontToken::Design::monospaced);
  return font;
}
}  // namespace

LiveRecordingIndicator::LiveRecordingIndicator(QString elapsed, std::function<void()> onTap, QWidget* parent)
    : TarnwickPlainButton(QString(), parent), elapsed_(std::move(elapsed)) {
  setObjectName(QStringLiteral("liveRecordingIndicator"));
  setToolTip(QStringLiteral("Live Mode recording — click to show transcript"));
  setAccessibleName(QStringLiteral("Live Mode recording"));
  setPadding(SoftShadow::margins(pillShadowBlur, pillShadowOffset));
  connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
    if (onTap) onTap();
  });
  // Full to dimmed and back, 0.8 s each way, eased at both ends, for as long as it is shown.
  pulse_ = new QVariantAnimation(this);
  pulse_->setStartValue(0.0);
  pulse_->setEndValue(2.0);
  pulse_->setDuration(2 * pulseHalfMs);
  pulse_->setLoopCount(-1);
  connect(pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    const double phase = value.toDouble();
    const double there = QEasingCurve(QEasingCurve::InOutSine).valueForProgress(phase <= 1 ? phase : 2 - phase);
    dotOpacity_ = 1 - (1 - dimmedDotOpacity) * there;
    update();
  });
}

void LiveRecordingIndicator::setElapsed(const QString& elapsed) {
  if (elapsed == elapsed_) return;
  elapsed_ = elapsed;
  updateGeometry();
  update();
}

void LiveRecordingIndicator::showEvent(QShowEvent* event) {
  TarnwickPlainButton::showEvent(event);
  if (pulse_->state() == QAbstractAnimation::Stopped && !ReduceMotion::enabled()) pulse_->start();
}

QSize LiveRecordingIndicator::labelSize() const {
  const QFontMetricsF rec(recFont());
  const QFontMetricsF time(elapsedFont());
  const double width = horizontalPadding + dotSide + spacing + rec.horizontalAdvance(recText()) + spacing +
                       time.horizontalAdvance(elapsed_) + horizontalPadding;
  const double height = verticalPadding + std::max({dotSide, rec.height(), time.height()}) + verticalPadding;
  return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

QRectF LiveRecordingIndicator::pillRect() const {
  const QMargins room = SoftShadow::margins(pillShadowBlur, pillShadowOffset);
  return QRectF(QRect(QPoint(room.left(), room.top()), labelSize()));
}

bool LiveRecordingIndicator::hitButton(const QPoint& position) const { return pillRect().contains(position); }

void LiveRecordingIndicator::paintLabel(QPainter& painter, const QRectF& rect) {
  const QRectF pill(rect.topLeft(), QSizeF(labelSize()));
  const double radius = pill.height() / 2;
  QColor shadow(Qt::black);
  shadow.setAlphaF(float(shadowOpacity));
  SoftShadow::paint(painter, pill, radius, shadow, pillShadowBlur, pillShadowOffset);
  QPainterPath capsule;
  capsule.addRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  painter.fillPath(capsule, withOpacity(Palette::canvas().current(), 0.97));
  painter.setPen(QPen(Palette::hairline().current(), 1));
  painter.drawPath(capsule);

  double x = pill.left() + horizontalPadding;
  const double middle = pill.center().y();
  painter.setPen(Qt::NoPen);
  painter.setBrush(withOpacity(Palette::systemRed().current(), dotOpacity_));
  painter.drawEllipse(QRectF(x, middle - dotSide / 2, dotSide, dotSide));
  x += dotSide + spacing;
  const auto drawText = [&](const QString& text, const QFont& font, const QColor& color) {
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QPointF(x, middle + (metrics.ascent() - metrics.descent()) / 2), text);
    x += metrics.horizontalAdvance(text) + spacing;
  };
  drawText(recText(), recFont(), Palette::ink().current());
  drawText(elapsed_, elapsedFont(), Palette::mutedInk().current());
}
