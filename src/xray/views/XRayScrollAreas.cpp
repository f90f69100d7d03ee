#include "xray/views/XRayScrollAreas.h"

#include "shell/views/PanelScrollerStyle.h"

#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

XRayDetailScrollArea::XRayDetailScrollArea(QWidget* content, int maximumContentHeight, QWidget* parent)
    : QScrollArea(parent), maximumContentHeight_(maximumContentHeight) {
  setWidget(content);
  setWidgetResizable(true);
  applyMinimalPanelScrollerStyle(this);
  setSizePolicy(QSizePolicy::Preferred,
                maximumContentHeight == unbounded ? QSizePolicy::Expanding : QSizePolicy::Preferred);
}

int XRayDetailScrollArea::contentHeight() const {
  const QWidget* content = widget();
  if (!content) return 0;
  return contentHeightAt(contentsRect().width() > 0 ? contentsRect().width() : content->sizeHint().width());
}

int XRayDetailScrollArea::contentHeightAt(int width) const {
  const QWidget* content = widget();
  if (!content) return 0;
  // The whole width: content that fits needs no scroll bar, and content that does not is cut to
  // the maximum height anyway.
  return content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
}

int XRayDetailScrollArea::heightForWidth(int width) const {
  const QMargins frame = contentsMargins();
  // Measured beside the scroll bar: the area keeps its bar once shown while the content at the
  // narrower width would not fit, so a height that fits at the full width alone leaves it on.
  const int bar = verticalScrollBar()->sizeHint().width();
  return std::min(contentHeightAt(width - frame.left() - frame.right() - bar), maximumContentHeight_);
}

QSize XRayDetailScrollArea::sizeHint() const {
  const int width = widget() ? widget()->sizeHint().width() : 0;
  return QSize(width, std::min(contentHeight(), maximumContentHeight_));
}

QSize XRayDetailScrollArea::minimumSizeHint() const { return QSize(0, 0); }

void XRayDetailScrollArea::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  // Wrapped text makes the content's height follow the width.
  if (event->size().width() != laidOutWidth_) {
    laidOutWidth_ = event->size().width();
    updateGeometry();
  }
}

XRayTableScrollArea::XRayTableScrollArea(QWidget* content, QWidget* parent) : QScrollArea(parent) {
  setWidget(content);
  setWidgetResizable(false);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

bool XRayTableScrollArea::scrollsSideways() const { return widget() && widget()->width() > viewport()->width(); }

QSize XRayTableScrollArea::sizeHint() const {
  const QSize content = widget() ? widget()->sizeHint() : QSize();
  const int bar = scrollsSideways() || width() <= 0 ? horizontalScrollBar()->sizeHint().height() : 0;
  return QSize(content.width(), content.height() + bar);
}

QSize XRayTableScrollArea::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void XRayTableScrollArea::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  // The room for the scroll bar comes and goes with the width.
  updateGeometry();
}
