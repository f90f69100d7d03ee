#include "shell/views/RootView.h"

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/style/Palette.h"
#include "app/views/controls/AppearanceColour.h"
#include "app/views/controls/FocusReturn.h"
#include "app/views/controls/ProgressTransition.h"
#include "app/views/controls/ReservedRoom.h"
#include "app/views/controls/SoftShadow.h"
#include "assistant/AgentStore.h"
#include "documents/tabs/DocumentStore.h"
#include "live/LiveModeStore.h"
#include "persistence/SettingsStore.h"
#include "platform/desktop/ReduceMotion.h"
#include "shell/views/ActivityBarView.h"
#include "shell/views/FloatingRegionHUD.h"
#include "shell/views/HotkeyToastView.h"
#include "shell/views/LiveRecordingIndicator.h"
#include "shell/views/PopoverLayer.h"
#include "shell/views/RegionActionStrip.h"
#include "shell/views/RegionCopyToastHUD.h"
#include "shell/views/RegionOCRProgressHUD.h"
#include "shell/views/RegionSelectionReporter.h"
#include "shell/views/StatusActionToastView.h"
#include "shell/views/ViewSlots.h"

#include <QApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPaintEngine>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace std::chrono_literals;

namespace RootMotion {
Motion panel() { return Motion::spring(0.34, 0.9).unlessMotionReduced(); }
Motion chips() { return Motion::spring(0.22, 0.92).unlessMotionReduced(); }
Motion xrayPanel() { return Motion::spring(0.28, 0.92).unlessMotionReduced(); }
Motion omnibar() { return Motion::spring(0.28, 0.9).unlessMotionReduced(); }
Motion overlay() { return Motion::easeInOut(160ms).unlessMotionReduced(); }
Motion regionHud() { return Motion::easeInOut(200ms).unlessMotionReduced(); }
}  // namespace RootMotion

namespace {
constexpr int sidebarWidth = 300;
const TransitionStyle fromTop = TransitionStyle::fadeAndMoveFrom(Qt::TopEdge);
const TransitionStyle liveOverlayStyle = TransitionStyle::fadeAndScale(0.98, Qt::AlignCenter);
const TransitionStyle omnibarStyle = TransitionStyle::fadeAndScale(0.985, Qt::AlignTop | Qt::AlignHCenter);
const TransitionStyle chipStyle = TransitionStyle::fadeAndMoveFrom(Qt::BottomEdge);
const TransitionStyle toastStyle = TransitionStyle::fadeOnly();
// The study panel fades even while motion is reduced; nothing about a fade moves.
const Motion reducedPanelFade = Motion::easeInOut(200ms);

QWidget* columnDivider(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedWidth(1);
  followAppearance(line, QPalette::Window, Palette::hairline(), true);
  return line;
}

constexpr qreal columnShadowBlur = 10;
const QPointF columnShadowOffset(-4, 0);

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
    SoftShadow::paint(painter, sidebar, 0, black, columnShadowBlur, columnShadowOffset);
  }
};

// What a view asks for; a view of fixed size may give no size hint.
QSize preferredSize(const QWidget* view) { return view->sizeHint().expandedTo(view->minimumSize()); }

// The room a view's own shadow takes around its panel; none for most views.
QMargins shadowRoom(const QWidget* view) {
  const auto* shadowed = dynamic_cast<const ShadowedView*>(view);
  return shadowed ? shadowed->shadowMargins() : QMargins();
}

// A region panel centred with its panel `top` below the area's top; any other view the same
// way by its size.
QRect hudRect(const QRect& area, QWidget* view, int top) {
  if (const auto* panel = qobject_cast<RegionPanelView*>(view)) return panel->placedIn(area, top);
  const QSize size = preferredSize(view).boundedTo(area.size());
  return QRect(area.left() + (area.width() - size.width()) / 2, area.top() + top, size.width(), size.height());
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

namespace {
quint32 scaledOpaquePixel(quint32 pixel, const quint32 scale[3]) {
  return 0xff000000u | ((((pixel >> 16) & 0xff) * scale[0] >> 8) << 16) |
         ((((pixel >> 8) & 0xff) * scale[1] >> 8) << 8) | ((pixel & 0xff) * scale[2] >> 8);
}

// Scales the red, green and blue of a line of opaque pixels by `scale` (in 1/256); four pixels
// at a time where the processor allows.
void scaleOpaqueLine(quint32* line, int count, const quint32 scale[3]) {
  int x = 0;
#if defined(__SSE2__) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN
  // In memory a pixel is blue, green, red, alpha; alpha is kept (255 × 256 / 256).
  const __m128i factors = _mm_setr_epi16(short(scale[2]), short(scale[1]), short(scale[0]), 256, short(scale[2]),
                                         short(scale[1]), short(scale[0]), 256);
  const __m128i zero = _mm_setzero_si128();
  for (; x + 4 <= count; x += 4) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x));
    const __m128i low = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pixels, zero), factors), 8);
    const __m128i high = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pixels, zero), factors), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line + x), _mm_packus_epi16(low, high));
  }
