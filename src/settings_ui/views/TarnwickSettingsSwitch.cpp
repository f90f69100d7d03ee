/*
 * Shows a boolean setting as a sliding switch. The binding holds the setting's value, while the
 * knob's transition, running from 0 for off to 1 for on, places the knob and blends the colours. A
 * click goes through flip, which animates and writes; a change in the store goes through follow,
 * which brings the knob and the accessible value into line.
 */
#include "settings_ui/views/TarnwickSettingsSwitch.h"

#include "app/style/Palette.h"
#include "app/views/controls/ProgressTransition.h"
#include "settings_ui/views/SettingsAccessible.h"
#include "settings_ui/views/SettingsPaint.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

TarnwickSettingsSwitch::TarnwickSettingsSwitch(SettingsBinding<bool> value, QWidget* parent)
    : TarnwickPlainButton(QString(), parent), value_(std::move(value)) {
  SettingsAccessible::install();
  setObjectName(QStringLiteral("settingsSwitch"));
  setFixedSize(switchWidth, switchHeight);
  setFocusPolicy(Qt::TabFocus);
  knob_ = new ProgressTransition(this, [this](double) { update(); });
  connect(this, &QAbstractButton::clicked, this, &TarnwickSettingsSwitch::flip);
  // A binding may come without a store; the switch then updates on its own clicks only.
  if (value_.store) connect(value_.store.data(), &Store::changed, this, &TarnwickSettingsSwitch::follow);
  follow();
}

// A binding without a read function counts as off.
bool TarnwickSettingsSwitch::isOn() const { return value_.read && value_.read(); }

Motion TarnwickSettingsSwitch::knobMotion() {
  return Motion::spring(responseSeconds, dampingFraction).unlessMotionReduced();
}

void TarnwickSettingsSwitch::flip() {
  const bool on = !isOn();
  // The knob heads there first, so the store's announcement finds it on its way.
  knob_->moveTo(on ? 1 : 0, knobMotion());
  if (value_.write) value_.write(on);
  // Needed when no store announces the write. If the value did not take, isOn still gives the old
  // one and the knob jumps back.
  follow();
}

void TarnwickSettingsSwitch::follow() {
  const bool on = isOn();
  SettingsAccessible::setValue(this, on ? QStringLiteral("On") : QStringLiteral("Off"));
  // A change made elsewhere (a reload) shows at once; a move already heading there goes on.
  const double target = on ? 1 : 0;
  // Compares targets, not positions: a knob at 0.4 on its way to 1 is left to finish.
  if (knob_->target() != target) knob_->moveTo(target, Motion::none());
  update();
}

double TarnwickSettingsSwitch::knobPosition() const { return knob_->value(); }

QColor TarnwickSettingsSwitch::trackColor() const {
  return SettingsPaint::mixed(SettingsPaint::tone(Palette::canvas(), 0.82), SettingsPaint::accent(0.88),
                              knob_->value());
}

QColor TarnwickSettingsSwitch::outlineColor() const {
  return SettingsPaint::mixed(SettingsPaint::tone(Palette::hairline(), 0.92), SettingsPaint::accent(0.82),
                              knob_->value());
}

QColor TarnwickSettingsSwitch::knobColor() const {
  return SettingsPaint::mixed(Palette::mutedInk().current(), QColor::fromRgbF(0, 0, 0, 0.82f), knob_->value());
}

QRectF TarnwickSettingsSwitch::knobRect() const {
  // With a switch of 40 by 22 and an inset of 3, say, the knob is 16 across and travels 18, so
  // halfway it starts at 3 + 9 = 12.
  const double side = switchHeight - 2 * knobInset;
  const double travel = switchWidth - 2 * knobInset - side;
  return QRectF(knobInset + travel * knob_->value(), knobInset, side, side);
}

void TarnwickSettingsSwitch::paintLabel(QPainter& painter, const QRectF& rect) {
  const QRectF capsule(rect.topLeft(), QSizeF(switchWidth, switchHeight));
  SettingsPaint::roundedTile(painter, capsule, capsule.height() / 2, trackColor(), outlineColor());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF knob = knobRect().translated(rect.topLeft());
  // The knob's soft shadow: black at 24 %, 2 across, 1 down.
  const QRectF shadow = knob.translated(0, 1).adjusted(-2, -2, 2, 2);
  QRadialGradient fade(shadow.center(), shadow.width() / 2);
  // For a knob 16 across the shadow is 20, so the fade starts at 16 / 20 = 0.8 of the radius and
  // reaches nothing at the rim.
  fade.setColorAt(knob.width() / shadow.width(), QColor::fromRgbF(0, 0, 0, 0.24f));
  fade.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0));
  painter.setPen(Qt::NoPen);
  painter.setBrush(fade);
  painter.drawEllipse(shadow);
  painter.setBrush(knobColor());
  painter.drawEllipse(knob);
  painter.restore();
}
