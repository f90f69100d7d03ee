/*
 * Shows the omnibar as a panel over a dimmed window and turns typing, keys, clicks and scrolling
 * into calls on the OmnibarModel. Typed text goes from the field to AppState's command text; its
 * change signal comes back, the model refreshes its rows and sync() brings the widgets into line.
 * The model's own signal also runs sync(), so the view keeps no second copy of the rows or the
 * selection. The row delegate and the panel work out their hue from the command text each time
 * they paint. The view ends once, through disappear() or the destructor, and both give back the
 * key scope and the focus flag.
 */
#include "omnibar/views/OmnibarView.h"

#include "app/AppState.h"
#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "documents/tabs/DocumentStore.h"
#include "platform/Symbols.h"
#include "platform/desktop/ReduceMotion.h"

#include <QEasingCurve>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleOptionFrame>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// There is no default label, so a compiler that checks enum switches can point out a tint added
// later. The accent case leaves the switch and shares the last return with any value outside the
// enum.
QColor omnibarTint(OmnibarModel::Tint tint) {
  switch (tint) {
    case OmnibarModel::Tint::blue: return Palette::systemBlue().current();
    case OmnibarModel::Tint::purple: return Palette::systemPurple().current();
    case OmnibarModel::Tint::cyan: return Palette::systemCyan().current();
    case OmnibarModel::Tint::orange: return Palette::systemOrange().current();
    case OmnibarModel::Tint::mint: return Palette::systemMint().current();
    case OmnibarModel::Tint::accent: break;
  }
  return Palette::accent();
}

// Built at the first call and then reused. The delegate both measures and draws the badge with it,
// so the cap's width fits its text.
const QFont& omnibarBadgeFont() {
  static const QFont font = FontToken::make(10, QFont::DemiBold, FontToken::Design::monospaced);
  return font;
}

// A key cap or badge: the text inset 6 and 3 on a surface-coloured rectangle of radius 4.
void omnibarPaintCap(QPainter& painter, const QRectF& rect, const QString& text, const QColor& ink) {
  QPainterPath shape;
  shape.addRoundedRect(rect, 4, 4);
  painter.fillPath(shape, Palette::surface().current());
  // Neither the pen nor the font is put back here: the caller sets the font beforehand and has to
  // restore the painter if it draws on.
  painter.setPen(ink);
  painter.drawText(rect, Qt::AlignCenter, text);
}

