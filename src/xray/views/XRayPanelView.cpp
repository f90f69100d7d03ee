/*
 * Builds and paints the X-Ray panel: a header, a searchable list and one detail view, all read
 * from the store. Each store change runs refresh(), which updates the header, the list rows and
 * the search field, then lets contentFor() pick what to show. refreshContent() compares that
 * choice with what is on screen and builds a new view only when they differ. Docked, the detail
 * takes the list's place in one column; expanded, it sits beside the list. Buttons don't alter the
 * views directly: they change the store or run a callback, and the next refresh does the rest.
 */
#include "xray/views/XRayPanelView.h"

#include "app/style/FontToken.h"
#include "app/views/controls/ActivitySpinner.h"
#include "app/views/controls/DividerLine.h"
#include "app/views/controls/PlainContentButton.h"
#include "app/views/controls/SoftShadow.h"
#include "app/views/controls/SymbolGlyph.h"
#include "app/views/controls/ToneLabel.h"
#include "xray/XRayStore.h"
#include "xray/views/XRaySidebarList.h"
#include "xray/views/XRayStyle.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace {
// The blur and the offset are used twice, for the room in shadowMargins() and for the drawing in
// paintEvent(). Both must use the same values, or the shadow is cut off at the widget's edge or
// leaves unused room.
constexpr qreal xrayPanelShadowBlur = 20;
constexpr QPointF xrayPanelShadowOffset(0, 8);
constexpr double xrayPanelShadowOpacity = 0.45;
constexpr double xrayPanelOutlineOpacity = 0.09;
// The platform's regular spinner, before the panel scales it.
constexpr double xrayPanelSpinnerSide = 32;

// A plain button drawn as a symbol alone, centred in a square, optionally on a filled circle.
PlainContentButton* xrayPanelSymbolButton(const QString& symbol, const DynamicColor& colour,
                                          std::optional<DynamicColor> circle, const char* name, QWidget* parent) {
  auto* button = new PlainContentButton(Qt::Horizontal, parent);
  button->setObjectName(QLatin1String(name));
  button->setFixedSize(20, 20);
  button->content()->addWidget(new SymbolGlyph(symbol, FontToken::ui10Semibold(), colour, button), 0, Qt::AlignCenter);
  // Without a circle the button keeps the look it was constructed with.
  if (circle) button->setLook({circle, 1, std::nullopt, 1, 10});
  return button;
}

// The scale sets the real side rather than a transform: 0.8 gives 32 × 0.8 = 25.6, and 0.7 gives
// 22.4.
QWidget* xrayPanelSpinner(double scale, QWidget* parent) {
  return new ActivitySpinner(xrayPanelSpinnerSide * scale, Palette::accent(), parent);
}

// A centred column of a state view's pieces.
QVBoxLayout* xrayPanelCentredColumn(QWidget* view, int spacing, const QMargins& padding) {
  // Constructing the layout on the view installs it there, so the view must not have a layout yet.
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(padding);
  column->setSpacing(spacing);
  return column;
}

ToneLabel* xrayPanelCentredText(const QString& text, const QFont& font, const DynamicColor& colour, const char* name,
                                QWidget* parent) {
  ToneLabel* label = makeToneLabel(text, font, colour, name, parent, true);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // Its height for the panel's width, not the taller one of its own guessed width: the docked
  // card must not grow past its texts.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // A fresh QSizePolicy has this flag off, and it replaces the label's own policy. Without the
  // flag the layouts above would not ask the label for its height at a given width, and sizeHint()
  // could not measure the docked card from it.
  policy.setHeightForWidth(true);
  label->setSizePolicy(policy);
  return label;
}
}  // namespace

bool XRayPanelView::Shown::operator==(const Shown& other) const {
  // The entries match when both are missing or when both are present and identical. The
  // has_value() comparison comes first, so other.entry is dereferenced only when it is set.
  const bool sameEntry = entry.has_value() == other.entry.has_value() && (!entry || entry->isIdentical(*other.entry));
  return content == other.content && artifact == other.artifact && sameEntry && error == other.error;
}

