/*
 * Wraps plain text into a limited number of lines and draws them, or hands them to a child QLabel
 * while the text is selectable. Height, painting and selection all take their lines from
 * shownLines(), which caches them by width. The cache holds for the current text and font alone,
 * so a change of either clears it before a new layout is requested. syncSelection() copies lines,
 * font and colour to the child label and does nothing without one.
 */
#include "app/views/controls/ClampedTextLabel.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

// A limit below 1 is raised to 1, so the test for the last line in shownLines() can always be met.
ClampedTextLabel::ClampedTextLabel(const QString& text, int maximumLines, const DynamicColor& color, QWidget* parent)
    : QWidget(parent), text_(text), maximumLines_(std::max(1, maximumLines)), color_(color) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAccessibleName(text);
}

// The cached lines stay valid, since colour has no bearing on where the text wraps.
void ClampedTextLabel::setColor(const DynamicColor& color) {
  if (color.light == color_.light && color.dark == color_.dark) return;
  color_ = color;
  update();
  syncSelection();
}

void ClampedTextLabel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  linesByWidth_.clear();
  setAccessibleName(text);
  updateGeometry();
  update();
  syncSelection();
}

void ClampedTextLabel::setSelectable(bool selectable) {
  if (selectable == isSelectable()) return;
  if (!selectable) {
    // With the child gone, paintEvent draws the lines itself again.
    delete selection_;
    selection_ = nullptr;
    update();
    return;
  }
  selection_ = new QLabel(this);
  selection_->setObjectName(QStringLiteral("selectableText"));
  selection_->setTextFormat(Qt::PlainText);
  selection_->setWordWrap(false);
  selection_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  selection_->setContentsMargins(0, 0, 0, 0);
  selection_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  selection_->setGeometry(rect());
  selection_->show();
  syncSelection();
}

void ClampedTextLabel::syncSelection() {
  if (!selection_) return;
  selection_->setFont(font());
  QPalette palette = selection_->palette();
  // Palette and text are compared before they are set because paintEvent calls this too, and
  // setting them each time would ask for yet another repaint.
  if (palette.color(QPalette::WindowText) != color_.current()) {
    palette.setColor(QPalette::WindowText, color_.current());
    selection_->setPalette(palette);
  }
  // Word wrap is off in the child label, so these newlines alone break its lines, in the same
  // places as the drawn text.
  const QString shown = shownLines(width()).join(u'\n');
  if (selection_->text() != shown) selection_->setText(shown);
}

void ClampedTextLabel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (selection_) selection_->setGeometry(rect());
  syncSelection();
}

void ClampedTextLabel::setLineSpacing(int pixels) {
  if (pixels == lineSpacing_) return;
  lineSpacing_ = pixels;
  updateGeometry();
  update();
}

QStringList ClampedTextLabel::shownLines(int width) const {
  if (const auto cached = linesByWidth_.constFind(width); cached != linesByWidth_.cend()) return *cached;
  // Line breaks in the text wrap like spaces; the lines are the layout's.
  QString flat = text_;
  flat.replace(u'\n', u' ');
  QTextLayout layout(flat, font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList lines;
  const qreal lineWidth = std::max(1, width);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(lineWidth);
    // With a limit of 3 this holds once two lines are stored, so the third is cut from everything
    // that remains. With unlimitedLines the threshold is out of reach for real text, and the loop
    // ends when the layout runs out.
    if (lines.size() == maximumLines_ - 1) {
      // The last line takes the rest of the text and ends in an ellipsis when it does not fit.
      lines << fontMetrics().elidedText(flat.mid(line.textStart()).trimmed(), Qt::ElideRight, int(lineWidth));
      break;
    }
    lines << flat.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  // A resized window asks for ever new widths: only the latest few are kept.
  if (linesByWidth_.size() >= 4) linesByWidth_.clear();
  // The size check comes before the insert, so the cache holds at most four widths and a fifth
  // starts it afresh.
  linesByWidth_.insert(width, lines);
  return lines;
}

int ClampedTextLabel::heightForWidth(int width) const {
  const int lines = int(std::max<qsizetype>(1, shownLines(width).size()));
  // Extra spacing goes between lines, not after the last: 3 lines at a font spacing of 16 with 4
  // extra take 3 * 16 + 2 * 4 = 56 pixels.
  return lines * fontMetrics().lineSpacing() + (lines - 1) * lineSpacing_;
}

QSize ClampedTextLabel::sizeHint() const {
  QString flat = text_;
  flat.replace(u'\n', u' ');
  // The width of the whole text on one line, rounded up with a pixel to spare so that rounding
  // does not push the last word onto a second line.
  const int width = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(flat))) + 1;
  return QSize(width, heightForWidth(width));
}

QSize ClampedTextLabel::minimumSizeHint() const {
  return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")), fontMetrics().lineSpacing());
}

void ClampedTextLabel::paintEvent(QPaintEvent*) {
  // The selectable label draws the lines; the colour is resolved now, as it is for drawn lines.
  if (selection_) {
    syncSelection();
    return;
  }
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(color_.current());
  const int spacing = fontMetrics().lineSpacing();
  int top = 0;
  for (const QString& line : shownLines(width())) {
    painter.drawText(QRect(0, top, width(), spacing), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
    // This step must agree with the sum in heightForWidth(), or the last lines would fall outside
    // the widget.
    top += spacing + lineSpacing_;
  }
}

void ClampedTextLabel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    linesByWidth_.clear();
    updateGeometry();
    syncSelection();
  }
  QWidget::changeEvent(event);
}