// Paints from the OmnibarResult itself, not from item roles, because the badge, the icon and the
// kind of payload have no role in OmnibarRowsModel. The selected row comes from the OmnibarModel
// too, as the list's own selection is switched off.
class OmnibarRowDelegate : public QStyledItemDelegate {
 public:
  OmnibarRowDelegate(OmnibarView* view, const OmnibarRowsModel& rows, std::function<QColor()> tint)
      : QStyledItemDelegate(view), view_(view), rows_(rows), tint_(std::move(tint)) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width(), OmnibarView::rowHeight};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The row count is fixed at the last reload while the rows are read live, so a paint can ask
    // for an index that is no longer there.
    const OmnibarResult* row = rows_.row(index.row());
    if (!row) return;
    // Saved after the early return, so that each save meets the restore at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF rect = QRectF(option.rect);
    const bool selected = index.row() == view_->model().selection();
    const bool parameter = row->is<OmnibarResult::Parameter>();
    const QColor tint = tint_();
    const QColor orange = Palette::systemOrange().current();
    if (selected) {
      QPainterPath shape;
      shape.addRoundedRect(rect, 7, 7);
      // Only the selected row gets this fill: a newly chosen row fades in, while the one left
      // behind loses its fill at the next paint. At a progress of 0.5 an ordinary row is filled at
      // 0.11 * 0.5 = 0.055.
      painter->fillPath(shape,
                        withOpacity(parameter ? orange : tint, (parameter ? 0.10 : 0.11) * view_->highlightProgress()));
    }
    const QRectF content = rect.adjusted(12, 0, -12, 0);
    const QRectF iconRect(content.left(), rect.center().y() - 12, 24, 24);
    const qreal ratio = painter->device()->devicePixelRatioF();
    // Parameter rows keep orange whatever the mode's hue, with their icon on a small square; other
    // icons take the hue only while selected.
    if (parameter) {
      QPainterPath square;
      square.addRoundedRect(iconRect, 4, 4);
      painter->fillPath(square, withOpacity(orange, selected ? 0.22 : 0.12));
      const QPixmap glyph = Symbols::glyph(row->icon, 12, orange, ratio);
      painter->drawPixmap(QRectF(iconRect.center() - QPointF(6, 6), QSizeF(12, 12)), glyph, glyph.rect());
    } else {
      // The glyph is requested for the screen's pixel ratio and its whole pixel rectangle is drawn
      // into 14 by 14 logical points, so its size on screen does not depend on the ratio.
      const QPixmap glyph = Symbols::glyph(row->icon, 14, selected ? tint : Palette::mutedInk().current(), ratio);
      painter->drawPixmap(QRectF(iconRect.center() - QPointF(7, 7), QSizeF(14, 14)), glyph, glyph.rect());
    }
    qreal right = content.right();
    if (row->badge) {
      const QFontMetricsF metrics(omnibarBadgeFont());
      // The added 12 is the inset of 6 on both sides, and the 6 added to the height is 3 above and
      // below. With a text 40 wide and a right edge of 600, the badge runs from 548 to 600 and the
      // title and detail end at 540.
      const qreal width = metrics.horizontalAdvance(*row->badge) + 12;
      const QRectF badge(right - width, rect.center().y() - (metrics.height() + 6) / 2, width, metrics.height() + 6);
      painter->setFont(omnibarBadgeFont());
      omnibarPaintCap(*painter, badge, *row->badge, selected ? tint : Palette::mutedInk().current());
      right = badge.left() - 8;
    }
    const qreal left = iconRect.right() + 12;
    // Title and detail are placed from the row's middle, 16 points above it and from 2 below it.
    // Each is elided with the font it is drawn in, so neither runs under the badge.
    const QRectF titleRect(left, rect.center().y() - 16, right - left, 16);
    const QRectF detailRect(left, rect.center().y() + 2, right - left, 15);
    painter->setFont(FontToken::ui12Medium());
    painter->setPen(Palette::ink().current());
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetricsF(FontToken::ui12Medium()).elidedText(row->title, Qt::ElideRight, titleRect.width()));
    painter->setFont(FontToken::ui11());
    painter->setPen(Palette::mutedInk().current());
    painter->drawText(detailRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetricsF(FontToken::ui11()).elidedText(row->detail, Qt::ElideRight, detailRect.width()));
    painter->restore();
  }

 private:
  OmnibarView* view_;
  // Held by reference, so the rows model has to live as long as the delegate paints; the view is
  // the parent of both.
  const OmnibarRowsModel& rows_;
  std::function<QColor()> tint_;
};

// The panel: the page colour, corners of radius 12 and an outline in the mode's hue.
class OmnibarPanel : public QWidget {
 public:
  OmnibarPanel(std::function<QColor()> tint, QWidget* parent) : QWidget(parent), tint_(std::move(tint)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Moved in by half a point so that the outline, 1 wide and centred on the path, stays within
    // the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(shape, withOpacity(Palette::canvas().current(), 0.99));
    painter.setPen(QPen(withOpacity(tint_(), 0.35), 1));
    painter.drawPath(shape);
  }

 private:
  std::function<QColor()> tint_;
};

// A line one point high whose colour is read at each paint.
class OmnibarDivider : public QWidget {
 public:
  explicit OmnibarDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Palette::hairline().current()); }
};

