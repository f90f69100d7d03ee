/*
 * Shows the open documents as a row of tabs and turns pointer and keyboard input on them into
 * switching, renaming and closing. A tab widget only emits signals; the strip handles them,
 * changes its hover or rename state or calls the document controller, and then refresh() runs
 * sync(). sync() compares the store's tabs with the widgets it holds, adds, drops or reorders
 * them, and hands each its look through apply(). Scrolling is a separate path: scrollTo() and
 * scrollByPage() both end in glideTo(), which jumps or starts a timed glide, and the scroll bar's
 * signals lead to syncOverflow(). Widgets are removed with deleteLater(), because the change that
 * removes them may come from their own event handling.
 */
#include "viewer/views/TopBarTabsView.h"

#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/ElidedLabel.h"
#include "app/views/controls/ModifierShortcutHint.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "documents/DocumentIdentity.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentRuntime.h"
#include "documents/tabs/DocumentStore.h"
#include "persistence/SettingsStore.h"
#include "platform/Symbols.h"
#include "platform/desktop/ReduceMotion.h"
#include "shell/views/PanelScrollerStyle.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
// Multiplies the alpha the colour already has, in both the light and the dark variant, so the
// result still follows the colour scheme. An alpha of 0.8 faded by 0.5 becomes 0.4.
DynamicColor faded(const DynamicColor& color, double opacity) {
  const auto fade = [opacity](QColor c) {
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
  };
  return DynamicColor{fade(color.light), fade(color.dark)};
}

// Writes a colour in the form a Qt style sheet reads, with alpha as an integer from 0 to 255 like
// the other channels.
QString tabCss(const QColor& color) {
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue())
      .arg(color.alpha());
}

// The icon and close glyph of a tab, drawn in the tab's colours as the symbol font would.
const QFont& iconFont() {
  // Built on the first call instead of at program start, since a QFont needs the application
  // object to exist.
  static const QFont font = FontToken::make(11, QFont::DemiBold);
  return font;
}
const QFont& closeFont() {
  static const QFont font = FontToken::make(8, QFont::Bold);
  return font;
}
}  // namespace

// The tab's type symbol, tinted with the state's text colour when it is painted.
class TopBarTabView::IconView : public QWidget {
 public:
  explicit IconView(QWidget* parent) : QWidget(parent) {
    setFont(iconFont());
    // The square follows the pixel size the font really resolved to, with a fifth added: 15 px
    // text gives an 18 px side.
    const int side = int(std::lround(QFontInfo(font()).pixelSize() * 1.2));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void set(const QString& symbol, const DynamicColor& color) {
    symbol_ = symbol;
    color_ = color;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The glyph is asked for at the screen's pixel ratio to stay sharp, so the pixmap may hold
    // more pixels than the widget has units. Centring therefore uses its device-independent size.
    const QPixmap glyph = Symbols::glyph(symbol_, width(), color_.current(), devicePixelRatioF());
    const QSizeF drawn = glyph.deviceIndependentSize();
    painter.drawPixmap(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), glyph);
  }
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    // A show event comes before the first paint, so the glyph is requested ahead of it. The symbol
    // is empty until set() has been called, and then there is nothing to prepare.
    if (!symbol_.isEmpty()) Symbols::prepareGlyph(symbol_, width(), devicePixelRatioF());
  }

 private:
  QString symbol_;
  DynamicColor color_;
};

namespace {
// The accent dot beside the title of a tab with unsaved edits.
class UnsavedDot : public QWidget {
 public:
  static constexpr int side = 7;
  explicit UnsavedDot(QWidget* parent) : QWidget(parent) {
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("unsavedMark"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::accent());
    // Inset by half a pixel on each side, the circle spans 0.5 to 6.5 of the 7 px square, so its
    // smoothed edge is not clipped.
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  }
};
}  // namespace

