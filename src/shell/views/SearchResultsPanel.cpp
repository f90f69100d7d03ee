#include "shell/views/SearchResultsPanel.h"

#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/ToneLabel.h"
#include "documents/tabs/DocumentStore.h"
#include "platform/desktop/ReduceMotion.h"
#include "shell/views/PanelScrollerStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
constexpr int rowPadding = 8;
constexpr int stackSpacing = 5;
constexpr int resultRowGap = 2;
constexpr int listPadding = 5;
constexpr int badgeHeight = 17;
constexpr int badgePadding = 5;
constexpr int badgeSpacing = 5;
constexpr int termBadgeMaximumWidth = 140;
constexpr int snippetMaximumLines = 3;

const QFont& badgeFont() {
  static const QFont font = FontToken::make(9, QFont::DemiBold, FontToken::Design::monospaced);
  return font;
}
const QFont& headingFont() { return FontToken::ui12Semibold(); }
const QFont& snippetFont() { return FontToken::ui11(); }

// The snippet wrapped to the width, at most three lines, the last one elided when more remain.
QStringList snippetLines(const QString& text, double width) {
  QStringList lines;
  if (text.isEmpty() || width <= 0) return lines;
  QTextLayout layout(text, snippetFont());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    if (lines.size() == snippetMaximumLines - 1) {
      // The last line shown takes the rest, elided.
      const QString rest = text.mid(line.textStart()).simplified();
      lines.append(QFontMetricsF(snippetFont()).elidedText(rest, Qt::ElideRight, width));
      break;
    }
    lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
  }
  layout.endLayout();
  return lines;
}

double badgeWidth(const QString& text, bool term) {
  const double width = QFontMetricsF(badgeFont()).horizontalAdvance(text) + 2 * badgePadding;
  return term ? std::min<double>(width, termBadgeMaximumWidth) : width;
}

void paintBadge(QPainter& painter, const QRectF& rect, const QString& text, bool emphasized) {
  QPainterPath shape;
  const QRectF outline = rect.adjusted(0.5, 0.5, -0.5, -0.5);
  shape.addRoundedRect(outline, 4, 4);
  const QColor border =
      emphasized ? withOpacity(Palette::accent(), 0.24) : withOpacity(Palette::hairline().current(), 0.75);
  painter.fillPath(shape, emphasized ? withOpacity(Palette::accent(), 0.1) : Palette::surface().current());
  painter.setPen(QPen(border, 1));
  painter.drawPath(shape);
  painter.setFont(badgeFont());
  painter.setPen(emphasized ? Palette::accent() : Palette::mutedInk().current());
  const QRectF inner = rect.adjusted(badgePadding, 0, -badgePadding, 0);
  painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(badgeFont()).elidedText(text, Qt::ElideRight, inner.width()));
}

// Draws one hit as its row: the badge line, the heading and up to three lines of snippet, on the
// accent fill while it is the selected page.
class SearchResultDelegate : public QStyledItemDelegate {
 public:
  SearchResultDelegate(QListView* view, const UIStore* ui) : QStyledItemDelegate(view), view_(view), ui_(ui) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const DocumentSearchResult& result = resultAt(index);
    const double textWidth = view_->viewport()->width() - 2 * rowPadding;
    double height = rowPadding + badgeHeight;
    if (result.heading) height += stackSpacing + QFontMetricsF(headingFont()).height();
    const qsizetype lines = snippetLines(result.snippet, textWidth).size();
    if (lines > 0) height += stackSpacing + lines * QFontMetricsF(snippetFont()).lineSpacing();
    height += rowPadding;
    return QSize(0, int(std::ceil(height)) + resultRowGap);
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const DocumentSearchResult& result = resultAt(index);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF row = QRectF(option.rect).adjusted(0, 0, 0, -resultRowGap);
    QPainterPath shape;
    shape.addRoundedRect(row, 6, 6);
    if (ui_ && ui_->selectedSearchResultPage() == result.pageIndex) {
      painter->fillPath(shape, withOpacity(Palette::accent(), 0.13));
    }
    if (option.state & QStyle::State_MouseOver) painter->fillPath(shape, withOpacity(Palette::accent(), 0.08));