class OmnibarFooter : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The panel's lower corners.
    QPainterPath shape;
    // The shape begins 12 above the footer, more than its radius of 11, so the clip cuts off the
    // upper corners and leaves a straight top edge. The inset of 1 at the sides and bottom keeps
    // the fill within the panel's outline.
    shape.addRoundedRect(QRectF(rect()).adjusted(1, -12, -1, -1), 11, 11);
    painter.setClipRect(rect());
    painter.fillPath(shape, withOpacity(Palette::surface().current(), 0.45));
  }
};

class OmnibarKeyCap : public QWidget {
 public:
  explicit OmnibarKeyCap(QWidget* parent) : QWidget(parent) { setFixedSize(34, 18); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(FontToken::make(9, QFont::DemiBold, FontToken::Design::monospaced));
    omnibarPaintCap(painter, QRectF(rect()), QStringLiteral("ESC"), Palette::mutedInk().current());
  }
};

}  // namespace

// Holds just a row count of its own; titles, details and ids are read from the OmnibarModel when
// asked for.
OmnibarRowsModel::OmnibarRowsModel(const OmnibarModel& model, QObject* parent)
    : QAbstractListModel(parent), model_(model) {}

// A flat list: a valid parent is itself a row and has no children.
int OmnibarRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QVariant OmnibarRowsModel::data(const QModelIndex& index, int role) const {
  const OmnibarResult* result = row(index.row());
  if (!result) return {};
  if (role == Qt::DisplayRole) return result->title;
  if (role == Qt::ToolTipRole) return result->detail;
  if (role == Qt::UserRole) return result->id;
  return {};
}

// The count changes between the two reset calls, so the list view never sees it move without
// notice. Until the next reload rowCount() keeps the old number, even if the results have already
// changed.
void OmnibarRowsModel::reload() {
  beginResetModel();
  rows_ = int(model_.results().size());
  endResetModel();
}

// Null for an index outside the current results, including -1 from an invalid QModelIndex. Use the
// pointer on the spot: copy the row before any call that may rebuild the results, as the click
// handler does.
const OmnibarResult* OmnibarRowsModel::row(int index) const {
  return index >= 0 && index < model_.results().size() ? &model_.results().at(index) : nullptr;
}

