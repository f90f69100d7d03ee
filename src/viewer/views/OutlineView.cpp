#include "viewer/views/OutlineView.h"

#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/ToneLabel.h"
#include "documents/tabs/DocumentStore.h"
#include "platform/Symbols.h"
#include "shell/views/PanelScrollerStyle.h"
#include "viewer/views/FindFieldFrame.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {
constexpr double rowCornerRadius = 7;
constexpr int indicatorWidth = 13;
constexpr int contentSpacing = 7;
constexpr int pageGroupMinimumWidth = 34;
constexpr int indentPerLevel = 18;
constexpr int outlineRowGap = 1;

QFont titleFont(int level, bool active) {
  const double size = level <= 1 ? 14 : level == 2 ? 13 : 12.5;
  return FontToken::make(size, active || level < 2 ? QFont::DemiBold : QFont::Normal);
}

QColor titleColour(int level, bool active, bool hasChildren) {
  if (active) return Palette::accent();
  if (level <= 1) return withOpacity(Palette::accent(), 0.92);
  return withOpacity(Palette::ink().current(), hasChildren ? 0.92 : 0.78);
}

// Draws one outline row as the plain button style would: hover wash, active fill, chevron, title
// and page.
class OutlineRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const int level = index.data(OutlineListModel::levelRole).toInt();
    return QSize(0, (level < 2 ? 34 : 30) + outlineRowGap);
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int level = index.data(OutlineListModel::levelRole).toInt();
    const bool active = index.data(OutlineListModel::activeRole).toBool();
    const bool hasChildren = index.data(OutlineListModel::hasChildrenRole).toBool();
    const QString title = index.data(Qt::DisplayRole).toString();
    const QString page = QString::number(index.data(OutlineListModel::pageRole).toInt() + 1);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF row = QRectF(option.rect).adjusted(0, 0, 0, -outlineRowGap);
    QPainterPath shape;
    shape.addRoundedRect(row, rowCornerRadius, rowCornerRadius);
    if (active) painter->fillPath(shape, withOpacity(Qt::white, 0.075));
    if (option.state & QStyle::State_MouseOver) painter->fillPath(shape, withOpacity(Palette::accent(), 0.08));

    QRectF content = row.adjusted(std::max(level - 1, 0) * indentPerLevel, 0, -7, 0);
    // The indicator.
    const QRectF indicator(content.left(), content.top(), indicatorWidth, content.height());
    if (hasChildren) {
      const QFont chevronFont = FontToken::make(9, QFont::Bold);
      const int side = QFontMetrics(chevronFont).height();
      const QColor colour = withOpacity(Palette::mutedInk().current(), level > 1 ? 0.72 : 0.9);
      const QPixmap glyph =
          Symbols::glyph(QStringLiteral("chevron.down"), side, colour, painter->device()->devicePixelRatioF());
      const QSizeF size = glyph.deviceIndependentSize();
      painter->drawPixmap(
          QPointF(indicator.center().x() - size.width() / 2, indicator.center().y() - size.height() / 2), glyph);
    }
    content.setLeft(indicator.right() + contentSpacing);

    // The page group, trailing.
    const QFont pageFont = FontToken::make(12, active ? QFont::DemiBold : QFont::Normal);
    const QFontMetricsF pageMetrics(pageFont);
    double groupWidth = pageMetrics.horizontalAdvance(page);
    if (active) groupWidth += 7 + contentSpacing;
    groupWidth = std::max<double>(groupWidth, pageGroupMinimumWidth);
    const QRectF group(content.right() - groupWidth, content.top(), groupWidth, content.height());
    painter->setFont(pageFont);
    painter->setPen(active ? Palette::accent() : withOpacity(Palette::mutedInk().current(), 0.92));
    painter->drawText(group, Qt::AlignRight | Qt::AlignVCenter, page);
    if (active) {
      const double dotRight = group.right() - pageMetrics.horizontalAdvance(page) - contentSpacing;
      painter->setPen(Qt::NoPen);
      painter->setBrush(Palette::systemOrange().current());
      painter->drawEllipse(QRectF(dotRight - 7, group.center().y() - 3.5, 7, 7));
    }

    // The title takes what is left.
    const QRectF titleRect(content.left(), content.top(), group.left() - contentSpacing - content.left(),
                           content.height());
    const QFont font = titleFont(level, active);
    painter->setFont(font);
    painter->setPen(titleColour(level, active, hasChildren));
    const QString shown = QFontMetricsF(font).elidedText(title, Qt::ElideRight, std::max(titleRect.width(), 0.0));
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
    painter->restore();
  }
};

