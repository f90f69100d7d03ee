#pragma once

#include "app/state/StatusStore.h"

#include <QColor>
#include <QWidget>

class ElidedLabel;
class QHBoxLayout;
class QLabel;

// What the two status toasts share: one row of a symbol and the event's message (12-point
// semibold, the palette's ink, one line, shortened in the middle) on a black rounded pill with a
// faint white border and a soft shadow, 12 of padding inside and 18 of room on either side. The
// pill stays black in both appearances. A toast shows one event and holds no other state.
class StatusToastView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int innerPadding = 12;
  static constexpr int outerPadding = 18;
  static constexpr double cornerRadius = 10;
  static constexpr double shadowOpacity = 0.24;
  static constexpr double shadowBlur = 10;
  static constexpr double shadowDrop = 5;
  // The symbol's point size (semibold).
  static constexpr int symbolPoints = 11;

  const StatusEvent& event() const { return event_; }
  void setEvent(const StatusEvent& event);

  // What the toast shows now: its symbol name and colour, and the message as drawn.
  const QString& symbol() const { return symbol_; }
  const QColor& symbolColor() const { return symbolColor_; }
  QString shownMessage() const;
  // The pill in the widget's coordinates (the rest is room for the shadow and the outer padding).
  QRect pillRect() const;

  QSize sizeHint() const override;
  // The size to give the toast where at most `width` is free: its hint, or, where its message
  // would be cut and it has a headline, as wide as the headline it shows in its place.
  QSize sizeWithin(int width) const;

 protected:
  struct Chrome {
    int spacing;
    int height;
    int maximumWidth;
    double backgroundOpacity;
    double borderOpacity;
  };

  StatusToastView(const StatusEvent& event, Chrome chrome, QWidget* parent);

  // The symbol and its colour for an event.
  virtual std::pair<QString, QColor> symbolFor(const StatusEvent& event) const = 0;
  // Called after every new event, for what a toast adds to the row.
  virtual void eventChanged() {}
  QHBoxLayout* row() const { return row_; }
  void refresh();

  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QMargins outerMargins() const;

  StatusEvent event_;
  Chrome chrome_;
  QHBoxLayout* row_ = nullptr;
  QLabel* icon_ = nullptr;
  ElidedLabel* message_ = nullptr;
  QString symbol_;
  QColor symbolColor_;
};
