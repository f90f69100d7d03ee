#pragma once

#include <QMainWindow>
#include <QPointer>

#include <functional>

class AppState;
class QStackedLayout;
class StatusStore;

// The one application window: the top bar over the root view (set as the document view), whose
// command bar along the bottom shows the status, the reading position and the tools.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // The status reaches the reader through the root view's command bar, the toasts and the
  // history; the window itself shows none.
  explicit MainWindow(StatusStore& status, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The row across the top of the content (replacing the previous one).
  void setTopBar(QWidget* bar);
  QWidget* topBar() const { return topBar_; }
  // The document's view and the home shown in its place (each replacing the previous one).
  void setDocumentView(QWidget* view);
  void setHomeView(QWidget* home);
  // Shows the home in the document area, or the document view.
  void setHomeShown(bool shown);
  bool homeShown() const { return homeShown_; }
  // Keeps the home shown exactly while it takes the document area: no tab, nothing opening and
  // no workspace being restored.
  void followHome(AppState& state);
  // Asked before the window closes (and with it the application): false keeps it open.
  void setCloseGuard(std::function<bool()> guard) { closeGuard_ = std::move(guard); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void replaceInArea(QPointer<QWidget>& slot, QWidget* widget);
  void showArea();

  QPointer<StatusStore> status_;
  QPointer<QWidget> topBar_;
  QPointer<QWidget> documentView_;
  QPointer<QWidget> homeView_;
  QWidget* area_ = nullptr;
  QStackedLayout* areaLayout_ = nullptr;
  bool homeShown_ = false;
  std::function<bool()> closeGuard_;
};
