/*
 * Turns the X-Ray store into one flat list of rows and shows it in a list view that paints its
 * rows by hand. The static builder copies what it needs out of the store, and the list passes the
 * result to its model, where an equal list ends the update. After a real change the list places a
 * card widget over a leading suggestion row and then asks its parent for a new layout. The
 * delegate measures and paints from the same rows, so the paddings and gaps in its two switches
 * must agree. Clicks leave through the callbacks in the actions, which may be unset.
 */
#include "xray/views/XRaySidebarList.h"

#include "app/style/FontToken.h"
#include "app/views/controls/SymbolGlyph.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "platform/Symbols.h"
#include "xray/XRayStore.h"
#include "xray/views/XRayPanelView.h"
#include "xray/views/XRayStyle.h"

#include <QFontInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// Row padding and spacing.
constexpr int xraySidebarRowInset = 12;
// The symbol is centred in a column of this width whatever its own size, so titles line up: text
// starts 12 + 14 + 10 = 36 px from the row's left edge.
constexpr int xraySidebarSymbolFrame = 14;
constexpr int xraySidebarRowSpacing = 10;
// Both the measuring and the painting of the no-results text use this value, so the two stay in
// step.
constexpr int xraySidebarNoResultsPadding = 16;

// A glyph is a square 1.2 times the font's pixel size, so 12 px gives lround(14.4) = 14. QFontInfo
// is asked because QFont::pixelSize() is -1 for a font set in points.
int xraySidebarGlyphSide(const QFont& font) { return int(std::lround(QFontInfo(font).pixelSize() * 1.2)); }

QFont xraySidebarCountFont() { return FontToken::ui9Semibold(); }

