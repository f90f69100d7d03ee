/*
 * Lays out and paints a rounded panel inside a widget that is larger by the shadow's margins. The
 * constructor turns the chrome's measures into row margins and a fixed height; subclasses then
 * fill the row, whose contents decide the width. Painting, the size hint and placement all use
 * shadowMargins(), so the drawn panel, its row and its position agree.
 */
#include "shell/views/RegionPanelView.h"

#include "app/style/Palette.h"
#include "app/views/controls/AppearanceColour.h"
#include "app/views/controls/SoftShadow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

RegionPanelView::RegionPanelView(const Chrome& chrome, QWidget* parent) : QWidget(parent), chrome_(chrome) {
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  row_ = new QHBoxLayout(this);
  const QMargins shadow = shadowMargins();
  // Above and below, the margins hold the shadow alone, so the items centre on the panel and not
  // on the whole widget.
  row_->setContentsMargins(shadow.left() + chrome_.horizontalPadding, shadow.top(),
                           shadow.right() + chrome_.horizontalPadding, shadow.bottom());
  row_->setSpacing(chrome_.spacing);
  setFixedHeight(chrome_.height + shadow.top() + shadow.bottom());
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QMargins RegionPanelView::shadowMargins() const {
  return SoftShadow::margins(chrome_.shadowBlur, QPointF(0, chrome_.shadowDrop));
}

QRect RegionPanelView::panelRect() const { return rect().marginsRemoved(shadowMargins()); }

QSize RegionPanelView::sizeHint() const {
  const QMargins shadow = shadowMargins();
  return QSize(row_->sizeHint().width(), chrome_.height + shadow.top() + shadow.bottom());
}

void RegionPanelView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF panel = panelRect();
  QColor shadow(Qt::black);
  shadow.setAlphaF(float(chrome_.shadowOpacity));
  SoftShadow::paint(painter, panel, cornerRadius, shadow, chrome_.shadowBlur, QPointF(0, chrome_.shadowDrop));
  QPainterPath shape;
  shape.addRoundedRect(panel, cornerRadius, cornerRadius);
  QColor fill = Palette::canvas().current();
  fill.setAlphaF(float(chrome_.fillOpacity));
  painter.fillPath(shape, fill);
  QColor border = Palette::accent();
  border.setAlphaF(float(chrome_.borderOpacity));
  painter.setPen(QPen(border, 1));
  painter.setBrush(Qt::NoBrush);
  // A 1-wide pen straddles its path; moving the path in by 0.5 keeps the border inside the panel's
  // edge.
  painter.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}

// With `top` 58 and, say, 10 of shadow above, the widget starts 48 below the area's top and the
// panel 58. A row wider than the area is cut to its width.
QRect RegionPanelView::placedIn(const QRect& area, int top) const {
  const QSize size = sizeHint().boundedTo(area.size());
  return QRect(area.left() + (area.width() - size.width()) / 2, area.top() + top - shadowMargins().top(), size.width(),
               size.height());
}

// The panel owns the label as its child, but the caller still has to add it to the row.
QLabel* RegionPanelView::inkLabel(const QString& text, const QFont& font) {
  auto* label = new QLabel(text, this);
  label->setFont(font);
  followAppearance(label, QPalette::WindowText, Palette::ink());
  return label;
}
