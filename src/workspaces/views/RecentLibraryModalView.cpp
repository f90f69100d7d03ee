/*
 * Shows a modal panel for finding and opening a document, with a search field, a scope switch, a
 * list and a footer. QuickOpenSession holds the query, scope and documents; user input goes to it,
 * and its changed signal runs refresh(), which copies its state into the model and the widgets.
 * The list ends in a spinner row while more recent documents are wanted, and seeing that row loads
 * the next page. Opening, browsing and closing all clear the active modal in the UI store first,
 * so those paths must not touch the view afterwards.
 */
#include "workspaces/views/RecentLibraryModalView.h"
#include "app/views/controls/PlainLabel.h"

#include "app/AppState.h"
#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/ActivitySpinner.h"
#include "app/views/controls/ElidedLabel.h"
#include "app/views/controls/SoftShadow.h"
#include "app/views/controls/TarnwickIconButton.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "persistence/SettingsStore.h"
#include "platform/Symbols.h"
#include "platform/desktop/ShortcutNotation.h"
#include "shell/views/PanelScrollerStyle.h"
#include "shell/views/ViewSlots.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace {
constexpr int sidePadding = 22;

// The constructor's size and layout margins and paintEvent() all use these margins, so the content
// stays lined up with the painted panel.
QMargins shadowMargins() {
  return SoftShadow::margins(RecentLibraryModalView::shadowBlur, QPointF(0, RecentLibraryModalView::shadowDrop));
}

// The label is 4 units larger than the glyph each way, so a 17-unit symbol sits centred in a
// 21-unit square. The glyph is drawn for the parent's pixel ratio at the time of the call.
QLabel* makeSymbol(const QString& symbol, int size, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setPixmap(Symbols::glyph(symbol, size, color, parent->devicePixelRatioF()));
  label->setFixedSize(size + 4, size + 4);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// A one-pixel line in the hairline colour.
class Divider : public QWidget {
 public:
  explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::hairline().current());
  }
};

// The search row's rounded field, outlined in the accent: stronger while the field has focus.
class SearchFrame : public QWidget {
 public:
  // Takes a reference to the pointer, not the pointer, because makeSearchRow() creates the frame
  // before the line edit that goes inside it. The frame thus sees the field once it is assigned.
  SearchFrame(QLineEdit*& field, QWidget* parent) : QWidget(parent), field_(field) { setFixedHeight(50); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moving in by half a unit centres the one-unit outline inside the widget, so its outer half
    // is not clipped.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(Palette::surface().current());
    const bool focused = field_ && field_->hasFocus();
    painter.setPen(QPen(withAlpha(Palette::accent(), focused ? 0.65 : 0.18), 1));
    painter.drawRoundedRect(shape, 10, 10);
  }

 private:
  QLineEdit*& field_;
};
}  // namespace

// The callbacks hold the state weakly: once it is gone, a page load returns no items and the other
// two do nothing. runScan and yield are left as the environment starts them.
RecentLibraryEnvironment RecentLibraryEnvironment::forState(AppState& state) {
  RecentLibraryEnvironment environment;
  environment.ui = state.ui.get();
  environment.settings = state.settings.get();
  const QPointer<AppState> weak(&state);
  environment.loadRecentPage = [weak](int limit, int offset) {
    return weak ? weak->loadRecentLibraryItems(limit, offset) : QList<LibraryItem>();
  };
  environment.openTarget = [weak](const QString& target) {
    if (weak) weak->openTarget(target);
  };
  environment.presentOpenPanel = [weak] {
    if (weak) weak->presentOpenPanel();
  };
  return environment;
}

// The list model.

RecentLibraryListModel::RecentLibraryListModel(QuickOpenSession& session, QObject* parent)
    : QAbstractListModel(parent), session_(session) {}