// Builds the models first, then the widgets, then the signals and the key scope. sync() touches
// nearly every widget made here, so its first call has to come after all of them.
OmnibarView::OmnibarView(AppState& state, OmnibarRuntime runtime, QWidget* parent)
    : QWidget(parent), state_(&state), ui_(state.ui.get()) {
  setObjectName(QStringLiteral("omnibar"));
  // Nothing is erased before paintEvent(), whose translucent black is meant to dim what lies
  // beneath.
  setAttribute(Qt::WA_NoSystemBackground);
  model_ = new OmnibarModel(std::move(runtime), this);
  rows_ = new OmnibarRowsModel(*model_, this);

  panel_ = new OmnibarPanel([this] { return tint(); }, this);
  panel_->setObjectName(QStringLiteral("omnibarPanel"));
  auto* shadow = new QGraphicsDropShadowEffect(panel_);
  shadow->setColor(withAlpha(QColor(Qt::black), 0.42));
  shadow->setBlurRadius(28);
  shadow->setOffset(0, 12);
  panel_->setGraphicsEffect(shadow);
  auto* column = new QVBoxLayout(panel_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(makeHeader());

  listDivider_ = new OmnibarDivider(panel_);
  column->addWidget(listDivider_);
  list_ = new QListView(panel_);
  list_->setObjectName(QStringLiteral("omnibarResults"));
  list_->setModel(rows_);
  // A view does not take ownership of its delegate, so the delegate gets this widget as its
  // parent.
  list_->setItemDelegate(new OmnibarRowDelegate(this, *rows_, [this] { return tint(); }));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setSpacing(rowSpacing / 2);
  list_->setContentsMargins(6, 6, 6, 6);
  // A click on a row leaves the keyboard focus in the field, so typing can go on.
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Scroll bar values are then pixels, which the arithmetic in scrollToSelection() and its
  // animation rely on.
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setUniformItemSizes(true);
  list_->viewport()->setAutoFillBackground(false);
  list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  column->addWidget(list_);
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (const OmnibarResult* row = rows_->row(index.row())) {
      // Copied first, because activating a row can change the command text and so replace the list
      // the pointer leads into.
      const OmnibarResult chosen = *row;
      model_->activate(chosen);
    }
  });
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { requestMoreRecentsIfShown(); });

  // The empty state.
  emptyState_ = new QWidget(panel_);
  auto* emptyColumn = new QVBoxLayout(emptyState_);
  emptyColumn->setContentsMargins(0, 0, 0, 0);
  emptyColumn->setSpacing(0);
  // The empty state brings its own divider, since listDivider_ is hidden together with the list.
  emptyColumn->addWidget(new OmnibarDivider(emptyState_));
  auto* emptyRow = new QWidget(emptyState_);
  emptyRow->setFixedHeight(rowHeight);
  auto* emptyLine = new QHBoxLayout(emptyRow);
  emptyLine->setContentsMargins(16, 0, 16, 0);
  emptyLine->setSpacing(9);
  emptySymbol_ = new QLabel(emptyRow);
  emptyLabel_ = new QLabel(emptyRow);
  emptyLabel_->setObjectName(QStringLiteral("omnibarEmptyMessage"));
  emptyLabel_->setFont(FontToken::ui12());
  emptyLine->addWidget(emptySymbol_);
  emptyLine->addWidget(emptyLabel_, 1);
  emptyColumn->addWidget(emptyRow);
  column->addWidget(emptyState_);
  column->addWidget(makeFooter());

  highlightAnimation_ = new QVariantAnimation(this);
  highlightAnimation_->setDuration(140);
  highlightAnimation_->setEasingCurve(QEasingCurve::OutCubic);
  highlightAnimation_->setStartValue(0.0);
  highlightAnimation_->setEndValue(1.0);
  // The delegate reads the progress while painting, so each step has to repaint the viewport.
  connect(highlightAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    highlight_ = value.toDouble();
    list_->viewport()->update();
  });
  scrollAnimation_ = new QVariantAnimation(this);
  scrollAnimation_->setDuration(80);
  scrollAnimation_->setEasingCurve(QEasingCurve::OutCubic);
  connect(scrollAnimation_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { list_->verticalScrollBar()->setValue(value.toInt()); });

  connect(model_, &OmnibarModel::changed, this, &OmnibarView::sync);
  connect(model_, &OmnibarModel::focusFieldRequested, this, &OmnibarView::focusField);
  connect(&state, &AppState::changed, this, &OmnibarView::followCommandText);
  connect(ui_, &UIStore::changed, this, &OmnibarView::followUI);
  connect(state.documents.get(), &Store::changed, model_, &OmnibarModel::noteDocumentChange);

  // Appearing: the field has the focus, the keys are the omnibar's, the recents start over. The
  // window is still placing this view: the store hears of the focus on the next turn.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The view may have been closed before this turn comes; without the check the store would
        // be told of a focus that disappear() had just taken back.
        if (ui_ && !disappeared_) ui_->setIsCommandBarFocused(true);
      },
      Qt::QueuedConnection);
  // Requests raised before the view existed count as served; followUI() reacts only to a value
  // that differs from this one.
  lastFocusRequest_ = ui_->commandBarFocusRequest();
  const QPointer<UIStore> ui = ui_;
  QList<KeyBinding> bindings;
  // Wraps an action as a key handler that answers true even if the action did nothing, as Tab does
  // when no row is selected.
  const auto consume = [](std::function<void()> act) {
    return [act = std::move(act)] {
      act();
      return true;
    };
  };
  // The keymap holds the handlers, so they refer to the model weakly and do nothing once it is
  // gone.
  const QPointer<OmnibarModel> model = model_;
  bindings.append({QStringLiteral("dismiss"), KeyToken::code(KeyCodes::escape), 0, QStringLiteral("Dismiss Tarnwick"),
                   consume([model] {
                     if (model) model->dismiss();
                   })});
  bindings.append({QStringLiteral("previous"), KeyToken::code(KeyCodes::upArrow), 0, QStringLiteral("Previous result"),
                   consume([model] {
                     if (model) model->moveSelection(-1);
                   })});
  bindings.append(
      {QStringLiteral("next"), KeyToken::code(KeyCodes::downArrow), 0, QStringLiteral("Next result"), consume([model] {
         if (model) model->moveSelection(1);
       })});
  bindings.append({QStringLiteral("complete"), KeyToken::code(KeyCodes::tab), 0, QStringLiteral("Complete result"),
                   consume([model] {
                     // An offered suggestion goes before the selected row: Tab takes it and stops.
                     // Otherwise the selected row is activated, from a copy, if the selection lies
                     // within the results.
                     if (!model || model->acceptSuggestion()) return;
                     if (model->selection() < 0 || model->selection() >= model->results().size()) return;
                     const OmnibarResult row = model->results().at(model->selection());
                     model->activate(row);
                   })});
  // The scope applies while the store says the omnibar is visible, and the condition is false once
  // the store is gone. The token is kept to unregister the scope at the end.
  keymapToken_ = state.keymap->registerScope(
      QStringLiteral("omnibar"), 200, true, false, [ui] { return ui && ui->omnibarVisible(); }, bindings);

  // Setting the text from code does not raise textEdited, so this is not written back to AppState.
  // appear() comes last, when the widgets and connections its changes may reach are in place.
  field_->setText(state.commandText());
  sync();
  focusField();
  model_->appear();
}

