#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class SettingsStore;
struct HotkeyItem;

// A shortcut's keys on one line in the accent: at its 11-point size when they fit, shrunk down to
// four fifths of it when they do not, and cut at the end only beyond that.
class SettingsShortcutKeyLabel : public QWidget {
  Q_OBJECT
 public:
  static constexpr double minimumScale = 0.8;

  explicit SettingsShortcutKeyLabel(const QString& keys, QWidget* parent = nullptr);

  const QString& keys() const { return keys_; }
  // The size the keys are drawn at now, as a share of 11 points, and the text as drawn.
  double shownScale() const;
  QString shownText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont fontAt(double scale) const;

  QString keys_;
};

// One card of the shortcut grid: the keys over what they do, on the well colour in a 9-point
// rounded border. Screen readers hear "description: keys".
class SettingsShortcutCard : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsShortcutCard(const HotkeyItem& item, QWidget* parent = nullptr);

  SettingsShortcutKeyLabel* keyLabel() const { return key_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SettingsShortcutKeyLabel* key_ = nullptr;
};

// The Hotkeys tab: its heading, the note that shortcuts are read-only, the switch for the hints
// shown while a modifier is held (kept in the user preferences the moment it changes), and the
// two-column grid of the 40 shortcuts in the reference's order, row by row.
class SettingsHotkeysTab : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsHotkeysTab(SettingsStore& settings, QWidget* parent = nullptr);

  const QList<SettingsShortcutCard*>& cards() const { return cards_; }

 private:
  QList<SettingsShortcutCard*> cards_;
};