// The line under the header, in the appearance's hairline colour.
class Hairline : public QWidget {
 public:
  explicit Hairline(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), withOpacity(Palette::hairline().current(), 0.75));
  }
};

QFont outlineHeaderFont() {
  QFont font = FontToken::ui11Bold();
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
  return font;
}

}  // namespace

void OutlineListModel::reset(QList<Section> filtered, std::optional<QUuid> activeId, int limit) {
  beginResetModel();
  filtered_ = std::move(filtered);
  limit_ = limit;
  rows_ = OutlineRows::displayed(filtered_, limit_);
  activeId_ = activeId;
  endResetModel();
}

void OutlineListModel::setActiveSectionId(std::optional<QUuid> activeId) {
  if (activeId == activeId_) return;
  activeId_ = activeId;
  if (!rows_.isEmpty()) emit dataChanged(index(0), index(int(rows_.size()) - 1), {activeRole});
}

int OutlineListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant OutlineListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const OutlineRow& row = rows_[index.row()];
  switch (role) {
    case Qt::DisplayRole: return row.section.title.trimmed();
    case Qt::ToolTipRole: return row.section.title.trimmed();
    case activeRole: return activeId_ == row.section.id;
    case levelRole: return row.section.level;
    case pageRole: return row.section.pageIndex;
    case hasChildrenRole: return row.hasChildren;
    default: return {};
  }
}

bool OutlineListModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && limit_ < filtered_.size();
}

void OutlineListModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  const QList<OutlineRow> grown = OutlineRows::displayed(filtered_, limit_ + OutlineRows::pageSize);
  const int first = int(rows_.size());
  // The row that was last may gain its chevron now that a deeper one follows it.
  beginInsertRows({}, first, int(grown.size()) - 1);
  limit_ += OutlineRows::pageSize;
  rows_ = grown;
  endInsertRows();
  if (first > 0) emit dataChanged(index(first - 1), index(first - 1), {hasChildrenRole});
}

