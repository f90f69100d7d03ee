/*
 * Shows a shortcut badge over a widget while a modifier key is held. Changes in the two stores and
 * the target's own move, resize, show, hide and reparent events lead to refresh(), which works out
 * afresh whether the badge is wanted, then places and shows it or fades it out. The badge is a
 * child of the target's window, so place() maps the target's rectangle into window coordinates.
 * One progress value from 0 to 1 drives the badge's opacity and scale, and the badge hides itself
 * when a fade-out reaches 0.
 */
#include "app/views/controls/ModifierShortcutHint.h"

#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/ProgressTransition.h"
#include "app/views/controls/SoftShadow.h"
#include "persistence/SettingsStore.h"
#include "platform/desktop/ReduceMotion.h"
#include "platform/desktop/ShortcutNotation.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
// Screen readers skip the badge: the control under it already says what it does.
class HiddenAccessible : public QAccessibleWidget {
 public:
  explicit HiddenAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.invisible = true;
    return state;
  }
  QString text(QAccessible::Text) const override { return {}; }
};

// Returning null leaves the object to Qt's other factories, so widgets other than the badge keep
// their usual interface.
QAccessibleInterface* badgeAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String("ShortcutHintBadge") && object && object->isWidgetType()) {
    return new HiddenAccessible(static_cast<QWidget*>(object));
  }
  return nullptr;
}

// An axis with no edge flag is centred. QRect::right() is the last column inside, hence the + 1: a
// badge 20 wide, right-aligned in columns 0 to 99, starts at 99 + 1 - 20 = 80.
QRect aligned(QSize size, const QRect& within, Qt::Alignment alignment) {
  int x = within.left() + (within.width() - size.width()) / 2;
  if (alignment & Qt::AlignLeft) x = within.left();
  if (alignment & Qt::AlignRight) x = within.right() + 1 - size.width();
  int y = within.top() + (within.height() - size.height()) / 2;
  if (alignment & Qt::AlignTop) y = within.top();
  if (alignment & Qt::AlignBottom) y = within.bottom() + 1 - size.height();
  return QRect(QPoint(x, y), size);
}
}  // namespace

ShortcutHintBadge::ShortcutHintBadge(QWidget* parent)
    : QWidget(parent), transition_(new ProgressTransition(this, [this](double value) {
        update();
        // The value is also 0 at the start of a fade-in, so the target is checked too; otherwise
        // the badge could hide itself just as it is being shown.
        if (value == 0 && transition_ && transition_->target() == 0) hide();
      })) {
  // A local static is initialised once, so the factory is installed with the first badge and not
  // again for later ones.
  static const bool accessibleInstalled = [] {
    QAccessible::installFactory(badgeAccessible);
    return true;
  }();
  Q_UNUSED(accessibleInstalled);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  setFont(FontToken::ui9Bold());
  hide();
}

void ShortcutHintBadge::setLabel(const QString& label) {
  label_ = label;
  // The shadow needs room inside the widget, since painting is clipped to the widget's rectangle.
  resize(badgeSize().grownBy(shadowMargins()));
  update();
}

QSize ShortcutHintBadge::badgeSize() const {
  // The text keeps its whole width; the badge grows around it.
  const QFontMetrics metrics(font());
  // Text 7 wide needs 7 + 2 * 5 = 17 and gets the minimum of 20; text 30 wide gets 40.
  return QSize(std::max(minimumBadgeWidth, metrics.horizontalAdvance(label_) + 2 * horizontalPadding),
               std::max(minimumBadgeHeight, metrics.height()));
}

QMargins ShortcutHintBadge::shadowMargins() const { return SoftShadow::margins(shadowBlur, QPointF(0, shadowDrop)); }

void ShortcutHintBadge::setShown(bool shown) {
  const bool reduce = ReduceMotion::enabled();
  const auto duration = reduce ? reducedTransitionDuration : transitionDuration;
  if (shown) {
    // A hidden widget paints nothing, so it is shown before the fade in starts. On the way out it
    // stays visible until the transition's callback hides it.
    show();
    raise();
  }
  transition_->moveTo(shown ? 1 : 0, duration, false);
}

// False as soon as a fade-out begins, though the widget is still visible; this lets refresh() turn
// a fading badge back when the key is held again.
bool ShortcutHintBadge::isShown() const { return isVisible() && transition_->target() == 1; }