TopBarTabView::TopBarTabView(const QUuid& id, AppState& state, QWidget* parent) : QWidget(parent), id_(id) {
  setFixedHeight(tabHeight);
  // Fixed in width, a tab keeps the size its contents ask for. Too many tabs therefore make the
  // row wider than the viewport and scrollable, where a flexible policy would squeeze them.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_Hover);

  layout_ = new QHBoxLayout(this);
  layout_->setContentsMargins(leadingPadding, 0, trailingPadding, 0);
  layout_->setSpacing(spacing);

  icon_ = new IconView(this);
  layout_->addWidget(icon_, 0, Qt::AlignVCenter);

  title_ = new ElidedLabel(QString(), Qt::ElideRight, this);
  title_->setFont(FontToken::ui11Medium());
  title_->setMinimumWidth(minimumTitleWidth);
  title_->setMaximumWidth(maximumTitleWidth);
  title_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The title, like the icon and the dot, lets the mouse through, so presses on it reach the tab's
  // own handlers and count as clicks on the tab.
  title_->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout_->addWidget(title_, 0, Qt::AlignVCenter);

  unsavedMark_ = new UnsavedDot(this);
  unsavedMark_->setToolTip(QStringLiteral("Unsaved edits"));
  unsavedMark_->hide();
  layout_->addWidget(unsavedMark_, 0, Qt::AlignVCenter);

  closeButton_ = new TarnwickPlainButton(QString(), this);
  closeButton_->setSymbol(QStringLiteral("xmark"));
  closeButton_->setFont(closeFont());
  closeButton_->setFixedSize(closeSide, closeSide);
  closeButton_->setToolTip(QStringLiteral("Close Tab"));
  // Hidden, it keeps its room, so showing it never widens the tab.
  QSizePolicy closePolicy = closeButton_->sizePolicy();
  closePolicy.setRetainSizeWhenHidden(true);
  closeButton_->setSizePolicy(closePolicy);
  closeButton_->hide();
  layout_->addWidget(closeButton_, 0, Qt::AlignVCenter);
  connect(closeButton_, &QAbstractButton::clicked, this, &TopBarTabView::closeClicked);

  // Centred under the tab, over its empty foot and the strip's edge: on the tab's top-trailing
  // corner the badge hid the end of the title and the close button.
  hint_ = new ModifierShortcutHint(this, *state.ui, *state.settings, QString(), ShortcutHintModifier::command,
                                   Qt::AlignBottom | Qt::AlignHCenter);
  hint_->setHangsBelow(true);
}

QString TopBarTabView::shownTitle() const { return titleText_.isEmpty() ? source_ : titleText_; }

bool TopBarTabView::closeButtonShown() const { return !closeButton_->isHidden(); }

DynamicColor TopBarTabView::textColor(State state) {
  switch (state) {
    case State::active: return Palette::tabActiveInk();
    case State::hovered: return Palette::tabHoverInk();
    case State::other: break;
  }
  return Palette::tabIdleInk();
}

// No value means that nothing is painted behind the tab; paintEvent() returns early on it.
std::optional<DynamicColor> TopBarTabView::fillColor(State state) {
  switch (state) {
    case State::active: return Palette::paper();
    case State::hovered: return Palette::tabHoverFill();
    case State::other: break;
  }
  return std::nullopt;
}

DynamicColor TopBarTabView::closeColor(State state) {
  return faded(textColor(state), state == State::active ? 0.6 : 0.65);
}

void TopBarTabView::apply(const DocumentTabState& tab, int digit, State state, bool editing, const QString& editingName,
                          bool unsaved) {
  // The store announces every change of the document (its index, its search); a tab redraws
  // only when what it shows changed.
  Shown shown{tab.title, tab.source, tab.docType, digit, state, editing, editing ? editingName : QString(), unsaved};
  // On the first call shown_ is empty and never equal, so a new tab is always filled in. The
  // editing name counts only while this tab is being edited, so typing in one tab's field leaves
  // the others untouched.
  if (shown_ == shown) return;
  shown_ = std::move(shown);
  titleText_ = tab.title;
  source_ = tab.source;
  iconName_ = TopBarTabsView::iconName(tab.docType);
  // Compared before state_ is overwritten. state_ in turn must be set before setEditing() and
  // styleRenameField(), which take the field's text colour from it.
  const bool stateChanged = state != state_;
  state_ = state;

  const DynamicColor text = textColor(state);
  icon_->set(iconName_, text);
  title_->setColor(text);
  title_->setText(shownTitle());
  closeButton_->setForeground(closeColor(state));
  closeButton_->setVisible(state != State::other);
  unsavedMark_->setVisible(unsaved);
  setToolTip(unsaved ? shownTitle() + QStringLiteral(" · unsaved edits") : QString());
  // Digits start at 1; 0 means the tab has no shortcut, and the hint then gets an empty label.
  hint_->setLabel(digit >= 1 ? QStringLiteral("⌘%1").arg(digit) : QString());
  setEditing(editing, editingName);
  // A field that was already open still carries the colours of the former state in its style
  // sheet, so it is styled again.
  if (stateChanged && renameField_) styleRenameField();
  update();
}