// Reports the smallest change it can, so the view keeps its rows and the spinner widget while
// pages arrive. If the old list is no longer the start of the new one, as when a query filters it,
// the model is reset instead.
void RecentLibraryListModel::update(const QList<QuickOpenDocument>& documents, bool progressRow, bool highlightFirst) {
  // The size test must come first, since std::equal reads as many elements of the new list as the
  // old one has. An unchanged list also counts as appended and inserts nothing.
  const bool appended =
      documents.size() >= documents_.size() && std::equal(documents_.cbegin(), documents_.cend(), documents.cbegin());
  if (!appended) {
    beginResetModel();
    documents_ = documents;
    progressRow_ = progressRow;
    highlightFirst_ = highlightFirst;
    endResetModel();
    return;
  }
  // Removed before the documents grow, while the spinner's row number still equals the old
  // document count.
  if (progressRow_ && !progressRow) {
    beginRemoveRows({}, int(documents_.size()), int(documents_.size()));
    progressRow_ = false;
    endRemoveRows();
  }
  if (documents.size() > documents_.size()) {
    // New rows go in ahead of a spinner that stays. With two documents and a spinner at row 2, one
    // more document is inserted at row 2 and the spinner moves to row 3.
    beginInsertRows({}, int(documents_.size()), int(documents.size()) - 1);
    documents_ = documents;
    endInsertRows();
  }
  if (!progressRow_ && progressRow) {
    beginInsertRows({}, int(documents_.size()), int(documents_.size()));
    progressRow_ = true;
    endInsertRows();
  }
  if (highlightFirst_ != highlightFirst) {
    highlightFirst_ = highlightFirst;
    // Only row 0 can be highlighted, so it alone needs repainting.
    if (!documents_.isEmpty()) emit dataChanged(index(0), index(0));
  }
}

int RecentLibraryListModel::rowCount(const QModelIndex& parent) const {
  // A flat list: a valid parent is a row, and rows have no children.
  return parent.isValid() ? 0 : int(documents_.size()) + (progressRow_ ? 1 : 0);
}

QVariant RecentLibraryListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  // The row after the last document is the spinner. It answers only progressRole, which is how the
  // delegate and the click handler tell it apart.
  if (index.row() == documents_.size()) return role == progressRole ? QVariant(true) : QVariant();
  const QuickOpenDocument& document = documents_[index.row()];
  switch (role) {
    case Qt::DisplayRole:
    case titleRole: return document.displayTitle;
    case targetRole: return document.target;
    case locationRole: return QuickOpenLibrary::locationText(document);
    case badgeRole: return QuickOpenLibrary::badgeText(document);
    case progressRole: return false;
    case highlightedRole: return highlightFirst_ && index.row() == 0;
    // The full target, since the painted location may be shortened.
    case Qt::ToolTipRole: return document.target;
    default: return {};
  }
}

bool RecentLibraryListModel::canFetchMore(const QModelIndex& parent) const {
  // Refuses while a page is loading, so a view that asks repeatedly does not request more. The
  // spinner row doubles as the sign that more documents are wanted.
  return !parent.isValid() && progressRow_ && !session_.isLoadingRecentDocuments();
}

void RecentLibraryListModel::fetchMore(const QModelIndex& parent) {
  if (canFetchMore(parent)) session_.loadMoreRecentDocuments();
}

// The row delegate.

void RecentLibraryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
  if (index.data(RecentLibraryListModel::progressRole).toBool()) return;  // the spinner is the row's widget
  // The painter is shared with the other rows, so the pen, brush, font and render hint set below
  // have to be put back by the restore() at the end.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRectF row = option.rect;
  if (index.data(RecentLibraryListModel::highlightedRole).toBool()) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(withOpacity(Palette::surface().current(), 0.72));
    painter->drawRoundedRect(row, 8, 8);
  }
  const QColor accent = Palette::accent();
  const QString badge = index.data(RecentLibraryListModel::badgeRole).toString();

  // The icon tile.
  const QRectF tile(row.left() + 12, row.center().y() - 17, 28, 34);
  painter->setPen(Qt::NoPen);
  painter->setBrush(withAlpha(accent, 0.09));
  painter->drawRoundedRect(tile, 7, 7);
  // Every other badge, an empty one included, gets the plain document symbol.
  const QString symbol = badge == QStringLiteral("PDF") ? QStringLiteral("book.closed") : QStringLiteral("doc.text");
  const QPixmap glyph = Symbols::glyph(symbol, 17, accent, painter->device()->devicePixelRatioF());
  // The size in logical units, not pixels: at a pixel ratio of 2, a pixmap 34 pixels wide measures
  // 17 here. Centring with raw pixels would shift the glyph on dense screens.
  const QSizeF glyphSize = glyph.deviceIndependentSize();
  painter->drawPixmap(QPointF(tile.center().x() - glyphSize.width() / 2, tile.center().y() - glyphSize.height() / 2),
                      glyph);

  // The trailing badge and Return mark, right to left.
  qreal right = row.right() - 12;
  // right is the edge still free for content and moves left past each item drawn, so the title
  // later gets exactly the room that remains.
  if (index.data(RecentLibraryListModel::highlightedRole).toBool()) {
    const QFont markFont = FontToken::ui13Semibold();
    const qreal width = QFontMetricsF(markFont).horizontalAdvance(QStringLiteral("↩"));
    painter->setFont(markFont);
    painter->setPen(accent);
    painter->drawText(QRectF(right - width, row.top(), width, row.height()), Qt::AlignCenter, QStringLiteral("↩"));
    right -= width + 14;
  }
  if (!badge.isEmpty()) {
    const QFont badgeFont = FontToken::make(10.5, QFont::Bold, FontToken::Design::monospaced);
    // Seven units of padding on each side: text 21 wide makes a pill of 35, and with the gap of 10
    // the free edge moves 45 to the left.
    const qreal width = QFontMetricsF(badgeFont).horizontalAdvance(badge) + 14;
    const QRectF pill(right - width, row.center().y() - 11, width, 22);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Palette::surface().current());
    painter->drawRoundedRect(pill, 5, 5);
    painter->setFont(badgeFont);
    painter->setPen(Palette::mutedInk().current());
    painter->drawText(pill, Qt::AlignCenter, badge);
    right = pill.left() - 10;
  }

  // The title over the location.
  const qreal textLeft = tile.right() + 14;
  // Kept at zero or more, as a narrow row could leave the free edge to the left of the text.
  const qreal textWidth = std::max<qreal>(0, right - textLeft);
  const QFont titleFont = FontToken::make(15, QFont::DemiBold);
  const QFont locationFont = FontToken::make(12.5, QFont::Normal);
  const QFontMetricsF titleMetrics(titleFont);
  const QFontMetricsF locationMetrics(locationFont);
  // Title, a gap of 4 and location are centred as one block. Heights of 18 and 15 make 37, so the
  // title starts 18.5 above the middle of the row.
  const qreal blockHeight = titleMetrics.height() + 4 + locationMetrics.height();
  const qreal top = row.center().y() - blockHeight / 2;
  painter->setFont(titleFont);
  painter->setPen(Palette::ink().current());
  painter->drawText(
      QRectF(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
      titleMetrics.elidedText(index.data(RecentLibraryListModel::titleRole).toString(), Qt::ElideRight, textWidth));
  // The location is shortened in the middle, which keeps both the start of the path and its last
  // folder in view; the title loses its end instead.
  painter->setFont(locationFont);
  painter->setPen(Palette::mutedInk().current());
  painter->drawText(QRectF(textLeft, top + titleMetrics.height() + 4, textWidth, locationMetrics.height()),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    locationMetrics.elidedText(index.data(RecentLibraryListModel::locationRole).toString(),
                                               Qt::ElideMiddle, textWidth));
  painter->restore();
}

// The two kinds of row differ in height, so the list must not be told that its item sizes are
// uniform.
QSize RecentLibraryRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const bool progress = index.data(RecentLibraryListModel::progressRole).toBool();
  return QSize(option.rect.width(), progress ? progressRowHeight : rowHeight);
}

// The scope control.

QuickOpenScopeControl::QuickOpenScopeControl(QWidget* parent) : QWidget(parent) {
  setFixedWidth(controlWidth);
  setCursor(Qt::PointingHandCursor);
  setFont(FontToken::ui12Medium());
  setAccessibleName(QStringLiteral("Source"));
}

void QuickOpenScopeControl::setScope(QuickOpenScope scope) {
  // Changes the display without emitting scopeChosen, so refresh() can pass the session's scope
  // back here without starting a loop.
  if (scope_ == scope) return;
  scope_ = scope;
  update();
}

QRect QuickOpenScopeControl::segmentRect(QuickOpenScope scope) const {
  const int count = int(std::size(QuickOpenScopes::allCases));
  // Uses the enum value as the position, so the values must run from 0 in the order of allCases.
  const int position = int(scope);
  // Each edge is computed from the full width, so rounding leaves no gap or overlap. Three
  // segments over a width of 200 would have edges at 0, 66, 133 and 200.
  const int left = width() * position / count;
  const int right = width() * (position + 1) / count;
  return QRect(left, 0, right - left, height());
}

