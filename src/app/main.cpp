#include "app/AppState.h"
#include "app/LaunchTarget.h"
#include "app/StartupTrace.h"
#include "app/StatusStore.h"
#include "app/UIController.h"
#include "app/views/MainWindow.h"
#include "app/views/Theme.h"

#include <QApplication>

int main(int argc, char* argv[]) {
  startupMark(QStringLiteral("main begin"));
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Tarnwick"));
  QCoreApplication::setApplicationName(QStringLiteral("Tarnwick"));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Tarnwick"));
  QGuiApplication::setDesktopFileName(QStringLiteral("tarnwick"));

  Theme::apply(app, Appearance::dark);

  // Made before the window, which reads its stores; both live until the process ends.
  AppState state;
  // The controller flips the appearance; the widget layer repaints everything in it.
  state.uiController->setAppearanceHandler([&app](Appearance appearance) { Theme::apply(app, appearance); });
  MainWindow window(*state.statusStore);
  window.show();
  startupMark(QStringLiteral("window shown"));
  if (const std::optional<QString> target = launchTarget(QCoreApplication::arguments().mid(1))) {
    state.openTarget(*target);
  }
  return app.exec();
}
