/*
 * Draws the workspace sidebar from a store: a header, and below it a stack with one page for each
 * state. Each change signal from the store runs sync, which refreshes the header, hands the files
 * to the tree and picks the page. The tree flattens the nested items into a list of visible rows,
 * and painting, hit testing and scrolling all work from that list with the same fixed row
 * arithmetic. A click either toggles a folder, which rebuilds the rows, or goes out through the
 * action callbacks.
 */
#include "workspaces/views/WorkspaceFilesView.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/ActivitySpinner.h"
#include "app/views/controls/ElidedLabel.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "platform/Symbols.h"
#include "workspaces/records/WorkspaceStore.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// Built on first call and then kept; callers ask for current() when they draw, so the colour can
// follow the palette.
const DynamicColor& titleInk() {
  static const DynamicColor color{colorFromHex("#2f2a21"), colorFromHex("#c8b89a")};
  return color;
}
const DynamicColor& mutedInk() {
  static const DynamicColor color{colorFromHex("#736b5d"), colorFromHex("#665e52")};
  return color;
}
const DynamicColor& dividerColour() {
  static const DynamicColor color{colorFromHex("#d7cfbf"), colorFromHex("#2a2620")};
  return color;
}

QString kindSymbol(WorkspaceFileItem::Kind kind) {
  using Kind = WorkspaceFileItem::Kind;
  // There is no default case, so a compiler that checks enum switches can point out a kind added
  // later. A value outside the list gets an empty symbol name.
  switch (kind) {
    case Kind::folder: return QStringLiteral("folder");
    case Kind::pdf: return QStringLiteral("doc.richtext");
    case Kind::markdown: return QStringLiteral("doc.plaintext");
    case Kind::html: return QStringLiteral("globe");
    case Kind::text: return QStringLiteral("doc.text");
    case Kind::code: return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case Kind::csv: return QStringLiteral("tablecells");
    case Kind::liveSession: return QStringLiteral("waveform");
  }
  return {};
}

QLabel* mutedFilesLabel(const QString& text, const QString& name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setFont(FontToken::ui12());
  label->setWordWrap(true);
  return label;
}

void setInk(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  // WindowText is the palette role a QLabel draws its text with.
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}
}  // namespace

// ---- The tree ---------------------------------------------------------------------------------