OmnibarView::~OmnibarView() {
  if (disappeared_) return;
  // Destroyed with the window while still shown: the stores hear of it once the window is gone.
  disappeared_ = true;
  model_->cancelOpenSearch();
  if (keymapToken_ && state_) state_->keymap->unregister(*keymapToken_);
  // The queued call uses the store as its context and captures this copy, not the view, which no
  // longer exists by then. If the store goes first, the call is dropped.
  const QPointer<UIStore> ui = ui_;
  if (ui) {
    QMetaObject::invokeMethod(
        ui, [ui] { ui->setIsCommandBarFocused(false); }, Qt::QueuedConnection);
  }
}

// Creates the mode symbol, the field and the suggestion label but leaves them without content;
// sync() fills them.
QWidget* OmnibarView::makeHeader() {
  auto* header = new QWidget(panel_);
  header->setFixedHeight(headerHeight);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(16, 0, 16, 0);
  row->setSpacing(11);
  modeSymbol_ = new QLabel(header);
  // A fixed width keeps the field from shifting when the mode's symbol changes.
  modeSymbol_->setFixedWidth(22);
  modeSymbol_->setAlignment(Qt::AlignCenter);
  field_ = new QLineEdit(header);
  field_->setObjectName(QStringLiteral("omnibarField"));
  field_->setFrame(false);
  field_->setFont(FontToken::ui14Semibold());
  field_->setAttribute(Qt::WA_MacShowFocusRect, false);
  field_->installEventFilter(this);
  // textEdited reports the user's typing only. With textChanged, the setText() in sync() would be
  // sent back to AppState as if it had been typed.
  connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (state_) state_->setCommandText(text);
  });
  connect(field_, &QLineEdit::returnPressed, this, [this] { model_->submit(); });
  // An earlier text offered after what is typed, in the muted colour: typing replaces it, Tab takes it.
  suggestion_ = new QLabel(field_);
  suggestion_->setObjectName(QStringLiteral("omnibarSuggestion"));
  suggestion_->setFont(field_->font());
  // The label lies over the field, so clicks have to pass through it to place the caret.
  suggestion_->setAttribute(Qt::WA_TransparentForMouseEvents);
  suggestion_->hide();
  row->addWidget(modeSymbol_);
  row->addWidget(field_, 1);
  row->addWidget(new OmnibarKeyCap(header));
  return header;
}

