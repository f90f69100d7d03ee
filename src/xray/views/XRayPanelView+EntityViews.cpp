/*
 * Builds the panel's views of indexed entities: the search field, the texts and symbols for list
 * rows and section headers, and the detail of one entity with its first passage, a jump button and
 * page chips. entityDetail makes the frame with the back button, and entityDetailBody stacks the
 * sections in its scroll area. Selecting, closing and typing only write to the store, and page
 * jumps go through the panel's callback. The views are filled once from the entry given, so
 * another entry needs a new detail. The chip grid does its own layout, because its number of
 * columns depends on its width.
 */
#include "xray/views/XRayPanelView.h"

#include "app/style/FontToken.h"
#include "app/views/controls/ClampedTextLabel.h"
#include "app/views/controls/DividerLine.h"
#include "app/views/controls/PlainContentButton.h"
#include "app/views/controls/SymbolGlyph.h"
#include "app/views/controls/ToneLabel.h"
#include "xray/XRayStore.h"
#include "xray/views/XRayScrollAreas.h"
#include "xray/views/XRayStyle.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLineEdit>

#include <algorithm>

namespace {
constexpr int xrayChipColumnWidth = 44;
// Added to the least column width this makes a step of 44 + 6 = 50, the divisor used for counting
// columns.
constexpr int xrayChipSpacing = 6;

// The page chips in as many columns of at least 44 as fit, each chip at its column's leading edge,
// wrapping onto as many rows as the pages need.
class XRayPageChipGrid : public QWidget {
 public:
  explicit XRayPageChipGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pageChips"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a layout would go by the size hint alone and not ask heightForWidth, and
    // wrapped rows would get no room.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  // The chip must already be a child of this grid, as pageChip makes it; it is not given a parent
  // here. Adding only tells the layout that the hints changed: the chip gets its place in the next
  // resizeEvent.
  void addChip(QWidget* chip) {
    chips_.append(chip);
    updateGeometry();
  }

  // Columns at a width: as many of the least width as fit with their spacing, at least one.
  static int columnsAt(int width) {
    // Adding one spacing to the width makes up for the last column having none after it. Width 194
    // gives 200 / 50 = 4 columns, 193 gives 3, and 30 would give 0 but is raised to 1, which also
    // keeps the callers from dividing by zero.
    return std::max(1, (width + xrayChipSpacing) / (xrayChipColumnWidth + xrayChipSpacing));
  }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    // Without this, no chips would mean 0 rows and a height of -6 from the spacing term.
    if (chips_.isEmpty()) return 0;
    const int columns = columnsAt(width);
    // Rounded up: 9 chips in 4 columns take (9 + 3) / 4 = 3 rows, hence three chip heights and two
    // spacings.
    const int rows = int((chips_.size() + columns - 1) / columns);
    return rows * chipHeight() + (rows - 1) * xrayChipSpacing;
  }
  QSize sizeHint() const override {
    // One row of every chip at the least column width, as far as the panel is wide.
    const int columns = int(std::max<qsizetype>(1, chips_.size()));
    // Five chips ask for 5 * 44 + 4 * 6 = 244, and columnsAt(244) is 5 again, so the hinted height
    // is that of a single row.
    const int width = columns * xrayChipColumnWidth + (columns - 1) * xrayChipSpacing;
    return QSize(width, heightForWidth(width));
  }
  // The height follows the width; a narrow minimum must not make the body as tall as one column.
  QSize minimumSizeHint() const override { return QSize(xrayChipColumnWidth, chipHeight()); }

 protected:
  // Places the chips row by row with the same column count heightForWidth uses, so they fill just
  // the height asked for. At width 230 there are 4 columns of (230 - 18) / 4 = 53, and chip 5 goes
  // to column 1 of row 1, at x = 59.
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    const int columns = columnsAt(width());
    // Kept as a fraction and cut to whole pixels only per chip, so the rounding does not add up
    // across the columns.
    const double columnWidth = double(width() - (columns - 1) * xrayChipSpacing) / columns;
    for (int i = 0; i < chips_.size(); ++i) {
      const int column = i % columns;
      const int row = i / columns;
      const QSize size = chips_[i]->sizeHint();
      const int x = int(column * (columnWidth + xrayChipSpacing));
      // A chip keeps its own width unless it is wider than its column; then it is cut to the
      // column so as not to cover its neighbour.
      chips_[i]->setGeometry(x, row * (chipHeight() + xrayChipSpacing), std::min(size.width(), int(columnWidth)),
                             size.height());
    }
  }

 private:
  // The first chip stands for all of them, which holds while they share one font and one set of
  // margins, as those from pageChip do.
  int chipHeight() const { return chips_.isEmpty() ? 0 : chips_.front()->sizeHint().height(); }

  QList<QWidget*> chips_;
};