WorkspaceFileTree::WorkspaceFileTree(WorkspaceFilesActions actions, QWidget* parent)
    : QAbstractScrollArea(parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("workspaceTree"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Without tracking, move events come only while a button is held, and the hover wash would not
  // follow the pointer.
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  // One scroll step moves by one row and its gap, 27 + 1 = 28.
  verticalScrollBar()->setSingleStep(rowHeight + rowSpacing);
  // Rows take their place from the scroll value, so a change of it needs a repaint.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
}

void WorkspaceFileTree::setFiles(const QList<WorkspaceFileItem>& files) {
  files_ = files;
  // A collapsed folder that is gone forgets its state; one still there stays collapsed.
  QSet<QString> folders;
  // A std::function rather than a plain lambda, because it has to call itself by name for nested
  // folders.
  std::function<void(const QList<WorkspaceFileItem>&)> collect = [&](const QList<WorkspaceFileItem>& items) {
    for (const WorkspaceFileItem& item : items) {
      if (item.kind != WorkspaceFileItem::Kind::folder) continue;
      folders.insert(item.id);
      collect(item.children);
    }
  };
  collect(files_);
  // Keeps only ids that are still folders: with a and b collapsed and a rescan that finds folders
  // a and c, only a stays collapsed.
  collapsed_.intersect(folders);
  rebuildRows();
}

void WorkspaceFileTree::rebuildRows() {
  rows_.clear();
  appendRows(files_, 0);
  // Row numbers may now mean other items, so the old hover index cannot be kept; the next mouse
  // move sets it again.
  hovered_ = -1;
  updateScrollRange();
  viewport()->update();
}

// Walks depth first, so a folder's row comes directly before those of its contents. An expanded
// folder A holding x, followed by y, gives A at depth 0, x at depth 1 and y at depth 0. The
// contents of a collapsed folder get no rows at all.
void WorkspaceFileTree::appendRows(const QList<WorkspaceFileItem>& items, int depth) {
  for (const WorkspaceFileItem& item : items) {
    Row row;
    row.item = item;
    // The row needs only the item itself; the nested tree stays in files_, from which the next
    // rebuild starts.
    row.item.children.clear();
    row.depth = depth;
    // Goes by kind, not by the number of children, so an empty folder can be toggled too.
    row.hasChildren = item.kind == WorkspaceFileItem::Kind::folder;
    row.expanded = row.hasChildren && !collapsed_.contains(item.id);
    rows_.append(row);
    if (row.expanded) appendRows(item.children, depth + 1);
  }
}

// Unscrolled, row 2 starts at 6 + 2 * 28 = 62; in a viewport 200 wide it runs from x 5 and is 190
// wide. Scrolled by 50, its top is at 12. rowAt is the inverse and must change together with this.
QRect WorkspaceFileTree::rowRect(int index) const {
  const int top = verticalPadding + index * (rowHeight + rowSpacing) - verticalScrollBar()->value();
  return QRect(horizontalPadding, top, viewport()->width() - 2 * horizontalPadding, rowHeight);
}

// At depth 2 this gives 5 + 2 * 14 + 7 = 40. The index must be a valid row, since the depth is
// read from rows_ unchecked.
int WorkspaceFileTree::labelLeft(int index) const {
  return rowRect(index).left() + rows_[index].depth * indentPerLevel + labelPadding;
}

int WorkspaceFileTree::rowAt(const QPoint& point) const {
  const int y = point.y() + verticalScrollBar()->value() - verticalPadding;
  // A negative y has to be turned away before the division, which rounds towards zero: -5 / 28 is
  // 0 and would hit the first row from the padding above it.
  if (y < 0 || point.x() < horizontalPadding || point.x() >= viewport()->width() - horizontalPadding) return -1;
  // Unscrolled, a point at y 62 gives 56 / 28 = 2, row 2. At y 61 the remainder is 27, which is
  // not below the row height, so the point lies in the gap and gives -1.
  const int index = y / (rowHeight + rowSpacing);
  // The spacing between two rows belongs to neither.
  if (index >= rows_.size() || y % (rowHeight + rowSpacing) >= rowHeight) return -1;
  return index;
}

void WorkspaceFileTree::activate(int index) {
  // Lets the mouse handler pass on rowAt's -1 for a click beside the rows.
  if (index < 0 || index >= rows_.size()) return;
  const Row& row = rows_[index];
  switch (row.item.kind) {
    case WorkspaceFileItem::Kind::folder: {
      const QString id = row.item.id;
      if (collapsed_.contains(id)) {
        collapsed_.remove(id);
      } else {
        // Everything inside leaves the tree, and with it its state.
        const QString prefix = id + QLatin1Char('/');
        // The slash in the prefix spares siblings with a similar name: collapsing docs forgets
        // docs/notes but not docs-old.
        collapsed_.removeIf([&prefix](const QString& other) { return other.startsWith(prefix); });
        collapsed_.insert(id);
      }
      // This clears rows_, so the row reference taken above is dead from here on; the return must
      // follow directly.
      rebuildRows();
      return;
    }
    case WorkspaceFileItem::Kind::liveSession: actions_.replayLiveSession(row.item.url.toLocalFile()); return;
    default: actions_.openTarget(row.item.url.toLocalFile()); return;
  }
}

void WorkspaceFileTree::updateScrollRange() {
  // The last row has no gap after it, hence the final subtraction. Twenty rows need 12 + 20 * 28 -
  // 1 = 571, so a viewport 400 high can scroll by 171. The range must be set again whenever the
  // rows or the viewport height change.
  const int content = rows_.isEmpty() ? 0 : 2 * verticalPadding + rows_.size() * (rowHeight + rowSpacing) - rowSpacing;
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
}

void WorkspaceFileTree::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollRange();
}