// The offer of an artifact for the page being read, with its dismiss and create buttons, on a
// faint accent ground with a divider below.
class XRaySuggestionCard : public QWidget {
 public:
  // The button handlers hold copies of the suggestion and the callbacks, so neither argument has
  // to outlive the constructor.
  XRaySuggestionCard(const StudyArtifactSuggestion& suggestion, const XRaySidebarList::Actions& actions,
                     QWidget* parent)
      : QWidget(parent) {
    setObjectName(QStringLiteral("suggestedArtifactCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(7);
    auto* top = new QHBoxLayout();
    top->setSpacing(8);
    top->addWidget(new SymbolGlyph(QStringLiteral("sparkles"), FontToken::ui11Semibold(), XRayStyle::accent(), this));
    top->addWidget(makeToneLabel(QStringLiteral("Suggested artifact"), FontToken::ui11Semibold(), XRayStyle::accent(),
                                 "suggestionCaption", this));
    top->addStretch(1);
    auto* dismiss = new TarnwickPlainButton(QString(), this);
    dismiss->setObjectName(QStringLiteral("dismissSuggestionButton"));
    dismiss->setSymbol(QStringLiteral("xmark"));
    dismiss->setFont(FontToken::ui9Semibold());
    dismiss->setForeground(XRayStyle::secondary());
    dismiss->setToolTip(QStringLiteral("Dismiss suggestion"));
    dismiss->setAccessibleName(QStringLiteral("Dismiss suggestion"));
    // Calling an empty std::function throws, so an unset callback is tested first and the click
    // does nothing.
    connect(dismiss, &QAbstractButton::clicked, this, [dismissSuggestion = actions.dismissSuggestion] {
      if (dismissSuggestion) dismissSuggestion();
    });
    top->addWidget(dismiss);
    column->addLayout(top);
    column->addWidget(
        makeToneLabel(suggestion.title, FontToken::ui12Medium(), XRayStyle::primary(), "suggestionTitle", this, true));
    column->addWidget(
        makeToneLabel(suggestion.reason, FontToken::ui10(), XRayStyle::secondary(), "suggestionReason", this, true));
    // Every kind other than a comparison gets the flow label.
    const bool comparison = suggestion.kind == StudyArtifactKind::comparison;
    auto* create =
        new TarnwickPlainButton(comparison ? QStringLiteral("Create Comparison") : QStringLiteral("Create Flow"), this);
    create->setObjectName(QStringLiteral("createSuggestionButton"));
    create->setFont(FontToken::ui11Semibold());
    create->setForeground(XRayStyle::accent());
    // The card stays: it goes only when the store's suggestion changes.
    connect(create, &QAbstractButton::clicked, this, [suggestion, createArtifact = actions.createSuggestedArtifact] {
      if (createArtifact) createArtifact(suggestion);
    });
    column->addWidget(create, 0, Qt::AlignLeft);
  }

 protected:
  // The divider fills the last pixel row, y = 79 in a card 80 px tall, over the wash drawn before
  // it.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), withOpacity(Palette::accent(), 0.07));
    painter.fillRect(QRect(0, height() - 1, width(), 1), Palette::hairline().current());
  }
};

// Centres the glyph by its size in logical pixels. On a screen of ratio 2, a pixmap of 28 device
// pixels carrying that ratio counts as 14 here; centring by raw pixels would shift it up and to
// the left.
void xraySidebarDrawGlyph(QPainter& painter, const QString& symbol, const QFont& font, const QColor& colour,
                          const QRectF& frame) {
  const int side = xraySidebarGlyphSide(font);
  const QPixmap glyph = Symbols::glyph(symbol, side, colour, painter.device()->devicePixelRatioF());
  const QSizeF drawn = glyph.deviceIndependentSize();
  painter.drawPixmap(QPointF(frame.center().x() - drawn.width() / 2, frame.center().y() - drawn.height() / 2), glyph);
}

// A symbol, two lines of text and a chevron: the artifact and the entity rows.
void xraySidebarDrawButtonRow(QPainter& painter, const QRect& content, const QString& symbol, const QFont& symbolFont,
                              const QColor& symbolColour, const QString& title, const QString& line, int lineGap) {
  xraySidebarDrawGlyph(painter, symbol, symbolFont, symbolColour,
                       QRectF(content.left(), content.top(), xraySidebarSymbolFrame, content.height()));
  const QFont chevronFont = FontToken::ui9Semibold();
  const int chevron = xraySidebarGlyphSide(chevronFont);
  // QRect::right() is left + width - 1, so the 1 restores the true edge. Content from 12 with
  // width 176 ends at 188, and a chevron of 11 starts at 177.
  const QRectF chevronFrame(content.right() + 1 - chevron, content.top(), chevron, content.height());
  xraySidebarDrawGlyph(painter, QStringLiteral("chevron.right"), chevronFont, XRayStyle::onPanel(0.2).current(),
                       chevronFrame);

  const int left = content.left() + xraySidebarSymbolFrame + xraySidebarRowSpacing;
  // The text ends one spacing before the chevron: with the chevron at 177 and the text at 36, 177
  // - 10 - 36 = 131 px remain. A very narrow row would give a negative width, hence the floor of
  // 0.
  const int width = std::max(0, int(chevronFrame.left()) - xraySidebarRowSpacing - left);
  const QFont titleFont = FontToken::ui12Medium();
  const QFont lineFont = FontToken::ui10();
  const QFontMetrics titleMetrics(titleFont);
  const QFontMetrics lineMetrics(lineFont);
  // The two lines and their gap are centred as one block. The delegate's row height is built from
  // the same fonts and gap, so the offset is 0 while a row has the height it asked for.
  const int top = content.top() + (content.height() - titleMetrics.height() - lineGap - lineMetrics.height()) / 2;
  painter.setFont(titleFont);
  painter.setPen(XRayStyle::onPanel(0.9).current());
  painter.drawText(QRect(left, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(title, Qt::ElideRight, width));
  painter.setFont(lineFont);
  painter.setPen(XRayStyle::secondary().current());
  painter.drawText(QRect(left, top + titleMetrics.height() + lineGap, width, lineMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, lineMetrics.elidedText(line, Qt::ElideRight, width));
}
}  // namespace

// Both entries must be present or both absent before they are dereferenced. Comparing the
// optionals directly would go by id, and an entry changed under the same id would leave the old
// row on screen.
bool XRaySidebarRow::operator==(const XRaySidebarRow& other) const {
  const bool sameEntry = entry.has_value() == other.entry.has_value() && (!entry || entry->isIdentical(*other.entry));
  return kind == other.kind && text == other.text && count == other.count && suggestion == other.suggestion &&
         artifact == other.artifact && sameEntry;
}

// The rows are built afresh from copies. With no suggestion, two artifacts, three people and one
// place, the list has (1 + 2) + (1 + 3) + (1 + 1) = 9 rows, headers included. Each row fills the
// optional that matches its kind, and the model, the list and the delegate dereference it without
// a check.
QList<XRaySidebarRow> XRaySidebarRow::rowsOf(const XRayStore& store) {
  QList<XRaySidebarRow> rows;
  if (store.artifactSuggestion()) {
    XRaySidebarRow row;
    row.kind = Kind::suggestion;
    row.suggestion = store.artifactSuggestion();
    rows.append(row);
  }
  const auto header = [&rows](const QString& title, int count) {
    XRaySidebarRow row;
    row.kind = Kind::sectionHeader;
    row.text = title;
    row.count = count;
    rows.append(row);
  };
  if (!store.artifacts().isEmpty()) {
    header(QStringLiteral("Artifacts"), int(store.artifacts().size()));
    for (const StudyArtifact& artifact : store.artifacts()) {
      XRaySidebarRow row;
      row.kind = Kind::artifact;
      row.artifact = artifact;
      rows.append(row);
    }
  }
  // A section without entries adds no header either. The order of the calls below is the order on
  // screen.
  const auto section = [&](const QString& title, const QList<XRayEntry>& entries) {
    if (entries.isEmpty()) return;
    header(title, int(entries.size()));
    for (const XRayEntry& entry : entries) {
      XRaySidebarRow row;
      row.kind = Kind::entity;
      row.entry = entry;
      rows.append(row);
    }
  };
  section(QStringLiteral("People"), store.people());
  section(QStringLiteral("Places"), store.places());
  section(QStringLiteral("Organizations"), store.organizations());
  // The query as stored: blanks alone filter nothing, and are quoted when nothing is indexed.
  if (store.filteredEntries().isEmpty() && !store.filterQuery().isEmpty()) {
    // Artifacts do not prevent this row: when they exist and the query matches no entry, it
    // follows theirs.
    XRaySidebarRow row;
    row.kind = Kind::noResults;
    row.text = QStringLiteral("No results for \"") + store.filterQuery() + QStringLiteral("\"");
    rows.append(row);
  }
  return rows;
}

// The comparison comes before the reset because a reset makes the view discard its index widgets,
// the suggestion card among them. The result tells the list whether it must place a card again.
bool XRaySidebarModel::setRows(QList<XRaySidebarRow> rows) {
  if (rows == rows_) return false;
  // Views read the model again once endResetModel signals, so the rows have to be replaced between
  // the two calls.
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
  return true;
}

// The list is flat: a valid parent is itself a row and has no children.
int XRaySidebarModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

// Supplies plain text for display and accessibility queries. The delegate does not use it; it
// paints from rows().
QVariant XRaySidebarModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
  const XRaySidebarRow& row = rows_[index.row()];
  switch (row.kind) {
    case XRaySidebarRow::Kind::suggestion: return row.suggestion->title;
    case XRaySidebarRow::Kind::sectionHeader: return row.text;
    case XRaySidebarRow::Kind::artifact: return row.artifact->title;
    case XRaySidebarRow::Kind::entity: return row.entry->name;
    case XRaySidebarRow::Kind::noResults: return row.text;
  }
  return {};
}

// The bottom padding handed to the base is counted again in contentHeight(), so both must use the
// same constant.
XRaySidebarList::XRaySidebarList(Actions actions, int maximumListHeight, QWidget* parent)
    : PanelRowList(QMargins(0, 0, 0, bottomPadding), parent),
      actions_(std::move(actions)),
      maximumListHeight_(maximumListHeight),
      model_(new XRaySidebarModel(this)) {
  setObjectName(QStringLiteral("sidebarList"));
  setModel(model_);
  // rowHeight() casts the installed delegate to this type without a check, so another delegate
  // class must not be set here.
  setItemDelegate(new XRaySidebarDelegate(this));
  // Rows that wrap change height with the width.
  setResizeMode(QListView::Adjust);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connect(this, &QAbstractItemView::clicked, this, &XRaySidebarList::rowClicked);
}

// The card is placed before the layout is told of the change, because a suggestion row measures 0
// until its widget exists.
void XRaySidebarList::setRows(QList<XRaySidebarRow> rows) {
  if (!model_->setRows(std::move(rows))) return;
  placeSuggestionCard();
  updateGeometry();
}

// Only the first row is looked at, which is where rowsOf puts a suggestion. The view takes
// ownership of the widget and deletes it on the next reset, so a new card is made after each
// change of the rows.
void XRaySidebarList::placeSuggestionCard() {
  const QList<XRaySidebarRow>& rows = model_->rows();
  if (rows.isEmpty() || rows.front().kind != XRaySidebarRow::Kind::suggestion) return;
  setIndexWidget(model_->index(0), new XRaySuggestionCard(*rows.front().suggestion, actions_, viewport()));
}

// The widget is looked up in the view each time instead of being kept in a member, so no pointer
// to a deleted card can remain after a reset.
QWidget* XRaySidebarList::suggestionCard() const {
  const QList<XRaySidebarRow>& rows = model_->rows();
  if (rows.isEmpty() || rows.front().kind != XRaySidebarRow::Kind::suggestion) return nullptr;
  return indexWidget(model_->index(0));
}

// The row must lie within the model; it is not checked. Until the viewport has a width, the list's
// own width is used.
int XRaySidebarList::rowHeight(int row) const {
  const auto* delegate = static_cast<const XRaySidebarDelegate*>(itemDelegate());
  const int shownWidth = viewport()->width() > 0 ? viewport()->width() : width();
  return delegate->rowHeight(model_->rows()[row], shownWidth, model_->index(row));
}

// Measures every row, so the cost grows with the list. An empty list still has its 8 px of
// padding.
int XRaySidebarList::contentHeight() const {
  int height = bottomPadding;
  for (int row = 0; row < model_->rowCount(); ++row) height += rowHeight(row);
  return height;
}

// With 900 px of rows and a maximum of 400 the hint is 400, and the rest is reached by scrolling.
QSize XRaySidebarList::sizeHint() const {
  return QSize(PanelRowList::sizeHint().width(), std::min(contentHeight(), maximumListHeight_));
}

// A zero minimum lets the parent's layout shrink the list as far as it needs.
QSize XRaySidebarList::minimumSizeHint() const { return QSize(0, 0); }

void XRaySidebarList::resizeEvent(QResizeEvent* event) {
  PanelRowList::resizeEvent(event);
  // Only the width changes row heights, through the wrapped text and the card. Reacting to height
  // changes too would request another layout after each height the parent assigns. The initial -1
  // makes the first resize count.
  if (event->size().width() != laidOutWidth_) {
    laidOutWidth_ = event->size().width();
    updateGeometry();
  }
}

void XRaySidebarList::rowClicked(const QModelIndex& index) {
  if (!index.isValid() || index.row() >= model_->rows().size()) return;
  // A copy: the action changes the store, and the store the rows.
  const XRaySidebarRow row = model_->rows()[index.row()];
  // Headers, the no-results text and the suggestion match neither test, so a click on them ends
  // here.
  if (row.kind == XRaySidebarRow::Kind::artifact && actions_.selectArtifact) actions_.selectArtifact(*row.artifact);
  if (row.kind == XRaySidebarRow::Kind::entity && actions_.selectEntry) actions_.selectEntry(*row.entry);
}

// The list is also the delegate's parent, so the back pointer stays valid for as long as the
// delegate lives.
XRaySidebarDelegate::XRaySidebarDelegate(XRaySidebarList* list) : QStyledItemDelegate(list), list_(list) {}

// The numbers around the font heights are the insets and gaps that paint() uses. With line heights
// of 15 and 12, an artifact row is 8 + 15 + 2 + 12 + 8 = 45 px and an entity row 7 + 15 + 1 + 12 +
// 7 = 42.
int XRaySidebarDelegate::rowHeight(const XRaySidebarRow& row, int width, const QModelIndex& index) const {
  switch (row.kind) {
    case XRaySidebarRow::Kind::suggestion: {
      const QWidget* card = list_->indexWidget(index);
      if (!card) return 0;
      return card->hasHeightForWidth() ? card->heightForWidth(width) : card->sizeHint().height();
    }
    case XRaySidebarRow::Kind::sectionHeader: return 12 + QFontMetrics(XRayStyle::caption()).height() + 4;
    case XRaySidebarRow::Kind::artifact:
      return 8 + QFontMetrics(FontToken::ui12Medium()).height() + 2 + QFontMetrics(FontToken::ui10()).height() + 8;
    case XRaySidebarRow::Kind::entity:
      return 7 + QFontMetrics(FontToken::ui12Medium()).height() + 1 + QFontMetrics(FontToken::ui10()).height() + 7;
    case XRaySidebarRow::Kind::noResults: {
      // At a list width of 232 the text wraps at 200; two lines of 15 then give 32 + 30 = 62 px.
      // The floor of 1 keeps the wrapping width positive in a list no wider than its padding.
      const int textWidth = std::max(1, width - 2 * xraySidebarNoResultsPadding);
      const QRect text =
          QFontMetrics(FontToken::ui12()).boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, row.text);
      return 2 * xraySidebarNoResultsPadding + text.height();
    }
  }
  return 0;
}

