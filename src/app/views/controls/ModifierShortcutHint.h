#pragma once

#include <QPointer>
#include <QWidget>

#include <chrono>

class ProgressTransition;
class SettingsStore;
class UIStore;

// Which held key shows a shortcut badge: command is Ctrl here, control is Meta.
enum class ShortcutHintModifier { command, control };

// The small rounded badge that shows a shortcut while its key is held: 9-point bold text in the
// palette's ink on its canvas at 0.82, at least 20 by 17 with 5 of room on either side of the
// text, a thin accent outline and a soft shadow. It fades in growing from 0.88 (only fading, and
// faster, with reduce motion on). It takes no pointer input and is hidden from accessibility.
class ShortcutHintBadge : public QWidget {
  Q_OBJECT
 public:
  static constexpr int minimumBadgeWidth = 20;
  static constexpr int minimumBadgeHeight = 17;
  static constexpr int horizontalPadding = 5;
  static constexpr double cornerRadius = 5;
  static constexpr double fillOpacity = 0.82;
  static constexpr double outlineOpacity = 0.62;
  static constexpr double shadowOpacity = 0.24;
  static constexpr double shadowBlur = 5;
  static constexpr double shadowDrop = 2;
  static constexpr double hiddenScale = 0.88;
  static constexpr std::chrono::milliseconds transitionDuration{140};
  static constexpr std::chrono::milliseconds reducedTransitionDuration{80};

  explicit ShortcutHintBadge(QWidget* parent = nullptr);

  const QString& label() const { return label_; }
  void setLabel(const QString& label);
  // The rounded badge itself; the widget is larger by the shadow's margins.
  QSize badgeSize() const;
  QMargins shadowMargins() const;

  // Fades in, or fades out and then hides.
  void setShown(bool shown);
  bool isShown() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString label_;
  ProgressTransition* transition_ = nullptr;
};

// Puts a shortcut badge on any widget without touching its layout: while the setting
// showModifierHoldHints is on, the label is not empty (spaces count) and the chosen key is held,
// the badge sits over the widget at the given alignment, lifted 4 pixels (not with reduce motion),
// above everything else in the window. The label is given as the design writes it ("⌘⇧R") and
// shown in Linux notation ("Ctrl+Shift+R"). Owned by the widget it decorates. Main thread only.
class ModifierShortcutHint : public QObject {
  Q_OBJECT
 public:
  static constexpr int lift = 4;

  ModifierShortcutHint(QWidget* target, UIStore& ui, const SettingsStore& settings, const QString& designLabel,
                       ShortcutHintModifier modifier, Qt::Alignment alignment = Qt::AlignCenter);
  ~ModifierShortcutHint() override;

  // The label as shown.
  const QString& label() const { return label_; }
  void setLabel(const QString& designLabel);

  // The badge is wanted: the setting is on, the label is not empty and the key is held.
  bool isVisible() const;
  // The badge hangs from the widget's bottom edge instead of sitting on it (at the alignment's
  // horizontal place, its lift overlapping that edge): for a widget whose every part is wanted
  // while the key is held, such as a tab's title and close button.
  void setHangsBelow(bool hangs);
  // Null until the badge is first wanted.
  ShortcutHintBadge* badge() const { return badge_; }
  // Shows, hides or places the badge again for where the widget now is: for a widget moved with
  // its parent, which sends it no move of its own (a tab in a scrolled strip).
  void refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();

  QPointer<QWidget> target_;
  UIStore& ui_;
  const SettingsStore& settings_;
  QString label_;
  ShortcutHintModifier modifier_;
  Qt::Alignment alignment_;
  bool hangsBelow_ = false;
  QPointer<ShortcutHintBadge> badge_;
};