// The search field: plain, no frame or ground, its text in the names' colour. The application's
// style sheet would give a field a ground and a colour of its own, so the field's sheet says its
// colours, and says them again when the appearance changes.
class XRaySearchLineEdit : public QLineEdit {
 public:
  explicit XRaySearchLineEdit(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("searchField"));
    setFrame(false);
    setPlaceholderText(QStringLiteral("Search characters, places…"));
    setFont(FontToken::ui12());
    // Turns off the focus ring macOS draws around a field, which would frame it again.
    setAttribute(Qt::WA_MacShowFocusRect, false);
    applyColours();
  }

 protected:
  // The colours are fixed values once applied, so they are worked out anew when the application's
  // palette changes. The event still goes on to QLineEdit.
  bool event(QEvent* event) override {
    if (event->type() == QEvent::ApplicationPaletteChange) applyColours();
    return QLineEdit::event(event);
  }

 private:
  void applyColours() {
    const QColor text = XRayStyle::onPanel(0.9).current();
    // HexArgb writes the alpha into the sheet as well; the plain colour name would drop it and
    // make the text opaque.
    const QString sheet = QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; color: %1; }")
                              .arg(text.name(QColor::HexArgb));
    // Setting a sheet makes Qt style the widget again, so an unchanged one is skipped.
    if (styleSheet() != sheet) setStyleSheet(sheet);
    // The sheet names no placeholder colour, so that one is given through the palette.
    QPalette colours = palette();
    colours.setColor(QPalette::Text, text);
    colours.setColor(QPalette::PlaceholderText, Palette::mutedInk().current());
    setPalette(colours);
  }
};

QWidget* xrayEntityCaption(const QString& text, QWidget* parent, const char* name) {
  return makeToneLabel(text, XRayStyle::caption(), XRayStyle::secondary(), name, parent);
}

// Installs the column on `view`, which must not have a layout yet. The margins start at zero; a
// caller wanting others sets them afterwards, as entityDetailBody does.
QVBoxLayout* xrayEntityColumn(QWidget* view, int spacing) {
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  return column;
}
}  // namespace

// Page 12 with one mention reads "p.12 · 1 mention"; any other count, 0 included, takes the
// plural.
XRayPanelView::EntityRowLabel XRayPanelView::entityRowLabel(const XRayEntry& entry) {
  const QString line = QStringLiteral("p.") + QString::number(entry.introPage) + QStringLiteral(" · ") +
                       QString::number(entry.frequency) + QStringLiteral(" mention") +
                       (entry.frequency == 1 ? QString() : QStringLiteral("s"));
  return {entitySymbol(entry.entityType), entry.name, line};
}

// Returns the title in capitals and the count as text: "People" with 4 gives "PEOPLE" and "4".
std::pair<QString, QString> XRayPanelView::sectionHeader(const QString& title, int count) {
  return {title.toUpper(), QString::number(count)};
}

QString XRayPanelView::entitySymbol(XRayEntityType type) {
  // No default case, so a compiler that checks enum switches can point here when a type is added;
  // the return below covers a value outside the enum.
  switch (type) {
    case XRayEntityType::person: return QStringLiteral("person.fill");
    case XRayEntityType::place: return QStringLiteral("mappin.fill");
    case XRayEntityType::organization: return QStringLiteral("building.2.fill");
  }
  return {};
}

QString XRayPanelView::entityTypeLabel(XRayEntityType type) {
  switch (type) {
    case XRayEntityType::person: return QStringLiteral("Person");
    case XRayEntityType::place: return QStringLiteral("Place");
    case XRayEntityType::organization: return QStringLiteral("Organization");
  }
  return {};
}