QSize QuickOpenScopeControl::sizeHint() const { return QSize(controlWidth, fontMetrics().height() + 10); }

void QuickOpenScopeControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Palette::hairline().current(), 1));
  painter.setBrush(Palette::surface().current());
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  for (QuickOpenScope scope : QuickOpenScopes::allCases) {
    const QRectF segment = QRectF(segmentRect(scope)).adjusted(2, 2, -2, -2);
    const bool chosen = scope == scope_;
    if (chosen) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(Palette::canvas().current());
      painter.drawRoundedRect(segment, 5, 5);
    }
    painter.setPen(chosen ? Palette::ink().current() : Palette::mutedInk().current());
    painter.drawText(segment, Qt::AlignCenter, QuickOpenScopes::rawValue(scope));
  }
}

void QuickOpenScopeControl::mousePressEvent(QMouseEvent* event) {
  for (QuickOpenScope scope : QuickOpenScopes::allCases) {
    if (!segmentRect(scope).contains(event->position().toPoint())) continue;
    // Set before the signal, so the session's answer through refresh() finds the scope already
    // shown. The signal is sent even when the chosen segment is pressed again.
    setScope(scope);
    emit scopeChosen(scope);
    return;
  }
}

// The modal.

RecentLibraryModalView::RecentLibraryModalView(RecentLibraryEnvironment environment, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)) {
  setObjectName(QStringLiteral("recentLibraryModal"));
  const QMargins shadow = shadowMargins();
  // The widget is larger than the visible panel by the shadow's margins, because a widget cannot
  // paint outside its own rectangle.
  setFixedSize(panelWidth + shadow.left() + shadow.right(), panelHeight + shadow.top() + shadow.bottom());

  QuickOpenSession::Sources sources;
  sources.loadRecentPage = environment_.loadRecentPage;
  const QPointer<SettingsStore> settings = environment_.settings;
  // The folders are read from the settings on each call, so a later scan sees folders changed
  // since; without settings there are none.
  sources.libraryFolders = [settings] { return settings ? settings->libraryDirectoryURLs() : QList<QUrl>(); };
  sources.runScan = environment_.runScan;
  sources.yield = environment_.yield;
  // Must exist before the rows below are built, as makeSearchRow() and makeScopeBar() connect
  // their controls to it.
  session_ = new QuickOpenSession(std::move(sources), this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(shadow);
  column->setSpacing(0);
  column->addWidget(makeHeader());
  column->addWidget(makeSearchRow());
  column->addSpacing(14);
  column->addWidget(makeScopeBar());
  column->addSpacing(12);
  column->addWidget(new Divider(this));

  listArea_ = new QStackedWidget(this);
  // Added first, so the list page is index 0 of the stack; refresh() and checkProgressRow() rely
  // on that number.
  auto* listPage = new QWidget(listArea_);
  auto* listLayout = new QVBoxLayout(listPage);
  listLayout->setContentsMargins(12, 12, 12, 12);
  list_ = new QListView(listPage);
  list_->setObjectName(QStringLiteral("documentList"));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Rows are neither selected nor focused. Keyboard input stays with the search field, and the
  // mark on the first row comes from the model instead.
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setMouseTracking(true);
  list_->setSpacing(2);
  list_->viewport()->setAutoFillBackground(false);
  applyMinimalPanelScrollerStyle(list_);
  model_ = new RecentLibraryListModel(*session_, this);
  list_->setModel(model_);
  // Given the list as parent because setItemDelegate() does not take ownership.
  list_->setItemDelegate(new RecentLibraryRowDelegate(list_));
  listLayout->addWidget(list_);
  listArea_->addWidget(listPage);

  empty_ = new QWidget(listArea_);
  empty_->setObjectName(QStringLiteral("emptyState"));
  auto* emptyColumn = new QVBoxLayout(empty_);
  emptyColumn->setSpacing(12);
  emptyColumn->addStretch(1);
  emptySymbol_ = new QLabel(empty_);
  emptySymbol_->setAlignment(Qt::AlignCenter);
  emptyColumn->addWidget(emptySymbol_, 0, Qt::AlignHCenter);
  emptyTitle_ = makePlainLabel({}, FontToken::make(16, QFont::DemiBold), Palette::ink(), "emptyTitle", empty_);
  emptyColumn->addWidget(emptyTitle_, 0, Qt::AlignHCenter);
  emptyLine_ = makePlainLabel({}, FontToken::ui13(), Palette::mutedInk(), "emptyLine", empty_);
  emptyLine_->setAlignment(Qt::AlignCenter);
  emptyColumn->addWidget(emptyLine_, 0, Qt::AlignHCenter);
  emptyColumn->addStretch(1);
  listArea_->addWidget(empty_);
  column->addWidget(listArea_, 1);

  column->addWidget(new Divider(this));
  column->addWidget(makeFooter());

  connect(list_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    if (index.data(RecentLibraryListModel::progressRole).toBool()) return;
    const qsizetype row = index.row();
    // Opens from the model's list, whose rows match the ones clicked.
    if (row < model_->documents().size()) openDocument(model_->documents()[row]);
  });
  // Scrolling, a changed scroll range, new rows and a reset can each bring the spinner row into
  // view, so all four ask for a check.
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, &RecentLibraryModalView::scheduleProgressCheck);
  connect(list_->verticalScrollBar(), &QScrollBar::rangeChanged, this, &RecentLibraryModalView::scheduleProgressCheck);
  connect(model_, &QAbstractItemModel::rowsInserted, this, &RecentLibraryModalView::scheduleProgressCheck);
  connect(model_, &QAbstractItemModel::modelReset, this, &RecentLibraryModalView::scheduleProgressCheck);
  connect(session_, &QuickOpenSession::changed, this, &RecentLibraryModalView::refresh);
  if (environment_.settings) {
    // Remembered so that settingsChanged() can tell a change of folders from a change to some
    // other setting.
    shownDirectories_ = environment_.settings->libraryDirectories();
    connect(environment_.settings.data(), &SettingsStore::changed, this, &RecentLibraryModalView::settingsChanged);
  }

  // Fills the widgets from the session's starting state, without waiting for its first changed
  // signal.
  refresh();
  // Each presentation starts fresh: the first recent page, then the scan.
  session_->appear();
}

