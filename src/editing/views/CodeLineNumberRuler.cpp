#include "editing/views/CodeLineNumberRuler.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "editing/views/CodeTextView.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>

namespace {
// The empty line after a final line feed holds no character, so it gets no number; nor does
// the one line of an empty text.
bool isNumbered(const QTextBlock& block) { return !(block.length() == 1 && !block.next().isValid()); }
}  // namespace

CodeLineNumberRuler::CodeLineNumberRuler(CodeTextView& textView) : QWidget(&textView), textView_(&textView) {
  setObjectName(QStringLiteral("codeLineNumberRuler"));
  setCursor(Qt::ArrowCursor);
}

QList<CodeLineNumberRuler::Number> CodeLineNumberRuler::visibleNumbers() const {
  QList<Number> numbers;
  if (!textView_) return numbers;
  const CodeTextView& view = *textView_;
  const int currentLine = view.textCursor().document()->findBlock(view.textCursor().selectionStart()).blockNumber();
  const int bottom = view.viewport()->height();
  for (QTextBlock block = view.firstVisibleBlock(); block.isValid(); block = block.next()) {
    const QRectF line = view.lineRect(block);
    if (line.top() > bottom) break;
    if (!block.isVisible() || !isNumbered(block)) continue;
    const bool current = block.blockNumber() == currentLine;
    const QFontMetricsF metrics(current ? FontToken::mono11Semibold() : FontToken::mono11());
    const QString label = QString::number(block.blockNumber() + 1);
    const QSizeF size(metrics.horizontalAdvance(label), metrics.height());
    const QPointF at(thickness - size.width() - numberTrailingGap, line.top() + (line.height() - size.height()) * 0.5);
    numbers.append({block.blockNumber() + 1, QRectF(at, size), current});
  }
  return numbers;
}

void CodeLineNumberRuler::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::paper().current());
  for (const Number& number : visibleNumbers()) {
    painter.setFont(number.current ? FontToken::mono11Semibold() : FontToken::mono11());
    painter.setPen(number.current ? Palette::accent() : Palette::mutedInk().current());
    painter.drawText(number.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QString::number(number.line));
  }
  painter.fillRect(QRectF(thickness - 1, 0, 1, height()), Palette::hairline().current());
}

std::optional<std::pair<int, int>> CodeLineNumberRuler::lineAt(QPoint point) const {
  if (!textView_) return std::nullopt;
  const QTextCursor under = textView_->cursorForPosition(QPoint(0, std::max(0, point.y())));
  const QTextBlock block = under.block();
  if (!block.isValid()) return std::nullopt;
  const int textLength = textView_->document()->characterCount() - 1;
  const int start = block.position();
  return std::pair{start, std::min(start + block.length(), textLength) - start};
}

void CodeLineNumberRuler::mousePressEvent(QMouseEvent* event) {
  if (!textView_ || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const std::optional<std::pair<int, int>> line = lineAt(event->position().toPoint());
  if (!line) return;
  textView_->setFocus(Qt::MouseFocusReason);
  textView_->setSelectionSpan({line->first, line->second});
  textView_->ensureCursorVisible();
  event->accept();
}
