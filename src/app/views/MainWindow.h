#pragma once

#include <QMainWindow>
#include <QPointer>

class QLabel;
class StatusStore;

// The one application window. For now it holds the status line; the root view fills the rest.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(StatusStore& status, QWidget* parent = nullptr);

  QLabel* statusLine() const { return statusLine_; }

 private:
  void refreshStatus();

  StatusStore& status_;
  QLabel* statusLine_ = nullptr;
};
