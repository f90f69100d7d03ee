#include "shell/views/RootView.h"

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/style/Palette.h"
#include "app/views/controls/SoftShadow.h"
#include "documents/tabs/DocumentStore.h"
#include "persistence/SettingsStore.h"
#include "platform/desktop/ReduceMotion.h"
#include "shell/views/ActivityBarView.h"
#include "shell/views/FloatingRegionHUD.h"
#include "shell/views/HotkeyToastView.h"
#include "shell/views/RegionActionStrip.h"
#include "shell/views/RegionCopyToastHUD.h"
#include "shell/views/RegionOCRProgressHUD.h"
#include "shell/views/RegionSelectionReporter.h"
#include "shell/views/StatusActionToastView.h"
#include "shell/views/ViewSlots.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
constexpr int sidebarWidth = 300;

QWidget* divider(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedWidth(1);
  line->setAutoFillBackground(true);
  QPalette colours = line->palette();
  colours.setColor(QPalette::Window, Palette::hairline().current());
  line->setPalette(colours);
  return line;
}

void fill(QWidget* widget, const QColor& colour) {
  widget->setAutoFillBackground(true);
  QPalette colours = widget->palette();
  colours.setColor(QPalette::Window, colour);
  widget->setPalette(colours);
}

constexpr qreal shadowBlur = 10;
const QPointF shadowOffset(-4, 0);

// The sidebar's shadow, cast over the document beside it; never takes the mouse.
class SidebarShadow : public QWidget {
 public:
  explicit SidebarShadow(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }
  // The sidebar's rectangle in this widget's coordinates.
  QRectF sidebar;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setClipRect(QRectF(0, 0, sidebar.left(), height()));
    QColor black(Qt::black);
    black.setAlphaF(0.18);
    SoftShadow::paint(painter, sidebar, 0, black, shadowBlur, shadowOffset);
  }
};

// What a view asks for; a view of fixed size may give no size hint.
QSize preferredSize(const QWidget* view) { return view->sizeHint().expandedTo(view->minimumSize()); }

// A region panel centred with its panel `top` below the area's top; any other view the same
// way by its size.
QRect hudRect(const QRect& area, QWidget* view, int top) {
  if (const auto* panel = qobject_cast<RegionPanelView*>(view)) return panel->placedIn(area, top);
  const QSize size = preferredSize(view).boundedTo(area.size());
  return QRect(area.left() + (area.width() - size.width()) / 2, area.top() + top, size.width(), size.height());
}

ViewSlot modalSlot(ActiveModal modal) {
  switch (modal) {
    case ActiveModal::speedReader: return ViewSlot::speedReader;
    case ActiveModal::autoScroll: return ViewSlot::autoScroll;
    case ActiveModal::documentMap: return ViewSlot::documentMap;
    case ActiveModal::quiz: return ViewSlot::quiz;
    case ActiveModal::passageThread: return ViewSlot::passageThread;
    case ActiveModal::settings: return ViewSlot::settings;
    case ActiveModal::hotkeys: return ViewSlot::hotkeys;
    case ActiveModal::statusHistory: return ViewSlot::statusHistory;
    case ActiveModal::recentLibrary: return ViewSlot::recentLibrary;
    case ActiveModal::xray: return ViewSlot::xrayModal;
  }
  return ViewSlot::statusHistory;
}
}  // namespace

QColor DarkTintView::color() { return QColor::fromRgbF(0.95f, 0.9f, 0.82f); }

DarkTintView::DarkTintView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("darkTint"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  animation_ = new QVariantAnimation(this);
  animation_->setDuration(160);
  animation_->setEasingCurve(QEasingCurve::InOutQuad);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    opacity_ = value.toDouble();
    update();
  });
}

void DarkTintView::setDark(bool dark) {
  const double target = dark ? darkOpacity : 0.0;
  if (target == target_) return;
  target_ = target;
  animation_->stop();
  if (ReduceMotion::enabled() || !isVisible()) {
    opacity_ = target;
    update();
    return;
  }
  animation_->setStartValue(opacity_);
  animation_->setEndValue(target);
  animation_->start();
  // The final value is what callers read, whether or not the animation has run.
  opacity_ = target;
}

