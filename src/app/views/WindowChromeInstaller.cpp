/*
 * Fills a struct with two callbacks for the application state: one lists the main windows, the
 * other builds a top bar for one of them.
 */
#include "app/views/WindowChromeInstaller.h"

#include "app/views/MainWindow.h"
#include "viewer/views/TopBarView.h"

#include <QApplication>

AppState::WindowChrome windowChromeInstaller(AppState& state) {
  AppState::WindowChrome chrome;
  chrome.titledWindows = [] {
    QList<QObject*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->windowType() == Qt::Window && qobject_cast<MainWindow*>(widget)) windows << widget;
    }
    return windows;
  };
  // The guarded pointer turns null when the state is destroyed, so a late call returns null
  // instead of using a dead reference.
  QPointer<AppState> weakState(&state);
  chrome.installTopBar = [weakState](QObject* window) -> QObject* {
    auto* main = qobject_cast<MainWindow*>(window);
    if (!main || !weakState) return nullptr;
    auto* bar = new TopBarView(*weakState, Clock::shared(), main);
    main->setTopBar(bar);
    return bar;
  };
  return chrome;
}
