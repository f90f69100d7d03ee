/*
 * Builds the two find bars and keeps their labels in step with the stores. Both constructors lay
 * out a FindFieldFrame and icon buttons, send clicks to the UIController together with the
 * window's UI and status stores, and leave typing, Return and focus to a FindFieldLink. Results
 * come back through the stores' changed signals: sync() rereads the state and rewrites the labels,
 * so no click handler touches a label. The floating bar also paints its own surface, and its
 * layout margins determine its height, its reserved band and its painted rectangle alike.
 */
#include "viewer/views/FindBar.h"

#include "app/UIController.h"
#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/ReservedRoom.h"
#include "app/views/controls/SoftShadow.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "documents/tabs/DocumentStore.h"
#include "platform/Symbols.h"
#include "platform/desktop/ShortcutNotation.h"
#include "viewer/views/FindFieldFrame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
using namespace std::chrono_literals;

// The floating bar's margins and its painting both use this blur and the offset below; if they
// differed, the shadow could outgrow its room and be cut off at the widget's edge.
constexpr qreal overlayShadowBlur = 10;
const QPointF overlayShadowOffset(0, 4);
// The least distance above and to the right of the floating bar; a shadow that needs more room
// there wins through std::max.
constexpr int overlayOuterMargin = 12;

// A symbol drawn in the muted colour of the current appearance, at the height of its font.
class FindSymbolView : public QWidget {
 public:
  FindSymbolView(const QString& symbol, const QFont& font, QWidget* parent) : QWidget(parent), symbol_(symbol) {
    setFont(font);
    // A square with the font's line height as its side, so the glyph sits level with text in the
    // same font.
    const int side = QFontMetrics(font).height();
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Fetched at each paint, so a repaint picks up the current colour and pixel ratio.
    const QPixmap glyph = Symbols::glyph(symbol_, height(), Palette::mutedInk().current(), devicePixelRatioF());
    // The pixmap holds device pixels, so centring needs its logical size: at a ratio of 2, a glyph
    // 28 pixels wide counts as 14 and starts at x = 1 in a 16-wide view.
    const QSizeF size = glyph.deviceIndependentSize();
    painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), glyph);
  }

 private:
  QString symbol_;
};

// The buttons carry no text, so the help string serves both as the tooltip and as the name
// assistive tools read out.
TarnwickPlainButton* iconButton(const QString& symbol, const QString& help, const QString& name, int width,
                                QWidget* parent) {
  auto* button = new TarnwickPlainButton(QString(), parent);
  button->setObjectName(name);
  button->setSymbol(symbol);
  button->setFont(FontToken::ui11Semibold());
  button->setForeground(Palette::mutedInk());
  button->setFixedSize(width, 24);
  button->setToolTip(help);
  button->setAccessibleName(help);
  return button;
}

QLabel* mutedFindLabel(const QFont& font, const QString& name, QWidget* parent) {
  auto* label = new ToneLabel(Palette::mutedInk(), 1, parent);
  label->setObjectName(name);
  label->setFont(font);
  return label;
}

// The two-argument arg() fills both places in one pass, so a percent sign followed by a digit in
// the text would not be taken for a placeholder.
QString withShortcut(const QString& text, const QString& designShortcut) {
  return QStringLiteral("%1 (%2)").arg(text, ShortcutNotation::linuxLabel(designShortcut));
}
}  // namespace

