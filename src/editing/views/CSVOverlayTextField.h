#pragma once

#include <QLineEdit>

#include <functional>

// The one-line editor laid over a cell of the CSV grid while it is edited. Escape runs `onEscape`
// (nothing without one); Return, keypad Enter, Tab and Shift+Tab, and losing the focus end the
// edit through `onEndEditing`.
class CSVOverlayTextField : public QLineEdit {
  Q_OBJECT
 public:
  explicit CSVOverlayTextField(QWidget* parent = nullptr);

  std::function<void()> onEscape;
  std::function<void()> onEndEditing;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void endEditing();
};
