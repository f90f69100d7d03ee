#pragma once

#include <QMainWindow>
#include <QPointer>

class AppState;
class QHBoxLayout;
class QLabel;
class QStackedLayout;
class StatusStore;
class TarnwickPlainButton;
class XRayStore;

// The one application window: the top bar over the root view (set as the document view), and the
// status line with the viewport's page and zoom labels and the X-Ray button, with the narration player
// over it, until the command bar takes their place.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(StatusStore& status, QWidget* parent = nullptr);

  QLabel* statusLine() const { return statusLine_; }
  QLabel* viewportLabel() const { return viewportLabel_; }
  // "X-Ray": shows the docked X-Ray unfiltered, or closes it while shown; disabled while the index
  // is neither being built nor ready. Hidden until followXRay().
  TarnwickPlainButton* xrayButton() const { return xrayButton_; }
  void followXRay(XRayStore& xray);

  // The row across the top of the content (replacing the previous one).
  void setTopBar(QWidget* bar);
  QWidget* topBar() const { return topBar_; }
  // The narration player, centred over the status line (replacing the previous one). It shows
  // and hides itself; while hidden it takes no room.
  void setPlayerBar(QWidget* bar);
  QWidget* playerBar() const { return playerBar_; }
  // The document's view and the home shown in its place (each replacing the previous one).
  void setDocumentView(QWidget* view);
  void setHomeView(QWidget* home);
  // Shows the home in the document area, or the document view.
  void setHomeShown(bool shown);
  bool homeShown() const { return homeShown_; }
  // Keeps the home shown exactly while it takes the document area: no tab, nothing opening and
  // no workspace being restored.
  void followHome(AppState& state);
  void setViewportLabels(const QString& pageText, const QString& zoomText);

 private:
  void refreshStatus();
  void refreshXRayButton();
  void replaceInArea(QPointer<QWidget>& slot, QWidget* widget);
  void showArea();

  StatusStore& status_;
  QLabel* statusLine_ = nullptr;
  QLabel* viewportLabel_ = nullptr;
  TarnwickPlainButton* xrayButton_ = nullptr;
  QPointer<XRayStore> xray_;
  QPointer<QWidget> topBar_;
  QPointer<QWidget> playerBar_;
  QHBoxLayout* playerRow_ = nullptr;
  QPointer<QWidget> documentView_;
  QPointer<QWidget> homeView_;
  QWidget* area_ = nullptr;
  QStackedLayout* areaLayout_ = nullptr;
  bool homeShown_ = false;
};