void DarkTintView::paintEvent(QPaintEvent*) {
  const double shown =
      animation_->state() == QAbstractAnimation::Running ? animation_->currentValue().toDouble() : opacity_;
  if (shown <= 0) return;
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_Multiply);
  painter.setOpacity(shown);
  painter.fillRect(rect(), color());
}

DocumentAreaView::DocumentAreaView(const RootViewEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment), stack_(environment.documentStack) {
  setObjectName(QStringLiteral("documentArea"));
  if (stack_) stack_->setParent(this);
  tint_ = new DarkTintView(this);
  // In drawing order, between the tint and the modal; each shows only while its slot is filled.
  UIStore* ui = environment_.ui;
  RootLayout::XRayStore* xray = environment_.xray;
  const auto always = [] { return true; };
  const Qt::Alignment topTrailing = Qt::AlignTop | Qt::AlignRight;
  overlays_ = {
      {ViewSlot::regionOverlay, {}, 0, always, {}},
      {ViewSlot::threadMarks, {}, 0, always, {}},
      {ViewSlot::regionBanner,
       Qt::AlignTop | Qt::AlignHCenter,
       18,
       [ui] { return ui->visualRegionSelectionMode(); },
       {}},
      {ViewSlot::findOverlay,
       topTrailing,
       0,
       [ui] { return ui->findVisible() && RootLayout::isSearchOverlayMode(*ui); },
       {}},
      {ViewSlot::xrayPanel, topTrailing, 12, [xray] { return xray && xray->isVisible(); }, {}},
      {ViewSlot::floatingRegion,
       {},
       0,
       [ui] { return ui->floatingRegionImage().has_value(); },
       {},
       [](const QRect& area, QWidget* view) {
         const auto* hud = qobject_cast<FloatingRegionHUD*>(view);
         return hud ? hud->placedIn(area) : QRect(area.topLeft(), preferredSize(view));
       }},
      {ViewSlot::regionOCRProgress,
       {},
       0,
       [ui] { return ui->regionOCRInProgress(); },
       {},
       [](const QRect& area, QWidget* view) { return hudRect(area, view, RegionOCRProgressHUD::topPadding); }},
      {ViewSlot::regionCopyToast,
       {},
       0,
       [ui] { return ui->regionCopyToast().has_value(); },
       {},
       [](const QRect& area, QWidget* view) { return hudRect(area, view, RegionCopyToastHUD::topPadding); }},
  };
  connect(environment_.ui, &UIStore::changed, this, &DocumentAreaView::sync);
  connect(environment_.documents, &DocumentStore::changed, this, &DocumentAreaView::sync);
  sync();
}

void DocumentAreaView::sync() {
  // No tint over web content, whose pages draw their own dark colours.
  const DocumentDriverPtr& driver = environment_.documents->driver();
  tint_->setVisible(!(driver && driver->webDocument()));
  tint_->setDark(environment_.ui->isDarkMode());

  syncOverlays();
  const std::optional<ActiveModal> wanted = environment_.ui->activeModal();
  if (wanted != modalKind_) {
    if (modal_) {
      modal_->hide();
      modal_->deleteLater();
    }
    modalKind_ = wanted;
    modal_ = wanted ? modalView(*wanted) : nullptr;
    if (modal_) modal_->show();
  }
  place();
}

void DocumentAreaView::syncOverlays() {
  for (Overlay& overlay : overlays_) {
    const bool wanted = environment_.viewSlots && environment_.viewSlots->has(overlay.slot) && overlay.shown();
    if (wanted && !overlay.view) {
      overlay.view = environment_.viewSlots->make(overlay.slot, this);
      connectRegionReporter(overlay.view);
      if (overlay.view) overlay.view->show();
    } else if (!wanted && overlay.view) {
      overlay.view->hide();
      overlay.view->deleteLater();
      overlay.view = nullptr;
    }
  }
}

void DocumentAreaView::setRegionSelectionHandler(std::function<void(const VisualRegionSelection&)> handler) {
  regionSelectionHandler_ = std::move(handler);
  for (const Overlay& overlay : overlays_) connectRegionReporter(overlay.view);
}

