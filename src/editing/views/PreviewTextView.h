#pragma once

#include <QAbstractScrollArea>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>

// A read-only view of a document laid out elsewhere (off the main thread): it draws the
// document's layout as it stands and never lays it out itself, so showing a long document costs
// the main thread only the drawing of what is on screen. It scrolls (wheel, scroll bars, the page
// and arrow keys), and the reader selects text with the mouse (a word with a double click) or all
// of it with Ctrl+A and copies it with Ctrl+C. Links are never followed here: a click on one is
// handed on, and hovering one shows its address. When its width no longer matches the width its
// document was laid out at, it says so. Main thread only.
class PreviewTextView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  // The width a document is laid out at when the view has none yet.
  static constexpr int fallbackWidth = 600;

  explicit PreviewTextView(QWidget* parent = nullptr);

  // Shows the document, laid out at its page width; it is not owned and must stay until it is
  // replaced or the view goes. The selection is dropped; the reader's place is kept as a share of
  // the height.
  void setDocument(QTextDocument* document);
  QTextDocument* document() const { return document_; }
  // The width a document must be laid out at to fill the view.
  int layoutWidth() const;

  QString toPlainText() const;
  QString selectedText() const;
  void selectAll();
  // The selection onto the clipboard as plain text; nothing without a selection.
  void copy() const;
  // Puts the n-th heading (0-based, in document order) at the top; false when there is none.
  bool showHeading(int index);

 signals:
  // The view's width is no longer the one its document was laid out at.
  void layoutWidthChanged(int width);
  // A link was clicked (not dragged over): its address as the text wrote it, and whether a new
  // tab was asked for (Ctrl or the middle button).
  void linkActivated(const QString& href, bool newTab);
  // The pointer went onto a link (its address) or off one (empty).
  void linkHovered(const QString& href);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void updateScrollBars();
  QPoint scrollOffset() const;
  // The document position under a point of the viewport; -1 for none.
  int positionAt(const QPoint& point) const;
  // The address of the link under a point of the viewport; empty for none.
  QString linkAt(const QPoint& point) const;
  void hover(const QString& href);

  QPointer<QTextDocument> document_;
  QTextCursor selection_;
  bool selecting_ = false;
  // The link a press began on, followed when the release comes without a drag.
  QString pressedLink_;
  QPoint pressedAt_;
  QString hoveredLink_;
};