QWidget* OmnibarView::makeFooter() {
  auto* footer = new OmnibarFooter(panel_);
  footer->setFixedHeight(footerHeight);
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(14, 0, 14, 0);
  footerTitle_ = new QLabel(footer);
  footerTitle_->setObjectName(QStringLiteral("omnibarModeTitle"));
  QFont title = FontToken::make(9, QFont::Bold);
  title.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
  footerTitle_->setFont(title);
  auto* hint = new QLabel(QString::fromUtf8(footerHint), footer);
  hint->setObjectName(QStringLiteral("omnibarHint"));
  hint->setFont(FontToken::mono10());
  hint->setStyleSheet(QStringLiteral("color: %1;").arg(Palette::mutedInk().current().name()));
  row->addWidget(footerTitle_);
  row->addStretch(1);
  row->addWidget(hint);
  return footer;
}

// Worked out from the command text at each call, so whatever paints with it follows a change of
// mode without being told. Without a state it gives the hue for an empty text.
QColor OmnibarView::tint() const {
  return omnibarTint(OmnibarModel::modeAppearance(state_ ? state_->commandText() : QString()).tint);
}

QString OmnibarView::footerTitle() const { return footerTitle_->text(); }

// isHidden() tells whether the label was hidden on purpose, so the answer holds even while the
// window is not on screen. The text is the elided one as shown, not the whole suggestion.
std::optional<QString> OmnibarView::shownSuggestion() const {
  if (suggestion_->isHidden()) return std::nullopt;
  return suggestion_->text();
}

// Lays the suggestion right behind the typed text. It has to run again when the text, the offer or
// the field's width changes, which is why both sync() and the field's resize event call it.
void OmnibarView::placeSuggestion() {
  const std::optional<QString> offered = state_ && !disappeared_ ? state_->commandSuggestion() : std::nullopt;
  if (!offered) {
    suggestion_->hide();
    return;
  }
  // With "sum" typed, an offered "summary" shows as "mary", while after "x" the whole offer
  // follows the Tab sign. Every text starts with an empty one, so an empty field shows the offer
  // whole and without the sign. The comparison is case-sensitive.
  const QString typed = field_->text();
  // The rest of a text that goes on from what is typed; another text whole, after the Tab key's sign.
  const QString ghost = offered->startsWith(typed) ? offered->mid(typed.size()) : QStringLiteral("  ⇥ ") + *offered;
  // The style is asked where a frameless line edit keeps its contents, so the label shares the
  // field's text area under any style.
  QStyleOptionFrame option;
  option.initFrom(field_);
  option.lineWidth = 0;
  const QRect contents = field_->style()
                             ->subElementRect(QStyle::SE_LineEditContents, &option, field_)
                             .marginsRemoved(field_->textMargins());
  // A line edit keeps two points between its edge and its text.
  const QFontMetrics metrics(field_->font());
  const int left = contents.left() + 2 + metrics.horizontalAdvance(typed);
  // Typed text that reaches past the field would make this negative, so it stops at 0.
  const int width = std::max(0, contents.right() - left);
  suggestion_->setGeometry(left, contents.top(), width, contents.height());
  suggestion_->setText(metrics.elidedText(ghost, Qt::ElideRight, width));
  suggestion_->setStyleSheet(QStringLiteral("color: %1;").arg(Palette::mutedInk().current().name()));
  suggestion_->show();
}

std::optional<QString> OmnibarView::emptyMessage() const {
  if (emptyState_->isHidden()) return std::nullopt;
  return emptyLabel_->text();
}

void OmnibarView::followCommandText() {
  // While the text runs, the panel keeps what it showed: the run empties the text and closes it.
  if (!state_ || disappeared_ || model_->isRunningCommandText()) return;
  // AppState reports other changes through the same signal, so the model first checks that the
  // text is a new one. sync() runs either way, as the suggestion may have changed alone.
  model_->refreshIfTextChanged();
  sync();
}

