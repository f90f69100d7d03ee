#pragma once

#include "threads/PassageThreadAnchorPosition.h"
#include "threads/records/PassageThread.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

class DocumentViewportController;
class PassageThreadController;
class PassageThreadStore;

// The margin marks of the shown PDF's passage threads: for every thread whose quote is on
// screen a round mark 16 px left of its page, level with the passage, and a tinted box around the
// quote (a thread whose quote is not on its page gets an orange mark at the page's top and no
// box). It lies over the whole document area, as the card rail does, and publishes where each
// mark stands (`visibleAnchors`) for the rail and Tab. The mouse reaches the document everywhere
// but over the marks and boxes: pointing at one emphasises its thread, a press opens it. Where a
// quote lies on its page is looked up once per quote and page. Main thread.
class PassageThreadMarksOverlay : public QWidget {
  Q_OBJECT
 public:
  static constexpr double markDiameter = 12;
  static constexpr double emphasizedDiameter = 15;
  static constexpr double pageMarginGap = 16;
  static constexpr double visibilitySlack = 60;
  static constexpr double pointerSlack = 4;
  static constexpr double boxRadius = 2.5;

  PassageThreadMarksOverlay(PassageThreadStore& store, PassageThreadController& controller,
                            DocumentViewportController& viewport, QWidget* parent = nullptr);

  // Locates, lays out and draws every mark again and publishes their places.
  void refresh();

  // What the last refresh drew, in this widget's coordinates, in the store's thread order.
  struct Mark {
    QString threadId;
    QRectF mark;
    // The quote box, grown as drawn; empty for a fallback mark.
    QRectF box;
    bool fallback = false;
    bool emphasized = false;
  };
  const QList<Mark>& marks() const { return marks_; }
  const std::optional<QString>& hoveredThreadId() const { return hovered_; }
  // How many times a quote has been looked up on its page: once per thread until it moves.
  int lookups() const { return lookups_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct CachedAnchor {
    QString quote;
    int pageIndex = 0;
    std::optional<QRectF> pageRect;
  };
  // The thread's quote box in window coordinates and whether it is the page's top band instead.
  std::optional<std::pair<QRectF, bool>> resolveAnchor(const PassageThread& thread);
  void followPdfView();
  std::optional<QString> threadAt(const QPointF& point) const;
  void setHovered(const std::optional<QString>& id);
  void updateMask();

  QPointer<PassageThreadStore> store_;
  PassageThreadController& controller_;
  DocumentViewportController& viewport_;
  QHash<QString, CachedAnchor> anchorCache_;
  QList<Mark> marks_;
  QList<PassageThreadAnchorPosition> lastPublished_;
  std::optional<QString> hovered_;
  int lookups_ = 0;
  QMetaObject::Connection pdfScale_;
  QMetaObject::Connection pdfLayout_;
  QMetaObject::Connection pdfPage_;
  bool refreshing_ = false;
};