XRayPanelView::Content XRayPanelView::contentFor(const XRayStore& store, bool expanded) {
  // The order is the priority. An entity that is open while an artifact is being generated is
  // covered, not closed: once the earlier cases no longer apply, the same call reaches it again.
  if (store.artifactGenerating()) return Content::generating;
  if (store.artifactError()) return Content::artifactError;
  if (store.activeArtifact()) return Content::artifactDetail;
  // A single entry or artifact is enough to skip this case, so the docked list appears as soon as
  // it has something to show, even while indexing goes on. Expanded, the list is visible anyway
  // and the case is left out.
  if (!expanded && store.isIndexing() && store.entries().isEmpty() && store.artifacts().isEmpty()) {
    return Content::buildingIndex;
  }
  if (store.activeEntry()) return Content::entityDetail;
  // So Content::sidebar is a docked result only, and Content::emptyDetail an expanded one only.
  return expanded ? Content::emptyDetail : Content::sidebar;
}

XRayPanelView::XRayPanelView(XRayStore& store, JumpToPage onJumpToPage, QuizArtifact onQuizArtifact,
                             CreateSuggestedArtifact onCreateSuggestedArtifact, bool expanded,
                             std::function<void()> onClose, std::function<void()> onExpand, QWidget* parent)
    : QWidget(parent),
      store_(&store),
      onJumpToPage_(std::move(onJumpToPage)),
      onQuizArtifact_(std::move(onQuizArtifact)),
      onCreateSuggestedArtifact_(std::move(onCreateSuggestedArtifact)),
      expanded_(expanded),
      onClose_(std::move(onClose)),
      onExpand_(std::move(onExpand)) {
  // expanded_ and the callbacks must be set before the pieces are built: panelHeader() and
  // sidebar() read them to choose buttons and sizes.
  setObjectName(expanded_ ? QStringLiteral("xrayModal") : QStringLiteral("xrayPanel"));
  // The margins around the rounded panel must let what lies behind show through the shadow, so Qt
  // fills no background and paintEvent() draws everything.
  setAttribute(Qt::WA_NoSystemBackground);
  const QMargins room = shadowMargins();
  auto* column = new QVBoxLayout(this);
  // Keeps the children inside panelRect(), clear of the shadow's room.
  column->setContentsMargins(room);
  column->setSpacing(0);
  column->addWidget(panelHeader());
  column->addWidget(new DividerLine(Qt::Horizontal, 1, this));
  sidebar_ = sidebar();
  if (expanded_) {
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    sidebar_->setFixedWidth(sidebarWidth);
    row->addWidget(sidebar_);
    row->addWidget(new DividerLine(Qt::Vertical, 1, this));
    auto* detailArea = new QWidget(this);
    detailArea->setObjectName(QStringLiteral("detailArea"));
    contentHost_ = new QVBoxLayout(detailArea);
    contentHost_->setContentsMargins(0, 0, 0, 0);
    contentHost_->setSpacing(0);
    row->addWidget(detailArea, 1);
    column->addLayout(row, 1);
    // The minimum is meant for the visible panel, 720 by 520, so the shadow's room is added on top
    // of it.
    setMinimumSize(QSize(expandedMinimumWidth, expandedMinimumHeight).grownBy(room));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  } else {
    contentHost_ = new QVBoxLayout();
    contentHost_->setContentsMargins(0, 0, 0, 0);
    contentHost_->setSpacing(0);
    // The docked list stays in this column for good. A detail view is added after it and the list
    // is hidden meanwhile, so the list and the search field are not rebuilt on the way back.
    contentHost_->addWidget(sidebar_);
    column->addLayout(contentHost_);
    // The panel itself is 300 wide; the widget is wider by the left and right shadow margins.
    setFixedWidth(dockedWidth + room.left() + room.right());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  }
  connect(&store, &Store::changed, this, &XRayPanelView::refresh);
  // The signal reports later changes only, so the first state is read here. It must come after the
  // header and the sidebar are built, since refresh() uses their labels, list and search field
  // without null checks.
  refresh();
}

QSize XRayPanelView::sizeHint() const {
  // Docked, the card is as tall as its wrapped texts are at its one width.
  if (expanded_ || !layout() || !layout()->hasHeightForWidth()) return QWidget::sizeHint();
  // setFixedWidth() in the constructor also set the minimum width, so this is the card's one
  // width, shadow room included, even before the widget has been laid out.
  return QSize(minimumWidth(), layout()->totalHeightForWidth(minimumWidth()));
}

QMargins XRayPanelView::shadowMargins() const {
  return SoftShadow::margins(xrayPanelShadowBlur, xrayPanelShadowOffset);
}

QRect XRayPanelView::panelRect() const { return rect().marginsRemoved(shadowMargins()); }