void DocumentAreaView::connectRegionReporter(QWidget* view) {
  auto* reporter = dynamic_cast<RegionSelectionReporter*>(view);
  if (!reporter) return;
  // The handler is looked up at each drag, so one set later still reaches a view made earlier.
  QPointer<DocumentAreaView> area(this);
  reporter->setOnSelection([area](const VisualRegionSelection& selection) {
    if (area && area->regionSelectionHandler_) area->regionSelectionHandler_(selection);
  });
}

QWidget* DocumentAreaView::overlay(ViewSlot slot) const {
  for (const Overlay& overlay : overlays_) {
    if (overlay.slot == slot) return overlay.view;
  }
  return nullptr;
}

QWidget* DocumentAreaView::modalView(ActiveModal modal) {
  if (QWidget* view = environment_.viewSlots ? environment_.viewSlots->make(modalSlot(modal), this) : nullptr)
    return view;
  UIStore* ui = environment_.ui;
  auto* panel = new UnavailablePanel([ui] { ui->setActiveModal(std::nullopt); }, this);
  if (RootLayout::modalPlacement(modal) != RootLayout::ModalPlacement::fullArea) panel->setFixedWidth(420);
  return panel;
}

QRect DocumentAreaView::modalRect(ActiveModal modal, const QSize& size, const QRect& area) {
  const int x = area.left() + (area.width() - size.width()) / 2;
  switch (RootLayout::modalPlacement(modal)) {
    case RootLayout::ModalPlacement::top: return QRect(x, area.top() + 14, size.width(), size.height());
    case RootLayout::ModalPlacement::fullArea: return area.adjusted(28, 28, -28, -28);
    case RootLayout::ModalPlacement::centredInset: {
      const int width = std::min(size.width(), area.width() - 36);
      const int height = std::min(size.height(), area.height() - 48);
      return QRect(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2, width, height);
    }
    case RootLayout::ModalPlacement::centred:
      return QRect(x, area.top() + (area.height() - size.height()) / 2, size.width(), size.height());
    case RootLayout::ModalPlacement::bottom:
      return QRect(x, area.bottom() + 1 - 12 - size.height(), size.width(), size.height());
  }
  return {};
}

void DocumentAreaView::place() {
  if (stack_) stack_->setGeometry(rect());
  tint_->setGeometry(rect());
  tint_->raise();
  for (const Overlay& overlay : overlays_) {
    if (!overlay.view) continue;
    if (overlay.placement) {
      overlay.view->setGeometry(overlay.placement(rect(), overlay.view));
    } else if (!overlay.alignment) {
      overlay.view->setGeometry(rect());
    } else {
      const QRect inner = rect().adjusted(overlay.inset, overlay.inset, -overlay.inset, -overlay.inset);
      const QSize size = preferredSize(overlay.view).boundedTo(inner.size());
      const int x = overlay.alignment & Qt::AlignRight ? inner.right() + 1 - size.width()
                                                       : inner.left() + (inner.width() - size.width()) / 2;
      overlay.view->setGeometry(x, inner.top(), size.width(), size.height());
    }
    overlay.view->raise();
  }
  if (modal_ && modalKind_) {
    QSize size = preferredSize(modal_);
    if (modal_->minimumWidth() == modal_->maximumWidth()) size.setWidth(modal_->minimumWidth());
    if (modal_->hasHeightForWidth()) size.setHeight(modal_->heightForWidth(size.width()));
    modal_->setGeometry(modalRect(*modalKind_, size, rect()));
    modal_->raise();
  }
}

void DocumentAreaView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