QString XRayPanelView::artifactSymbol(StudyArtifactKind kind) {
  return kind == StudyArtifactKind::comparison ? QStringLiteral("tablecells")
                                               : QStringLiteral("arrow.down.right.circle");
}

QString XRayPanelView::artifactSubtitle(const StudyArtifact& artifact) {
  const QString kind =
      artifact.kind == StudyArtifactKind::comparison ? QStringLiteral("Comparison") : QStringLiteral("Flow");
  // The kind comes first, as in "Flow · " followed by the artifact's own page label.
  return kind + QStringLiteral(" · ") + artifact.pageLabel();
}

// Also drops the chosen artifact, so one picked earlier does not stay selected beside the entity.
void XRayPanelView::selectEntry(const XRayEntry& entry) {
  if (!store_) return;
  store_->setActiveEntry(entry);
  store_->setActiveArtifact(std::nullopt);
}

// Clears just the entry; the filter is not changed here.
void XRayPanelView::closeEntityDetail() {
  if (store_) store_->setActiveEntry(std::nullopt);
}

// Also points search_ at the new field, so after a second call the member refers to the latest
// one.
QWidget* XRayPanelView::searchField(QWidget* parent) {
  auto* field = new QWidget(parent);
  auto* row = new QHBoxLayout(field);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(new SymbolGlyph(QStringLiteral("magnifyingglass"), FontToken::ui11(), XRayStyle::secondary(), field),
                 0, Qt::AlignVCenter);
  search_ = new XRaySearchLineEdit(field);
  row->addWidget(search_, 1);
  // Every keystroke, as typed: the store trims it where it filters.
  connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (store_) store_->setFilterQuery(text);
  });
  return field;
}

QWidget* XRayPanelView::entityDetail(const XRayEntry& entry) {
  auto* detail = new QWidget(this);
  detail->setObjectName(QStringLiteral("entityDetail"));
  QVBoxLayout* column = xrayEntityColumn(detail, 0);
  auto* back = new TarnwickPlainButton(QStringLiteral("All entities"), detail);
  back->setObjectName(QStringLiteral("allEntitiesButton"));
  back->setSymbol(QStringLiteral("chevron.left"));
  back->setFont(FontToken::ui11());
  back->setForeground(XRayStyle::accent(0.85));
  back->setPadding(QMargins(12, 8, 12, 8));
  connect(back, &QAbstractButton::clicked, this, &XRayPanelView::closeEntityDetail);
  column->addWidget(back, 0, Qt::AlignLeft);
  column->addWidget(new DividerLine(Qt::Horizontal, 1, detail));
  // The limit is chosen once from expanded_, as is the stretch below, so docking or expanding
  // needs a new detail.
  auto* scroll = new XRayDetailScrollArea(entityDetailBody(entry),
                                          expanded_ ? XRayDetailScrollArea::unbounded : dockedEntityHeight, detail);
  scroll->setObjectName(QStringLiteral("entityScroll"));
  column->addWidget(scroll, expanded_ ? 1 : 0);
  return detail;
}

// Made without a parent and handed to the scroll area by entityDetail. The sections are added in
// reading order, each one a child of the body.
QWidget* XRayPanelView::entityDetailBody(const XRayEntry& entry) {
  auto* body = new QWidget();
  body->setObjectName(QStringLiteral("entityDetailBody"));
  QVBoxLayout* column = xrayEntityColumn(body, 14);
  column->setContentsMargins(14, 14, 14, 14);
  column->addWidget(entityHeader(entry, body));
  column->addWidget(firstAppearance(entry, body));
  column->addWidget(jumpToFirstAppearance(entry, body), 0, Qt::AlignLeft);
  // With fewer than two pages there is nothing to choose between, and the jump button above
  // already offers the first page.
  if (entry.allPages.size() >= 2) column->addWidget(occurrencePages(entry, body));
  column->addStretch(1);
  return body;
}

QWidget* XRayPanelView::entityHeader(const XRayEntry& entry, QWidget* parent) {
  auto* header = new QWidget(parent);
  header->setObjectName(QStringLiteral("entityHeader"));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(new SymbolGlyph(entitySymbol(entry.entityType), FontToken::ui14(), XRayStyle::accent(), header), 0,
                 Qt::AlignVCenter);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  texts->addWidget(makeToneLabel(entry.name, XRayStyle::font(15, QFont::DemiBold), XRayStyle::onPanel(0.95),
                                 "entityName", header, true));
  texts->addWidget(makeToneLabel(entityTypeLabel(entry.entityType), FontToken::ui10(), XRayStyle::secondary(),
                                 "entityType", header));
  row->addLayout(texts, 1);
  return header;
}

