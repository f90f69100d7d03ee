#pragma once

#include "app/views/controls/TarnwickPlainButton.h"
#include "settings_ui/views/SettingsBinding.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>

class ProgressTransition;
class TarnwickSettingsChoiceTile;

// One option of a settings choice: the id written into the setting when it is chosen (unique in
// its picker), the name always shown, a one-line explanation shown only on cards, and a symbol
// before the name.
struct SettingsChoice {
  QString id;
  QString title;
  std::optional<QString> detail;
  std::optional<QString> icon;
};

// A choice among a few named options, side by side as tiles of equal width: `cards` (a title, an
// optional detail line and a selection mark) or `compact` (a one-line segmented row). It keeps no
// state: the tile whose id equals the setting exactly is selected (none when nothing matches; the
// picker does not correct it), and a click writes that tile's id, even the one already chosen.
// The tiles follow the setting whenever its store changes.
class TarnwickSettingsChoicePicker : public QWidget {
  Q_OBJECT
 public:
  enum class Presentation { cards, compact };

  static constexpr int spacing = 8;
  static constexpr int padding = 4;
  static constexpr double cornerRadius = 10;

  TarnwickSettingsChoicePicker(SettingsBinding<QString> selection, QList<SettingsChoice> choices,
                               Presentation presentation, QWidget* parent = nullptr);

  Presentation presentation() const { return presentation_; }
  const QList<TarnwickSettingsChoiceTile*>& tiles() const { return tiles_; }

  // The container's background and outline now.
  static QColor backgroundColor();
  static QColor outlineColor();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void choose(const QString& id);
  void follow(bool animated);

  SettingsBinding<QString> selection_;
  Presentation presentation_;
  QList<TarnwickSettingsChoiceTile*> tiles_;
};

// One tile of the picker: a plain button that paints its rounded fill, outline, symbol, title,
// detail and selection mark in the colours of its state, easing between them over 0.15 s (at
// once under reduce motion). Its accessible name is the title, its value "Selected" or "Not
// selected".
class TarnwickSettingsChoiceTile : public TarnwickPlainButton {
  Q_OBJECT
 public:
  static constexpr double cornerRadius = 7;
  static constexpr int compactHeight = 32;
  static constexpr int cardMinimumHeight = 48;
  static constexpr std::chrono::milliseconds selectionDuration{150};

  TarnwickSettingsChoiceTile(SettingsChoice choice, TarnwickSettingsChoicePicker::Presentation presentation,
                             QWidget* parent = nullptr);

  const SettingsChoice& choice() const { return choice_; }
  bool isSelected() const { return selected_; }
  // Eases into the look of the state, or takes it at once.
  void setSelected(bool selected, bool animated);

  // What it draws now: fill, outline and text colour (between the two looks while easing), the
  // selection mark's symbol (cards only; empty in the compact row), the title and the detail as
  // they fit the present width on one line.
  QColor fillColor() const;
  QColor outlineColor() const;
  QColor foregroundColor() const;
  QString markSymbol() const;
  QString shownTitle() const;
  std::optional<QString> shownDetail() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  QSize labelSize() const override;
  void paintLabel(QPainter& painter, const QRectF& rect) override;

 private:
  struct Layout {
    QRectF icon;
    QRectF title;
    QRectF mark;
    QRectF detail;
  };
  Layout layoutIn(const QRectF& rect) const;
  bool isCard() const { return presentation_ == TarnwickSettingsChoicePicker::Presentation::cards; }

  SettingsChoice choice_;
  TarnwickSettingsChoicePicker::Presentation presentation_;
  bool selected_ = false;
  ProgressTransition* selection_ = nullptr;
};
