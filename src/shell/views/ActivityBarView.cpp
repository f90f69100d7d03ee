/*
 * Builds a column of icon buttons from ActivityBar::items() and keeps their marks in step with the
 * application. A click leaves through actions_.trigger() with the button's item; the result comes
 * back through UIStore::changed to refresh(), which works out each button's two flags and hands
 * them over. The buttons decide nothing themselves: they hold the flags and paint from them.
 */
#include "shell/views/ActivityBarView.h"

#include "app/state/UIStore.h"
#include "app/style/Palette.h"
#include "app/views/controls/ModifierShortcutHint.h"
#include "platform/Symbols.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int iconPixelSize = 13;

QWidget* separator(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setObjectName(QStringLiteral("activitySeparator"));
  line->setFixedSize(24, 1);
  line->setAutoFillBackground(true);
  QPalette colours = line->palette();
  QColor colour = Palette::hairline().current();
  colour.setAlphaF(0.75);
  colours.setColor(QPalette::Window, colour);
  line->setPalette(colours);
  return line;
}
}  // namespace

ActivityBarView::ActivityBarView(UIStore& ui, const SettingsStore& settings, ActivityBar::Actions actions,
                                 std::function<bool()> liveRunning, QWidget* parent)
    : QWidget(parent), ui_(ui), actions_(std::move(actions)), liveRunning_(std::move(liveRunning)) {
  setObjectName(QStringLiteral("activityBar"));
  setFixedWidth(width);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 8, 0, 8);
  layout->setSpacing(5);
  for (const ActivityBar::ItemInfo& info : ActivityBar::items()) {
    // The stretch takes up spare height and so pushes this item and those after it down.
    if (info.stretchBefore) layout->addStretch(1);
    if (info.separatorBefore) {
      layout->addSpacing(3);
      layout->addWidget(separator(this), 0, Qt::AlignHCenter);
      layout->addSpacing(3);
    }
    auto* button = new ActivityBarButton(info, this);
    new ModifierShortcutHint(button, ui_, settings, info.badge, ShortcutHintModifier::command,
                             Qt::AlignTop | Qt::AlignRight);
    // Copies the item itself, since info is a reference that ends with this turn of the loop.
    connect(button, &ActivityBarButton::clicked, this, [this, item = info.item] { actions_.trigger(item); });
    layout->addWidget(button, 0, Qt::AlignHCenter);
    buttons_.insert(int(info.item), button);
    // The pointer on the Audio item is the first sign of narration.
    if (info.item == ActivityBar::Item::audio) button->installEventFilter(this);
  }
  connect(&ui_, &UIStore::changed, this, &ActivityBarView::refresh);
  // The signal reports only later changes, so the first state is fetched here.
  refresh();
}

void ActivityBarView::refresh() {
  // Asked anew at each refresh; an empty liveRunning_ counts as not recording.
  const bool recording = liveRunning_ && liveRunning_();
  for (const QPointer<ActivityBarButton>& button : std::as_const(buttons_)) {
    if (!button) continue;
    const ActivityBar::Item item = button->info().item;
    button->setState(ActivityBar::isActive(item, ui_), item == ActivityBar::Item::audio && recording);
  }
}

bool ActivityBarView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Enter && actions_.anticipateSpeech && watched == button(ActivityBar::Item::audio)) {
    actions_.anticipateSpeech();
  }
  // The filter only watches: the base class answers false, so the button still receives its Enter
  // event.
  return QWidget::eventFilter(watched, event);
}

void ActivityBarView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::windowBackground().current());
  QColor edge = Palette::hairline().current();
  edge.setAlphaF(0.8);
  // Drawn after the background, which would otherwise cover this one-pixel line on the left edge.
  painter.fillRect(QRect(0, 0, 1, height()), edge);
}

ActivityBarButton::ActivityBarButton(const ActivityBar::ItemInfo& info, QWidget* parent)
    : TarnwickPlainButton(QString(), parent), info_(info) {
  setObjectName(QStringLiteral("activityItem"));
  setPadding(QMargins());
  setToolTip(info_.tooltip);
  setAccessibleName(info_.accessibleName.isEmpty() ? info_.tooltip : info_.accessibleName);
  setFixedSize(labelSize());
}

QSize ActivityBarButton::labelSize() const { return info_.compact ? QSize(34, 34) : QSize(ActivityBarView::width, 36); }

void ActivityBarButton::setState(bool active, bool dot) {
  // refresh() calls this for every button at each store change, so unchanged flags return before a
  // repaint is asked for.
  if (active_ == active && dot_ == dot) return;
  active_ = active;
  dot_ = dot;
  update();
}

std::pair<QString, int> ActivityBarButton::shownSymbol() const { return {info_.symbol, iconPixelSize}; }

void ActivityBarButton::paintLabel(QPainter& painter, const QRectF& rect) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QColor colour = Palette::mutedInk().current();
  // Settings shows that it is active by the accent colour of its glyph alone. Other full-width
  // items get darker ink and a bar 2 wide and 28 high at the left edge; other compact items look
  // the same either way.
  if (info_.item == ActivityBar::Item::settings) {
    if (active_) colour = Palette::accent();
  } else if (active_ && !info_.compact) {
    colour = Palette::ink().current();
    painter.fillRect(QRectF(rect.left(), rect.center().y() - 14, 2, 28), Palette::accent());
  }
  const QPixmap glyph = Symbols::glyph(info_.symbol, iconPixelSize, colour, painter.device()->devicePixelRatioF());
  // The pixmap is made for the screen's pixel ratio, so centring needs its size in layout units:
  // at ratio 2, a glyph 26 pixels wide counts as 13.
  const QSizeF drawn = glyph.deviceIndependentSize();
  const QPointF centre = rect.center();
  painter.drawPixmap(QPointF(centre.x() - drawn.width() / 2, centre.y() - drawn.height() / 2), glyph);
  if (dot_) {
    // 7 across, 30 right of the leading edge and 11 above the middle.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::systemRed().current());
    // drawEllipse takes a centre and radii, so the radius is added to the offset: the centre lies
    // at 33.5 and the dot spans 30 to 37.
    painter.drawEllipse(QPointF(rect.left() + 3.5 + 30, centre.y() - 11), 3.5, 3.5);
  }
  painter.restore();
}