QString XRayPanelView::headerStatus() const {
  // isHidden() tells whether the label itself was hidden, not whether it is on screen, so the
  // result is also right while the panel is not shown yet.
  if (statusText_->isHidden()) return {};
  return statusDot_->text() + QStringLiteral(" ") + statusText_->text();
}

void XRayPanelView::refresh() {
  // store_ is a QPointer and turns null when the store is destroyed; the panel then keeps what it
  // last showed.
  if (!store_) return;
  refreshHeader();
  list_->setRows(XRaySidebarRow::rowsOf(*store_));
  // The field follows the store (closing clears the query) but is not written back while typed in.
  if (search_->text() != store_->filterQuery()) search_->setText(store_->filterQuery());
  refreshContent();
}

QWidget* XRayPanelView::panelHeader() {
  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("panelHeader"));
  // A fixed height leaves spare height to the content below.
  header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(14, 10, 14, 10);
  row->setSpacing(8);
  row->addWidget(new SymbolGlyph(QStringLiteral("sparkle.magnifyingglass"), FontToken::ui11Semibold(),
                                 XRayStyle::accent(), header));
  title_ = makeToneLabel(QStringLiteral("X-Ray"), FontToken::ui12Semibold(), XRayStyle::onPanel(0.9), "title", header);
  row->addWidget(title_);
  statusDot_ = makeToneLabel(QStringLiteral("·"), FontToken::ui11(), XRayStyle::onPanel(0.3), "statusDot", header);
  row->addWidget(statusDot_);
  // Created without text: refreshHeader() sets its text, colour and visibility.
  statusText_ = new ToneLabel(XRayStyle::accent(0.75), 1, header);
  statusText_->setObjectName(QStringLiteral("status"));
  statusText_->setFont(FontToken::ui11());
  row->addWidget(statusText_);
  row->addStretch(1);
  // The button exists only when docked and when there is a callback to run. Otherwise expand_
  // stays null, which expandButton() passes on.
  if (onExpand_ && !expanded_) {
    PlainContentButton* expand = xrayPanelSymbolButton(QStringLiteral("arrow.up.left.and.arrow.down.right"),
                                                       XRayStyle::onPanel(0.6), std::nullopt, "expandButton", header);
    expand->setToolTip(QStringLiteral("Open full-screen X-Ray"));
    expand->setAccessibleName(QStringLiteral("Open full-screen X-Ray"));
    connect(expand, &QAbstractButton::clicked, this, [this] {
      if (onExpand_) onExpand_();
    });
    expand_ = expand;
    row->addWidget(expand);
  }
  PlainContentButton* close = xrayPanelSymbolButton(QStringLiteral("xmark"), XRayStyle::onPanel(0.5),
                                                    XRayStyle::onPanel(0.06), "closeButton", header);
  close->setAccessibleName(QStringLiteral("Close"));
  connect(close, &QAbstractButton::clicked, this, [this] {
    // Calling an empty std::function throws, so a panel without the callback ignores the click.
    if (onClose_) onClose_();
  });
  close_ = close;
  row->addWidget(close);
  return header;
}

void XRayPanelView::refreshHeader() {
  QString status;
  // Indexing wins over ready. When neither holds, the status stays empty and both the dot and the
  // text are hidden, so no lone dot is left beside the title.
  if (store_->isIndexing()) {
    status = QStringLiteral("Indexing ") + QString::number(store_->indexedPageCount()) + QStringLiteral("p…");
  } else if (store_->isReady()) {
    status = QString::number(store_->entries().size()) + QStringLiteral(" entities");
  }
  statusDot_->setVisible(!status.isEmpty());
  statusText_->setVisible(!status.isEmpty());
  statusText_->setText(status);
  // Indexing in the accent, a count in the secondary text colour.
  statusText_->setColor(store_->isIndexing() ? XRayStyle::accent(0.75) : XRayStyle::secondary());
}

