/*
 * Builds the widgets that show one artifact and paints a rounded surface behind them. build() asks
 * FragmentArtifactLayout for a plan and turns it into a title row, one list or several columns of
 * step cards, and the concluding cards, all inside content_. A change of the application's palette
 * queues another build, which throws content_ away and makes it anew. The artifact and the page
 * callback stay fixed, so a rebuild needs no other input.
 */
#include "artifacts/views/FragmentArtifactView.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "artifacts/FragmentArtifactLayout.h"
#include "artifacts/views/FragmentStepCard.h"
#include "platform/Symbols.h"

#include <QEvent>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {
QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, const char* name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);  // titles, legs and captions are shown as written
  label->setFont(font);
  // Starts from the label's own palette so that only the text colour changes and the other roles
  // stay.
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

// A symbol in one colour, as tall as the letters of `font` are drawn beside it.
QLabel* symbolLabel(const QString& symbol, const QFont& font, const QColor& color, const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setAccessibleName(symbol);
  // QFontInfo gives the pixel size even for a font set in points, where QFont::pixelSize() would
  // be -1. A size of 13 gives 15.6, rounded to 16.
  const int side = int(std::lround(QFontInfo(font).pixelSize() * 1.2));
  // The pixel ratio is passed on so that the glyph can be drawn for the screen's density.
  label->setPixmap(Symbols::glyph(symbol, side, color, label->devicePixelRatioF()));
  label->setFixedSize(side, side);
  return label;
}

}  // namespace

