/*
 * Supplies the quiz views' shared colours, a selectable text label and a block ruled along its top
 * edge. Both widgets resolve their colour late, by different routes: the label writes it into a
 * style sheet, which must be rebuilt when the application palette changes, while the block looks
 * it up at each paint and needs no such step.
 */
#include "quiz/views/QuizViewStyle.h"

#include "app/views/controls/CssColour.h"

#include <QEvent>
#include <QPainter>

namespace {
// The application's style sheet gives every label one text colour; this one carries its own, set
// again when the appearance changes.
class QuizSelectableLabel : public QLabel {
 public:
  QuizSelectableLabel(const QString& text, const DynamicColor& color, QWidget* parent)
      : QLabel(text, parent), color_(color) {
    // Left to itself QLabel guesses the format, and text that looks like HTML would show as
    // markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setCursor(Qt::IBeamCursor);
    applyColour();
  }

 protected:
  void changeEvent(QEvent* event) override {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange) applyColour();
  }

 private:
  void applyColour() {
    const QString sheet =
        QStringLiteral("QLabel { color: %1; background: transparent; }").arg(cssRgba(color_.current()));
    // Setting a sheet makes Qt style the label afresh, so an unchanged colour skips it.
    if (styleSheet() != sheet) setStyleSheet(sheet);
  }

  DynamicColor color_;
};
}  // namespace

namespace QuizViewStyle {
DynamicColor accent() { return DynamicColor{Palette::accent(), Palette::accent()}; }

DynamicColor success() { return Palette::systemGreen(); }

DynamicColor failure() { return Palette::systemRed(); }

QLabel* selectableText(const QString& text, const QFont& font, const DynamicColor& color, const char* name,
                       QWidget* parent) {
  auto* label = new QuizSelectableLabel(text, color, parent);
  label->setObjectName(QLatin1String(name));
  label->setFont(font);
  return label;
}
}  // namespace QuizViewStyle

QuizRuledBlock::QuizRuledBlock(double ruleOpacity, QWidget* parent) : QWidget(parent), ruleOpacity_(ruleOpacity) {}

void QuizRuledBlock::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(QRect(0, 0, width(), 1), withOpacity(Palette::hairline().current(), ruleOpacity_));
}
