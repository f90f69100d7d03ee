#pragma once

#include "app/style/Palette.h"

#include <QHash>
#include <QStringList>
#include <QWidget>

#include <limits>

class QLabel;

// Plain text that wraps at word boundaries over at most `maximumLines` lines; what does not fit
// ends the last line with an ellipsis. Drawn in its font and a palette colour (at an opacity),
// resolved when it is drawn so it follows the appearance. Its height follows its width.
class ClampedTextLabel : public QWidget {
  Q_OBJECT
 public:
  // As many lines as the text needs.
  static constexpr int unlimitedLines = std::numeric_limits<int>::max();

  ClampedTextLabel(const QString& text, int maximumLines, const DynamicColor& color, QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  void setText(const QString& text);
  void setColor(const DynamicColor& color);
  // The colour it is drawn in now.
  QColor currentColor() const { return color_.current(); }
  // Room added between two lines, in pixels; none by default.
  void setLineSpacing(int pixels);
  // Lets the mouse select and copy the lines as shown. Off by default; a selectable label draws
  // its lines without extra line spacing.
  void setSelectable(bool selectable);
  bool isSelectable() const { return selection_ != nullptr; }
  // The label that shows and selects the lines while selectable; null otherwise.
  QLabel* selectableText() const { return selection_; }
  // The lines as drawn at `width`.
  QStringList shownLines(int width) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The selectable label's text and look, after a change of text, width, font or appearance.
  void syncSelection();

  QString text_;
  // The lines at the few widths they were last laid out for: layouts ask for the same widths
  // (the one given and the one the text would take) again and again, and each laying out shapes
  // the whole text.
  mutable QHash<int, QStringList> linesByWidth_;
  int maximumLines_;
  DynamicColor color_;
  int lineSpacing_ = 0;
  QLabel* selection_ = nullptr;
};
