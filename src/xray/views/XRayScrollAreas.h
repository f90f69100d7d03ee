#pragma once

#include <QScrollArea>

#include <limits>

// The detail's vertical scroll area, in the panel scroller style: as tall as its content up to
// `maximumContentHeight` (unbounded where the panel fills the window), scrolling what is taller.
class XRayDetailScrollArea : public QScrollArea {
  Q_OBJECT
 public:
  static constexpr int unbounded = std::numeric_limits<int>::max();

  XRayDetailScrollArea(QWidget* content, int maximumContentHeight, QWidget* parent = nullptr);

  // The height of the content at the present width.
  int contentHeight() const;
  QSize sizeHint() const override;
  // The content's height at `width`, up to the maximum: the docked panel asks before it is laid out.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int contentHeightAt(int width) const;

  int maximumContentHeight_;
  int laidOutWidth_ = -1;
};

// A sideways scroll area for content wider than the panel (the comparison table): its height is
// the content's, with room for the scroll bar while the content does not fit.
class XRayTableScrollArea : public QScrollArea {
  Q_OBJECT
 public:
  explicit XRayTableScrollArea(QWidget* content, QWidget* parent = nullptr);

  // Whether the content is wider than what is shown of it.
  bool scrollsSideways() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
};