RecentLibraryModalView::~RecentLibraryModalView() = default;

QWidget* RecentLibraryModalView::makeHeader() {
  auto* header = new QWidget(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(sidePadding, sidePadding, sidePadding, sidePadding);
  row->setSpacing(12);
  row->addWidget(makeSymbol(QStringLiteral("doc.text.magnifyingglass"), 20, Palette::accent(), header));
  auto* titles = new QVBoxLayout();
  titles->setSpacing(2);
  titles->addWidget(makePlainLabel(QStringLiteral("Open a document"), FontToken::make(20, QFont::DemiBold),
                                   Palette::ink(), "title", header));
  titles->addWidget(makePlainLabel(QStringLiteral("Search recent documents and your library folder"), FontToken::ui13(),
                                   Palette::mutedInk(), "subtitle", header));
  row->addLayout(titles);
  row->addStretch(1);
  closeButton_ = new TarnwickIconButton(QStringLiteral("xmark"), QStringLiteral("Close"), 30, header);
  closeButton_->setObjectName(QStringLiteral("closeButton"));
  closeButton_->setForeground(Palette::mutedInk());
  closeButton_->setActive(true);
  connect(closeButton_, &QAbstractButton::clicked, this, &RecentLibraryModalView::closeModal);
  row->addWidget(closeButton_, 0, Qt::AlignTop);
  return header;
}

QWidget* RecentLibraryModalView::makeSearchRow() {
  auto* outer = new QWidget(this);
  auto* outerRow = new QHBoxLayout(outer);
  outerRow->setContentsMargins(sidePadding, 0, sidePadding, 0);
  // searchField_ is passed by reference here and assigned a few lines below.
  searchFrame_ = new SearchFrame(searchField_, outer);
  auto* row = new QHBoxLayout(searchFrame_);
  row->setContentsMargins(16, 0, 16, 0);
  row->setSpacing(12);
  row->addWidget(makeSymbol(QStringLiteral("magnifyingglass"), 17, Palette::mutedInk().current(), searchFrame_));
  searchField_ = new QLineEdit(searchFrame_);
  searchField_->setObjectName(QStringLiteral("searchField"));
  searchField_->setFrame(false);
  searchField_->setPlaceholderText(QStringLiteral("Filter by title, filename, or folder…"));
  searchField_->setFont(FontToken::make(17, QFont::Normal));
  QPalette palette = searchField_->palette();
  // A transparent base lets the surface painted by the search frame show through the field.
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Text, Palette::ink().current());
  palette.setColor(QPalette::PlaceholderText, Palette::mutedInk().current());
  searchField_->setPalette(palette);
  // The frame's outline depends on the field's focus, which the frame is not told about itself;
  // eventFilter() repaints it.
  searchField_->installEventFilter(this);
  row->addWidget(searchField_, 1);
  clearButton_ = new TarnwickIconButton(QStringLiteral("xmark.circle.fill"), QStringLiteral("Clear"), 22, searchFrame_);
  clearButton_->setObjectName(QStringLiteral("clearButton"));
  clearButton_->setForeground(Palette::mutedInk());
  // A click here would otherwise move the focus out of the search field.
  clearButton_->setFocusPolicy(Qt::NoFocus);
  row->addWidget(clearButton_);
  row->addWidget(makePlainLabel(QStringLiteral("↩ OPEN"), FontToken::mono11Semibold(), Palette::mutedInk(), "openHint",
                                searchFrame_));
  outerRow->addWidget(searchFrame_);

  // Typing makes a round trip: setQuery() changes the session, and refresh() then finds the
  // field's text already equal to the query and leaves it alone.
  connect(searchField_, &QLineEdit::textChanged, session_, &QuickOpenSession::setQuery);
  connect(searchField_, &QLineEdit::returnPressed, this, &RecentLibraryModalView::openFirstMatch);
  connect(clearButton_, &QAbstractButton::clicked, this, [this] {
    // The field is not emptied here; refresh() copies the session's query into it.
    session_->clearQuery();
    searchField_->setFocus();
  });
  return outer;
}

