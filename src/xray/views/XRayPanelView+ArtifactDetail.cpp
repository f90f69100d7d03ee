/*
 * Builds the panel's detail of one study artifact: a back button over a scrolled body with a
 * header, a comparison table or a flow of steps, and the quiz and delete buttons. artifactDetail
 * makes the frame and artifactDetailBody fills it, choosing the table or the flow by the
 * artifact's kind. The widgets are filled once from the artifact passed in, so a changed artifact
 * needs a new detail. Clicks leave through the store or the panel's callbacks, each tested before
 * use, and their handlers hold copies because the artifact passed in may be gone by then.
 */
#include "xray/views/XRayPanelView.h"

#include "app/style/FontToken.h"
#include "app/views/controls/DividerLine.h"
#include "app/views/controls/PlainContentButton.h"
#include "app/views/controls/SymbolGlyph.h"
#include "app/views/controls/ToneLabel.h"
#include "xray/XRayStore.h"
#include "xray/views/XRayScrollAreas.h"
#include "xray/views/XRayStyle.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QPainter>

#include <algorithm>

namespace {
// The frame of a table cell's text, and the padding around it on the cell's ground.
constexpr int xrayTableCellTextWidth = 112;
constexpr int xrayTableCellTextHeight = 38;
// Counted on both sides: a cell is 112 + 2 * 6 = 124 wide and at least 38 + 2 * 6 = 50 high.
constexpr int xrayTableCellPadding = 6;

// A flow step's number on an accent disc.
class XRayStepBadge : public ToneLabel {
 public:
  XRayStepBadge(int number, QWidget* parent) : ToneLabel(XRayStyle::onAccent(), 1, parent) {
    setObjectName(QStringLiteral("stepBadge"));
    setFont(FontToken::ui10Semibold());
    setText(QString::number(number));
    setAlignment(Qt::AlignCenter);
    // A square, so that the ellipse drawn over rect() comes out as a circle.
    setFixedSize(21, 21);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    {
      // The inner block ends this painter before the base class paints the number over the disc;
      // Qt allows only one active painter on a widget at a time.
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(Qt::NoPen);
      painter.setBrush(Palette::accent());
      painter.drawEllipse(QRectF(rect()));
    }
    ToneLabel::paintEvent(event);
  }
};

// A cell's ground in the card colour.
class XRayTableCell : public QWidget {
 public:
  explicit XRayTableCell(QWidget* parent) : QWidget(parent) {}

 protected:
  // The colour is asked for at each paint and not kept, so a repaint is enough to pick up a new
  // one.
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Palette::surface().current()); }
};

// The cell's text in its frame, padded; its height is what the wrapped text needs, at least the
// frame's.
void xrayTableCellContent(QWidget* cell, QBoxLayout* layout, const QString& text, bool header) {
  // A value the document does not state is known by its exact text and drawn fainter than a real
  // one.
  const bool notStated = text == StudyArtifact::notStated();
  ToneLabel* label =
      makeToneLabel(text, header ? FontToken::ui10Semibold() : FontToken::ui10(),
                    notStated ? XRayStyle::secondary(0.6) : XRayStyle::primary(), "cellText", cell, true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setFixedWidth(xrayTableCellTextWidth);
  layout->setContentsMargins(xrayTableCellPadding, xrayTableCellPadding, xrayTableCellPadding, xrayTableCellPadding);
  layout->addWidget(label);
  // Measured at the fixed text width, after the label has its font and text. Text needing 60 gives
  // a label of 60 and a cell of 72; text needing 15 is raised to 38 and gives 50.
  const int textHeight = std::max(xrayTableCellTextHeight, label->heightForWidth(xrayTableCellTextWidth));
  label->setMinimumHeight(textHeight);
  // The fixed width keeps the columns aligned from row to row, while the height is only a minimum,
  // which leaves the grid free to stretch a short cell to the tallest one of its row.
  cell->setFixedWidth(xrayTableCellTextWidth + 2 * xrayTableCellPadding);
  cell->setMinimumHeight(textHeight + 2 * xrayTableCellPadding);
}
}  // namespace

