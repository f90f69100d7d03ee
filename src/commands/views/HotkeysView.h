#pragma once

#include <QList>
#include <QWidget>

class UIStore;

// The "Keyboard Shortcuts" sheet, the root window's modal while the active modal is the hotkeys:
// the keyboard reference in two columns filled row by row (each at least 260 wide), in a scrolling
// area of a fixed 760 by 360 sheet; its close button leaves no modal.
class HotkeysView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int sheetWidth = 760;
  static constexpr int sheetHeight = 360;
  static constexpr int keyColumnWidth = 130;
  // The height of a one-line row; a row whose texts wrap grows, padded this much above and below.
  static constexpr int rowHeight = 28;
  static constexpr int rowPadding = 6;

  explicit HotkeysView(UIStore& ui, QWidget* parent = nullptr);

  // The rows in the reference's order.
  const QList<QWidget*>& rows() const { return rows_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  UIStore& ui_;
  QList<QWidget*> rows_;
};