QWidget* RecentLibraryModalView::makeScopeBar() {
  auto* bar = new QWidget(this);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(sidePadding, 0, sidePadding, 0);
  row->setSpacing(12);
  scopeControl_ = new QuickOpenScopeControl(bar);
  scopeControl_->setObjectName(QStringLiteral("scopeControl"));
  connect(scopeControl_, &QuickOpenScopeControl::scopeChosen, session_, &QuickOpenSession::setScope);
  row->addWidget(scopeControl_);
  countLabel_ = makePlainLabel({}, FontToken::ui13Medium(), Palette::mutedInk(), "countLabel", bar);
  row->addWidget(countLabel_);
  row->addStretch(1);
  refreshButton_ = new TarnwickPlainButton(QStringLiteral("Refresh"), bar);
  refreshButton_->setObjectName(QStringLiteral("refreshButton"));
  refreshButton_->setSymbol(QStringLiteral("arrow.clockwise"));
  refreshButton_->setFont(FontToken::ui13Medium());
  refreshButton_->setForeground(Palette::mutedInk());
  refreshButton_->setFocusPolicy(Qt::NoFocus);
  // refresh() disables this button while a scan runs, so a click cannot ask for a second one
  // meanwhile.
  connect(refreshButton_, &QAbstractButton::clicked, session_, &QuickOpenSession::scanLibrary);
  row->addWidget(refreshButton_);
  return bar;
}

QWidget* RecentLibraryModalView::makeFooter() {
  auto* footer = new QWidget(this);
  footer->setFixedHeight(50);
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(sidePadding, 0, sidePadding, 0);
  row->setSpacing(12);
  row->addWidget(makeSymbol(QStringLiteral("folder"), 13, Palette::mutedInk().current(), footer));
  footerLabel_ = new ElidedLabel({}, Qt::ElideMiddle, footer);
  footerLabel_->setObjectName(QStringLiteral("footerLabel"));
  footerLabel_->setFont(FontToken::make(12.5, QFont::Normal));
  footerLabel_->setColor(Palette::mutedInk());
  // Takes all the spare width, so a long folder list is shortened before the Browse button is
  // squeezed.
  row->addWidget(footerLabel_, 1);
  browseButton_ = new TarnwickPlainButton(QStringLiteral("Browse…"), footer);
  browseButton_->setObjectName(QStringLiteral("browseButton"));
  browseButton_->setSymbol(QStringLiteral("folder.badge.plus"));
  browseButton_->setFont(FontToken::ui13Semibold());
  browseButton_->setForeground(DynamicColor{Palette::accent(), Palette::accent()});
  browseButton_->setFocusPolicy(Qt::NoFocus);
  connect(browseButton_, &QAbstractButton::clicked, this, &RecentLibraryModalView::browseForDocument);
  row->addWidget(browseButton_);
  row->addWidget(makePlainLabel(ShortcutNotation::linuxLabel(QStringLiteral("⌘O")), FontToken::mono11(),
                                Palette::mutedInk(), "openShortcutHint", footer));
  return footer;
}