// Swaps the title for a line edit and back. The field is made on the first call with editing on
// and reused until editing ends, so repeated calls keep the cursor and the focus.
void TopBarTabView::setEditing(bool editing, const QString& editingName) {
  editing_ = editing;
  if (!editing) {
    if (renameField_) {
      // Later: this may run inside the field's own Return or Escape handling.
      layout_->removeWidget(renameField_);
      renameField_->hide();
      renameField_->removeEventFilter(this);
      renameField_->deleteLater();
      // Cleared at once although the widget lives a little longer, so a rename begun before the
      // deferred delete makes a new field and never reuses the dying one.
      renameField_ = nullptr;
    }
    title_->show();
    return;
  }
  if (!renameField_) {
    renameField_ = new QLineEdit(this);
    renameField_->setFont(FontToken::ui11Medium());
    renameField_->setFrame(false);
    renameField_->setFixedWidth(maximumTitleWidth);
    renameField_->installEventFilter(this);
    styleRenameField();
    // textEdited is sent only for the user's own changes, not for setText(), so filling the field
    // below does not echo back to the strip.
    connect(renameField_, &QLineEdit::textEdited, this, &TopBarTabView::renameEdited);
    connect(renameField_, &QLineEdit::returnPressed, this, &TopBarTabView::renameSubmitted);
    title_->hide();
    // The hidden title stays in the layout, so its index is still valid and the field lands in its
    // place, between the icon and the dot.
    layout_->insertWidget(layout_->indexOf(title_), renameField_, 0, Qt::AlignVCenter);
    renameField_->show();
  }
  // Setting the text moves the cursor to the end and clears the undo history. The strip hands back
  // what was just typed, so equal text must be left alone or editing in the middle of a name would
  // break.
  if (renameField_->text() != editingName) renameField_->setText(editingName);
}

// Needs an existing field; both callers make sure of it. The colours are resolved to plain values
// here, since a style sheet cannot hold a light and dark pair.
void TopBarTabView::styleRenameField() {
  QColor fill(Qt::black);
  fill.setAlphaF(0.12f);
  QColor stroke = Palette::accent();
  stroke.setAlphaF(0.7f);
  renameField_->setStyleSheet(
      QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 4px; padding: 2px 4px; "
                     "color: %3; }")
          .arg(tabCss(fill), tabCss(stroke), tabCss(textColor(state_).current())));
}

void TopBarTabView::focusRenameField() {
  if (renameField_) renameField_->setFocus(Qt::OtherFocusReason);
}

void TopBarTabView::paintEvent(QPaintEvent*) {
  const std::optional<DynamicColor> fill = fillColor(state_);
  if (!fill) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
  painter.fillPath(shape, fill->current());
}

void TopBarTabView::enterEvent(QEnterEvent* event) {
  emit hoverChanged(true);
  QWidget::enterEvent(event);
}

void TopBarTabView::leaveEvent(QEvent* event) {
  emit hoverChanged(false);
  QWidget::leaveEvent(event);
}

void TopBarTabView::mousePressEvent(QMouseEvent* event) {
  // Taken, so a press on a tab never starts a window drag behind it.
  event->accept();
  // Pressing any other button clears the flag, so a click needs the left button for both press and
  // release.
  pressed_ = event->button() == Qt::LeftButton;
}

void TopBarTabView::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // A release outside the tab is no click, which lets the user back out of a press by dragging
  // away.
  const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  // The tab being renamed ignores clicks: they belong to its field.
  if (click && !editing_) emit tapped();
}