void WorkspaceFileTree::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor accent = Palette::accent();
  const QColor muted = mutedInk().current();
  const QColor title = titleInk().current();
  const qreal ratio = devicePixelRatioF();
  const QRect exposed = event->rect();
  // Starts one row early as a margin. When the exposed top lies in a gap or in the padding, rowAt
  // gives -1 and the loop starts at row 0, skipping what lies above the exposed area.
  const int first = std::max(0, rowAt(QPoint(horizontalPadding, exposed.top())) - 1);
  for (int index = first; index < rows_.size(); ++index) {
    const QRect rect = rowRect(index);
    // Rows run from top to bottom, so the first one below the exposed area ends the work.
    if (rect.top() > exposed.bottom()) break;
    if (rect.bottom() < exposed.top()) continue;
    const Row& row = rows_[index];
    const bool folder = row.item.kind == WorkspaceFileItem::Kind::folder;
    if (index == hovered_) {
      QPainterPath wash;
      wash.addRoundedRect(rect, TarnwickPlainButton::cornerRadius, TarnwickPlainButton::cornerRadius);
      painter.fillPath(wash, withAlpha(accent, TarnwickPlainButton::washOpacity));
    }
    int x = labelLeft(index);
    const int middle = rect.center().y();
    // The disclosure glyph's box; files leave it empty so their names line up with folders'.
    if (folder) {
      const QPixmap glyph = Symbols::glyph(
          row.expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 9, muted, ratio);
      // The 9-wide glyph sits in the middle of an 11-wide box, which puts it 1 in from the left.
      painter.drawPixmap(QPointF(x + (11 - 9) / 2.0, middle - 4.5), glyph);
    }
    // Past the disclosure box and a gap of 6. With the icon's 15 and its own gap of 6, the name
    // begins 38 right of labelLeft, at x 50 for a top-level row.
    x += 11 + 6;
    const QPixmap icon =
        Symbols::glyph(kindSymbol(row.item.kind), 11, folder ? muted : withOpacity(accent, 0.9), ratio);
    painter.drawPixmap(QPointF(x + (15 - 11) / 2.0, middle - 5.5), icon);
    x += 15 + 6;
    const QFont font = folder ? FontToken::ui12Semibold() : FontToken::ui12();
    painter.setFont(font);
    painter.setPen(folder ? title : withOpacity(title, 0.9));
    const QRect textRect(x, rect.top(), rect.right() - labelPadding - x, rect.height());
    // Cutting in the middle keeps both the start of a long name and its extension readable.
    const QString shown = QFontMetrics(font).elidedText(row.item.name, Qt::ElideMiddle, textRect.width());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
  }
}