#endif
  for (; x < count; ++x) line[x] = scaledOpaquePixel(line[x], scale);
}

// Multiplies what the painter is about to paint on by `tint` at `opacity`, straight in the image
// it paints into, as Qt's multiply would; false where that is not a 32-bit image painted at its
// own scale (the caller then paints the multiply). Qt's own multiply with an opacity takes about
// 2 ms over a document area: it is asked for at every painting of the document.
bool multiplyInPlace(QPainter& painter, const QColor& tint, double opacity) {
  QPaintEngine* engine = painter.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster) return false;
  auto* image = dynamic_cast<QImage*>(engine->paintDevice());
  if (!image || image->isNull()) return false;
  const bool premultiplied = image->format() == QImage::Format_ARGB32_Premultiplied;
  if (!premultiplied && image->format() != QImage::Format_RGB32) return false;
  const QTransform transform = painter.deviceTransform();
  if (transform.type() > QTransform::TxTranslate || transform.dx() != std::trunc(transform.dx()) ||
      transform.dy() != std::trunc(transform.dy())) {
    return false;
  }
  // What the widget's painting may touch, in the image's pixels.
  QRegion area = engine->systemClip();
  if (area.isEmpty()) area = QRegion(transform.mapRect(painter.window()));
  area &= QRect(QPoint(0, 0), image->size());

  // Over an opaque pixel the multiply scales each channel by 1 - opacity * (1 - tint), in 1/256.
  const double a = std::clamp(opacity, 0.0, 1.0);
  const double tints[3] = {tint.redF(), tint.greenF(), tint.blueF()};
  quint32 scale[3];
  for (int i = 0; i < 3; ++i) scale[i] = quint32(std::lround((1 - a * (1 - tints[i])) * 256));
  // Over a translucent one (premultiplied), the tint also shows where the pixel lets it through.
  const auto translucent = [&](quint32 pixel) {
    const double alpha = qAlpha(pixel) / 255.0;
    const int channels[3] = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
    int out[3];
    for (int i = 0; i < 3; ++i) {
      const double d = channels[i] / 255.0;
      out[i] = int(std::lround((d + a * (tints[i] * d + tints[i] * (1 - alpha) - d)) * 255));
    }
    const int outAlpha = int(std::lround((alpha + a * (1 - alpha)) * 255));
    return qRgba(out[0], out[1], out[2], outAlpha);
  };
  for (const QRect& rect : area) {
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      // The memory the engine paints into: scanLine() could detach the image into a copy.
      auto* line = reinterpret_cast<quint32*>(const_cast<uchar*>(image->constScanLine(y))) + rect.left();
      const int count = rect.width();
      bool opaque = true;
      if (premultiplied) {
        quint32 alphas = 0xff000000u;
        for (int x = 0; x < count; ++x) alphas &= line[x];
        opaque = alphas == 0xff000000u;
      }
      if (opaque) {
        scaleOpaqueLine(line, count, scale);
        continue;
      }
      for (int x = 0; x < count; ++x) {
        const quint32 pixel = line[x];
        line[x] = pixel >= 0xff000000u ? scaledOpaquePixel(pixel, scale) : translucent(pixel);
      }
    }
  }
  return true;
}
}  // namespace

void DarkTintView::paintEvent(QPaintEvent*) {
  const double shown =
      animation_->state() == QAbstractAnimation::Running ? animation_->currentValue().toDouble() : opacity_;
  if (shown <= 0) return;
  QPainter painter(this);
  if (multiplyInPlace(painter, color(), shown)) return;
  painter.setCompositionMode(QPainter::CompositionMode_Multiply);
  painter.setOpacity(shown);
  painter.fillRect(rect(), color());
}