// Once the omnibar is no longer visible the view ends, and a focus request raised in the same
// change is not served.
void OmnibarView::followUI() {
  if (!ui_) return;
  if (!ui_->omnibarVisible()) {
    disappear();
    return;
  }
  if (ui_->commandBarFocusRequest() != lastFocusRequest_) {
    lastFocusRequest_ = ui_->commandBarFocusRequest();
    focusField();
  }
}

void OmnibarView::disappear() {
  if (disappeared_) return;
  // Set before close(), so that signals raised while closing find the view ended:
  // followCommandText() returns at once and sync() leaves the field's text alone.
  disappeared_ = true;
  model_->close();
  if (ui_) ui_->setIsCommandBarFocused(false);
  if (keymapToken_ && state_) state_->keymap->unregister(*keymapToken_);
}

// Brings all widgets into line with the command text and the model. It may be called at any time
// after construction and as often as needed; the costlier steps are guarded by comparisons with
// what was shown last.
void OmnibarView::sync() {
  const QString text = state_ ? state_->commandText() : QString();
  // setText() moves the caret to the end, so it is skipped when the field already holds the text;
  // otherwise each key typed in the middle would throw the caret back. While a command runs, the
  // field keeps what it showed.
  if (!disappeared_ && !model_->isRunningCommandText() && field_->text() != text) field_->setText(text);
  const OmnibarModel::Appearance mode = OmnibarModel::modeAppearance(text);
  const QColor hue = omnibarTint(mode.tint);
  modeSymbol_->setPixmap(Symbols::glyph(mode.icon, 14, hue, devicePixelRatioF()));
  field_->setPlaceholderText(OmnibarModel::fieldTitle(mode.title));
  QPalette fieldPalette = field_->palette();
  fieldPalette.setColor(QPalette::Text, Palette::ink().current());
  fieldPalette.setColor(QPalette::PlaceholderText, Palette::mutedInk().current());
  fieldPalette.setColor(QPalette::Base, Qt::transparent);
  field_->setPalette(fieldPalette);
  // Has to follow setText() above, because the label's place is measured from the field's text.
  placeSuggestion();
  footerTitle_->setText(mode.title);
  footerTitle_->setStyleSheet(QStringLiteral("color: %1;").arg(hue.name()));

  // A model reset makes the list lay itself out again, so it is kept for new results. A change of
  // selection or hue alone needs just a repaint.
  if (shownVersion_ != model_->resultsVersion()) {
    shownVersion_ = model_->resultsVersion();
    rows_->reload();
  } else {
    list_->viewport()->update();
  }
  const bool hasRows = !model_->results().isEmpty();
  listDivider_->setVisible(hasRows);
  list_->setVisible(hasRows);
  // Three rows ask for 3 * (rowHeight + rowSpacing) + 12, the 12 being the margins of 6 above and
  // below. Beyond maxListHeight the list scrolls.
  const int listHeight = std::min<int>(maxListHeight, int(model_->results().size()) * (rowHeight + rowSpacing) + 12);
  list_->setFixedHeight(hasRows ? listHeight : 0);
  // With no rows and no text the message stays away too, and the panel is just its header and
  // footer.
  const bool empty = !hasRows && !text.isEmpty();
  emptyState_->setVisible(empty);
  if (empty) {
    emptySymbol_->setPixmap(Symbols::glyph(QStringLiteral("magnifyingglass"), 13, hue, devicePixelRatioF()));
    // The mode is recognised by its title, so this literal has to stay equal to the one
    // modeAppearance() gives.
    emptyLabel_->setText(mode.title == u"TARNWICK" ? QStringLiteral("Press Return to ask Tarnwick")
                                                   : QStringLiteral("No matching results"));
    emptyLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(Palette::mutedInk().current().name()));
  }
  if (model_->selection() != lastSelection_) {
    lastSelection_ = model_->selection();
    // Stopped first, so that a fade still running for the previous row cannot overwrite the
    // progress set below.
    highlightAnimation_->stop();
    if (ReduceMotion::enabled()) {
      highlight_ = 1;
    } else {
      highlight_ = 0;
      highlightAnimation_->start();
    }
    scrollToSelection();
  }
  // Comes after the visibility and height changes, since the panel takes its height from them.
  placePanel();
  panel_->update();
  update();
  // If the rows do not fill the list, its end is in view without any scrolling, so the scroll
  // bar's signal alone would not ask for more.
  requestMoreRecentsIfShown();
}

