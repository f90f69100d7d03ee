#pragma once

#include "app/views/controls/Motion.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "settings_ui/views/SettingsBinding.h"

class ProgressTransition;

// The settings window's on/off switch: a 38 by 22 capsule in the accent when on, with a 16-point
// knob that a click moves across on a spring (at once under reduce motion). It has no text of its
// own (its row shows the title), the whole capsule is the hit area, and its accessible value is
// "On" or "Off". It keeps no state: it shows the setting and follows its store's changes at once.
class TarnwickSettingsSwitch : public TarnwickPlainButton {
  Q_OBJECT
 public:
  static constexpr int switchWidth = 38;
  static constexpr int switchHeight = 22;
  static constexpr int knobInset = 3;
  static constexpr double responseSeconds = 0.28;
  static constexpr double dampingFraction = 0.94;

  explicit TarnwickSettingsSwitch(SettingsBinding<bool> value, QWidget* parent = nullptr);

  bool isOn() const;
  // How far the knob is across, 0 at the leading end and 1 at the trailing end; a spring may pass
  // 1 or 0 a little on its way.
  double knobPosition() const;
  // What it draws now.
  QColor trackColor() const;
  QColor outlineColor() const;
  QColor knobColor() const;
  QRectF knobRect() const;

  // The motion a click moves the knob with.
  static Motion knobMotion();

 protected:
  QSize labelSize() const override { return QSize(switchWidth, switchHeight); }
  void paintLabel(QPainter& painter, const QRectF& rect) override;

 private:
  void flip();
  void follow();

  SettingsBinding<bool> value_;
  ProgressTransition* knob_ = nullptr;
};