// Sees the rename field's events before the field does. Qt first sends a key as ShortcutOverride;
// accepting that keeps window shortcuts from taking it, and the key then arrives as KeyPress. The
// rename is cancelled only on the second, so one key press gives one signal.
bool TopBarTabView::eventFilter(QObject* watched, QEvent* event) {
  if (watched != renameField_ || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)) {
    return QWidget::eventFilter(watched, event);
  }
  const auto* key = static_cast<QKeyEvent*>(event);
  // Other keys, and Escape with a modifier held, go on to the field as usual.
  if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) return false;
  // Escape is the field's, not a window shortcut's.
  event->accept();
  if (event->type() == QEvent::KeyPress) emit renameCancelled();
  return true;
}

// One running scroll animation, with both ends given as scroll bar values. The strip holds at most
// one, and isScrolling() is simply whether it exists.
struct TopBarTabsView::Glide {
  int from = 0;
  int to = 0;
  Clock::TimePoint start;
  std::unique_ptr<Clock::RepeatingTimer> timer;
};

TopBarTabsView::TopBarTabsView(AppState& state, Clock& clock, QWidget* parent)
    : QWidget(parent), state_(state), clock_(clock) {
  setFixedHeight(stripHeight);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  scrollArea_ = new QScrollArea(this);
  // The row is stretched to at least the viewport's width, and the stretch at its end takes up the
  // spare room, so few tabs stay at the left.
  scrollArea_->setWidgetResizable(true);
  // Made without a parent because setWidget() below hands it to the scroll area, which then owns
  // it.
  row_ = new QWidget();
  row_->setAttribute(Qt::WA_TranslucentBackground);
  rowLayout_ = new QHBoxLayout(row_);
  rowLayout_->setContentsMargins(0, rowVerticalPadding, 0, rowVerticalPadding);
  rowLayout_->setSpacing(rowSpacing);
  emptyBox_ = new QWidget(row_);
  emptyBox_->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* emptyLayout = new QHBoxLayout(emptyBox_);
  emptyLayout->setContentsMargins(12, 0, 12, 0);
  emptyLabel_ = new ElidedLabel(QStringLiteral("No document open"), Qt::ElideRight, emptyBox_);
  emptyLabel_->setFont(FontToken::ui11Medium());
  emptyLabel_->setColor(Palette::mutedInk());
  emptyLayout->addWidget(emptyLabel_);
  // The empty text keeps index 0 of the row even while hidden; sync() counts on that when it
  // inserts tabs from index 1.
  rowLayout_->addWidget(emptyBox_, 0, Qt::AlignVCenter);
  rowLayout_->addStretch(1);
  scrollArea_->setWidget(row_);
  hideScrollersRecursively(scrollArea_);
  const auto overflowButton = [this](const char* symbol, const char* tip, const char* name) {
    auto* button = new TarnwickPlainButton(QString(), this);
    button->setObjectName(QLatin1String(name));
    button->setSymbol(QLatin1String(symbol));
    button->setFont(FontToken::ui10Semibold());
    button->setForeground(TopBarTabView::textColor(TopBarTabView::State::hovered));
    button->setToolTip(QLatin1String(tip));
    button->setFixedSize(22, TopBarTabView::tabHeight);
    // Clicking an arrow leaves the keyboard focus where it is, for instance in an open rename
    // field.
    button->setFocusPolicy(Qt::NoFocus);
    button->hide();
    return button;
  };
  scrollBack_ = overflowButton("chevron.left", "Scroll the tabs back", "tabsScrollBack");
  scrollOn_ = overflowButton("chevron.right", "Scroll the tabs on", "tabsScrollOn");
  tabListButton_ = overflowButton("chevron.down", "All tabs", "tabList");
  connect(scrollBack_, &QAbstractButton::clicked, this, [this] { scrollByPage(-1); });
  connect(scrollOn_, &QAbstractButton::clicked, this, [this] { scrollByPage(1); });
  connect(tabListButton_, &QAbstractButton::clicked, this,
          [this] { tabList()->popup(tabListButton_->mapToGlobal(QPoint(0, tabListButton_->height()))); });
  layout->addWidget(scrollBack_, 0, Qt::AlignVCenter);
  layout->addWidget(scrollArea_, 1);
  layout->addWidget(scrollOn_, 0, Qt::AlignVCenter);
  layout->addWidget(tabListButton_, 0, Qt::AlignVCenter);
  QScrollBar* bar = scrollArea_->horizontalScrollBar();
  // The value changes when the strip scrolls and the range when tabs or widths change; either can
  // alter which arrows have somewhere to go.
  connect(bar, &QScrollBar::valueChanged, this, &TopBarTabsView::syncOverflow);
  connect(bar, &QScrollBar::rangeChanged, this, &TopBarTabsView::syncOverflow);

  DocumentStore& documents = *state_.documents;
  // A request already in the store when the strip is built counts as seen, so the first refresh
  // does not start an old rename.
  seenRenameRequest_ = documents.tabRenameRequest();
  connect(&documents, &Store::changed, this, &TopBarTabsView::refresh);
  refresh();
}