// The controller and both stores must be set and must outlive the bar's use of them, since the
// click handlers and sync() dereference them without a check. The document store is held by a
// QPointer and may go first.
FindBar::FindBar(FindBarEnvironment environment, const DocumentStore& documents, QWidget* parent)
    : QWidget(parent), environment_(environment), documents_(&documents) {
  setObjectName(QStringLiteral("findBar"));
  setMaximumWidth(maximumBarWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);

  // The values follow the order of Look's fields: fill and its opacity, border and its opacity,
  // corner radius, text colour.
  FindFieldFrame::Look look{Palette::canvas(), 0.96, Palette::hairline(), 1, 7, Palette::ink()};
  auto* frame = new FindFieldFrame(QStringLiteral("Find in document"), FontToken::ui12(), look, this);
  frame->setFixedHeight(34);
  auto* fieldRow = new QHBoxLayout(frame);
  fieldRow->setContentsMargins(10, 0, 10, 0);
  fieldRow->setSpacing(8);
  fieldRow->addWidget(new FindSymbolView(QStringLiteral("magnifyingglass"), FontToken::ui11Semibold(), frame));
  field_ = frame->field();
  field_->setObjectName(QStringLiteral("findField"));
  fieldRow->addWidget(field_, 1);
  column->addWidget(frame);

  // A widget of its own, so that sync() can show or hide the labels and buttons together.
  resultRow_ = new QWidget(this);
  resultRow_->setObjectName(QStringLiteral("resultRow"));
  auto* row = new QHBoxLayout(resultRow_);
  row->setContentsMargins(2, 0, 2, 0);
  row->setSpacing(4);
  count_ = mutedFindLabel(FontToken::ui11(), QStringLiteral("pageCount"), resultRow_);
  row->addWidget(count_);
  result_ = mutedFindLabel(FontToken::ui11(), QStringLiteral("findResult"), resultRow_);
  row->addWidget(result_);
  row->addStretch(1);
  previous_ = iconButton(QStringLiteral("chevron.up"), QStringLiteral("Previous match"),
                         QStringLiteral("previousMatch"), 20, resultRow_);
  next_ = iconButton(QStringLiteral("chevron.down"), QStringLiteral("Next match (Enter)"), QStringLiteral("nextMatch"),
                     20, resultRow_);
  collapse_ = iconButton(QStringLiteral("arrow.down.right.and.arrow.up.left"),
                         withShortcut(QStringLiteral("Collapse to find widget"), QStringLiteral("⌘F")),
                         QStringLiteral("collapse"), 20, resultRow_);
  row->addWidget(previous_);
  row->addWidget(next_);
  row->addWidget(collapse_);
  column->addWidget(resultRow_);

  // Local copies let the handlers below capture the pointers by value instead of capturing the
  // bar.
  UIController* controller = environment_.controller;
  UIStore* ui = environment_.ui;
  StatusStore* status = environment_.status;
  connect(previous_, &QAbstractButton::clicked, this, [=] { controller->findPreviousMatch(*ui, *status); });
  connect(next_, &QAbstractButton::clicked, this, [=] { controller->findNextMatch(*ui, *status); });
  connect(collapse_, &QAbstractButton::clicked, this, [=] { controller->toggleSearchPanel(*ui, *status); });

  // The link is a child of the bar and is deleted with it, so no member keeps it.
  new FindFieldLink(this, field_, environment_, SearchPresentation::sidebar, true, {0ms, lateFocusDelay});
  connect(ui, &UIStore::changed, this, &FindBar::sync);
  connect(&documents, &DocumentStore::changed, this, &FindBar::sync);
  // The signals report later changes only; this first call fills the labels and settles whether
  // the row shows.
  sync();
}

void FindBar::sync() {
  const UIStore& ui = *environment_.ui;
  // The untrimmed text: a query of spaces shows the row.
  resultRow_->setVisible(!ui.findQuery().isEmpty());
  // Each search result counts as one page, so three entries read "3 pages"; once the document
  // store is gone the count is zero.
  const qsizetype pages = documents_ ? documents_->searchResults().size() : 0;
  count_->setText(QStringLiteral("%1 pages").arg(pages));
  result_->setText(ui.findResultText());
}

