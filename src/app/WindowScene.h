#pragma once

#include <QObject>
#include <QPointer>

class AppState;
// What the window's showing means to the application state: at every showing of its content the
// queued launch targets are routed and the workspace restore scheduled (both act once), and from
// the first showing on, every target queued later is routed as it arrives. Main thread only.
class WindowScene : public QObject {
  Q_OBJECT
 public:
  explicit WindowScene(AppState& state, QObject* parent = nullptr);

  void contentShown();
  // A URL handed to the window.
  void openURL(const QString& url);

 private:
  QPointer<AppState> state_;
  bool observingRouter_ = false;
};