void ShortcutHintBadge::paintEvent(QPaintEvent*) {
  const double progress = transition_->value();
  if (progress <= 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setOpacity(progress);
  const QMargins margins = shadowMargins();
  const QRectF badge(QPointF(margins.left(), margins.top()), QSizeF(badgeSize()));
  if (!ReduceMotion::enabled()) {
    // Halfway in, the scale is 0.88 + 0.12 * 0.5 = 0.94. The translations around the scaling make
    // the badge grow about its centre, not the widget's corner.
    const double scale = hiddenScale + (1 - hiddenScale) * progress;
    painter.translate(badge.center());
    painter.scale(scale, scale);
    painter.translate(-badge.center());
  }
  SoftShadow::paint(painter, badge, cornerRadius, QColor(0, 0, 0, int(std::lround(255 * shadowOpacity))), shadowBlur,
                    QPointF(0, shadowDrop));
  QPainterPath shape;
  shape.addRoundedRect(badge, cornerRadius, cornerRadius);
  QColor fill = Palette::canvas().current();
  fill.setAlphaF(float(fillOpacity));
  painter.fillPath(shape, fill);
  QColor outline = Palette::accent();
  outline.setAlphaF(float(outlineOpacity));
  painter.setPen(QPen(outline, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(badge.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
  painter.setPen(Palette::ink().current());
  painter.setFont(font());
  painter.drawText(badge, Qt::AlignCenter | Qt::TextSingleLine, label_);
}

ModifierShortcutHint::ModifierShortcutHint(QWidget* target, UIStore& ui, const SettingsStore& settings,
                                           const QString& designLabel, ShortcutHintModifier modifier,
                                           Qt::Alignment alignment)
    : QObject(target),
      target_(target),
      ui_(ui),
      settings_(settings),
      label_(ShortcutNotation::linuxLabel(designLabel)),
      modifier_(modifier),
      alignment_(alignment) {
  target->installEventFilter(this);
  connect(&ui_, &UIStore::changed, this, &ModifierShortcutHint::refresh);
  connect(&settings_, &SettingsStore::changed, this, &ModifierShortcutHint::refresh);
  // The key may already be held when the hint is made, so the state is settled now rather than at
  // the next change.
  refresh();
}

// The badge belongs to the window, not to this object, so it has to be deleted here. If the window
// went first, the QPointer is null and the delete does nothing.
ModifierShortcutHint::~ModifierShortcutHint() { delete badge_.data(); }

void ModifierShortcutHint::setHangsBelow(bool hangs) {
  if (hangsBelow_ == hangs) return;
  hangsBelow_ = hangs;
  if (badge_ && badge_->isVisible()) place();
}

void ModifierShortcutHint::setLabel(const QString& designLabel) {
  label_ = ShortcutNotation::linuxLabel(designLabel);
  // The badge is resized before refresh(), which places it by its new size.
  if (badge_) badge_->setLabel(label_);
  refresh();
}

bool ModifierShortcutHint::isVisible() const {
  const bool held = modifier_ == ShortcutHintModifier::command ? ui_.commandKeyHeld() : ui_.controlKeyHeld();
  return settings_.showModifierHoldHints() && !label_.isEmpty() && held;
}

bool ModifierShortcutHint::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange: refresh(); break;
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

void ModifierShortcutHint::refresh() {
  if (!target_) return;
  // A widget scrolled out of its parent's view has no key to show.
  const bool wanted = isVisible() && target_->isVisible() && !target_->visibleRegion().isEmpty();
  if (!wanted) {
    if (badge_ && badge_->isVisible()) badge_->setShown(false);
    return;
  }
  // Made the first time it is wanted: a window has dozens of hints, and measuring every badge
  // would hold up its first showing for a key the reader may never hold.
  if (!badge_) {
    badge_ = new ShortcutHintBadge(target_->window());
    badge_->setLabel(label_);
  }
  place();
  // Repeated refreshes, as while the target is being resized, move the badge without starting its
  // fade again.
  if (!badge_->isShown()) badge_->setShown(true);
}

void ModifierShortcutHint::place() {
  // The badge lives in the window, not in the decorated widget, so the widget's bounds never
  // clip it; the window changes when the widget moves to another one.
  QWidget* host = target_->window();
  // setParent() hides the widget, so isShown() is false afterwards and refresh() shows the badge
  // in its new window. This is why place() comes before that check.
  if (badge_->parentWidget() != host) badge_->setParent(host);
  const QRect within(target_->mapTo(host, QPoint(0, 0)), target_->size());
  QRect badge = aligned(badge_->badgeSize(), within, alignment_);
  // For a target in rows 0 to 29 the badge's top goes to 30, and the lift of 4 then brings it to
  // 26, over the bottom edge.
  if (hangsBelow_) badge.moveTop(within.bottom() + 1);
  if (!ReduceMotion::enabled()) badge.translate(0, -lift);
  // paintEvent() insets the badge by the same margins, so the drawn badge lands exactly on the
  // rectangle worked out here.
  badge_->setGeometry(badge.marginsAdded(badge_->shadowMargins()));
}