FragmentArtifactView::FragmentArtifactView(FragmentArtifact artifact, std::function<void(int)> onJumpToPage,
                                           QWidget* parent)
    : QWidget(parent), artifact_(std::move(artifact)), onJumpToPage_(std::move(onJumpToPage)) {
  setObjectName(QStringLiteral("fragmentArtifact"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Made once and kept across rebuilds. It has to exist before build(), which adds content_ to it.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  build();
}

void FragmentArtifactView::build() {
  // Does nothing on the first call, when content_ is null. Later it deletes the cards, labels and
  // inner layout along with their parent and takes the old content out of the outer layout;
  // layout_ is stale until it is set again below.
  delete content_;
  // Has to come before the helpers are called, as they give their widgets content_ as parent.
  content_ = new QWidget(this);
  layout_ = new QVBoxLayout(content_);
  layout_->setContentsMargins(padding, padding, padding, padding);
  layout_->setSpacing(spacing);
  layout_->addWidget(titleRow());

  const FragmentArtifactLayout::Plan plan = FragmentArtifactLayout::plan(artifact_);
  // A single column is drawn without its heading or a merge mark. With no columns at all, only the
  // title row and the conclusions appear.
  if (plan.columns.size() == 1) {
    layout_->addWidget(nodeList(plan.columns.first().nodes));
  } else if (plan.columns.size() > 1) {
    auto* row = new QWidget(content_);
    row->setObjectName(QStringLiteral("legColumns"));
    auto* columns = new QHBoxLayout(row);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(columnSpacing);
    for (const FragmentArtifactLayout::Column& column : plan.columns) {
      auto* box = new QWidget(row);
      box->setObjectName(QStringLiteral("legColumn"));
      auto* stack = new QVBoxLayout(box);
      stack->setContentsMargins(0, 0, 0, 0);
      stack->setSpacing(listSpacing);
      if (column.heading) {
        QFont font = FontToken::ui9Semibold();
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        stack->addWidget(
            textLabel(column.heading->toUpper(), font, withOpacity(Palette::accent(), 0.9), "legHeading", box));
      }
      stack->addWidget(nodeList(column.nodes));
      stack->addStretch(1);
      // The equal stretch shares the width between the columns. Top alignment lets legs of, say,
      // three steps and one step start at the same height.
      columns->addWidget(box, 1, Qt::AlignTop);
    }
    layout_->addWidget(row);
    if (plan.showsMergeSymbol) {
      layout_->addWidget(symbolLabel(QStringLiteral("arrow.triangle.merge"), FontToken::ui10(),
                                     Palette::mutedInk().current(), "mergeSymbol", content_),
                         0, Qt::AlignHCenter);
    }
  }
  // Conclusions go straight into the main column, below the legs and without connectors between
  // them.
  for (const ArtifactNode& node : plan.conclusions) {
    layout_->addWidget(new FragmentStepCard(node, onJumpToPage_, content_));
  }
  // layout_ belongs to content_; the outer layout is this widget's own. The cast holds because the
  // constructor installs a QVBoxLayout.
  static_cast<QVBoxLayout*>(QWidget::layout())->addWidget(content_);
}

QWidget* FragmentArtifactView::titleRow() {
  auto* row = new QWidget(content_);
  row->setObjectName(QStringLiteral("titleRow"));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(6);
  line->addWidget(symbolLabel(QStringLiteral("point.topleft.down.to.point.bottomright.curvepath"),
                              FontToken::ui9Semibold(), Palette::accent(), "titleSymbol", row),
                  0, Qt::AlignVCenter);
  QLabel* title = textLabel(artifact_.title, FontToken::ui10Semibold(), Palette::ink().current(), "title", row);
  // Lets a long title run over several lines beside the symbol instead of forcing the view wider.
  title->setWordWrap(true);
  line->addWidget(title, 1, Qt::AlignVCenter);
  return row;
}

QWidget* FragmentArtifactView::nodeList(const QList<ArtifactNode>& nodes) {
  auto* list = new QWidget(content_);
  list->setObjectName(QStringLiteral("nodeList"));
  auto* stack = new QVBoxLayout(list);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(listSpacing);
  for (qsizetype i = 0; i < nodes.size(); ++i) {
    stack->addWidget(new FragmentStepCard(nodes[i], onJumpToPage_, list));
    // Connectors stand only between cards: three nodes give two, one node gives none, and an empty
    // list gives an empty widget.
    if (i + 1 < nodes.size()) stack->addWidget(connector(nodes[i], nodes[i + 1]));
  }
  return list;
}

QWidget* FragmentArtifactView::connector(const ArtifactNode& from, const ArtifactNode& to) {
  // content_ is the parent only until the list's layout takes the row and makes it a child of the
  // list.
  auto* row = new QWidget(content_);
  row->setObjectName(QStringLiteral("connector"));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(8, 0, 0, 0);
  line->setSpacing(4);
  const QColor secondary = Palette::mutedInk().current();
  line->addWidget(symbolLabel(QStringLiteral("arrow.down"), FontToken::ui9Semibold(), secondary, "arrow", row), 0,
                  Qt::AlignVCenter);
  // The caption is looked up by the two ids in the order from, to. Where there is none, the arrow
  // stands alone.
  if (const auto caption = FragmentArtifactLayout::connectorCaption(artifact_, from.id, to.id)) {
    line->addWidget(textLabel(*caption, FontToken::ui9Semibold(), secondary, "caption", row), 0, Qt::AlignVCenter);
  }
  line->addStretch(1);
  return row;
}

// Draws only the surface; the child widgets paint themselves over it. The colour is read at each
// paint, so the background does not depend on a rebuild.
void FragmentArtifactView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
  painter.fillPath(shape, withOpacity(Palette::surface().current(), surfaceOpacity));
}

void FragmentArtifactView::changeEvent(QEvent* event) {
  // The labels hold colours of the appearance they were made in. Built again on a later turn:
  // the application is still sending this event to the widgets that a rebuild would delete.
  if (event->type() == QEvent::ApplicationPaletteChange && !rebuildPending_) {
    // Stays set until the queued build runs, so several palette events in a row cost one rebuild.
    rebuildPending_ = true;
    // With this view as the context object, Qt drops the queued call if the view is destroyed
    // first.
    QMetaObject::invokeMethod(
        this,
        [this] {
          // Cleared before building, so that a palette change arriving during the build can queue
          // another one.
          rebuildPending_ = false;
          build();
        },
        Qt::QueuedConnection);
  }
  QWidget::changeEvent(event);
}