// Defined here because the unique_ptr member needs the full Glide type to delete it, and the
// header only declares it.
TopBarTabsView::~TopBarTabsView() = default;

QString TopBarTabsView::iconName(const QString& docType) {
  const QString type = docType.toLower();
  static const std::pair<const char*, const char*> table[] = {
      {"pdf", "doc.text"},           {"html", "globe"},        {"docx", "doc.richtext"},
      {"markdown", "doc.plaintext"}, {"txt", "doc.plaintext"},
  };
  for (const auto& [contains, symbol] : table) {
    // The first match in table order wins. "text/markdown" gives "doc.plaintext", while plain
    // "doc" matches no entry and falls through to the default.
    if (type.contains(QLatin1String(contains))) return QLatin1String(symbol);
  }
  return QStringLiteral("doc");
}

QString TopBarTabsView::renameBaseName(const DocumentTabState& tab) {
  if (!tab.source.isEmpty()) {
    // Empty parts are skipped, so a trailing slash does not give an empty name: "/books/atlas/"
    // yields "atlas". With the cut below, "/books/report.final.pdf" yields "report.final".
    QString name = tab.source.section(u'/', -1, -1, QString::SectionSkipEmpty);
    // Only the last extension goes, and a leading dot starts no extension (".notes" stays).
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0) name.truncate(dot);
    if (!name.isEmpty()) return name;
  }
  return tab.title;
}

QList<TopBarTabView*> TopBarTabsView::tabViews() const {
  QList<TopBarTabView*> views;
  // Walks the id list because the hash that holds the views has no useful order.
  for (const QUuid& id : shownIds_) {
    if (TopBarTabView* view = views_.value(id)) views << view;
  }
  return views;
}

TopBarTabView* TopBarTabsView::tabView(const QUuid& tabId) const { return views_.value(tabId); }

// A call that arrives while sync() runs only sets a flag, and the outer loop runs sync() once
// more. Running it nested would change views_ and the row in the middle of the outer pass.
void TopBarTabsView::refresh() {
  if (refreshing_) {
    refreshAgain_ = true;
    return;
  }
  refreshing_ = true;
  do {
    refreshAgain_ = false;
    sync();
  } while (refreshAgain_);
  refreshing_ = false;
}

// One pass from the store to the widgets: drop views whose tab is gone, create and order the rest,
// apply each tab's look, then scroll and handle a new rename request. The request comes last
// because it can change the active tab and ask for another pass.
void TopBarTabsView::sync() {
  const DocumentStore& documents = *state_.documents;
  const QList<DocumentTabState>& tabs = documents.tabs();
  QList<QUuid> ids;
  ids.reserve(tabs.size());
  for (const DocumentTabState& tab : tabs) ids << tab.id;

  for (auto it = views_.begin(); it != views_.end();) {
    if (ids.contains(it.key())) {
      ++it;
      continue;
    }
    // Later: the close button that closed this tab is still in its click.
    if (TopBarTabView* view = it.value()) {
      rowLayout_->removeWidget(view);
      view->hide();
      view->deleteLater();
    }
    it = views_.erase(it);
  }
  const bool idsChanged = ids != shownIds_;
  if (idsChanged) {
    // All views leave the layout before being inserted again in the store's order, so a mere
    // reordering is handled the same way as an added tab.
    for (const QUuid& id : ids) {
      if (!views_.value(id)) views_.insert(id, makeTabView(id));
      rowLayout_->removeWidget(views_.value(id));
    }
    // After the empty text, before the closing stretch.
    for (int i = 0; i < ids.size(); ++i) rowLayout_->insertWidget(1 + i, views_.value(ids[i]), 0, Qt::AlignVCenter);
  }
  emptyBox_->setVisible(tabs.isEmpty());
  for (int i = 0; i < tabs.size(); ++i) {
    const DocumentTabState& tab = tabs[i];
    if (TopBarTabView* view = views_.value(tab.id)) {
      // Positions are passed counting from 1. A tab without a digit becomes 0, which apply() shows
      // as no hint.
      const int digit = DocumentController::tabDigit(i + 1, int(tabs.size())).value_or(0);
      view->apply(tab, digit, stateOf(tab.id), editingTabId_ == tab.id, editingName_,
                  documents.tabsMarkedUnsaved().contains(tab.id));
      view->show();
    }
  }

  const std::optional<QUuid> active = documents.activeTabId();
  const bool activeChanged = active != shownActiveId_;
  shownIds_ = ids;
  shownActiveId_ = active;
  // Before the first show there is no final width to centre in, so showEvent() does the first
  // scroll instead.
  if (appeared_ && (idsChanged || activeChanged)) scrollToActiveTab(true);

  if (documents.tabRenameRequest() != seenRenameRequest_) {
    // Noted before it is handled: beginRename() asks for another pass, which would otherwise take
    // the same request for a new one and start the rename again without end.
    seenRenameRequest_ = documents.tabRenameRequest();
    handleRenameRequest(seenRenameRequest_);
  }
}