QWidget* XRayPanelView::firstAppearance(const XRayEntry& entry, QWidget* parent) {
  auto* view = new QWidget(parent);
  view->setObjectName(QStringLiteral("firstAppearance"));
  QVBoxLayout* column = xrayEntityColumn(view, 6);
  column->addWidget(xrayEntityCaption(QStringLiteral("FIRST APPEARS"), view, "firstAppearsCaption"));
  // The quotation marks are added here, so the stored passage should not carry its own. No line
  // limit is set: a long passage makes the body taller and the scroll area takes it up.
  auto* passage = new ClampedTextLabel(QStringLiteral("“") + entry.introPassage + QStringLiteral("”"),
                                       ClampedTextLabel::unlimitedLines, XRayStyle::onPanel(0.82), view);
  passage->setObjectName(QStringLiteral("passage"));
  passage->setFont(FontToken::ui12());
  passage->setLineSpacing(3);
  column->addWidget(passage);
  return view;
}

QWidget* XRayPanelView::jumpToFirstAppearance(const XRayEntry& entry, QWidget* parent) {
  auto* button = new PlainContentButton(Qt::Horizontal, parent);
  button->setObjectName(QStringLiteral("jumpToFirstAppearanceButton"));
  const QString title = QStringLiteral("Jump to page ") + QString::number(entry.introPage);
  // The visible title is a label inside the button, not the button's own text, so a screen reader
  // needs the name set here.
  button->setAccessibleName(title);
  button->setLook({XRayStyle::accent(0.1), 1, XRayStyle::accent(0.2), 1, 8});
  QBoxLayout* row = button->content();
  row->setContentsMargins(12, 7, 12, 7);
  row->setSpacing(6);
  row->addWidget(new SymbolGlyph(QStringLiteral("book.pages"), FontToken::ui10Semibold(), XRayStyle::accent(), button));
  row->addWidget(makeToneLabel(title, FontToken::ui11Medium(), XRayStyle::accent(), "jumpTitle", button));
  // Holds the page number alone, not the entry, which may be gone by the time of the click.
  connect(button, &QAbstractButton::clicked, this, [this, page = entry.introPage] {
    if (onJumpToPage_) onJumpToPage_(page);
  });
  return button;
}

QWidget* XRayPanelView::occurrencePages(const XRayEntry& entry, QWidget* parent) {
  auto* view = new QWidget(parent);
  view->setObjectName(QStringLiteral("occurrencePages"));
  QVBoxLayout* column = xrayEntityColumn(view, 6);
  column->addWidget(xrayEntityCaption(QStringLiteral("APPEARS ON"), view, "appearsOnCaption"));
  auto* grid = new XRayPageChipGrid(view);
  // One chip for each listed page, in the entry's order, without sorting or removing repeats. The
  // grid is passed as the parent because addChip relies on it.
  for (int page : entry.allPages) grid->addChip(pageChip(page, grid));
  column->addWidget(grid);
  return view;
}

QWidget* XRayPanelView::pageChip(int page, QWidget* parent) {
  auto* chip = new PlainContentButton(Qt::Horizontal, parent);
  chip->setObjectName(QStringLiteral("pageChip"));
  const QString title = QStringLiteral("p.") + QString::number(page);
  chip->setAccessibleName(title);
  chip->setLook({XRayStyle::onPanel(0.07), 1, std::nullopt, 1, 6});
  // These margins and the title's font set the chip's size hint, from which the grid takes its row
  // height and the chip's width.
  chip->content()->setContentsMargins(8, 4, 8, 4);
  chip->content()->addWidget(
      makeToneLabel(title, FontToken::ui10Medium(), XRayStyle::onPanel(0.75), "chipTitle", chip));
  connect(chip, &QAbstractButton::clicked, this, [this, page] {
    if (onJumpToPage_) onJumpToPage_(page);
  });
  return chip;
}