void WorkspaceFileTree::mouseMoveEvent(QMouseEvent* event) {
  const int index = rowAt(event->position().toPoint());
  // Repaints only when the pointer crosses into another row or off the rows, not on every move
  // within one.
  if (index != hovered_) {
    hovered_ = index;
    viewport()->setCursor(index >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    viewport()->update();
  }
  QAbstractScrollArea::mouseMoveEvent(event);
}

void WorkspaceFileTree::mouseReleaseEvent(QMouseEvent* event) {
  // The row under the pointer at release is the one that counts, so dragging off the rows before
  // letting go does nothing.
  if (event->button() == Qt::LeftButton) activate(rowAt(event->position().toPoint()));
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void WorkspaceFileTree::leaveEvent(QEvent* event) {
  // No further move event comes once the pointer is outside, so the wash has to be cleared here.
  hovered_ = -1;
  viewport()->update();
  QAbstractScrollArea::leaveEvent(event);
}

void WorkspaceFileTree::changeEvent(QEvent* event) {
  // Colours are looked up during painting, so a repaint is enough to adopt the new palette.
  if (event->type() == QEvent::PaletteChange) viewport()->update();
  QAbstractScrollArea::changeEvent(event);
}

// ---- The view ---------------------------------------------------------------------------------

WorkspaceFilesView::WorkspaceFilesView(WorkspaceStore& store, WorkspaceFilesActions actions, QWidget* parent)
    : QWidget(parent), store_(&store) {
  setObjectName(QStringLiteral("workspaceFiles"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("workspaceHeader"));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(11, 9, 11, 9);
  row->setSpacing(8);
  icon_ = new QLabel(header);
  icon_->setObjectName(QStringLiteral("workspaceIcon"));
  row->addWidget(icon_, 0, Qt::AlignVCenter);
  auto* titles = new QVBoxLayout();
  titles->setSpacing(3);
  title_ = new ElidedLabel(QString(), Qt::ElideRight, header);
  title_->setObjectName(QStringLiteral("workspaceTitle"));
  title_->setFont(FontToken::ui12Semibold());
  title_->setColor(titleInk());
  titles->addWidget(title_);
  path_ = new ElidedLabel(QString(), Qt::ElideMiddle, header);
  path_->setObjectName(QStringLiteral("workspacePath"));
  path_->setFont(FontToken::make(9, QFont::Normal, FontToken::Design::monospaced));
  path_->setColor(mutedInk());
  titles->addWidget(path_);
  row->addLayout(titles, 1);
  openButton_ = new TarnwickPlainButton(QString(), header);
  openButton_->setObjectName(QStringLiteral("openFileOrFolder"));
  openButton_->setSymbol(QStringLiteral("plus"));
  openButton_->setFont(FontToken::ui12());
  openButton_->setForeground(mutedInk());
  openButton_->setToolTip(QStringLiteral("Open file or folder"));
  openButton_->setAccessibleName(QStringLiteral("Open file or folder"));
  openButton_->setPadding(QMargins(4, 4, 4, 4));
  row->addWidget(openButton_, 0, Qt::AlignVCenter);
  column->addWidget(header);
  // The divider is painted under the header (paintEvent).

  content_ = new QStackedWidget(this);
  // The pages have no names in the stack, only the order they are added in: scanning 0, error 1,
  // no workspace 2, tree 3, empty 4. content() and sync() rely on these numbers, so a page added
  // or moved here must be changed there too.
  content_->setObjectName(QStringLiteral("workspaceContent"));

  scanningPage_ = new QWidget(content_);
  auto* scanning = new QHBoxLayout(scanningPage_);
  scanning->setContentsMargins(14, 14, 14, 14);
  scanning->setSpacing(9);
  scanning->addStretch(1);
  scanning->addWidget(new ActivitySpinner(14, mutedInk().current(), scanningPage_));
  scanningLabel_ =
      mutedFilesLabel(QStringLiteral("Scanning workspace..."), QStringLiteral("scanningLabel"), scanningPage_);
  scanningLabel_->setWordWrap(false);
  scanning->addWidget(scanningLabel_);
  scanning->addStretch(1);
  // An outer column with a stretch below holds the spinner row at the top instead of letting it
  // float in the middle of the page.
  auto* scanningColumn = new QWidget(content_);
  auto* scanningTop = new QVBoxLayout(scanningColumn);
  scanningTop->setContentsMargins(0, 0, 0, 0);
  scanningTop->addWidget(scanningPage_);
  scanningTop->addStretch(1);
  content_->addWidget(scanningColumn);

  auto topAligned = [this](QWidget* inner) {
    auto* page = new QWidget(content_);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(8);
    // The full width: a wrapped label placed at its own size hint is cut to one line.
    layout->addWidget(inner);
    // The layout goes back with the page, so each caller can add its own widgets and close with a
    // stretch that keeps them at the top.
    return std::pair{page, layout};
  };

  errorLabel_ = mutedFilesLabel(QString(), QStringLiteral("errorLabel"), content_);
  auto [errorPage, errorLayout] = topAligned(errorLabel_);
  errorLayout->addStretch(1);
  content_->addWidget(errorPage);

  promptLabel_ =
      mutedFilesLabel(QStringLiteral("Open a folder to create a workspace."), QStringLiteral("promptLabel"), content_);
  auto [promptPage, promptLayout] = topAligned(promptLabel_);
  noWorkspacePage_ = promptPage;
  openFolderButton_ = new TarnwickPlainButton(QStringLiteral("Open Folder"), promptPage);
  openFolderButton_->setObjectName(QStringLiteral("openFolder"));
  openFolderButton_->setFont(FontToken::ui11Semibold());
  openFolderButton_->setForeground(Palette::accent());
  promptLayout->addWidget(openFolderButton_, 0, Qt::AlignLeft);
  promptLayout->addStretch(1);
  content_->addWidget(promptPage);

  tree_ = new WorkspaceFileTree(actions, content_);
  content_->addWidget(tree_);

  emptyLabel_ = mutedFilesLabel(QStringLiteral("No openable documents found."), QStringLiteral("emptyLabel"), content_);
  auto [emptyPage, emptyLayout] = topAligned(emptyLabel_);
  emptyLayout->addStretch(1);
  content_->addWidget(emptyPage);
  column->addWidget(content_, 1);

  // The callback is copied into the lambda because the actions parameter is gone once the
  // constructor returns.
  connect(openButton_, &QAbstractButton::clicked, this, [open = actions.presentOpenPanel] { open(); });
  connect(openFolderButton_, &QAbstractButton::clicked, this, [open = actions.presentOpenPanel] { open(); });
  connect(&store, &WorkspaceStore::changed, this, &WorkspaceFilesView::sync);
  applyColors();
  // Runs last, when every widget it touches exists, and shows the store's present state without
  // waiting for its first change.
  sync();
}

WorkspaceFilesView::Content WorkspaceFilesView::content() const {
  switch (content_->currentIndex()) {
    case 0: return Content::scanning;
    case 1: return Content::error;
    case 2: return Content::noWorkspace;
    case 3: return Content::tree;
    default: return Content::empty;
  }
}

QString WorkspaceFilesView::title() const { return title_->text(); }

// isHidden reports whether the label itself was hidden, so the answer is right even before the
// window is shown; isVisible would be false until then.
QString WorkspaceFilesView::pathLine() const { return path_->isHidden() ? QString() : path_->text(); }

QString WorkspaceFilesView::message() const {
  switch (content()) {
    case Content::scanning: return scanningLabel_->text();
    case Content::error: return errorLabel_->text();
    case Content::noWorkspace: return promptLabel_->text();
    case Content::tree: return {};
    case Content::empty: return emptyLabel_->text();
  }
  return {};
}

void WorkspaceFilesView::sync() {
  // The guarded pointer is null once the store is destroyed; the view then keeps what it last
  // showed.
  if (!store_) return;
  const WorkspaceStore& store = *store_;
  const bool open = store.hasWorkspace();
  icon_->setPixmap(Symbols::glyph(open ? QStringLiteral("folder") : QStringLiteral("folder.badge.plus"), 12,
                                  Palette::accent(), devicePixelRatioF()));
  title_->setText(open ? store.rootName() : QStringLiteral("No Workspace"));
  // The root address is read only with a workspace open, because it is dereferenced without a
  // check.
  path_->setText(open ? store.rootURL()->toLocalFile() : QString());
  path_->setVisible(open);
  // The tree gets its files whichever page is chosen below, so it is up to date as soon as it is
  // shown.
  tree_->setFiles(store.files());
  // A running scan hides an earlier error and the tree; an error hides the tree.
  if (store.isScanning()) {
    content_->setCurrentIndex(0);
  } else if (store.scanError()) {
    errorLabel_->setText(*store.scanError());
    content_->setCurrentIndex(1);
  } else if (!open) {
    // Reached only with no scan running and no error, so an error is shown even when no workspace
    // is open.
    content_->setCurrentIndex(2);
  } else if (!store.files().isEmpty()) {
    content_->setCurrentIndex(3);
  } else {
    content_->setCurrentIndex(4);
  }
}

void WorkspaceFilesView::applyColors() {
  // These labels hold a plain colour fixed at the time of the call, so it has to be set again
  // after each palette change.
  for (QLabel* label : {scanningLabel_, errorLabel_, promptLabel_, emptyLabel_}) setInk(label, mutedInk().current());
}

void WorkspaceFilesView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  // Header and content touch without spacing, so the line covers the header's last pixel row: with
  // the content starting at y 40, it is drawn at y 39.
  painter.fillRect(QRect(0, content_->geometry().top() - 1, width(), 1), dividerColour().current());
}

void WorkspaceFilesView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) {
    applyColors();
    // The divider is painted by this widget itself, so it needs a repaint of its own besides the
    // new label colours.
    update();
  }
  QWidget::changeEvent(event);
}