TopBarTabView* TopBarTabsView::makeTabView(const QUuid& tabId) {
  auto* view = new TopBarTabView(tabId, state_, row_);
  connect(view, &TopBarTabView::hoverChanged, this, [this, tabId](bool hovering) { updateHover(hovering, tabId); });
  connect(view, &TopBarTabView::tapped, this, [this, tabId] { handleTabTap(tabId); });
  connect(view, &TopBarTabView::closeClicked, this, [this, tabId] { handleCloseTab(tabId); });
  // Only stored, with no refresh, because the field already shows the text. commitRename() reads
  // it from here.
  connect(view, &TopBarTabView::renameEdited, this, [this](const QString& text) { editingName_ = text; });
  connect(view, &TopBarTabView::renameSubmitted, this, [this, tabId] { commitRename(tabId); });
  connect(view, &TopBarTabView::renameCancelled, this, [this] { cancelRename(); });
  return view;
}

TopBarTabView::State TopBarTabsView::stateOf(const QUuid& tabId) const {
  if (state_.documents->activeTabId() == tabId) return TopBarTabView::State::active;
  if (hoveredTabId_ == tabId) return TopBarTabView::State::hovered;
  return TopBarTabView::State::other;
}

void TopBarTabsView::updateHover(bool hovering, const QUuid& tabId) {
  if (hovering) {
    hoveredTabId_ = tabId;
  } else if (hoveredTabId_ == tabId) {
    hoveredTabId_.reset();
  }
  refresh();
}

void TopBarTabsView::handleTabTap(const QUuid& tabId) {
  if (!state_.documents->tab(tabId)) return;
  const Clock::TimePoint now = clock_.now();
  // Needs the same tab, already active, tapped at most 450 ms earlier. Two taps on an idle tab 300
  // ms apart switch to it and then rename it, provided the first made it active; at 451 ms the
  // second only switches again. A tap on another tab in between starts the count afresh.
  const bool isDoubleClick = state_.documents->activeTabId() == tabId && lastTappedTabId_ == tabId && lastTappedAt_ &&
                             now - *lastTappedAt_ <= doubleClickInterval;
  lastTappedTabId_ = tabId;
  lastTappedAt_ = now;
  if (isDoubleClick) {
    beginRename(tabId);
    return;
  }
  state_.documentController->switchToTab(tabId, state_.documentRuntime());
}

void TopBarTabsView::beginRename(const QUuid& tabId) {
  const DocumentTabState* tab = state_.documents->tab(tabId);
  if (!tab || DocumentIdentity::isWebSource(tab->source)) return;
  // Read before the switch, since the tab pointer leads into the store that the switch works on.
  const QString baseName = renameBaseName(*tab);
  state_.documentController->switchToTab(tabId, state_.documentRuntime());
  // There is one editing id for the whole strip, so starting here ends a rename open on another
  // tab and drops its text.
  editingTabId_ = tabId;
  editingName_ = baseName;
  renameFieldFocused_ = false;
  refresh();
  // The field is there by then and takes the keys typed next.
  clock_.schedule(renameFocusDelay, this, [this, tabId] {
    // The rename may have ended or moved to another tab during the delay; the focus must then stay
    // where it is.
    if (editingTabId_ != tabId) return;
    renameFieldFocused_ = true;
    if (TopBarTabView* view = views_.value(tabId)) view->focusRenameField();
  });
}