// Clears only the selection in the store; the artifact stays listed, and no widget is touched
// here.
void XRayPanelView::closeArtifactDetail() {
  if (store_) store_->setActiveArtifact(std::nullopt);
}

// Reads expanded_ while building, both for the height limit and for the stretch, so a detail built
// docked does not turn into an expanded one: it has to be built again. The result is a child of
// the panel but in no layout yet; placing it is left to the caller.
QWidget* XRayPanelView::artifactDetail(const StudyArtifact& artifact) {
  auto* detail = new QWidget(this);
  detail->setObjectName(QStringLiteral("artifactDetail"));
  auto* column = new QVBoxLayout(detail);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* back = new TarnwickPlainButton(QStringLiteral("All X-Ray"), detail);
  back->setObjectName(QStringLiteral("allXRayButton"));
  back->setSymbol(QStringLiteral("chevron.left"));
  back->setFont(FontToken::ui11());
  back->setForeground(XRayStyle::accent(0.85));
  back->setPadding(QMargins(12, 8, 12, 8));
  connect(back, &QAbstractButton::clicked, this, &XRayPanelView::closeArtifactDetail);
  column->addWidget(back, 0, Qt::AlignLeft);
  column->addWidget(new DividerLine(Qt::Horizontal, 1, detail));
  auto* scroll = new XRayDetailScrollArea(artifactDetailBody(artifact),
                                          expanded_ ? XRayDetailScrollArea::unbounded : dockedArtifactHeight, detail);
  scroll->setObjectName(QStringLiteral("artifactScroll"));
  // Expanded, the scroll area has no limit and takes the height left below the divider; docked, it
  // gets no stretch and is bounded by dockedArtifactHeight.
  column->addWidget(scroll, expanded_ ? 1 : 0);
  return detail;
}

