#pragma once

#include <QWidget>

class QLabel;

// The pill at the top of the document column while a region is being dragged out: a selection
// symbol, "Drag to select a visual region" and "Esc cancels". It has no controls (Escape is the
// keyboard layer's) and looks the same whatever the drag is for. Its fill is black at 0.72 in
// both appearances; only the text colours follow the appearance.
class RegionSelectionHint : public QWidget {
  Q_OBJECT
 public:
  static constexpr int pillHeight = 34;
  static constexpr int horizontalPadding = 12;
  static constexpr int spacing = 8;
  static constexpr double cornerRadius = 10;
  static constexpr double fillOpacity = 0.72;
  static constexpr double outlineOpacity = 0.24;
  static QString symbol() { return QStringLiteral("selection.pin.in.out"); }
  static QString title() { return QStringLiteral("Drag to select a visual region"); }
  static QString cancelHint() { return QStringLiteral("Esc cancels"); }

  explicit RegionSelectionHint(QWidget* parent = nullptr);

  QLabel* titleLabel() const { return title_; }
  QLabel* cancelLabel() const { return cancel_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void applyColours();

  QLabel* symbol_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* cancel_ = nullptr;
};