void TopBarTabsView::commitRename(const QUuid& tabId) {
  // The typed name and the starting name are both copied before endRename() clears the editing
  // state and refreshes. Afterwards the tab pointer is only tested for null. With "report.pdf"
  // open, " Report 2 " renames to "Report 2", while "report " is trimmed to the starting name and
  // does nothing.
  const QString name = editingName_.trimmed();
  const DocumentTabState* tab = state_.documents->tab(tabId);
  const QString baseName = tab ? renameBaseName(*tab) : QString();
  endRename();
  if (tab && !name.isEmpty() && name != baseName) state_.renameTab(tabId, name);
}

void TopBarTabsView::cancelRename() { endRename(); }

void TopBarTabsView::endRename() {
  editingTabId_.reset();
  editingName_.clear();
  renameFieldFocused_ = false;
  refresh();
}

void TopBarTabsView::handleCloseTab(const QUuid& tabId) {
  StatusStore& status = *state_.statusStore;
  // Remembered so that a message from this close can be told from one that was already there.
  const std::optional<StatusEvent> before = status.latestEvent();
  state_.documentController->closeTab(tabId, state_.documentRuntime());
  // What the close said (its confirmation or its refusal), or the fallback when it said nothing;
  // a tab kept open by the reader's answer to the question about its edits says nothing.
  const bool closed = !state_.documents->tab(tabId);
  const std::optional<StatusEvent> after = status.latestEvent();
  // With no earlier event, any event counts as news; otherwise its id must differ. If the latest
  // event is the same as before and the tab is still open, no toast is shown.
  const bool reported = after && (!before || after->id != before->id);
  if (closed || reported) {
    status.toastLatestEvent(before ? std::optional(before->id) : std::nullopt, QStringLiteral("Closed tab"));
  }
}

void TopBarTabsView::handleRenameRequest(const std::optional<TabRenameRequest>& request) {
  if (request && state_.documents->tab(request->tabId)) beginRename(request->tabId);
}

void TopBarTabsView::scrollToActiveTab(bool animated) {
  const std::optional<QUuid> active = state_.documents->activeTabId();
  if (!active) return;
  // Next turn: the strip has laid out the tabs by then.
  QTimer::singleShot(0, this, [this, id = *active, animated] { scrollTo(id, animated); });
}

void TopBarTabsView::scrollTo(const QUuid& tabId, bool animated) {
  TopBarTabView* view = views_.value(tabId);
  if (!view) return;
  // Forces any pending layout now, so the geometry read next is current.
  rowLayout_->activate();
  // Puts the tab's centre at the viewport's centre: a centre at 700 in a 600 px viewport asks for
  // 400. A centre at 100 asks for -200, which glideTo() limits to the start of the range.
  glideTo(view->geometry().center().x() - scrollArea_->viewport()->width() / 2, animated);
}

// Moves four fifths of the viewport, so a fifth of the old view stays visible for orientation.
// Clicks during a glide add to its target, not to the current position: in a 500 px viewport two
// quick clicks from 0 aim at 800, if the row is that long.
void TopBarTabsView::scrollByPage(int direction) {
  QScrollBar* bar = scrollArea_->horizontalScrollBar();
  const int step = std::max(scrollArea_->viewport()->width() * 4 / 5, 1);
  glideTo((glide_ ? glide_->to : bar->value()) + direction * step, true);
}

void TopBarTabsView::glideTo(int wanted, bool animated) {
  QScrollBar* bar = scrollArea_->horizontalScrollBar();
  const int target = std::clamp(wanted, bar->minimum(), bar->maximum());
  // Dropped before anything else, so an older glide cannot keep pulling the bar away from the new
  // target, even when this move is a plain jump.
  glide_.reset();
  if (!animated || ReduceMotion::enabled() || bar->value() == target) {
    bar->setValue(target);
    return;
  }
  glide_ = std::make_unique<Glide>();
  glide_->from = bar->value();
  glide_->to = target;
  glide_->start = clock_.now();
  glide_->timer = clock_.startRepeating(scrollStep, this, [this] { stepGlide(); });
}

