#pragma once

#include "base/Clock.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

// The program's side of launching: it queues the launch target, places and sizes the one main
// window shortly after launch, and takes what a later start of the program hands over. Main
// thread only.
class AppDelegate : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds configureDelay{50};
  static constexpr std::chrono::milliseconds consolidateDelay{300};

  // `openURL` opens one of our own URLs handed over by another start of the program.
  explicit AppDelegate(std::function<void(const QString& url)> openURL, Clock& clock = Clock::shared(),
                       QObject* parent = nullptr);

  // Queues the launch target, then sizes the window after 0.05 s and keeps only the primary
  // window after 0.3 s.
  void applicationDidFinishLaunching(const std::optional<QString>& launchTarget);
  // Targets handed over: "tarnwick:" URLs open as URLs, everything else is queued as a launch
  // target; then the primary window is placed and brought forward at once.
  void openURLs(const QStringList& targets);

  // Minimum size, the first-pass size and keeping the window on its screen.
  void configurePrimaryWindow();
  // Closes every visible main window but the primary one and brings that forward.
  void consolidateWindows();
  void focusPrimaryWindow();

  QWidget* primaryWindow() const { return primaryWindow_; }

 private:
  std::function<void(const QString&)> openURL_;
  Clock& clock_;
  bool didInitialWindowSetup_ = false;
  QPointer<QWidget> primaryWindow_;
};