DocumentAreaView::DocumentAreaView(const RootViewEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment), stack_(environment.documentStack) {
  setObjectName(QStringLiteral("documentArea"));
  // What the document gives up to an overlay's room shows the window's ground, as its margins do.
  followAppearance(this, QPalette::Window, Palette::windowBackground(), true);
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
      {ViewSlot::marginCards,
       {},
       0,
       [ui, threads = environment_.hasPassageThreads] { return ui->showThreadRail() && threads && threads(); },
       {}},
      {ViewSlot::regionBanner,
       Qt::AlignTop | Qt::AlignHCenter,
       18,
       [ui] { return ui->visualRegionSelectionMode(); },
       {}},
      {ViewSlot::findOverlay,
       topTrailing,
       0,
       [ui] { return ui->findVisible() && RootLayout::isSearchOverlayMode(*ui); },
       {},
       {},
       fromTop,
       RootMotion::overlay},
      {ViewSlot::xrayPanel,
       topTrailing,
       12,
       [xray] { return xray && xray->isVisible(); },
       {},
       {},
       TransitionStyle::fadeAndMoveFrom(Qt::RightEdge),
       RootMotion::xrayPanel},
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
       [](const QRect& area, QWidget* view) { return hudRect(area, view, RegionOCRProgressHUD::topPadding); },
       fromTop,
       RootMotion::regionHud},
      {ViewSlot::regionCopyToast,
       {},
       0,
       [ui] { return ui->regionCopyToast().has_value(); },
       {},
       [](const QRect& area, QWidget* view) { return hudRect(area, view, RegionCopyToastHUD::topPadding); },
       fromTop,
       RootMotion::regionHud},
  };
  connect(environment_.ui, &UIStore::changed, this, &DocumentAreaView::sync);
  connect(environment_.documents, &DocumentStore::changed, this, &DocumentAreaView::sync);
  if (environment_.xrayChanges) connect(environment_.xrayChanges, &Store::changed, this, &DocumentAreaView::sync);
  if (environment_.threadChanges) connect(environment_.threadChanges, &Store::changed, this, &DocumentAreaView::sync);
  sync();
}

// The views inside are destroyed after this one's members, and an editor among them hands its last
// typed keys to the document store as it goes: the store's news must not reach this view then.
DocumentAreaView::~DocumentAreaView() { disconnect(environment_.documents, nullptr, this, nullptr); }

void DocumentAreaView::sync() {
  // No tint over web content, whose pages draw their own dark colours.
  const DocumentDriverPtr& driver = environment_.documents->driver();
  tint_->setVisible(!(driver && driver->webDocument()));
  tint_->setDark(environment_.ui->isDarkMode());

  syncOverlays();
  const std::optional<ActiveModal> wanted = environment_.ui->activeModal();
  if (wanted != modalKind_) {
    modalKind_ = wanted;
    if (const QPointer<QWidget> old = std::exchange(modal_, nullptr)) {
      // Hiding gives the keyboard back, which can end the old view on the way and bring the
      // store's news here again: that turn sees the wanted modal as the shown one.
      old->hide();
      if (old) old->deleteLater();
      if (modalKind_ != wanted || modal_) return;
    }
    modal_ = wanted ? modalView(*wanted) : nullptr;
    if (modal_) {
      // Over the whole window, so that it has the window's room whatever the side panels take.
      if (modalHost_ && RootLayout::modalCoversWindow(*wanted)) modal_->setParent(modalHost_);
      FocusReturn::mark(modal_);
      modal_->installEventFilter(this);
      modal_->show();
      PopoverLayer::shared().closeAll();
      // The keyboard comes with it, so that typing and Escape reach the modal, not an editor under
      // it; closing gives it back.
      QWidget* focus = QApplication::focusWidget();
      if (!focus || !modal_->isAncestorOf(focus)) modal_->setFocus(Qt::OtherFocusReason);
    }
    emit windowModalChanged();
  }
  place();
}