QString RecentLibraryModalView::countText(qsizetype count) {
  // Only 1 is singular: "0 documents", "1 document", "2 documents".
  return QString::number(count) + (count == 1 ? QStringLiteral(" document") : QStringLiteral(" documents"));
}

QString RecentLibraryModalView::footerText() const {
  // A message from the scan takes the place of the folder list until the session clears it. With
  // neither message nor settings the footer is empty.
  if (!session_->scanMessage().isEmpty()) return session_->scanMessage();
  QStringList folders;
  if (environment_.settings) {
    for (const QUrl& folder : environment_.settings->libraryDirectoryURLs()) {
      folders << QuickOpenLibrary::displayPath(folder);
    }
  }
  return folders.join(QStringLiteral(" · "));
}

// Goes by the stack's current page and not by visibility, so it also answers before the modal is
// shown.
QWidget* RecentLibraryModalView::emptyState() const { return listArea_->currentWidget() == empty_ ? empty_ : nullptr; }
QString RecentLibraryModalView::emptyTitle() const { return emptyTitle_->text(); }
QString RecentLibraryModalView::emptyLine() const { return emptyLine_->text(); }

// The one place where session state reaches the widgets. It runs on every changed signal, so each
// step has to be harmless when nothing differs.
void RecentLibraryModalView::refresh() {
  const QList<QuickOpenDocument> documents = session_->filteredDocuments();
  const bool hasQuery = !session_->query().isEmpty();
  // Comes before the spinner code below, which asks the model for its last row. The first row is
  // marked only while there is a query.
  model_->update(documents, session_->wantsMoreRecentDocuments(), hasQuery);
  // setText() moves the cursor to the end, so calling it with the same text would disturb someone
  // typing in the middle of the query.
  if (searchField_->text() != session_->query()) searchField_->setText(session_->query());
  clearButton_->setVisible(hasQuery);
  scopeControl_->setScope(session_->scope());
  countLabel_->setText(countText(documents.size()));
  refreshButton_->setText(session_->isScanning() ? QStringLiteral("Scanning…") : QStringLiteral("Refresh"));
  refreshButton_->setEnabled(!session_->isScanning());
  footerLabel_->setText(footerText());

  // An empty result has three texts: nothing matches the query, the library is still being
  // scanned, or nothing was found. A query takes precedence over a running scan.
  if (documents.isEmpty()) {
    const QString symbol = hasQuery ? QStringLiteral("magnifyingglass") : QStringLiteral("folder.badge.questionmark");
    emptySymbol_->setPixmap(Symbols::glyph(symbol, 30, Palette::mutedInk().current(), devicePixelRatioF()));
    if (hasQuery) {
      emptyTitle_->setText(QStringLiteral("No matching documents"));
      emptyLine_->setText(QStringLiteral("Try a title, author, filename, or folder name."));
    } else {
      emptyTitle_->setText(session_->isScanning() ? QStringLiteral("Scanning your library…")
                                                  : QStringLiteral("No documents found"));
      emptyLine_->setText(QStringLiteral("Choose a Library Folder in Settings, such as ~/papers."));
    }
    listArea_->setCurrentWidget(empty_);
  } else {
    listArea_->setCurrentIndex(0);
  }
  if (model_->hasProgressRow()) {
    const QModelIndex progress = model_->index(model_->rowCount() - 1);
    // A model reset discards the view's row widgets, so the spinner is rebuilt when absent and
    // kept otherwise.
    if (!list_->indexWidget(progress)) {
      // Created without a parent because setIndexWidget() hands it to the list.
      auto* holder = new QWidget();
      auto* centre = new QHBoxLayout(holder);
      centre->setContentsMargins(0, 10, 0, 10);
      centre->addWidget(new ActivitySpinner(16, Palette::mutedInk().current(), holder), 0, Qt::AlignCenter);
      list_->setIndexWidget(progress, holder);
    }
  }
  scheduleProgressCheck();
}

