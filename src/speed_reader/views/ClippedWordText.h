#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

// One line of text in a box: never wrapped, never elided, clipped at the box's edges, centred
// vertically and set at the box's left, centre or right. A text wider than its box fills it and
// is cut where the alignment leaves it over (a right-aligned one on its left); a taller one starts
// at the top. The speed reader's stage draws its words through it.
void drawClippedWordText(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
                         const QColor& color, Qt::Alignment alignment);

// The same drawing as a widget of its own, filling its rectangle.
class ClippedWordText : public QWidget {
  Q_OBJECT
 public:
  explicit ClippedWordText(QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  void setText(const QString& text);
  const QColor& color() const { return color_; }
  void setColor(const QColor& color);
  Qt::Alignment alignment() const { return alignment_; }
  // Left (the default), Qt::AlignHCenter or Qt::AlignRight; the font is the widget's own.
  void setAlignment(Qt::Alignment alignment);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QColor color_;
  Qt::Alignment alignment_ = Qt::AlignLeft;
};