OutlineView::OutlineView(DocumentStore& documents, UIStore& ui, std::function<void(const Section&)> goToSection,
                         QWidget* parent)
    : QWidget(parent), documents_(&documents), ui_(&ui), goToSection_(std::move(goToSection)) {
  setObjectName(QStringLiteral("outlineView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* header = new QWidget(this);
  auto* headerLayout = new QVBoxLayout(header);
  headerLayout->setContentsMargins(14, 13, 14, 10);
  headerLayout->setSpacing(8);
  auto* title = new ToneLabel(Palette::mutedInk(), 0.82, header);
  title->setText(QStringLiteral("OUTLINE"));
  title->setObjectName(QStringLiteral("title"));
  title->setFont(outlineHeaderFont());
  headerLayout->addWidget(title);
  FindFieldFrame::Look look{Palette::surface(), 0.72, Palette::hairline(), 0.65, 7, Palette::ink()};
  auto* frame = new FindFieldFrame(QStringLiteral("Filter sections"), FontToken::ui12Medium(), look, header);
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->setContentsMargins(10, 7, 10, 7);
  frameLayout->addWidget(frame->field());
  filter_ = frame->field();
  filter_->setObjectName(QStringLiteral("filterField"));
  headerLayout->addWidget(frame);
  layout->addWidget(header);

  auto* divider = new Hairline(this);
  divider->setObjectName(QStringLiteral("divider"));
  layout->addWidget(divider);

  body_ = new QStackedWidget(this);
  model_ = new OutlineListModel(this);
  list_ = new PanelRowList(QMargins(8, 10, 8, 10), body_);
  list_->setObjectName(QStringLiteral("outlineList"));
  list_->setModel(model_);
  list_->setItemDelegate(new OutlineRowDelegate(list_));
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { select(index.row()); });
  body_->addWidget(list_);
  empty_ = new ToneLabel(Palette::mutedInk(), 1, body_);
  empty_->setObjectName(QStringLiteral("emptyText"));
  empty_->setFont(FontToken::ui12());
  empty_->setWordWrap(true);
  empty_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  empty_->setContentsMargins(14, 14, 14, 14);
  body_->addWidget(empty_);
  layout->addWidget(body_, 1);

  // A new filter shows its first rows again.
  connect(filter_, &QLineEdit::textChanged, this, [this] { rebuildRows(true); });
  connect(&documents, &DocumentStore::changed, this, &OutlineView::observeStore);
  connect(&ui, &UIStore::changed, this, [this] {
    if (!ui_ || ui_->viewportPageText() == lastPageText_) return;
    lastPageText_ = ui_->viewportPageText();
    model_->setActiveSectionId(cache_.activeSectionId(OutlineRows::currentPageNumber(lastPageText_)));
  });

  lastTabId_ = documents.activeTabId();
  lastIndexing_ = documents.searchIndexing();
  lastSectionCount_ = documents.documentSections().size();
  lastPageText_ = ui.viewportPageText();
  refreshSections(false, true);
  rebuildRows(true);
}

void OutlineView::observeStore() {
  if (!documents_) return;
  bool force = false;
  bool firstRows = false;
  if (documents_->activeTabId() != lastTabId_) {
    lastTabId_ = documents_->activeTabId();
    force = true;
  }
  if (documents_->searchIndexing() != lastIndexing_) {
    lastIndexing_ = documents_->searchIndexing();
    if (!lastIndexing_) force = true;
  }
  if (documents_->documentSections().size() != lastSectionCount_) {
    lastSectionCount_ = documents_->documentSections().size();
    force = true;
    firstRows = true;
  }
  if (force) refreshSections(true, firstRows);
}

void OutlineView::refreshSections(bool force, bool firstRows) {
  const DocumentDriverPtr& driver = documents_->driver();
  if (driver) {
    if (!force && hasCachedDriver_ && cachedDriver_.lock() == driver) return;
    cache_ = OutlineRows(documents_->documentSections());
    cachedDriver_ = driver;
    hasCachedDriver_ = true;
  } else {
    if (cache_.sections().isEmpty() && !hasCachedDriver_) return;
    cache_ = OutlineRows();
    cachedDriver_.reset();
    hasCachedDriver_ = false;
  }
  rebuildRows(firstRows);
}

void OutlineView::rebuildRows(bool firstRows) {
  const std::optional<QUuid> active = cache_.activeSectionId(OutlineRows::currentPageNumber(lastPageText_));
  model_->reset(cache_.filtered(filter_->text()), active, firstRows ? OutlineRows::pageSize : model_->limit());
  syncBody();
}

void OutlineView::syncBody() {
  if (!model_->rows().isEmpty()) {
    body_->setCurrentWidget(list_);
    empty_->clear();
    return;
  }
  empty_->setText(cache_.sections().isEmpty() ? QStringLiteral("No outline was found in this document.")
                                              : QStringLiteral("No sections match your filter."));
  body_->setCurrentWidget(empty_);
}

QString OutlineView::emptyText() const { return body_->currentWidget() == empty_ ? empty_->text() : QString(); }

void OutlineView::select(int row) {
  if (row < 0 || row >= model_->rowCount() || !goToSection_) return;
  goToSection_(model_->section(row));
}

void OutlineView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::canvas().current());
}