// Runs for any settings change. Only a different folder list restarts the session; otherwise a
// change to another setting would reload the documents while the user is searching.
void RecentLibraryModalView::settingsChanged() {
  if (!environment_.settings) return;
  const QStringList directories = environment_.settings->libraryDirectories();
  if (directories != shownDirectories_) {
    shownDirectories_ = directories;
    searchField_->setFocus();
    session_->appear();
  }
  footerLabel_->setText(footerText());
}

void RecentLibraryModalView::scheduleProgressCheck() {
  // One scroll or insertion can raise several signals; the flag folds them into a single check.
  if (progressCheckQueued_) return;
  progressCheckQueued_ = true;
  // Waits for the event loop, so the check does not run inside a model or scroll signal. With this
  // view as context, the call is dropped if the view is destroyed first.
  QTimer::singleShot(0, this, [this] {
    // Cleared before the check, so that rows added by the load it starts can queue the next one.
    progressCheckQueued_ = false;
    checkProgressRow();
  });
}

void RecentLibraryModalView::checkProgressRow() {
  // Does nothing while the empty state covers the list or the modal is hidden; showEvent() asks
  // again once it appears.
  if (!model_->hasProgressRow() || !list_->isVisible() || listArea_->currentIndex() != 0) return;
  const QRect row = list_->visualRect(model_->index(model_->rowCount() - 1));
  // Repeats itself through rowsInserted: each new page queues another check, until the spinner is
  // pushed below the visible part or no more documents are wanted.
  if (row.isValid() && row.intersects(list_->viewport()->rect())) session_->loadMoreRecentDocuments();
}

void RecentLibraryModalView::closeModal() {
  // The view does not close itself; it clears the active modal in the UI store and leaves the rest
  // to the window.
  if (environment_.ui) environment_.ui->setActiveModal(std::nullopt);
}

// The document may be a reference into the model's own list, as it is when a row is clicked, so it
// lasts no longer than the view.
void RecentLibraryModalView::openDocument(const QuickOpenDocument& document) {
  // Copied first: clearing the modal lets the window drop this view.
  const QString target = document.target;
  const auto open = environment_.openTarget;
  closeModal();
  // From here on only local copies are used, which stay valid even if the view has been destroyed
  // by closeModal().
  if (open) open(target);
}

void RecentLibraryModalView::openFirstMatch() {
  // Asks the session rather than the model, and so works with the current query. With no match,
  // Return does nothing and the modal stays open.
  const QList<QuickOpenDocument> documents = session_->filteredDocuments();
  if (!documents.isEmpty()) openDocument(documents.first());
}

void RecentLibraryModalView::browseForDocument() {
  // Copied before closing for the same reason as in openDocument(): the callback is a member of a
  // view that may be gone.
  const auto present = environment_.presentOpenPanel;
  closeModal();
  if (present) present();
}

// The constructor fixes the size, so the current size is also the preferred one.
QSize RecentLibraryModalView::sizeHint() const { return size(); }

void RecentLibraryModalView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The panel is the widget's rectangle without the shadow margins, the same area the layout
  // fills. The shadow is painted first so the panel covers its inner part.
  const QRectF panel = QRectF(rect()).marginsRemoved(QMarginsF(shadowMargins()));
  SoftShadow::paint(painter, panel, cornerRadius, withAlpha(Qt::black, shadowOpacity), shadowBlur,
                    QPointF(0, shadowDrop));
  // Opaque: the page's text must not show through the list.
  painter.setBrush(Palette::canvas().current());
  painter.setPen(QPen(Palette::hairline().current(), 1));
  painter.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}

void RecentLibraryModalView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Focus is set on every showing, so typing goes straight into the search.
  searchField_->setFocus();
  scheduleProgressCheck();
}

bool RecentLibraryModalView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == searchField_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    searchFrame_->update();
  }
  // Only watches: the event is passed on, so the field still handles its own focus change.
  return QWidget::eventFilter(watched, event);
}

void registerRecentLibraryModal(ViewSlots& viewSlots, AppState& state) {
  const QPointer<AppState> weak(&state);
  // Stores a factory, not a view: each call builds a new modal with a new session. It gives null
  // once the application state is gone.
  viewSlots.set(ActiveModal::recentLibrary, [weak](QWidget* parent) -> QWidget* {
    return weak ? new RecentLibraryModalView(RecentLibraryEnvironment::forState(*weak), parent) : nullptr;
  });
}