void DocumentAreaView::syncOverlays() {
  for (Overlay& overlay : overlays_) {
    const bool wanted = environment_.viewSlots && environment_.viewSlots->has(overlay.slot) && overlay.shown();
    const Motion motion = overlay.motion ? overlay.motion() : Motion::none();
    if (wanted && !overlay.view) {
      overlay.view = environment_.viewSlots->make(overlay.slot, this);
      if (overlay.view) overlay.view->installEventFilter(this);
      connectRegionReporter(overlay.view);
      OverlayTransition::enter(overlay.view, overlay.style, motion);
    } else if (!wanted && overlay.view) {
      overlay.view->removeEventFilter(this);
      OverlayTransition::leave(overlay.view, overlay.style, motion);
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
  if (QWidget* view = environment_.viewSlots ? environment_.viewSlots->make(modal, this) : nullptr) return view;
  UIStore* ui = environment_.ui;
  auto* panel = new UnavailablePanel([ui] { ui->setActiveModal(std::nullopt); }, this);
  if (RootLayout::modalPlacement(modal) != RootLayout::ModalPlacement::fullArea) panel->setFixedWidth(420);
  return panel;
}

QRect DocumentAreaView::modalRect(ActiveModal modal, const QSize& size, const QRect& area) {
  // Never larger than the area leaves it: a modal taller than a small window scrolls inside.
  const int width = std::min(size.width(), area.width());
  const int x = area.left() + (area.width() - width) / 2;
  switch (RootLayout::modalPlacement(modal)) {
    case RootLayout::ModalPlacement::top:
      return QRect(x, area.top() + 14, width, std::min(size.height(), area.height() - 14));
    case RootLayout::ModalPlacement::fullArea: return area.adjusted(28, 28, -28, -28);
    case RootLayout::ModalPlacement::centredInset: {
      const int inset = std::min(size.width(), area.width() - 36);
      const int height = std::min(size.height(), area.height() - 48);
      return QRect(area.left() + (area.width() - inset) / 2, area.top() + (area.height() - height) / 2, inset, height);
    }
    case RootLayout::ModalPlacement::centred: {
      const int height = std::min(size.height(), area.height());
      return QRect(x, area.top() + (area.height() - height) / 2, width, height);
    }
    case RootLayout::ModalPlacement::bottom: {
      const int height = std::min(size.height(), area.height() - 12);
      return QRect(x, area.bottom() + 1 - 12 - height, width, height);
    }
  }
  return {};
}

void DocumentAreaView::placeModal(QWidget& modal, ActiveModal kind, const QRect& area) {
  QSize size = preferredSize(&modal);
  if (modal.minimumWidth() == modal.maximumWidth()) size.setWidth(modal.minimumWidth());
  if (modal.hasHeightForWidth()) size.setHeight(modal.heightForWidth(size.width()));
  const QMargins room = shadowRoom(&modal);
  modal.setGeometry(modalRect(kind, size.shrunkBy(room), area).marginsAdded(room));
  modal.raise();
}

QMargins DocumentAreaView::documentRoom(const QRect& area) const {
  QMargins room;
  for (const Overlay& overlay : overlays_) {
    if (overlay.view) room = room | ReservedRoom::of(*overlay.view);
  }
  // The speed reader's stage and the auto-scroll box stay up while the document is read under
  // them: they take their band of the area rather than covering its text.
  if (modal_ && modalKind_ && (*modalKind_ == ActiveModal::speedReader || *modalKind_ == ActiveModal::autoScroll)) {
    const QRect placed = modal_->geometry().marginsRemoved(shadowRoom(modal_));
    if (RootLayout::modalPlacement(*modalKind_) == RootLayout::ModalPlacement::top) {
      room.setTop(std::max(room.top(), placed.bottom() + 1 - area.top() + companionGap));
    } else {
      room.setBottom(std::max(room.bottom(), area.bottom() + 1 - placed.top() + companionGap));
    }
  }
  // Never more than leaves the document a usable part of the area.
  room.setRight(std::min(room.right(), area.width() / 2));
  room.setBottom(std::min(room.bottom(), area.height() / 2));
  room.setTop(std::min(room.top(), area.height() / 2));
  return room;
}

void DocumentAreaView::place() {
  tint_->setGeometry(rect());
  tint_->raise();
  for (const Overlay& overlay : overlays_) {
    if (!overlay.view) continue;
    if (overlay.placement) {
      overlay.view->setGeometry(overlay.placement(rect(), overlay.view));
    } else if (!overlay.alignment) {
      overlay.view->setGeometry(rect());
    } else {
      // The inset and the alignment place the panel; its shadow lies around it.
      const QMargins room = shadowRoom(overlay.view);
      const QRect inner = rect().adjusted(overlay.inset, overlay.inset, -overlay.inset, -overlay.inset);
      const QSize size = preferredSize(overlay.view).shrunkBy(room).boundedTo(inner.size());
      const int x = overlay.alignment & Qt::AlignRight ? inner.right() + 1 - size.width()
                                                       : inner.left() + (inner.width() - size.width()) / 2;
      overlay.view->setGeometry(QRect(x, inner.top(), size.width(), size.height()).marginsAdded(room));
    }
    overlay.view->raise();
  }
  if (modal_ && modalKind_ && modal_->parentWidget() == this) {
    placeModal(*modal_, *modalKind_, rect());
  } else if (modal_) {
    emit windowModalChanged();
  }
  // Last, once the overlays and the modal stand where they will.
  if (stack_) stack_->setGeometry(rect().marginsRemoved(documentRoom(rect())));
}

bool DocumentAreaView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::LayoutRequest && watched->isWidgetType()) place();
  return QWidget::eventFilter(watched, event);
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
  documentArea_->setModalHost(this);
  connect(documentArea_, &DocumentAreaView::windowModalChanged, this, &RootView::placeOverlays);
  documentArea_->setRegionSelectionHandler(
      [this](const VisualRegionSelection& selection) { handleRegionSelection(selection); });
  mainArea_->addWidget(documentArea_);
  if (environment_.home) mainArea_->addWidget(environment_.home);
  row->addWidget(mainArea_, 1);
  sideHolder_ = new QWidget(this);
  sideHolder_->setObjectName(QStringLiteral("sideColumn"));
  sideHolder_->setFixedWidth(0);
  sideHolder_->hide();
  sideInner_ = new QWidget(sideHolder_);
  auto* side = new QHBoxLayout(sideInner_);
  side->setContentsMargins(0, 0, 0, 0);
  side->setSpacing(0);
  side->addWidget(columnDivider(sideInner_));
  row->addWidget(sideHolder_);
  sideHolder_->installEventFilter(this);
  sideWidth_ = new ProgressTransition(this, [this](double width) { setSideWidth(width); });
  sidebarShadow_ = new SidebarShadow(this);
  sidebarShadow_->hide();
  activityBar_ = new ActivityBarView(*environment_.ui, *environment_.settings, environment_.activityActions,
                                     environment_.liveRunning, this);
  row->addWidget(activityBar_);
  column->addLayout(row, 1);
  // The toasts' band under the main row: they cover neither a control nor a card while they tell
  // what happened.
  toastBand_ = new QWidget(this);
  toastBand_->setObjectName(QStringLiteral("toastBand"));
  toastBand_->setFixedHeight(0);
  toastBand_->installEventFilter(this);
  column->addWidget(toastBand_);
  // The question chips' own band under it: they cover no page text and no panel.
  chipBand_ = new QWidget(this);
  chipBand_->setObjectName(QStringLiteral("chipBand"));
  chipBand_->setFixedHeight(0);
  chipBand_->installEventFilter(this);
  column->addWidget(chipBand_);
  // The command bar along the bottom, under the document area and the activity bar.
  if (environment_.viewSlots) {
    commandBar_ = environment_.viewSlots->make(ViewSlot::commandBar, this);
    if (commandBar_) column->addWidget(commandBar_);
  }

  connect(environment_.ui, &UIStore::changed, this, &RootView::sync);
  connect(environment_.documents, &DocumentStore::changed, this, &RootView::sync);
  connect(environment_.status, &StatusStore::changed, this, &RootView::syncToast);
  if (environment_.live) connect(environment_.live, &LiveModeStore::changed, this, &RootView::syncLive);
  // The conversation changes with every revealed word; only a change of the modes lays out again.
  if (environment_.agent) connect(environment_.agent, &Store::changed, this, &RootView::syncAssistantModes);
  if (environment_.quiz) connect(environment_.quiz, &Store::changed, this, &RootView::syncAssistantModes);
  lastPageText_ = environment_.ui->viewportPageText();
  sync();
  syncLive();
}

