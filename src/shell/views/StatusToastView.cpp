/*
 * Lays out and paints a one-line status pill inside a wider widget that leaves room for its
 * shadow. refresh is the one path by which an event reaches the screen: it asks the subclass for
 * the symbol, sets the message and its shorter form, lets the subclass change the row through
 * eventChanged, then asks for layout and paint. A subclass must call refresh at the end of its own
 * constructor, since this one leaves the symbol and message empty. Sizes count the outer margins,
 * while the Chrome limits apply to the pill alone.
 */
#include "shell/views/StatusToastView.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/ElidedLabel.h"
#include "app/views/controls/SoftShadow.h"
#include "platform/Symbols.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <tuple>

StatusToastView::StatusToastView(const StatusEvent& event, Chrome chrome, QWidget* parent)
    : QWidget(parent), event_(event), chrome_(chrome) {
  setAttribute(Qt::WA_NoSystemBackground);
  row_ = new QHBoxLayout(this);
  const QMargins outer = outerMargins();
  row_->setContentsMargins(outer.left() + innerPadding, outer.top(), outer.right() + innerPadding, outer.bottom());
  row_->setSpacing(chrome_.spacing);
  icon_ = new QLabel(this);
  icon_->setObjectName(QStringLiteral("symbol"));
  icon_->setAlignment(Qt::AlignCenter);
  row_->addWidget(icon_, 0, Qt::AlignVCenter);
  message_ = new ElidedLabel(QString(), Qt::ElideMiddle, this);
  message_->setObjectName(QStringLiteral("message"));
  message_->setFont(FontToken::ui12Semibold());
  message_->setColor(Palette::ink());
  message_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  row_->addWidget(message_, 1, Qt::AlignVCenter);
  setFixedHeight(chrome_.height + outer.top() + outer.bottom());
  // A pill limit of 560 gives a widget limit of 560 + 18 + 18 = 596.
  setMaximumWidth(chrome_.maximumWidth + outer.left() + outer.right());
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void StatusToastView::setEvent(const StatusEvent& event) {
  event_ = event;
  refresh();
}

void StatusToastView::refresh() {
  std::tie(symbol_, symbolColor_) = symbolFor(event_);
  const QFont symbolFont = FontToken::make(symbolPoints, QFont::DemiBold);
  // The box is 1.2 times the font's pixel size: 15 pixels give 18.
  const int side = int(std::lround(QFontInfo(symbolFont).pixelSize() * 1.2));
  icon_->setPixmap(Symbols::glyph(symbol_, side, symbolColor_, devicePixelRatioF()));
  icon_->setFixedSize(side, side);
  // A sentence too long for the line gives its point in its place.
  message_->setText(event_.message);
  // An event without a headline passes an empty text, which replaces the headline of the event
  // before it.
  message_->setShorterText(event_.headline.value_or(QString()));
  eventChanged();
  updateGeometry();
  update();
}

QString StatusToastView::shownMessage() const { return message_->shownText(); }

QMargins StatusToastView::outerMargins() const {
  const QMargins shadow = SoftShadow::margins(shadowBlur, QPointF(0, shadowDrop));
  return QMargins(outerPadding, shadow.top(), outerPadding, shadow.bottom());
}

QRect StatusToastView::pillRect() const { return rect().marginsRemoved(outerMargins()); }

QSize StatusToastView::sizeHint() const {
  const QMargins outer = outerMargins();
  // The row's hint includes the outer margins, so they come off before the cap and go back on
  // after it. A hint of 700 leaves 664, is cut to 560 and returns 596.
  const int content = row_->sizeHint().width() - outer.left() - outer.right();
  return QSize(std::min(content, chrome_.maximumWidth) + outer.left() + outer.right(),
               chrome_.height + outer.top() + outer.bottom());
}

QSize StatusToastView::sizeWithin(int width) const {
  const QSize hint = sizeHint();
  const int room = std::min(width, maximumWidth());
  // Everything of the toast beside its message: the margins, the padding, the symbol, a button.
  const int chrome = row_->sizeHint().width() - message_->sizeHint().width();
  if (!event_.headline || message_->sizeHint().width() <= room - chrome) {
    return QSize(std::min(hint.width(), room), hint.height());
  }
  // With 400 free, 95 of chrome and a message of 500, the message does not fit in 305. A headline
  // of 180.3 then counts as 181 + 1, and the toast becomes 95 + 182 = 277 wide. The extra pixel
  // keeps rounding from making the label too narrow.
  const int headline = int(std::ceil(QFontMetricsF(message_->font()).horizontalAdvance(*event_.headline))) + 1;
  return QSize(std::min(chrome + headline, room), hint.height());
}

void StatusToastView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF pill = pillRect();
  // The order matters: the shadow lies under the fill, and the border goes over both. Opacities
  // become alpha values, so 0.82 gives 209.
  SoftShadow::paint(painter, pill, cornerRadius, QColor(0, 0, 0, int(std::lround(255 * shadowOpacity))), shadowBlur,
                    QPointF(0, shadowDrop));
  QPainterPath shape;
  shape.addRoundedRect(pill, cornerRadius, cornerRadius);
  painter.fillPath(shape, QColor(0, 0, 0, int(std::lround(255 * chrome_.backgroundOpacity))));
  painter.setPen(QPen(QColor(255, 255, 255, int(std::lround(255 * chrome_.borderOpacity))), 1));
  painter.setBrush(Qt::NoBrush);
  // The half-pixel inset keeps the 1-wide line inside the pill and on whole pixels.
  painter.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}

void StatusToastView::changeEvent(QEvent* event) {
  // The symbol takes its colour from the palette of the appearance.
  if (event->type() == QEvent::ApplicationPaletteChange) refresh();
  QWidget::changeEvent(event);
}