// The width comes from the list and not from the option, so the view lays rows out at the heights
// contentHeight() adds up.
QSize XRaySidebarDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  const XRaySidebarModel* model = list_->rowModel();
  if (!index.isValid() || index.row() >= model->rows().size()) return {};
  const int width = list_->viewport()->width() > 0 ? list_->viewport()->width() : list_->width();
  return QSize(width, rowHeight(model->rows()[index.row()], width, index));
}

void XRaySidebarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const XRaySidebarModel* model = list_->rowModel();
  if (!index.isValid() || index.row() >= model->rows().size()) return;
  const XRaySidebarRow& row = model->rows()[index.row()];
  const QRect rect = option.rect;
  // Each case leaves the switch by break, so the restore at the end is reached. A return inside a
  // case would leave the painter's state unbalanced.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  switch (row.kind) {
    // The card widget lies over this row and paints itself.
    case XRaySidebarRow::Kind::suggestion: break;
    case XRaySidebarRow::Kind::sectionHeader: {
      const auto [title, count] = XRayPanelView::sectionHeader(row.text, row.count);
      const QRect content = rect.adjusted(xraySidebarRowInset, 12, -xraySidebarRowInset, -4);
      const QFont titleFont = XRayStyle::caption();
      painter->setFont(titleFont);
      painter->setPen(XRayStyle::secondary().current());
      // The count starts 6 px after the title, so the title is measured as it will be drawn: in
      // its own font and in the form sectionHeader returned. A title 40 px wide puts the count at
      // 12 + 40 + 6 = 58.
      const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(title);
      painter->drawText(content, Qt::AlignLeft | Qt::AlignVCenter, title);
      painter->setFont(xraySidebarCountFont());
      painter->setPen(XRayStyle::secondary(0.6).current());
      painter->drawText(content.adjusted(titleWidth + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, count);
      break;
    }
    case XRaySidebarRow::Kind::artifact:
    case XRaySidebarRow::Kind::entity: {
      // The wash is filled first so that the symbol and text lie over it.
      if (option.state & QStyle::State_MouseOver) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect), 6, 6);
        painter->fillPath(shape, withOpacity(Palette::accent(), 0.08));
      }
      if (row.kind == XRaySidebarRow::Kind::artifact) {
        // The 8 px insets and the gap of 2 below repeat the terms of the artifact row's height;
        // the entity branch does the same with 7 and 1.
        const QRect content = rect.adjusted(xraySidebarRowInset, 8, -xraySidebarRowInset, -8);
        xraySidebarDrawButtonRow(*painter, content, XRayPanelView::artifactSymbol(row.artifact->kind),
                                 FontToken::ui11(), Palette::accent(), row.artifact->title,
                                 XRayPanelView::artifactSubtitle(*row.artifact), 2);
      } else {
        const XRayPanelView::EntityRowLabel label = XRayPanelView::entityRowLabel(*row.entry);
        const QRect content = rect.adjusted(xraySidebarRowInset, 7, -xraySidebarRowInset, -7);
        xraySidebarDrawButtonRow(*painter, content, label.symbol, FontToken::ui10(),
                                 withOpacity(Palette::accent(), 0.7), label.name, label.line, 1);
      }
      break;
    }
    case XRaySidebarRow::Kind::noResults: {
      const QRect content = rect.adjusted(xraySidebarNoResultsPadding, xraySidebarNoResultsPadding,
                                          -xraySidebarNoResultsPadding, -xraySidebarNoResultsPadding);
      painter->setFont(FontToken::ui12());
      painter->setPen(XRayStyle::secondary().current());
      painter->drawText(content, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, row.text);
      break;
    }
  }
  painter->restore();
}