LiveRecordingIndicator* RootView::recordingIndicator() const {
  return qobject_cast<LiveRecordingIndicator*>(recordingIndicator_.data());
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

void RootView::syncAssistantModes() {
  if (modes() != lastModes_) sync();
}

// As for the document area: the editor deep inside outlives this view's members by a moment.
RootView::~RootView() { disconnect(environment_.documents, nullptr, this, nullptr); }

void RootView::sync() {
  lastModes_ = modes();
  // The modal host lives in the document area, so an open modal keeps the area up even with no tab: otherwise
  // New Tab or Settings on the home would change the state and show nothing.
  const bool homeShown = showsHome() && !environment_.ui->activeModal();
  if (homeShown && !environment_.home && environment_.makeHome) {
    environment_.home = environment_.makeHome();
    mainArea_->addWidget(environment_.home);
  }
  if (environment_.home) mainArea_->setCurrentWidget(homeShown ? environment_.home : documentArea_);
  const bool barVisible = environment_.ui->activityBarVisible();
  activityBar_->setVisible(barVisible);
  syncSideColumn();
  syncOverlays();
  syncToast();
}

void RootView::syncSideColumn() {
  const RootLayout::SideColumn kind = RootLayout::sideColumn(*environment_.ui);
  const bool motionReduced = RootMotion::panel().isInstant();
  if (kind != sideKind_ || (kind != RootLayout::SideColumn::none && !sideColumn_)) {
    // Switching one panel for the other leaves the column open; the new content slides in.
    const bool switching = sideColumn_ && kind != RootLayout::SideColumn::none;
    if (closingSide_) {
      closingSide_->hide();
      closingSide_->deleteLater();
    }
    if (sideColumn_ && kind == RootLayout::SideColumn::none && !motionReduced) {
      closingSide_ = sideColumn_;
      closingSidebar_ = sideKind_ == RootLayout::SideColumn::sidebar;
    } else if (sideColumn_) {
      sideColumn_->hide();
      sideColumn_->deleteLater();
    }
    sideKind_ = kind;
    QWidget* content = nullptr;
    UIStore* ui = environment_.ui;
    if (kind == RootLayout::SideColumn::sidebar) {
      content = environment_.viewSlots ? environment_.viewSlots->make(ViewSlot::sidebarContent, sideInner_) : nullptr;
      if (!content) {
        ActivityBar::Actions actions = environment_.activityActions;
        content = new UnavailablePanel(
            [actions] {
              if (actions.hideSidebar) actions.hideSidebar();
            },
            sideInner_);
      }
      content->setFixedWidth(sidebarWidth);
      followAppearance(content, QPalette::Window, Palette::canvas(), true);
    } else if (kind == RootLayout::SideColumn::studyPanel) {
      content = environment_.viewSlots ? environment_.viewSlots->make(ViewSlot::studyPanel, sideInner_) : nullptr;
      if (!content) {
        content = new UnavailablePanel([ui] { ui->setShowAgentPanel(false); }, sideInner_);
        content->setFixedWidth(sidebarWidth);
      }
      followAppearance(content, QPalette::Window, Palette::canvas(), true);
    }
    sideColumn_ = content;
    if (content) {
      sideInner_->layout()->addWidget(content);
      if (kind == RootLayout::SideColumn::studyPanel) {
        // The study panel fades in, and slides in too when it takes the sidebar's place.
        const TransitionStyle style =
            switching && !motionReduced ? TransitionStyle::fadeAndMoveFrom(Qt::RightEdge) : TransitionStyle::fadeOnly();
        OverlayTransition::enter(content, style, motionReduced ? reducedPanelFade : RootMotion::panel());
      } else if (switching) {
        OverlayTransition::enter(content, {false, Qt::RightEdge}, RootMotion::panel());
      } else {
        content->show();
      }
    }
  }
  const int width = sideColumn_ ? sideInner_->sizeHint().width() : 0;
  if (width != sideWidth_->target()) sideWidth_->moveTo(width, RootMotion::panel());
}

void RootView::setSideWidth(double width) {
  const double widest = std::max<double>(sideWidth_->target(), sideInner_->width());
  const int shown = int(std::lround(std::clamp(width, 0.0, widest)));
  sideHolder_->setFixedWidth(shown);
  sideHolder_->setVisible(shown > 0);
  if (shown == 0 && !sideWidth_->isRunning() && closingSide_) {
    closingSide_->hide();
    closingSide_->deleteLater();
  }
  placeSideColumn();
}

void RootView::placeSideColumn() {
  // The content keeps its own width and rests against the activity bar; the column shows as
  // much of it as its width allows.
  const int width = std::max(sideInner_->sizeHint().width(), 1);
  sideInner_->setGeometry(sideHolder_->width() - width, 0, width, sideHolder_->height());
}

void RootView::syncToast() {
  const std::optional<RootLayout::ShownToast> shown = RootLayout::shownToast(*environment_.status);
  const std::optional<QUuid> id = shown ? std::optional(shown->event->id) : std::nullopt;
  if (id == toastId_ && (toast_ || !id)) {
    // The same toast told again (a failure's words after the status line's): it stays, with what
    // the event says now.
    if (auto* view = qobject_cast<StatusToastView*>(toast_.data()); view && shown && view->event() != *shown->event) {
      view->setEvent(*shown->event);
    }
    return;
  }
  toastId_ = id;
  // The old toast fades where it stands while the new one comes up in its place.
  OverlayTransition::leave(toast_, toastStyle, RootMotion::overlay());
  toast_ = nullptr;
  if (shown) {
    if (shown->kind == RootLayout::ToastKind::hotkey) {
      // It only tells, and lets the pointer through, unless it offers an action.
      auto* hotkey = new HotkeyToastView(*shown->event, this);
      connect(hotkey, &HotkeyToastView::actionTriggered, environment_.status, &StatusStore::requestAction);
      toast_ = hotkey;
    } else {
      toast_ = new StatusActionToastView(*shown->event, this);
    }
    OverlayTransition::enter(toast_, toastStyle, RootMotion::overlay());
    if (shown->kind == RootLayout::ToastKind::hotkey && !shown->event->action) {
      toast_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
  }
  placeOverlays();
}

void RootView::syncOverlays() {
  UIStore& ui = *environment_.ui;
  // The question chips, and the page hook that keeps them current: on a new page, and on another
  // tab whose page label reads the same ("1 of 1").
  const DocumentDriver* driver = environment_.documents->driver().get();
  if (ui.viewportPageText() != lastPageText_ || driver != lastChipDriver_) {
    lastPageText_ = ui.viewportPageText();
    lastChipDriver_ = driver;
    if (environment_.proactive) {
      const bool automatic = environment_.settings->automaticQuestionsEnabled();
      RootLayout::refreshProactiveChipsForPage(
          *environment_.proactive, environment_.documents->driver(),
          environment_.currentPage ? environment_.currentPage() : std::nullopt, automatic,
          environment_.narration ? environment_.narration() : RootLayout::NarrationActivity{});
    }
  }
  // Chips are about the open page: the home, with no document, shows none.
  const bool chips = RootLayout::proactiveChipsVisible(ui, modes()) && !showsHome() && environment_.viewSlots &&
                     environment_.viewSlots->has(ViewSlot::chipStrip);
  if (chips && !chipStrip_) {
    chipStrip_ = environment_.viewSlots->make(ViewSlot::chipStrip, this);
    // Its chips come and go: it is placed again at its new width.
    if (chipStrip_) chipStrip_->installEventFilter(this);
    OverlayTransition::enter(chipStrip_, chipStyle, RootMotion::chips());
  } else if (!chips && chipStrip_) {
    chipStrip_->removeEventFilter(this);
    OverlayTransition::leave(chipStrip_, chipStyle, RootMotion::chips());
    chipStrip_ = nullptr;
  }
  // The region strip, while a region is selected and no new one is being dragged out.
  const bool strip = ui.visualRegionSelection() && !ui.visualRegionSelectionMode() && environment_.viewSlots &&
                     environment_.viewSlots->has(ViewSlot::regionActionStrip);
  if (strip && !regionActionStrip_) {
    regionActionStrip_ = environment_.viewSlots->make(ViewSlot::regionActionStrip, this);
    if (regionActionStrip_) regionActionStrip_->installEventFilter(this);
    OverlayTransition::enter(regionActionStrip_, fromTop, RootMotion::overlay());
  } else if (!strip && regionActionStrip_) {
    regionActionStrip_->removeEventFilter(this);
    OverlayTransition::leave(regionActionStrip_, fromTop, RootMotion::overlay());
    regionActionStrip_ = nullptr;
  }
  const bool omnibar = ui.omnibarVisible() && environment_.viewSlots && environment_.viewSlots->has(ViewSlot::omnibar);
  if (omnibar && !omnibar_) {
    omnibar_ = environment_.viewSlots->make(ViewSlot::omnibar, this);
    FocusReturn::mark(omnibar_);
    // An overlay never lies under a popover left over the page. After the view is held: what the
    // closing changes may run this again.
    PopoverLayer::shared().closeAll();
    // Under reduced motion it only fades.
    const bool reduced = ReduceMotion::enabled();
    OverlayTransition::enter(omnibar_, reduced ? TransitionStyle::fadeOnly() : omnibarStyle,
                             reduced ? reducedPanelFade : RootMotion::omnibar());
  } else if (!omnibar && omnibar_) {
    const bool reduced = ReduceMotion::enabled();
    OverlayTransition::leave(omnibar_, reduced ? TransitionStyle::fadeOnly() : omnibarStyle,
                             reduced ? reducedPanelFade : RootMotion::omnibar());
    omnibar_ = nullptr;
  }
  placeOverlays();
}

void RootView::syncLive() {
  LiveModeStore* live = environment_.live;
  // One overlay: the review of a saved session wins over the expanded live panel.
  std::optional<bool> review;
  if (live && live->reviewPresented()) {
    review = true;
  } else if (live && live->expanded()) {
    review = false;
  }
  if (review != liveOverlayReview_ || (review && !liveOverlay_)) {
    OverlayTransition::leave(liveOverlay_, liveOverlayStyle, RootMotion::overlay());
    liveOverlay_ = nullptr;
    liveOverlayReview_ = review;
    if (review) {
      liveOverlay_ = environment_.viewSlots ? environment_.viewSlots->make(ViewSlot::liveOverlay, this) : nullptr;
      if (!liveOverlay_) {
        liveOverlay_ = new UnavailablePanel(
            [live] {
              live->setReviewPresented(false);
              live->setExpanded(false);
            },
            this);
        liveOverlay_->setFixedWidth(420);
      }
      FocusReturn::mark(liveOverlay_);
      OverlayTransition::enter(liveOverlay_, liveOverlayStyle, RootMotion::overlay());
      PopoverLayer::shared().closeAll();
    }
  }

  // The recording pill, while a session records with its panel hidden; a click brings it back.
  const bool recording = live && live->isRunning() && !live->visible();
  if (recording && !recordingIndicator_) {
    UIStore* ui = environment_.ui;
    recordingIndicator_ = new LiveRecordingIndicator(
        live->elapsedText(),
        [live, ui] {
          live->setVisible(true);
          ui->setShowAgentPanel(true);
          ui->setSidePanelTab(SidePanelTab::audio);
        },
        this);
    OverlayTransition::enter(recordingIndicator_, TransitionStyle::fadeOnly(), RootMotion::overlay());
  } else if (!recording && recordingIndicator_) {
    OverlayTransition::leave(recordingIndicator_, TransitionStyle::fadeOnly(), RootMotion::overlay());
    recordingIndicator_ = nullptr;
  }
  if (LiveRecordingIndicator* indicator = recordingIndicator()) indicator->setElapsed(live->elapsedText());
  activityBar_->refresh();
  placeOverlays();
}

bool RootView::eventFilter(QObject* watched, QEvent* event) {
  // The chips lie in their band wherever the window's layout moves it: when they first come, the
  // band's new height is laid out only after they were placed, and the command bar under it grows.
  if ((watched == chipBand_ || watched == toastBand_) &&
      (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
    placeOverlays();
  }
  if (watched == sideHolder_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                                 event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
    if (event->type() == QEvent::Resize) placeSideColumn();
    placeOverlays();
  }
  // The strip grows and shrinks as reading starts and ends.
  if ((watched == regionActionStrip_ || watched == chipStrip_) && event->type() == QEvent::LayoutRequest) {
    placeOverlays();
  }
  return QWidget::eventFilter(watched, event);
}

void RootView::placeOverlays() {
  const QRect area = rect();
  // A closing sidebar keeps its shadow until it is out of sight.
  const bool sidebar = sideKind_ == RootLayout::SideColumn::sidebar || (closingSide_ && closingSidebar_);
  const bool shadow = sidebar && sideHolder_->isVisible();
  sidebarShadow_->setVisible(shadow);
  if (shadow) {
    const QRect side = sideHolder_->geometry().adjusted(1, 0, 0, 0);  // the sidebar, past its divider
    const int reach = int(columnShadowBlur * 2 - columnShadowOffset.x());
    sidebarShadow_->setGeometry(side.left() - reach, side.top(), reach + side.width(), side.height());
    static_cast<SidebarShadow*>(sidebarShadow_)->sidebar = QRectF(reach, 0, side.width(), side.height());
    sidebarShadow_->raise();
    sidebarShadow_->update();
  }
  const int band = chipStrip_ ? preferredSize(chipStrip_).height() + 2 * chipBandPadding : 0;
  if (chipBand_->height() != band) chipBand_->setFixedHeight(band);
  if (chipStrip_) {
    const QRect row = mainArea_->geometry().united(sideHolder_->isVisible() ? sideHolder_->geometry() : QRect());
    const QSize size = preferredSize(chipStrip_).boundedTo(QSize(row.width(), band));
    const QRect room = chipBand_->geometry();
    chipStrip_->setGeometry(row.left() + (row.width() - size.width()) / 2,
                            room.top() + (room.height() - size.height()) / 2, size.width(), size.height());
    chipStrip_->raise();
  }
  if (LiveRecordingIndicator* indicator = recordingIndicator()) {
    // The pill 12 from the row's trailing edge and 8 from its bottom; its shadow lies beyond. The
    // row ends before the activity bar, whose settings button would lie under the pill otherwise.
    QRect row = mainArea_->geometry();
    if (sideHolder_->isVisible()) row = row.united(sideHolder_->geometry());
    const QSize size = indicator->sizeHint();
    const QRectF pill = indicator->pillRect();
    indicator->setGeometry(int(std::lround(row.right() + 1 - 12 - pill.right())),
                           int(std::lround(row.bottom() + 1 - 8 - pill.bottom())), size.width(), size.height());
    indicator->raise();
  }
  if (regionActionStrip_) {
    regionActionStrip_->setGeometry(hudRect(area, regionActionStrip_, RegionActionStrip::topPadding));
    regionActionStrip_->raise();
  }
  placeWindowModal();
  // The toast in its band, centred under the document and the side column.
  const int toastRoom = toast_ ? preferredSize(toast_).height() + 2 * toastBandPadding : 0;
  if (toastBand_->height() != toastRoom) toastBand_->setFixedHeight(toastRoom);
  if (toast_) {
    const QRect row = mainArea_->geometry().united(sideHolder_->isVisible() ? sideHolder_->geometry() : QRect());
    const auto* status = qobject_cast<const StatusToastView*>(toast_.data());
    const QSize size =
        (status ? status->sizeWithin(row.width()) : preferredSize(toast_)).boundedTo(QSize(row.width(), toastRoom));
    const QRect room = toastBand_->geometry();
    toast_->setGeometry(row.left() + (row.width() - size.width()) / 2, room.top() + (room.height() - size.height()) / 2,
                        size.width(), size.height());
    toast_->raise();
  }
  // The expanded Live panel over the whole window, over the top overlay: it dims the window and
  // centres its own card. The stand-in of a slot nobody filled sits in the middle.
  if (liveOverlay_ && !qobject_cast<UnavailablePanel*>(liveOverlay_)) {
    liveOverlay_->setGeometry(area);
    liveOverlay_->raise();
  } else if (liveOverlay_) {
    QSize size = preferredSize(liveOverlay_).boundedTo(area.size());
    if (liveOverlay_->hasHeightForWidth()) size.setHeight(liveOverlay_->heightForWidth(size.width()));
    size = size.boundedTo(area.size());
    liveOverlay_->setGeometry((area.width() - size.width()) / 2, (area.height() - size.height()) / 2, size.width(),
                              size.height());
    liveOverlay_->raise();
  }
  // Above everything else.
  // The whole area, so that its scrim covers it; the panel sits at its top.
  if (omnibar_) {
    omnibar_->setGeometry(0, 0, area.width(), area.height());
    omnibar_->raise();
  }
}

void RootView::placeWindowModal() {
  QWidget* modal = documentArea_->modal();
  const std::optional<ActiveModal> kind = documentArea_->modalKind();
  if (!modal || !kind || modal->parentWidget() != this) return;
  // The whole window under the tab strip; a sheet along the bottom stays above the command bar,
  // whose buttons open and close it.
  QRect area = rect();
  if (RootLayout::modalPlacement(*kind) == RootLayout::ModalPlacement::bottom && commandBar_) {
    area.setBottom(commandBar_->geometry().top() - 1);
  }
  DocumentAreaView::placeModal(*modal, *kind, area);
}

void RootView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeOverlays();
}