    const QRectF content = row.adjusted(rowPadding, rowPadding, -rowPadding, -rowPadding);
    double x = content.left();
    double y = content.top();
    const QStringList badges = SearchResultsPanel::badges(result);
    for (qsizetype i = 0; i < badges.size(); ++i) {
      const bool term = badges[i].startsWith(QChar(0x201C));
      const double width = std::min(badgeWidth(badges[i], term), content.right() - x);
      if (width <= 2 * badgePadding) break;
      paintBadge(*painter, QRectF(x, y, width, badgeHeight), badges[i], i == 0);
      x += width + badgeSpacing;
    }
    y += badgeHeight;
    if (result.heading) {
      y += stackSpacing;
      const QFontMetricsF metrics(headingFont());
      painter->setFont(headingFont());
      painter->setPen(Palette::ink().current());
      painter->drawText(QRectF(content.left(), y, content.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        metrics.elidedText(result.heading->simplified(), Qt::ElideRight, content.width()));
      y += metrics.height();
    }
    const QStringList lines = snippetLines(result.snippet, content.width());
    if (!lines.isEmpty()) {
      y += stackSpacing;
      const QFontMetricsF metrics(snippetFont());
      painter->setFont(snippetFont());
      painter->setPen(Palette::mutedInk().current());
      for (const QString& line : lines) {
        painter->drawText(QRectF(content.left(), y, content.width(), metrics.lineSpacing()),
                          Qt::AlignLeft | Qt::AlignVCenter, line);
        y += metrics.lineSpacing();
      }
    }
    painter->restore();
  }

 private:
  const DocumentSearchResult& resultAt(const QModelIndex& index) const {
    return static_cast<const SearchResultsModel*>(index.model())->results()[index.row()];
  }

  QListView* view_;
  QPointer<const UIStore> ui_;
};

// A small indeterminate progress indicator: spokes that turn while it is shown; still when
// motion is reduced.
class Spinner : public QWidget {
 public:
  explicit Spinner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("indexingSpinner"));
    setFixedSize(14, 14);
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
      step_ = (step_ + 1) % spokes;
      update();
    });
  }

 protected:
  void showEvent(QShowEvent*) override {
    if (!ReduceMotion::enabled()) timer_.start();
  }
  void hideEvent(QHideEvent*) override { timer_.stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < spokes; ++i) {
      const int age = (step_ - i + spokes) % spokes;
      painter.setPen(
          QPen(withOpacity(Palette::mutedInk().current(), 1.0 - age * 0.1), 1.6, Qt::SolidLine, Qt::RoundCap));
      painter.drawLine(QPointF(0, -3), QPointF(0, -6));
      painter.rotate(360.0 / spokes);
    }
  }

 private:
  static constexpr int spokes = 8;
  QTimer timer_;
  int step_ = 0;
};

QLabel* mutedText(QWidget* parent) {
  auto* label = new ToneLabel(Palette::mutedInk(), 1, parent);
  label->setFont(FontToken::ui12());
  label->setWordWrap(true);
  return label;
}

}  // namespace

void SearchResultsModel::setResults(const QList<DocumentSearchResult>& results) {
  if (results == results_) return;
  beginResetModel();
  results_ = results;
  endResetModel();
}

int SearchResultsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(results_.size());
}

QVariant SearchResultsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= results_.size()) return {};
  const DocumentSearchResult& result = results_[index.row()];
  if (role == Qt::DisplayRole) return result.snippet;
  if (role == Qt::ToolTipRole) return result.heading.value_or(QString());
  return {};
}

QStringList SearchResultsPanel::badges(const DocumentSearchResult& result) {
  QStringList out{QStringLiteral("p.%1").arg(result.pageIndex + 1)};
  if (result.heading) out.append(QStringLiteral("SECTION"));
  const QString term = result.highlightTerm.trimmed();
  if (!term.isEmpty()) out.append(QChar(0x201C) + term + QChar(0x201D));
  return out;
}

