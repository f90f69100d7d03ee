/*
 * Builds the auto-scroll control, a fixed-width bar with a title, the rate, key hints and four
 * buttons, and paints its rounded background. Clicks go to AppState and change nothing in the view
 * directly. The labels follow the other path: the store's changed() signal runs refresh(), which
 * reads the rate and the playing flag again. The store is therefore the one source for what is
 * shown, however a change came about.
 */
#include "speed_reader/views/AutoScrollView.h"

#include "app/AppState.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/PlainContentButton.h"
#include "app/views/controls/SymbolGlyph.h"
#include "app/views/controls/TarnwickIconButton.h"
#include "app/views/controls/ToneLabel.h"
#include "speed_reader/AutoScrollStore.h"
#include "speed_reader/views/KeyCap.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {
// The accent fills both slots, so the colour is the same whichever of the two is in use.
DynamicColor accentColour() { return DynamicColor{Palette::accent(), Palette::accent()}; }

// The slower and faster buttons: the symbol on the well colour.
PlainContentButton* stepButton(const QString& symbol, const QString& tip, const char* name, QWidget* parent) {
  auto* button = new PlainContentButton(Qt::Horizontal, parent);
  button->setObjectName(QLatin1String(name));
  button->setFixedSize(26, 24);
  button->setLook({.fill = Palette::surface(), .fillOpacity = 0.85, .cornerRadius = 6});
  button->content()->addWidget(new SymbolGlyph(symbol, FontToken::ui10Semibold(), Palette::ink(), button), 0,
                               Qt::AlignCenter);
  button->setToolTip(tip);
  // The button shows only a symbol, so the tip also serves as the name assistive tools read.
  button->setAccessibleName(tip);
  return button;
}

// "Slower" with its key, and the others: what the keys do while the control is up.
QWidget* keyHint(const QString& label, const QString& key, QWidget* parent) {
  // A hint is only labels and handles no key itself. All the hints share one object name, so a
  // lookup by that name does not tell them apart.
  auto* hint = new QWidget(parent);
  hint->setObjectName(QStringLiteral("keyHint"));
  auto* row = new QHBoxLayout(hint);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(5);
  row->addWidget(makeToneLabel(label, FontToken::mono9(), Palette::mutedInk(), "keyHintLabel", hint));
  row->addWidget(new KeyCap(key, FontToken::make(8, QFont::DemiBold, FontToken::Design::monospaced), hint));
  return hint;
}
}  // namespace

AutoScrollView::AutoScrollView(AppState& state, QWidget* parent)
    : QWidget(parent), state_(&state), store_(*state.autoScroll) {
  setObjectName(QStringLiteral("autoScroll"));
  setFixedWidth(controlWidth);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(10);

  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  title_ = makeToneLabel(QStringLiteral("Auto Scroll"), FontToken::mono11Semibold(), Palette::ink(), "title", this);
  rate_ = makeToneLabel(QString(), FontToken::mono10(), Palette::mutedInk(), "rate", this);
  auto* hints = new QHBoxLayout;
  hints->setSpacing(10);
  // The third hint reads "Play" while the page moves too: it names the key, not the state.
  hints->addWidget(keyHint(QStringLiteral("Slower"), QStringLiteral("J"), this));
  hints->addWidget(keyHint(QStringLiteral("Faster"), QStringLiteral("K"), this));
  hints->addWidget(keyHint(QStringLiteral("Play"), QStringLiteral("Space"), this));
  hints->addStretch(1);
  column->addWidget(title_);
  column->addWidget(rate_);
  column->addLayout(hints);
  row->addLayout(column);
  // The spacer takes the spare width of the fixed-size bar, which pushes the buttons to the right
  // end and keeps at least 8 points between them and the text.
  row->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

  slower_ = stepButton(QStringLiteral("minus"), QStringLiteral("Slower"), "slowerButton", this);
  play_ = new PlainContentButton(Qt::Horizontal, this);
  play_->setObjectName(QStringLiteral("playButton"));
  // Only the height is fixed: the width follows the label, which changes between "Play" and
  // "Pause".
  play_->setFixedHeight(24);
  play_->setLook({.outline = accentColour(), .outlineOpacity = 0.7, .cornerRadius = 6});
  play_->content()->setContentsMargins(10, 0, 10, 0);
  playText_ = makeToneLabel(QString(), FontToken::mono10Semibold(), accentColour(), "playLabel", play_);
  play_->content()->addWidget(playText_, 0, Qt::AlignCenter);
  faster_ = stepButton(QStringLiteral("plus"), QStringLiteral("Faster"), "fasterButton", this);
  close_ = new TarnwickIconButton(QStringLiteral("xmark"), QStringLiteral("Close auto-scroll"), 24, this);
  close_->setObjectName(QStringLiteral("closeButton"));
  // The casts give the braced list a single element type, as the buttons are of different classes.
  // The list's order is their order from left to right.
  for (QWidget* button : {static_cast<QWidget*>(slower_), static_cast<QWidget*>(play_), static_cast<QWidget*>(faster_),
                          static_cast<QWidget*>(close_)}) {
    row->addWidget(button, 0, Qt::AlignVCenter);
  }

  // Each handler holds the application state weakly, so a click after the state is gone does
  // nothing. With `this` as the context, the connections also end with the view.
  const QPointer<AppState> weak = state_;
  connect(slower_, &QAbstractButton::clicked, this, [weak] {
    if (weak) weak->adjustAutoScrollSpeed(-1);
  });
  connect(faster_, &QAbstractButton::clicked, this, [weak] {
    if (weak) weak->adjustAutoScrollSpeed(1);
  });
  connect(play_, &QAbstractButton::clicked, this, [weak] {
    if (weak) weak->toggleAutoScrollPlayback();
  });
  connect(close_, &QAbstractButton::clicked, this, [weak] {
    if (weak) weak->closeAutoScroll();
  });
  connect(&store_, &AutoScrollStore::changed, this, &AutoScrollView::refresh);
  // The rate and play labels were created empty, and changed() reports only later changes, so this
  // first call fills them.
  refresh();
}

// The button names what a click will do, the opposite of the present state: "Pause" while playing.
// Its text sits in a child label, so the accessible name has to be set alongside it.
void AutoScrollView::refresh() {
  rate_->setText(AutoScrollStore::rateText(store_.pagesPerMinute()) + QStringLiteral(" pages/min"));
  const QString playing = store_.playing() ? QStringLiteral("Pause") : QStringLiteral("Play");
  playText_->setText(playing);
  play_->setAccessibleName(playing);
}

void AutoScrollView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // A pen 1 wide is centred on its path, so the half-point inset keeps the whole outline inside
  // the widget: at a width of 300 the path runs from 0.5 to 299.5 and the stroke from 0 to 300.
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
  painter.fillPath(shape, withOpacity(Palette::canvas().current(), 0.98));
  // The outline comes after the fill so that the fill does not cover its inner half. The painter
  // has no brush set, so drawPath() strokes without filling again.
  painter.setPen(QPen(Palette::hairline().current(), 1));
  painter.drawPath(shape);
}