void OmnibarView::scrollToSelection() {
  const int index = model_->selection();
  if (index < 0 || index >= model_->results().size()) return;
  QScrollBar* bar = list_->verticalScrollBar();
  // visualRect() is relative to the viewport, so the bar's value is added to get the place within
  // the whole list: a top of 90 with the bar at 200 gives 290. The target puts the row's middle at
  // the viewport's middle, and the clamp lets the first and last rows sit nearer the edges.
  const int rowTop = list_->visualRect(rows_->index(index)).top() + bar->value();
  const int target =
      std::clamp(rowTop + rowHeight / 2 - list_->viewport()->height() / 2, bar->minimum(), bar->maximum());
  scrollAnimation_->stop();
  // Starts from where the bar stands now, so quick presses of an arrow key carry on from a
  // half-finished scroll without a jump.
  scrollAnimation_->setStartValue(bar->value());
  scrollAnimation_->setEndValue(target);
  scrollAnimation_->start();
}

// Called after each sync() and at each scroll step. The last row counts as reached once any part
// of it shows; the model decides whether there is more to load.
void OmnibarView::requestMoreRecentsIfShown() {
  const int last = int(model_->results().size()) - 1;
  if (last < 0 || !list_->isVisible()) return;
  if (list_->viewport()->rect().intersects(list_->visualRect(rows_->index(last))))
    model_->loadMoreRecentsIfNeeded(last);
}

void OmnibarView::focusField() {
  // On a later turn the field exists and holds its new text; the caret goes to its end.
  const QPointer<QLineEdit> field = field_;
  QTimer::singleShot(0, this, [field] {
    if (!field) return;
    field->setFocus(Qt::OtherFocusReason);
    // Moves the caret without marking and drops any selection, so the next key adds to the text
    // instead of replacing it.
    field->end(false);
  });
}

QSize OmnibarView::sizeHint() const { return parentWidget() ? parentWidget()->size() : QSize(800, 600); }

void OmnibarView::placePanel() {
  // The local width hides the method, hence this->width(). In a view narrower than two side insets
  // the panel gets width 0, not a negative one.
  const int width = std::max(0, std::min(maxPanelWidth, this->width() - 2 * sideInset));
  panel_->setFixedWidth(width);
  // The fixed width has to be set before this, so that the height is worked out for the final
  // width.
  panel_->adjustSize();
  panel_->move((this->width() - width) / 2, topInset);
}

void OmnibarView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placePanel();
}

void OmnibarView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), withAlpha(QColor(Qt::black), 0.18));
}

// A press on the dimmed area around the panel closes the omnibar, and accepting it keeps the press
// from going on to the parent widget.
void OmnibarView::mousePressEvent(QMouseEvent* event) {
  if (!panel_->geometry().contains(event->position().toPoint())) {
    model_->dismiss();
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

bool OmnibarView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && event->type() == QEvent::Resize) placeSuggestion();
  // The field's own keys when the key scope did not take them first.
  if (watched == field_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Arrow keys can carry the keypad modifier, on macOS for one, so it is let through. With
    // another modifier, such as Shift, the key stays with the field for its own editing.
    if (key->modifiers() & ~(Qt::KeypadModifier)) return false;
    switch (key->key()) {
      // Answering true stops the key before the field sees it, so the arrows move the selection
      // and not the caret.
      case Qt::Key_Escape: model_->dismiss(); return true;
      case Qt::Key_Up: model_->moveSelection(-1); return true;
      case Qt::Key_Down: model_->moveSelection(1); return true;
      default: break;
    }
  }
  return QWidget::eventFilter(watched, event);
}
