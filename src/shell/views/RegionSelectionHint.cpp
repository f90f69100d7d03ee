/*
 * Builds and paints a standalone pill of a symbol and two texts, without the shared region panel.
 * The constructor lays out the labels and then has applyColours() colour them; changeEvent() calls
 * the same method when the application's palette changes. The background is separate: paintEvent()
 * draws it and reads the accent anew each time.
 */
#include "shell/views/RegionSelectionHint.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "platform/Symbols.h"

#include <QEvent>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QThread>

#include <cmath>

namespace {
// Starts from the label's own palette, so its other colour roles stay as they were.
void setHintTextColour(QLabel* label, const QColor& colour) {
  QPalette colours = label->palette();
  colours.setColor(QPalette::WindowText, colour);
  label->setPalette(colours);
}
}  // namespace

RegionSelectionHint::RegionSelectionHint(QWidget* parent) : QWidget(parent) {
  Q_ASSERT(thread() == QThread::currentThread());
  setObjectName(QStringLiteral("regionSelectionHint"));
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(horizontalPadding, 0, horizontalPadding, 0);
  row->setSpacing(spacing);
  symbol_ = new QLabel(this);
  symbol_->setObjectName(QStringLiteral("symbol"));
  row->addWidget(symbol_, 0, Qt::AlignVCenter);
  title_ = new QLabel(title(), this);
  title_->setFont(FontToken::ui12Semibold());
  row->addWidget(title_, 0, Qt::AlignVCenter);
  cancel_ = new QLabel(cancelHint(), this);
  cancel_->setFont(FontToken::ui11());
  row->addWidget(cancel_, 0, Qt::AlignVCenter);
  setFixedHeight(pillHeight);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Last, because it writes to all three labels, which must exist by then.
  applyColours();
}

void RegionSelectionHint::applyColours() {
  const QColor ink = Palette::ink().current();
  const int side = int(std::lround(QFontInfo(FontToken::ui12Semibold()).pixelSize() * 1.2));
  // The ink is drawn into the pixmap, so a new ink needs a new glyph. Its side follows the title's
  // font: 12 pixels give 14.4, rounded to 14.
  symbol_->setPixmap(Symbols::glyph(symbol(), side, ink, devicePixelRatioF()));
  symbol_->setFixedSize(side, side);
  setHintTextColour(title_, ink);
  setHintTextColour(cancel_, Palette::mutedInk().current());
}

void RegionSelectionHint::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Inset by half the pen's width: at a height of 34 the path runs from 0.5 to 33.5 and the
  // outline covers 0 to 34.
  const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(pill, cornerRadius, cornerRadius);
  painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, float(fillOpacity)));
  QColor outline = Palette::accent();
  outline.setAlphaF(float(outlineOpacity));
  painter.setPen(QPen(outline, 1));
  // A new painter has no brush, so this adds the outline without filling the pill a second time.
  painter.drawPath(shape);
}

void RegionSelectionHint::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ApplicationPaletteChange) applyColours();
  QWidget::changeEvent(event);
}
