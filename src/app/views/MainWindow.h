#pragma once

#include <QMainWindow>
#include <QPointer>

class QLabel;
class StatusStore;

// The one application window. For now it holds the document view and the status line with the
// viewport's page and zoom labels; the root view fills the rest later.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(StatusStore& status, QWidget* parent = nullptr);

  QLabel* statusLine() const { return statusLine_; }
  QLabel* viewportLabel() const { return viewportLabel_; }

  // Puts the document's view above the status line (replacing the previous one).
  void setDocumentView(QWidget* view);
  void setViewportLabels(const QString& pageText, const QString& zoomText);

 private:
  void refreshStatus();

  StatusStore& status_;
  QLabel* statusLine_ = nullptr;
  QLabel* viewportLabel_ = nullptr;
  QPointer<QWidget> documentView_;
};