RootView::RootView(RootViewEnvironment environment, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)) {
  setObjectName(QStringLiteral("rootView"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 1, 0, 0);
  row->setSpacing(0);
  mainArea_ = new QStackedWidget(this);
  documentArea_ = new DocumentAreaView(environment_, mainArea_);
  documentArea_->setRegionSelectionHandler(
      [this](const VisualRegionSelection& selection) { handleRegionSelection(selection); });
  mainArea_->addWidget(documentArea_);
  if (environment_.home) mainArea_->addWidget(environment_.home);
  row->addWidget(mainArea_, 1);
  sideHolder_ = new QWidget(this);
  sideHolder_->setObjectName(QStringLiteral("sideColumn"));
  auto* side = new QHBoxLayout(sideHolder_);
  side->setContentsMargins(0, 0, 0, 0);
  side->setSpacing(0);
  side->addWidget(divider(sideHolder_));
  row->addWidget(sideHolder_);
  sideHolder_->installEventFilter(this);
  sidebarShadow_ = new SidebarShadow(this);
  sidebarShadow_->hide();
  activityBar_ = new ActivityBarView(*environment_.ui, *environment_.settings, environment_.activityActions,
                                     environment_.liveRunning, this);
  row->addWidget(activityBar_);
  column->addLayout(row, 1);
  // Until the command bar is registered the window's status line stands in its place.
  if (environment_.viewSlots) {
    if (QWidget* bar = environment_.viewSlots->make(ViewSlot::commandBar, this)) column->addWidget(bar);
  }

  connect(environment_.ui, &UIStore::changed, this, &RootView::sync);
  connect(environment_.documents, &DocumentStore::changed, this, &RootView::sync);
  connect(environment_.status, &StatusStore::changed, this, &RootView::syncToast);
  lastPageText_ = environment_.ui->viewportPageText();
  sync();
}

void RootView::handleRegionSelection(const VisualRegionSelection& selection) {
  if (environment_.completeVisualRegionSelection) environment_.completeVisualRegionSelection(selection);
}

bool RootView::showsHome() const {
  return RootLayout::showsHome(*environment_.documents,
                               environment_.workspaceRestoreInProgress && environment_.workspaceRestoreInProgress());
}

RootLayout::AssistantModes RootView::modes() const {
  return environment_.assistantModes ? environment_.assistantModes() : RootLayout::AssistantModes{};
}

void RootView::sync() {
  if (environment_.home) mainArea_->setCurrentWidget(showsHome() ? environment_.home : documentArea_);
  const bool barVisible = environment_.ui->activityBarVisible();
  activityBar_->setVisible(barVisible);
  syncSideColumn();
  syncOverlays();
  syncToast();
}

void RootView::syncSideColumn() {
  const RootLayout::SideColumn kind = RootLayout::sideColumn(*environment_.ui);
  if (kind != sideKind_ || (kind != RootLayout::SideColumn::none && !sideColumn_)) {
    if (sideColumn_) sideColumn_->deleteLater();
    sideKind_ = kind;
    QWidget* content = nullptr;
    UIStore* ui = environment_.ui;
    if (kind == RootLayout::SideColumn::sidebar) {
      content = environment_.viewSlots ? environment_.viewSlots->make(ViewSlot::sidebarContent, sideHolder_) : nullptr;
      if (!content) {
        ActivityBar::Actions actions = environment_.activityActions;
        content = new UnavailablePanel(
            [actions] {
              if (actions.hideSidebar) actions.hideSidebar();
            },
            sideHolder_);
      }
      content->setFixedWidth(sidebarWidth);
      fill(content, Palette::canvas().current());
    } else if (kind == RootLayout::SideColumn::studyPanel) {
      content = environment_.viewSlots ? environment_.viewSlots->make(ViewSlot::studyPanel, sideHolder_) : nullptr;
      if (!content) {
        content = new UnavailablePanel([ui] { ui->setShowAgentPanel(false); }, sideHolder_);
        content->setFixedWidth(sidebarWidth);
      }
      fill(content, Palette::canvas().current());
    }
    sideColumn_ = content;
    if (content) sideHolder_->layout()->addWidget(content);
  }
  sideHolder_->setVisible(sideKind_ != RootLayout::SideColumn::none);
}

void RootView::syncToast() {
  const std::optional<RootLayout::ShownToast> shown = RootLayout::shownToast(*environment_.status);
  const std::optional<QUuid> id = shown ? std::optional(shown->event->id) : std::nullopt;
  if (id == toastId_ && (toast_ || !id)) return;
  toastId_ = id;
  if (toast_) toast_->deleteLater();
  toast_ = nullptr;
  if (shown) {
    if (shown->kind == RootLayout::ToastKind::hotkey) {
      toast_ = new HotkeyToastView(*shown->event, this);
      toast_->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
      toast_ = new StatusActionToastView(*shown->event, this);
    }
    toast_->show();
  }
  placeOverlays();
}

void RootView::syncOverlays() {
  UIStore& ui = *environment_.ui;
  // The question chips, and the page hook that keeps them current.
  if (ui.viewportPageText() != lastPageText_) {
    lastPageText_ = ui.viewportPageText();
    if (environment_.proactive) {
      const bool automatic = environment_.settings->automaticQuestionsEnabled();
      RootLayout::refreshProactiveChipsForPage(
          *environment_.proactive, environment_.documents->driver(),
          environment_.currentPage ? environment_.currentPage() : std::nullopt, automatic,
          environment_.narration ? environment_.narration() : RootLayout::NarrationActivity{});
    }
  }
  const bool chips = RootLayout::proactiveChipsVisible(ui, modes()) && environment_.viewSlots &&
                     environment_.viewSlots->has(ViewSlot::chipStrip);
  if (chips && !chipStrip_) {
    chipStrip_ = environment_.viewSlots->make(ViewSlot::chipStrip, this);
    if (chipStrip_) chipStrip_->show();
  } else if (!chips && chipStrip_) {
    chipStrip_->deleteLater();
    chipStrip_ = nullptr;
  }
  // The region strip, while a region is selected and no new one is being dragged out.
  const bool strip = ui.visualRegionSelection() && !ui.visualRegionSelectionMode() && environment_.viewSlots &&
                     environment_.viewSlots->has(ViewSlot::regionActionStrip);
  if (strip && !regionActionStrip_) {
    regionActionStrip_ = environment_.viewSlots->make(ViewSlot::regionActionStrip, this);
    if (regionActionStrip_) {
      regionActionStrip_->installEventFilter(this);
      regionActionStrip_->show();
    }
  } else if (!strip && regionActionStrip_) {
    regionActionStrip_->hide();
    regionActionStrip_->deleteLater();
    regionActionStrip_ = nullptr;
  }
  const bool omnibar = ui.omnibarVisible() && environment_.viewSlots && environment_.viewSlots->has(ViewSlot::omnibar);
  if (omnibar && !omnibar_) {
    omnibar_ = environment_.viewSlots->make(ViewSlot::omnibar, this);
    if (omnibar_) omnibar_->show();
  } else if (!omnibar && omnibar_) {
    omnibar_->deleteLater();
    omnibar_ = nullptr;
  }
  placeOverlays();
}

bool RootView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == sideHolder_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                                 event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
    placeOverlays();
  }
  // The strip grows and shrinks as reading starts and ends.
  if (watched == regionActionStrip_ && event->type() == QEvent::LayoutRequest) placeOverlays();
  return QWidget::eventFilter(watched, event);
}