SearchResultsPanel::SearchResultsPanel(DocumentStore& documents, UIStore& ui,
                                       std::function<void(const DocumentSearchResult&)> openSearchResult,
                                       QWidget* parent)
    : QWidget(parent), documents_(&documents), ui_(&ui), openSearchResult_(std::move(openSearchResult)) {
  setObjectName(QStringLiteral("searchResultsPanel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  body_ = new QStackedWidget(this);
  layout->addWidget(body_, 1);

  message_ = mutedText(body_);
  message_->setObjectName(QStringLiteral("message"));
  message_->setContentsMargins(14, 14, 14, 14);
  message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  body_->addWidget(message_);

  indexingRow_ = new QWidget(body_);
  auto* indexingColumn = new QVBoxLayout(indexingRow_);
  indexingColumn->setContentsMargins(14, 14, 14, 14);
  auto* indexingLine = new QHBoxLayout();
  indexingLine->setSpacing(9);
  indexingLine->addWidget(new Spinner(indexingRow_), 0, Qt::AlignVCenter);
  indexingLabel_ = mutedText(indexingRow_);
  indexingLabel_->setObjectName(QStringLiteral("indexingText"));
  indexingLine->addWidget(indexingLabel_, 1, Qt::AlignVCenter);
  indexingColumn->addLayout(indexingLine);
  indexingColumn->addStretch(1);
  body_->addWidget(indexingRow_);

  model_ = new SearchResultsModel(this);
  list_ = new PanelRowList(QMargins(listPadding, listPadding, listPadding, listPadding), body_);
  list_->setObjectName(QStringLiteral("resultsList"));
  list_->setModel(model_);
  list_->setItemDelegate(new SearchResultDelegate(list_, &ui));
  list_->setResizeMode(QListView::Adjust);
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { activate(index.row()); });
  body_->addWidget(list_);

  lastQuery_ = ui.findQuery().trimmed();
  lastIndexing_ = documents.searchIndexing();
  lastSelected_ = ui.selectedSearchResultPage();
  connect(&documents, &DocumentStore::changed, this, &SearchResultsPanel::observeDocuments);
  connect(&ui, &UIStore::changed, this, [this] {
    if (!ui_ || !documents_) return;
    const QString query = ui_->findQuery().trimmed();
    if (query != lastQuery_) {
      lastQuery_ = query;
      documents_->search(query);
    }
    if (ui_->selectedSearchResultPage() != lastSelected_) {
      lastSelected_ = ui_->selectedSearchResultPage();
      list_->viewport()->update();
    }
    sync();
  });
  documents.search(lastQuery_);
  sync();
}

void SearchResultsPanel::observeDocuments() {
  if (!documents_) return;
  const bool indexing = documents_->searchIndexing();
  if (indexing != lastIndexing_) {
    lastIndexing_ = indexing;
    // The index is complete now: the query runs again over all of it.
    if (!indexing) documents_->search(lastQuery_);
  }
  sync();
}

void SearchResultsPanel::sync() {
  if (!documents_ || !ui_) return;
  model_->setResults(documents_->searchResults());
  if (lastQuery_.isEmpty()) {
    state_ = State::typeToSearch;
    message_->setText(QStringLiteral("Type to search"));
    body_->setCurrentWidget(message_);
  } else if (documents_->searchIndexing()) {
    state_ = State::indexing;
    indexingLabel_->setText(QStringLiteral("Indexing page %1…").arg(documents_->searchIndexedPageCount()));
    body_->setCurrentWidget(indexingRow_);
  } else if (!documents_->searchResults().isEmpty()) {
    state_ = State::results;
    body_->setCurrentWidget(list_);
  } else {
    state_ = State::noResults;
    message_->setText(QStringLiteral("No ranked page results."));
    body_->setCurrentWidget(message_);
  }
}

QString SearchResultsPanel::message() const {
  if (state_ == State::indexing) return indexingLabel_->text();
  if (state_ == State::results) return {};
  return message_->text();
}

void SearchResultsPanel::activate(int row) {
  if (!ui_ || row < 0 || row >= model_->rowCount()) return;
  const DocumentSearchResult result = model_->results()[row];
  ui_->setSelectedSearchResultPage(result.pageIndex);
  if (openSearchResult_) openSearchResult_(result);
}
