/*
 * Draws one step as a clickable card whose height follows its width. layout() alone decides where
 * the parts go: the size methods read its height and paintLabel() draws into its rectangles, so
 * measuring and painting have to use the same fonts and wrap flags. The constructor copies the
 * step and works out its page once; that page then governs the click connection, the page line and
 * its text. An empty rectangle from layout() tells paintLabel() to leave that part out.
 */
#include "artifacts/views/FragmentStepCard.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "artifacts/FragmentArtifactLayout.h"
#include "platform/Symbols.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
constexpr int defaultWidth = 260;
// Used both to measure and to draw wrapped text; if the two differed, text could wrap to more
// lines than its rectangle has room for.
constexpr int wrapFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

const QFont& labelFont() { return FontToken::ui12Semibold(); }
const QFont& justificationFont() { return FontToken::ui10(); }
const QFont& smallFont() { return FontToken::ui9Semibold(); }

QString unverifiedText() { return QStringLiteral("unverified"); }

// A symbol sits a little taller than the letters of its font.
int symbolSide() { return int(std::lround(QFontInfo(smallFont()).pixelSize() * 1.2)); }

double wrappedHeight(const QFont& font, const QString& text, double width) {
  // The height of 1e6 leaves room for any number of lines, so only the width makes the text wrap.
  // The width is held to at least 1 for very narrow cards.
  return QFontMetricsF(font).boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), wrapFlags, text).height();
}

bool showsJustification(const ArtifactNode& node) { return node.justification && !node.justification->isEmpty(); }
}  // namespace

FragmentStepCard::FragmentStepCard(const ArtifactNode& node, std::function<void(int)> onJumpToPage, QWidget* parent)
    : TarnwickPlainButton(QString(), parent), node_(node), page_(FragmentArtifactLayout::cardPage(node)) {
  setObjectName(QStringLiteral("stepCard"));
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Wrapped text gets taller as the card gets narrower, so the parent layout has to ask
  // heightForWidth() instead of relying on sizeHint() alone.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setToolTip(FragmentArtifactLayout::cardTooltip(node));
  setAccessibleName(node.label);
  if (page_) {
    const int page = int(*page_);
    // The lambda owns its callback and page number and so needs nothing from the node. The check
    // inside matters because calling an empty std::function throws.
    connect(this, &QAbstractButton::clicked, this, [onJumpToPage = std::move(onJumpToPage), page] {
      if (onJumpToPage) onJumpToPage(page);
    });
  }
}

QString FragmentStepCard::pageText() const { return page_ ? QStringLiteral("p.%1").arg(*page_) : QString(); }

FragmentStepCard::Layout FragmentStepCard::layout(int width) const {
  Layout result;
  const int side = symbolSide();
  result.symbol = QRectF(padding, padding + symbolTopPadding, side, side);
  const double textLeft = padding + side + contentSpacing;
  // With a symbol side of 11 and a width of 260, text starts at 8 + 11 + 8 = 27 and is 260 - 27 -
  // 8 = 225 wide.
  const double textWidth = std::max(1.0, width - textLeft - padding);
  double y = padding;
  const double labelHeight = wrappedHeight(labelFont(), node_.label, textWidth);
  result.label = QRectF(textLeft, y, textWidth, labelHeight);
  y += labelHeight;
  if (showsJustification(node_)) {
    const double height = wrappedHeight(justificationFont(), *node_.justification, textWidth);
    result.justification = QRectF(textLeft, y + textSpacing, textWidth, height);
    y += textSpacing + height;
  }
  // The page and "unverified" share one line, so its height is added once even when both are
  // shown.
  if (page_ || !node_.verified) {
    const double height = QFontMetricsF(smallFont()).height();
    result.pageLine = QRectF(textLeft, y + textSpacing, textWidth, height);
    y += textSpacing + height;
  }
  // With a short label the symbol may reach lower than the text, so the lower of the two sets the
  // height.
  const double content = std::max(y, result.symbol.bottom());
  result.height = int(std::ceil(content)) + padding;
  return result;
}

int FragmentStepCard::heightForWidth(int width) const { return layout(width).height; }

QSize FragmentStepCard::labelSize() const { return QSize(defaultWidth, heightForWidth(defaultWidth)); }

QSize FragmentStepCard::sizeHint() const { return labelSize(); }

QSize FragmentStepCard::minimumSizeHint() const {
  // Leaves exactly 40 for the text, once both paddings, the symbol and the gap are taken off again
  // in layout().
  const int width = 2 * padding + symbolSide() + contentSpacing + 40;
  return QSize(width, layout(width).height);
}

void FragmentStepCard::paintLabel(QPainter& painter, const QRectF&) {
  const QRectF bounds(rect());
  QPainterPath shape;
  shape.addRoundedRect(bounds, cornerRadius, cornerRadius);
  painter.save();
  painter.setClipPath(shape);
  painter.fillPath(shape, Palette::surface().current());

  const QColor primary = Palette::ink().current();
  const QColor secondary = Palette::mutedInk().current();
  const Layout parts = layout(width());
  const qreal ratio = painter.device()->devicePixelRatioF();
  const QString symbol =
      node_.verified ? QStringLiteral("circle.fill") : QStringLiteral("exclamationmark.triangle.fill");
  // The device pixel ratio is passed along so that the glyph can be made for the screen's real
  // resolution.
  const QPixmap glyph =
      Symbols::glyph(symbol, int(parts.symbol.width()), node_.verified ? Palette::accent() : secondary, ratio);
  painter.drawPixmap(parts.symbol.topLeft(), glyph);

  painter.setFont(labelFont());
  painter.setPen(primary);
  painter.drawText(parts.label, wrapFlags, node_.label);
  // layout() fills this rectangle only when the justification holds text, which is what allows the
  // optional to be dereferenced below.
  if (!parts.justification.isEmpty()) {
    painter.setFont(justificationFont());
    painter.setPen(secondary);
    painter.drawText(parts.justification, wrapFlags, *node_.justification);
  }
  if (!parts.pageLine.isEmpty()) {
    painter.setFont(smallFont());
    double x = parts.pageLine.left();
    if (page_) {
      painter.setPen(Palette::accent());
      painter.drawText(QRectF(x, parts.pageLine.top(), parts.pageLine.right() - x, parts.pageLine.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, pageText());
      // Moves past the page text so that "unverified" follows it; without a page, x stays at the
      // left edge.
      x += QFontMetricsF(smallFont()).horizontalAdvance(pageText()) + pageLineSpacing;
    }
    if (!node_.verified) {
      painter.setPen(secondary);
      painter.drawText(
          QRectF(x, parts.pageLine.top(), std::max(0.0, parts.pageLine.right() - x), parts.pageLine.height()),
          Qt::AlignLeft | Qt::AlignVCenter, unverifiedText());
    }
  }

  // Just inside the edge; a verified step's border is fully transparent, so none is drawn.
  if (!node_.verified) {
    QColor border = secondary;
    border.setAlphaF(0.5f);
    QPen pen(border, 1);
    // Dash lengths count in pen widths: with a width of 1, 4 drawn and 3 skipped.
    pen.setDashPattern({4, 3});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so insetting by half its width keeps the whole line inside the
    // clip.
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
  }
  painter.restore();
}