QWidget* XRayPanelView::sidebar() {
  auto* view = new QWidget(this);
  view->setObjectName(QStringLiteral("sidebar"));
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* searchRow = new QWidget(view);
  auto* row = new QHBoxLayout(searchRow);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(8);
  row->addWidget(searchField(searchRow), 1);
  column->addWidget(searchRow);
  column->addWidget(new DividerLine(Qt::Horizontal, 1, view));
  XRaySidebarList::Actions actions;
  // The actions capture the panel, and the list that holds them is its descendant. The store can
  // go earlier, so store_ is tested at each call.
  actions.selectArtifact = [this](const StudyArtifact& artifact) {
    if (store_) store_->selectArtifact(artifact);
  };
  actions.selectEntry = [this](const XRayEntry& entry) { selectEntry(entry); };
  actions.dismissSuggestion = [this] {
    if (store_) store_->setArtifactSuggestion(std::nullopt);
  };
  actions.createSuggestedArtifact = [this](const StudyArtifactSuggestion& suggestion) {
    if (onCreateSuggestedArtifact_) onCreateSuggestedArtifact_(suggestion);
  };
  // Docked, the list gets a height limit of 420. Expanded, it has none and takes the height left
  // below the search row.
  list_ = new XRaySidebarList(std::move(actions), expanded_ ? XRaySidebarList::unbounded : dockedListHeight, view);
  list_->setSizePolicy(QSizePolicy::Preferred, expanded_ ? QSizePolicy::Expanding : QSizePolicy::Preferred);
  column->addWidget(list_, expanded_ ? 1 : 0);
  return view;
}

void XRayPanelView::refreshContent() {
  // Only the field that belongs to the chosen content is filled. A change that is not on screen,
  // such as another active entry during generation, thus compares equal and does not rebuild the
  // view.
  Shown wanted;
  wanted.content = contentFor(*store_, expanded_);
  if (wanted.content == Content::artifactDetail) wanted.artifact = store_->activeArtifact();
  if (wanted.content == Content::entityDetail) wanted.entry = store_->activeEntry();
  if (wanted.content == Content::artifactError) wanted.error = store_->artifactError().value_or(QString());
  // A default Shown already equals the docked list, so hasShown_ makes the first call go through.
  // Later, returning here keeps the current view, with its state, through store changes that don't
  // concern it.
  if (hasShown_ && wanted == shown_) return;
  hasShown_ = true;
  shown_ = wanted;
  // The old view may be the one whose button changed the store: it goes once its click is over.
  if (contentView_) {
    // Hidden at once, because a layout gives no room to hidden widgets: the old view would
    // otherwise share the column with the new one until it is deleted.
    contentView_->hide();
    contentView_->deleteLater();
  }
  // Null means the docked list itself is the content; the next line then shows the sidebar again.
  contentView_ = makeContentView(wanted);
  if (!expanded_) sidebar_->setVisible(!contentView_);
  if (contentView_) {
    contentHost_->addWidget(contentView_, expanded_ ? 1 : 0);
    // A child created after its parent is on screen starts hidden, so it must be shown explicitly.
    contentView_->show();
  }
  // The docked card's height depends on its content, so the parent's layout has to ask for the
  // size hint again.
  updateGeometry();
}

QWidget* XRayPanelView::makeContentView(const Shown& shown) {
  // The artifact and entry are dereferenced unchecked. This relies on refreshContent() filling the
  // one that matches the content, and on contentFor() choosing a detail only when the store has
  // it.
  switch (shown.content) {
    case Content::generating: return generatingView();
    case Content::artifactError: return artifactErrorView(shown.error);
    case Content::artifactDetail: return artifactDetail(*shown.artifact);
    case Content::buildingIndex: return buildingIndexView();
    case Content::entityDetail: return entityDetail(*shown.entry);
    case Content::sidebar: return nullptr;
    case Content::emptyDetail: return emptyDetailView();
  }
  return nullptr;
}

QWidget* XRayPanelView::generatingView() {
  auto* view = new QWidget(this);
  view->setObjectName(QStringLiteral("generatingView"));
  QVBoxLayout* column = xrayPanelCentredColumn(view, 10, QMargins(28, 28, 28, 28));
  // Expanded, the stretches above and below centre the pieces in the tall detail area. Docked,
  // they are left out and the view is only as tall as its pieces.
  if (expanded_) column->addStretch(1);
  column->addWidget(xrayPanelSpinner(0.8, view), 0, Qt::AlignHCenter);
  column->addWidget(xrayPanelCentredText(QStringLiteral("Finding supported structure…"), FontToken::ui12(),
                                         XRayStyle::secondary(), "generatingTitle", view));
  column->addWidget(xrayPanelCentredText(QStringLiteral("Checking every step or cell against the source"),
                                         FontToken::ui10(), XRayStyle::secondary(0.75), "generatingDetail", view));
  if (expanded_) column->addStretch(1);
  return view;
}

