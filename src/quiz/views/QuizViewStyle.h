#pragma once

#include "app/style/Palette.h"

#include <QFont>
#include <QLabel>
#include <QWidget>

// The colours and small pieces the quiz views share. Every colour is resolved when drawn, so a
// switch of appearance reaches what is on screen.
namespace QuizViewStyle {
// The accent, the same in both appearances.
DynamicColor accent();
// The green and red of grades and verdicts.
DynamicColor success();
DynamicColor failure();

// Wrapping plain text the reader can select and copy, in a font and a palette colour.
QLabel* selectableText(const QString& text, const QFont& font, const DynamicColor& color, const char* name,
                       QWidget* parent);
}  // namespace QuizViewStyle

// A block of the question card that lies under a hairline along its top edge, in the border
// colour at an opacity.
class QuizRuledBlock : public QWidget {
  Q_OBJECT
 public:
  explicit QuizRuledBlock(double ruleOpacity = 1, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double ruleOpacity_;
};
