/*
 * Lays out one plain button per title and paints the frame and the chosen segment's fill beneath
 * them. A click goes through setCurrentIndex(), which recolours the titles and repaints, and then
 * emits chosen(). Until a click or a call from outside, no segment is chosen.
 */
#include "app/views/controls/SegmentedPicker.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/TarnwickPlainButton.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

SegmentedPicker::SegmentedPicker(const QStringList& segments, QWidget* parent) : QWidget(parent) {
  setFixedHeight(height);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(0);
  for (const QString& title : segments) {
    auto* button = new TarnwickPlainButton(title, this);
    button->setFont(FontToken::ui11Medium());
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    const int index = int(segments_.size());
    connect(button, &QAbstractButton::clicked, this, [this, index] {
      if (index == current_) return;
      // The index changes before the signal goes out, so a listener that reads currentIndex() gets
      // the new segment.
      setCurrentIndex(index);
      emit chosen(index);
    });
    row->addWidget(button, 1);
    segments_.append(button);
  }
  restyle();
}

void SegmentedPicker::setCurrentIndex(int index) {
  // The range is not checked: an index outside the row, such as -1, leaves all titles muted, and
  // segment() then gives null, so no fill is painted.
  if (index == current_) return;
  current_ = index;
  restyle();
  update();
}

void SegmentedPicker::restyle() {
  for (int i = 0; i < segments_.size(); ++i) {
    segments_[i]->setForeground(i == current_ ? Palette::ink() : Palette::mutedInk());
  }
}

void SegmentedPicker::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath frame;
  // Half a pixel inwards, the 1-pixel outline falls on whole pixels and is not cut off at the
  // widget's edge.
  frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
  painter.fillPath(frame, Palette::surface().current());
  painter.setPen(QPen(Palette::hairline().current(), 1));
  painter.drawPath(frame);
  if (TarnwickPlainButton* chosenSegment = segment(current_)) {
    QPainterPath fill;
    // The row's margin of 2 comes off the radius, 6 - 2 = 4, so the inner corners run parallel to
    // the frame's.
    fill.addRoundedRect(QRectF(chosenSegment->geometry()), cornerRadius - 2, cornerRadius - 2);
    painter.fillPath(fill, Palette::canvas().current());
    painter.setPen(QPen(withAlpha(Palette::accent(), 0.55), 1));
    painter.drawPath(fill);
  }
}
