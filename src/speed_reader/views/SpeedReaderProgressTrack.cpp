/*
 * Paints the session's progress as a thin bar and turns presses and drags on it into seeks. It
 * keeps no position of its own: a seek goes to the session, whose change signal brings the
 * repaint.
 */
#include "speed_reader/views/SpeedReaderProgressTrack.h"

#include "app/state/UIStore.h"
#include "app/style/Palette.h"
#include "speed_reader/SpeedReaderSession.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

SpeedReaderProgressTrack::SpeedReaderProgressTrack(SpeedReaderSession* session, UIStore* ui, QWidget* parent)
    : QWidget(parent), session_(session), ui_(ui) {
  setObjectName(QStringLiteral("progressTrack"));
  setFixedHeight(trackHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  if (session) connect(session, &Store::changed, this, qOverload<>(&QWidget::update));
  if (ui) connect(ui, &Store::changed, this, qOverload<>(&QWidget::update));
}

void SpeedReaderProgressTrack::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF track(rect());
  const bool dark = ui_ && ui_->isDarkMode();
  painter.fillRect(track, dark ? QColor::fromRgbF(1, 1, 1, 0.06f) : withOpacity(Palette::hairline().current(), 0.55));
  // At a fraction of 0.25 a track 800 wide is filled for 200. The gradient spans only the filled
  // part, so the full accent lies at its leading end.
  const double filled = track.width() * (session_ ? session_->progressFraction() : 0);
  if (filled <= 0) return;
  QLinearGradient fill(0, 0, filled, 0);
  fill.setColorAt(0, withOpacity(Palette::accent(), 0.7));
  fill.setColorAt(1, Palette::accent());
  painter.fillRect(QRectF(0, 0, filled, track.height()), fill);
}

// The raw x goes to the session together with the width, which lets the session work out the place
// without knowing the widget.
void SpeedReaderProgressTrack::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  if (session_) session_->seek(event->position().x(), width());
}

void SpeedReaderProgressTrack::mouseMoveEvent(QMouseEvent* event) {
  // A move event reports no button of its own, so the held buttons are tested. While held, the
  // drag goes on past the edges, and x can then be negative or beyond the width.
  if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
  if (session_) session_->seek(event->position().x(), width());
}