QWidget* XRayPanelView::artifactErrorView(const QString& message) {
  auto* view = new QWidget(this);
  view->setObjectName(QStringLiteral("artifactErrorView"));
  QVBoxLayout* column = xrayPanelCentredColumn(view, 12, QMargins(24, 24, 24, 24));
  if (expanded_) column->addStretch(1);
  column->addWidget(
      new SymbolGlyph(QStringLiteral("exclamationmark.triangle"), XRayStyle::font(22), XRayStyle::accent(), view), 0,
      Qt::AlignHCenter);
  column->addWidget(xrayPanelCentredText(QStringLiteral("Artifact wasn’t created"), FontToken::ui12Semibold(),
                                         XRayStyle::primary(), "errorTitle", view));
  // The message can be of any length; it wraps at the panel's width and the docked card grows with
  // it.
  column->addWidget(xrayPanelCentredText(message, FontToken::ui10(), XRayStyle::secondary(), "errorMessage", view));
  auto* back = new TarnwickPlainButton(QStringLiteral("Back to X-Ray"), view);
  back->setObjectName(QStringLiteral("backToXRayButton"));
  back->setFont(FontToken::ui11Semibold());
  back->setForeground(XRayStyle::accent());
  connect(back, &QAbstractButton::clicked, this, [this] {
    // Only the error is cleared. contentFor() then falls through to whatever is still open, an
    // artifact or an entity, before it comes back to the list.
    if (store_) store_->clearArtifactError();
  });
  column->addWidget(back, 0, Qt::AlignHCenter);
  if (expanded_) column->addStretch(1);
  return view;
}

QWidget* XRayPanelView::buildingIndexView() {
  auto* view = new QWidget(this);
  view->setObjectName(QStringLiteral("buildingIndexView"));
  // No stretches are needed here, as contentFor() chooses this view only for the docked panel.
  QVBoxLayout* column = xrayPanelCentredColumn(view, 10, QMargins(0, 32, 0, 32));
  column->addWidget(xrayPanelSpinner(0.7, view), 0, Qt::AlignHCenter);
  column->addWidget(xrayPanelCentredText(QStringLiteral("Building X-Ray index…"), FontToken::ui12(),
                                         XRayStyle::secondary(), "buildingTitle", view));
  return view;
}

QWidget* XRayPanelView::emptyDetailView() {
  auto* view = new QWidget(this);
  view->setObjectName(QStringLiteral("emptyDetailView"));
  QVBoxLayout* column = xrayPanelCentredColumn(view, 10, QMargins(24, 24, 24, 24));
  // The stretches are unconditional because this view appears only in the expanded detail area.
  column->addStretch(1);
  column->addWidget(
      new SymbolGlyph(QStringLiteral("sparkle.magnifyingglass"), XRayStyle::font(30), XRayStyle::accent(), view), 0,
      Qt::AlignHCenter);
  column->addWidget(xrayPanelCentredText(QStringLiteral("Explore this document"), FontToken::ui12Semibold(),
                                         XRayStyle::primary(), "emptyTitle", view));
  column->addWidget(
      xrayPanelCentredText(QStringLiteral("Choose an artifact, person, place, or organization from the sidebar."),
                           FontToken::ui12(), XRayStyle::secondary(), "emptyDetail", view));
  column->addStretch(1);
  return view;
}

void XRayPanelView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The widget's rectangle includes the shadow's room, so everything is drawn from the smaller
  // panel rectangle. The order matters: the shadow first, then the fill over it, then the outline
  // on top.
  const QRectF panel = QRectF(panelRect());
  // Drawn here, not by a graphics effect: the root view fades and moves the panel with one.
  SoftShadow::paint(painter, panel, cornerRadius, withAlpha(QColor(Qt::black), xrayPanelShadowOpacity),
                    xrayPanelShadowBlur, xrayPanelShadowOffset);
  QPainterPath shape;
  shape.addRoundedRect(panel, cornerRadius, cornerRadius);
  painter.fillPath(shape, Palette::canvas().current());
  QPainterPath outline;
  // A pen 1 wide is centred on its path, so the path is moved in by half of that. With the panel's
  // left edge at x = 30, the path runs at 30.5 and the line covers 30 to 31, inside the panel and
  // on whole pixels.
  outline.addRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
  painter.setPen(QPen(XRayStyle::onPanel(xrayPanelOutlineOpacity).current(), 1));
  painter.drawPath(outline);
}