void TopBarTabsView::stepGlide() {
  if (!glide_) return;
  const double elapsed = Clock::millisecondsBetween(glide_->start, clock_.now());
  // Progress follows the clock and not the number of ticks, so late ticks skip ahead and the glide
  // still takes 180 ms. At 45 ms t is 0.25 and eases to 0.125; at 135 ms it is 0.75 and eases to
  // 0.875. A glide from 0 to 400 stands at 50 and 350 then.
  const double t = std::clamp(elapsed / double(scrollDuration.count()), 0.0, 1.0);
  // Ease in and out.
  const double eased = t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
  const int value = int(std::lround(glide_->from + (glide_->to - glide_->from) * eased));
  scrollArea_->horizontalScrollBar()->setValue(value);
  // At t = 1 the eased value is exactly 1, so the bar already stands on the target and the glide
  // can end.
  if (t < 1) return;
  glide_->timer->stop();
  glide_.reset();
}

void TopBarTabsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first show scrolls, and without a glide; later shows keep the position the user left.
  if (appeared_) return;
  appeared_ = true;
  scrollToActiveTab(false);
}

void TopBarTabsView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  syncOverflow();
  // A narrower window never cuts the active tab.
  const std::optional<QUuid> active = state_.documents->activeTabId();
  TopBarTabView* view = active ? views_.value(*active) : nullptr;
  if (!view || !appeared_) return;
  // The visible part in the row's own coordinates, the same ones the tab's geometry uses. Scrolled
  // to 200 with a 500 px viewport it covers 200 to 699, so a tab whose right edge is at 720 is cut
  // and gets centred.
  const QRect shown(QPoint(scrollArea_->horizontalScrollBar()->value(), 0), scrollArea_->viewport()->size());
  if (shown.left() > view->geometry().left() || shown.right() < view->geometry().right()) scrollToActiveTab(false);
}

void TopBarTabsView::syncOverflow() {
  // Measured against the whole strip, so that the arrows taking their room never turn it back.
  const int natural = rowLayout_->sizeHint().width();
  // The three buttons take 66 px. In a 600 px strip, 590 px of tabs fit without them but not in
  // the 534 px left beside them, so measuring the viewport would switch them on and off in turn.
  // With no tabs the empty text's width does not count.
  const bool overflowing = !views_.isEmpty() && natural > width();
  if (overflowing != overflowing_) {
    // Stored before the buttons change, because showing them resizes the scroll area, which can
    // lead back here through rangeChanged.
    overflowing_ = overflowing;
    scrollBack_->setVisible(overflowing);
    scrollOn_->setVisible(overflowing);
    tabListButton_->setVisible(overflowing);
  }
  const QScrollBar* bar = scrollArea_->horizontalScrollBar();
  scrollBack_->setEnabled(bar->value() > bar->minimum());
  scrollOn_->setEnabled(bar->value() < bar->maximum());
  // The tabs move with their row, so their badges are told.
  for (const QPointer<TopBarTabView>& view : std::as_const(views_))
    if (view) view->shortcutHint()->refresh();
}

QMenu* TopBarTabsView::tabList() {
  if (!tabList_) {
    tabList_ = new QMenu(this);
    tabList_->setObjectName(QStringLiteral("tabListMenu"));
  }
  // The menu object is kept, but its entries are deleted and made again on each call, so titles,
  // order and the check mark match the store at the moment it opens.
  tabList_->clear();
  const DocumentStore& documents = *state_.documents;
  for (const DocumentTabState& tab : documents.tabs()) {
    QAction* entry =
        tabList_->addAction(Symbols::icon(iconName(tab.docType)), tab.title.isEmpty() ? tab.source : tab.title);
    entry->setCheckable(true);
    entry->setChecked(documents.activeTabId() == tab.id);
    // The id is captured by value: the tab reference belongs to the store's list, which may have
    // changed by the time an entry is chosen.
    connect(entry, &QAction::triggered, this,
            [this, id = tab.id] { state_.documentController->switchToTab(id, state_.documentRuntime()); });
  }
  return tabList_;
}
