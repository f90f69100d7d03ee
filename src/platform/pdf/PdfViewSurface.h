#pragma once

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfSelection.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

// What the rest of the application may ask of a PDF view, without reaching for widgets: the
// viewport controller drives the view through this. Main thread only.
//
// Coordinate spaces: view space is the view's own pixels (origin top-left); document space is
// the whole column of pages at the current scale, so the visible part is the rectangle at the
// scroll position with the view's size; page space is points from the bottom-left corner of a
// page, y growing upwards. Pages are 0-based indexes.
class PdfViewSurface {
 public:
  virtual ~PdfViewSurface() = default;

  // The object behind the view: the one to hold weakly and to compare.
  virtual QObject* surfaceObject() = 0;
  // Called on every move of the visible part (a scroll), and on every change of the view's
  // size or scale.
  virtual QMetaObject::Connection onScrolled(QObject* context, std::function<void()> fn) = 0;
  virtual QMetaObject::Connection onGeometryChanged(QObject* context, std::function<void()> fn) = 0;

  // The document shown, or null.
  virtual const PdfDocument* document() const = 0;
  virtual int pageCount() const = 0;
  // A page's size in points (empty outside the document).
  virtual QSizeF pageSize(int index) const = 0;
  // The page's text with its character boxes, read once and kept; null when unreadable.
  virtual const PdfPageText* pageText(int index) = 0;

  virtual QRectF viewBounds() const = 0;
  virtual std::optional<int> pageAt(QPointF viewPoint, bool nearest) const = 0;
  // The page that fills most of the view; none without pages.
  virtual std::optional<int> currentPageIndex() const = 0;
  virtual QList<int> visiblePages() const = 0;
  virtual QPointF convertToPage(QPointF viewPoint, int page) const = 0;
  virtual QPointF convertFromPage(QPointF pagePoint, int page) const = 0;
  virtual QRectF convertRectToPage(const QRectF& viewRect, int page) const = 0;
  virtual QRectF convertRectFromPage(const QRectF& pageRect, int page) const = 0;
  virtual QPointF convertToWindow(QPointF viewPoint) const = 0;
  virtual QPointF convertToScreen(QPointF viewPoint) const = 0;

  // Scale: view pixels per point. Setting one turns auto-scaling off; auto-scaling keeps the
  // widest page fitted to the width.
  virtual double scaleFactor() const = 0;
  virtual void setScaleFactor(double scale) = 0;
  virtual double minScaleFactor() const = 0;
  virtual void setMinScaleFactor(double scale) = 0;
  virtual double maxScaleFactor() const = 0;
  virtual void setMaxScaleFactor(double scale) = 0;
  virtual bool autoScales() const = 0;
  virtual void setAutoScales(bool on) = 0;
  virtual double scaleFactorForSizeToFit() const = 0;

  // Scrolling: the visible part's top-left corner in document space (0, 0 is the top).
  virtual QPointF scrollPosition() const = 0;
  virtual void setScrollPosition(QPointF position) = 0;
  virtual QSizeF documentSize() const = 0;

  virtual void goToPage(int index) = 0;
  virtual void goToNextPage() = 0;
  virtual void goToPreviousPage() = 0;
  // Scrolls so that the page point sits at the view's top-left corner, as far as it can.
  virtual void goToPagePoint(int index, QPointF pagePoint) = 0;

  // The dark look: colours inverted and hue turned by half a circle.
  virtual bool colorInversion() const = 0;
  virtual void setColorInversion(bool on) = 0;

  virtual PdfSelection selection() const = 0;
  virtual void setSelection(const PdfSelection& selection) = 0;
  virtual QString selectedText() = 0;
  virtual QList<PdfHighlight> highlights() const = 0;
  virtual void setHighlights(const QList<PdfHighlight>& highlights) = 0;

  // Draws these pages afresh (all of them when empty), after their annotations changed.
  virtual void reloadPages(const QList<int>& pages) = 0;
  // Ends input in progress in the view before its document is written: a drag stops and the
  // view takes the keyboard focus when it is in a window, so an edit inside it is committed.
  virtual void endEditing() = 0;
};