void RootView::placeOverlays() {
  const QRect area = rect();
  const bool shadow = sideKind_ == RootLayout::SideColumn::sidebar && sideHolder_->isVisible();
  sidebarShadow_->setVisible(shadow);
  if (shadow) {
    const QRect side = sideHolder_->geometry().adjusted(1, 0, 0, 0);  // the sidebar, past its divider
    const int reach = int(shadowBlur * 2 - shadowOffset.x());
    sidebarShadow_->setGeometry(side.left() - reach, side.top(), reach + side.width(), side.height());
    static_cast<SidebarShadow*>(sidebarShadow_)->sidebar = QRectF(reach, 0, side.width(), side.height());
    sidebarShadow_->raise();
    sidebarShadow_->update();
  }
  if (chipStrip_) {
    const QRect row = mainArea_->geometry().united(sideHolder_->isVisible() ? sideHolder_->geometry() : QRect());
    const QSize size = preferredSize(chipStrip_).boundedTo(row.size());
    chipStrip_->setGeometry(row.left() + (row.width() - size.width()) / 2, row.bottom() + 1 - 4 - size.height(),
                            size.width(), size.height());
    chipStrip_->raise();
  }
  if (regionActionStrip_) {
    regionActionStrip_->setGeometry(hudRect(area, regionActionStrip_, RegionActionStrip::topPadding));
    regionActionStrip_->raise();
  }
  // Toasts lie over the strip.
  if (toast_) {
    const QSize size = preferredSize(toast_).boundedTo(area.size());
    toast_->setGeometry((area.width() - size.width()) / 2, 18, size.width(), size.height());
    toast_->raise();
  }
  // Above everything else.
  if (omnibar_) {
    const QSize size = preferredSize(omnibar_).boundedTo(area.size());
    omnibar_->setGeometry((area.width() - size.width()) / 2, 0, size.width(), size.height());
    omnibar_->raise();
  }
}

void RootView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeOverlays();
}