// The body is made without a parent, so the caller must hand it to an owner; artifactDetail passes
// it to its scroll area.
QWidget* XRayPanelView::artifactDetailBody(const StudyArtifact& artifact) {
  auto* body = new QWidget();
  body->setObjectName(QStringLiteral("artifactDetailBody"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(14);
  column->addWidget(artifactHeader(artifact, body));
  // Every kind other than a comparison is laid out as a flow, the same split artifactSymbol and
  // artifactSubtitle make.
  if (artifact.kind == StudyArtifactKind::comparison) {
    auto* table = new XRayTableScrollArea(comparisonTable(artifact, nullptr), body);
    table->setObjectName(QStringLiteral("comparisonScroll"));
    column->addWidget(table);
  } else {
    column->addWidget(flowSteps(artifact, body));
  }

  auto* quiz = new PlainContentButton(Qt::Horizontal, body);
  quiz->setObjectName(QStringLiteral("quizArtifactButton"));
  quiz->setAccessibleName(QStringLiteral("Quiz this artifact"));
  quiz->setLook({XRayStyle::accent(), 1, std::nullopt, 1, 8});
  quiz->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  QBoxLayout* label = quiz->content();
  label->setContentsMargins(0, 8, 0, 8);
  label->setSpacing(TarnwickPlainButton::labelSpacing);
  label->addStretch(1);
  label->addWidget(
      new SymbolGlyph(QStringLiteral("rectangle.stack"), FontToken::ui11Semibold(), XRayStyle::onAccent(), quiz));
  label->addWidget(makeToneLabel(QStringLiteral("Quiz this artifact"), FontToken::ui11Semibold(), XRayStyle::onAccent(),
                                 "quizTitle", quiz));
  label->addStretch(1);
  // Captures the whole artifact by value, since the reference passed in need not outlive this
  // call. Without a handler the click does nothing.
  connect(quiz, &QAbstractButton::clicked, this, [this, artifact] {
    if (onQuizArtifact_) onQuizArtifact_(artifact);
  });
  column->addWidget(quiz);

  // At once, without asking: the artifact can be generated again from its pages.
  auto* remove = new TarnwickPlainButton(QStringLiteral("Delete artifact"), body);
  remove->setObjectName(QStringLiteral("deleteArtifactButton"));
  remove->setSymbol(QStringLiteral("trash"));
  remove->setFont(FontToken::ui10());
  remove->setForeground(XRayStyle::secondary());
  // The copy also keeps the argument valid while the store takes the artifact out of its own list
  // and selection.
  connect(remove, &QAbstractButton::clicked, this, [this, artifact] {
    if (store_) store_->deleteArtifact(artifact);
  });
  column->addWidget(remove, 0, Qt::AlignLeft);
  // Takes up spare height at the bottom, so a short artifact stays at the top of a tall panel.
  column->addStretch(1);
  return body;
}

QWidget* XRayPanelView::artifactHeader(const StudyArtifact& artifact, QWidget* parent) {
  auto* header = new QWidget(parent);
  header->setObjectName(QStringLiteral("artifactHeader"));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(new SymbolGlyph(artifactSymbol(artifact.kind), FontToken::ui13(), XRayStyle::accent(), header), 0,
                 Qt::AlignVCenter);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  texts->addWidget(makeToneLabel(artifact.title, XRayStyle::font(15, QFont::DemiBold), XRayStyle::primary(),
                                 "artifactTitle", header, true));
  texts->addWidget(
      makeToneLabel(artifactSubtitle(artifact), FontToken::ui10(), XRayStyle::secondary(), "artifactSubtitle", header));
  row->addLayout(texts, 1);
  return header;
}

// Puts an arrow between neighbouring cards only: three steps give three cards and two arrows, one
// step gives no arrow, and none give an empty widget.
QWidget* XRayPanelView::flowSteps(const StudyArtifact& artifact, QWidget* parent) {
  auto* steps = new QWidget(parent);
  steps->setObjectName(QStringLiteral("flowSteps"));
  auto* column = new QVBoxLayout(steps);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  for (int i = 0; i < artifact.steps.size(); ++i) {
    column->addWidget(flowStepCard(artifact.steps[i], i, steps));
    if (i + 1 == artifact.steps.size()) continue;
    // Below the centre of the number badge.
    auto* arrow = new QHBoxLayout();
    // The badge starts at the card's left margin of 8 and is 21 wide, so its centre lies at 18.5.
    // A left edge of 13 centres a glyph about 11 wide there; changing the badge, the card's margin
    // or the glyph's font means adjusting this too.
    arrow->setContentsMargins(13, 0, 0, 0);
    auto* glyph =
        new SymbolGlyph(QStringLiteral("arrow.down"), FontToken::ui9Semibold(), XRayStyle::secondary(), steps);
    glyph->setObjectName(QStringLiteral("stepArrow"));
    arrow->addWidget(glyph);
    arrow->addStretch(1);
    column->addLayout(arrow);
  }
  return steps;
}

// `index` counts from 0 and the badge from 1. The whole card is the button: a click goes to the
// page of the step's evidence, whose excerpt is the tooltip.
QWidget* XRayPanelView::flowStepCard(const StudyArtifactStep& step, int index, QWidget* parent) {
  auto* card = new PlainContentButton(Qt::Horizontal, parent);
  card->setObjectName(QStringLiteral("flowStep"));
  card->setToolTip(step.evidence.excerpt);
  card->setAccessibleName(step.label);
  card->setLook({Palette::surface(), 1, std::nullopt, 1, 8});
  card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  QBoxLayout* row = card->content();
  row->setContentsMargins(8, 8, 8, 8);
  row->setSpacing(9);
  // Held at the top, so the number stays beside the label when a long detail makes the card tall.
  row->addWidget(new XRayStepBadge(index + 1, card), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(3);
  texts->addWidget(makeToneLabel(step.label, FontToken::ui12Semibold(), XRayStyle::primary(), "stepLabel", card, true));
  texts->addWidget(makeToneLabel(step.detail, FontToken::ui10(), XRayStyle::secondary(), "stepDetail", card, true));
  texts->addWidget(makeToneLabel(QStringLiteral("p.") + QString::number(step.evidence.page), FontToken::ui9Semibold(),
                                 XRayStyle::accent(), "stepPage", card));
  row->addLayout(texts, 1);
  // The page as stored, whatever its value.
  connect(card, &QAbstractButton::clicked, this, [this, page = step.evidence.page] {
    if (onJumpToPage_) onJumpToPage_(page);
  });
  return card;
}

// Row 0 holds the item names and column 0 the attributes, so value j of row r lands at (r + 1, j +
// 1). Two items and three rows make a grid of 3 columns by 4 rows, 3 * 124 + 2 * 1 = 374 wide.
QWidget* XRayPanelView::comparisonTable(const StudyArtifact& artifact, QWidget* parent) {
  auto* table = new QWidget(parent);
  table->setObjectName(QStringLiteral("comparisonTable"));
  auto* grid = new QGridLayout(table);
  grid->setContentsMargins(0, 0, 0, 0);
  // The gap of 1 lets the ground behind show between the cells as thin rules.
  grid->setSpacing(1);
  grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  grid->addWidget(comparisonCell(QStringLiteral("Attribute"), true, table), 0, 0);
  for (int column = 0; column < artifact.comparisonItems.size(); ++column) {
    grid->addWidget(comparisonCell(artifact.comparisonItems[column], true, table), 0, column + 1);
  }
  for (int r = 0; r < artifact.comparisonRows.size(); ++r) {
    const StudyArtifactComparisonRow& row = artifact.comparisonRows[r];
    grid->addWidget(comparisonCell(row.attribute, true, table), r + 1, 0);
    // The row's own values set the count, not the header: a row with fewer values than items
    // leaves its last positions empty.
    for (int j = 0; j < row.values.size(); ++j) {
      // Evidence may be missing in two ways, by a list shorter than the values or by an empty
      // entry, and both give a plain cell. The bound is tested before the entry is read: with
      // three values and one evidence entry, values 1 and 2 never index the list.
      const std::optional<StudyArtifactEvidence> evidence =
          j < row.evidence.size() ? row.evidence[j] : std::optional<StudyArtifactEvidence>();
      if (!evidence) {
        grid->addWidget(comparisonCell(row.values[j], false, table), r + 1, j + 1);
        continue;
      }
      // Filled by the same helper and in the same card colour as a plain cell, so the columns
      // still line up; what it adds is the tooltip and the jump to the page.
      auto* cell = new PlainContentButton(Qt::Horizontal, table);
      cell->setObjectName(QStringLiteral("evidenceCell"));
      cell->setLook({Palette::surface(), 1, std::nullopt, 1, 0});
      cell->setToolTip(QStringLiteral("p.") + QString::number(evidence->page) + QStringLiteral(": ") +
                       evidence->excerpt);
      cell->setAccessibleName(row.values[j]);
      xrayTableCellContent(cell, cell->content(), row.values[j], false);
      connect(cell, &QAbstractButton::clicked, this, [this, page = evidence->page] {
        if (onJumpToPage_) onJumpToPage_(page);
      });
      grid->addWidget(cell, r + 1, j + 1);
    }
  }
  // Gives the table the size its finished grid asks for, which is why it comes after the last
  // cell.
  table->adjustSize();
  return table;
}

QWidget* XRayPanelView::comparisonCell(const QString& text, bool header, QWidget* parent) {
  auto* cell = new XRayTableCell(parent);
  cell->setObjectName(header ? QStringLiteral("headerCell") : QStringLiteral("valueCell"));
  xrayTableCellContent(cell, new QVBoxLayout(cell), text, header);
  return cell;
}
