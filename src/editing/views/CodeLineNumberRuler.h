#pragma once

#include <QPointer>
#include <QWidget>

class CodeTextView;

// The line numbers beside the code editor's text: the number of every visible line, right-aligned
// before a hairline, the caret's line semibold in the accent and the others muted, on the
// editor's background. A click selects the whole line with its line break and gives the text the
// focus. The empty line after a final line feed has no number, so an empty text shows none.
class CodeLineNumberRuler : public QWidget {
  Q_OBJECT
 public:
  static constexpr int thickness = 52;
  // Numbers end this far before the ruler's right edge.
  static constexpr int numberTrailingGap = 10;

  explicit CodeLineNumberRuler(CodeTextView& textView);

  struct Number {
    int line = 0;  // 1-based
    QRectF rect;   // where it is drawn, in the ruler's coordinates
    bool current = false;
  };
  // What a paint draws now.
  QList<Number> visibleNumbers() const;
  // The line under a point of the ruler, as a range with its line break; none without text.
  std::optional<std::pair<int, int>> lineAt(QPoint point) const;

  QSize sizeHint() const override { return {thickness, 0}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QPointer<CodeTextView> textView_;
};
