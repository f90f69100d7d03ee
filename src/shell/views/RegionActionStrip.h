#pragma once

#include "shell/views/RegionPanelView.h"

#include <QList>
#include <QString>

#include <functional>

class ActivitySpinner;
class ModifierShortcutHint;
class QLabel;
class SettingsStore;
class StatusStore;
class TarnwickPlainButton;
class UIStore;

// The toolbar of a selected page region: "Region p." and its page, a spinner with "OCR" while
// the region's text is being read, and seven buttons that hand the region to the application's
// region actions. While reading, Copy Text, Copy Image, Speak and Read are disabled, greyed and
// show no shortcut badge; Ask, Float and Clear always work. It holds no state of its own.
class RegionActionStrip : public RegionPanelView {
  Q_OBJECT
 public:
  static constexpr int topPadding = 16;
  static constexpr int buttonHeight = 26;
  static Chrome panelChrome() { return {10, 36, 6, 0.96, 0.34, 0.18, 12, 6}; }

  // The region actions of the application state; each may be left empty.
  struct Actions {
    std::function<void()> attachSelectedRegionToCommandBar;
    std::function<void()> copyOCRTextForSelectedRegion;
    std::function<void()> copySelectedRegionImage;
    std::function<void()> floatSelectedRegion;
    std::function<void()> speakOCRTextForSelectedRegion;
    std::function<void()> readSelectedRegionWithSpeedReader;
    std::function<void()> clearSelectedRegion;
  };

  // One button as the strip shows it: the badge is written as the design labels it ("⌘⇧O").
  struct Item {
    QString title;
    QString symbol;
    QString help;
    QString badge;
    bool disabledWhileBusy = false;
  };
  static const QList<Item>& items();

  RegionActionStrip(UIStore& ui, StatusStore& status, const SettingsStore& settings, Actions actions,
                    QWidget* parent = nullptr);

  QString regionText() const;
  bool showsBusyIndicator() const;
  // The button with the title, and its shortcut badge; null for another title.
  TarnwickPlainButton* button(const QString& title) const;
  ModifierShortcutHint* shortcutHint(const QString& title) const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void sync();
  void run(int index);

  UIStore& ui_;
  StatusStore& status_;
  Actions actions_;
  QLabel* regionSymbol_ = nullptr;
  QLabel* regionLabel_ = nullptr;
  ActivitySpinner* spinner_ = nullptr;
  QLabel* busyLabel_ = nullptr;
  QList<TarnwickPlainButton*> buttons_;
  QList<ModifierShortcutHint*> hints_;
};