FindOverlayBar::FindOverlayBar(FindBarEnvironment environment, QWidget* parent)
    : QWidget(parent), environment_(environment) {
  setObjectName(QStringLiteral("findOverlayBar"));
  // Qt fills no background here, so what lies behind the bar stays visible around it.
  setAttribute(Qt::WA_NoSystemBackground);
  const QMargins shadow = SoftShadow::margins(overlayShadowBlur, overlayShadowOffset);
  auto* row = new QHBoxLayout(this);
  // The 8 on each side is padding inside the painted bar, and the rest is room outside it. If the
  // shadow needs 10 on the right, the margin is max(12, 10) + 8 = 20. barRect() takes the same 8
  // off again, so the two must change together.
  row->setContentsMargins(shadow.left() + 8, std::max(overlayOuterMargin, shadow.top()),
                          std::max(overlayOuterMargin, shadow.right()) + 8, shadow.bottom());
  row->setSpacing(4);

  FindFieldFrame::Look look{Palette::surface(), 1, Palette::hairline(), 1, 5, Palette::ink()};
  auto* capsule = new FindFieldFrame(QStringLiteral("Find"), FontToken::make(13.5, QFont::Normal), look, this);
  capsule->setFixedSize(220, 30);
  auto* capsuleRow = new QHBoxLayout(capsule);
  capsuleRow->setContentsMargins(9, 0, 9, 0);
  capsuleRow->setSpacing(7);
  capsuleRow->addWidget(new FindSymbolView(QStringLiteral("magnifyingglass"), FontToken::ui11Semibold(), capsule));
  field_ = capsule->field();
  field_->setObjectName(QStringLiteral("findField"));
  capsuleRow->addWidget(field_, 1);
  row->addWidget(capsule, 0, Qt::AlignVCenter);

  result_ = mutedFindLabel(FontToken::make(11.5, QFont::Medium, FontToken::Design::monospaced),
                           QStringLiteral("findResult"), this);
  // Keeps the buttons from shifting as short match texts come and go.
  result_->setMinimumWidth(42);
  result_->setAlignment(Qt::AlignCenter);
  row->addWidget(result_, 0, Qt::AlignVCenter);

  previous_ = iconButton(QStringLiteral("chevron.up"), QStringLiteral("Previous match"),
                         QStringLiteral("previousMatch"), 20, this);
  next_ =
      iconButton(QStringLiteral("chevron.down"), QStringLiteral("Next match"), QStringLiteral("nextMatch"), 20, this);
  openInPanel_ = iconButton(QStringLiteral("sidebar.trailing"),
                            withShortcut(QStringLiteral("Open in search panel"), QStringLiteral("⌘⇧F")),
                            QStringLiteral("openInPanel"), 22, this);
  close_ =
      iconButton(QStringLiteral("xmark"), QStringLiteral("Close search (Esc)"), QStringLiteral("closeFind"), 20, this);
  for (TarnwickPlainButton* button : {previous_, next_, openInPanel_, close_}) {
    row->addWidget(button, 0, Qt::AlignVCenter);
  }
  // The reserved band below leaves out the shadow's room. With margins of 12 above and 14 below,
  // the widget is 12 + 46 + 14 = 72 high but reserves 12 + 46 + 6 = 64, so the last 8 may overlap
  // the document.
  setFixedHeight(row->contentsMargins().top() + barHeight + row->contentsMargins().bottom());
  // The band it floats in is its own: the document (and a code view's Edit button in its corner)
  // lies below it rather than under it.
  ReservedRoom::set(*this, QMargins(0, row->contentsMargins().top() + barHeight + documentGap, 0, 0));

  UIController* controller = environment_.controller;
  UIStore* ui = environment_.ui;
  StatusStore* status = environment_.status;
  connect(previous_, &QAbstractButton::clicked, this, [=] { controller->findPreviousMatch(*ui, *status); });
  connect(next_, &QAbstractButton::clicked, this, [=] { controller->findNextMatch(*ui, *status); });
  connect(openInPanel_, &QAbstractButton::clicked, this, [=] { controller->toggleSearchPanel(*ui, *status); });
  connect(close_, &QAbstractButton::clicked, this, [=] { controller->closeFind(*ui, *status); });

  // Unlike the sidebar's bar, this one makes a single attempt at the focus, on the next turn of
  // the event loop.
  new FindFieldLink(this, field_, environment_, SearchPresentation::overlay, false, {0ms});
  connect(ui, &UIStore::changed, this, &FindOverlayBar::sync);
  sync();
}

void FindOverlayBar::sync() { result_->setText(environment_.ui->findResultText()); }

// Gives back the constructor's padding of 8: a left margin of 18 puts the bar's edge at 10, and a
// right margin of 20 ends it 12 from the widget's side.
QRect FindOverlayBar::barRect() const {
  const QMargins margins = layout()->contentsMargins();
  return rect().adjusted(margins.left() - 8, margins.top(), -(margins.right() - 8), -margins.bottom());
}

void FindOverlayBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Moved in by half a pixel so the 1-wide outline fills whole pixels: an edge at 10 becomes 10.5,
  // and the line covers 10 to 11.
  const QRectF bar = QRectF(barRect()).adjusted(0.5, 0.5, -0.5, -0.5);
  constexpr qreal radius = 9;
  // The shadow goes first, so the fill and the outline lie over it.
  SoftShadow::paint(painter, bar, radius, withOpacity(Qt::black, 0.22), overlayShadowBlur, overlayShadowOffset);
  QPainterPath shape;
  shape.addRoundedRect(bar, radius, radius);
  painter.fillPath(shape, withOpacity(Palette::canvas().current(), 0.98));
  painter.setPen(QPen(Palette::hairline().current(), 1));
  painter.drawPath(shape);
}
