#pragma once

#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/views/RootViewSlots.h"
#include "persistence/SettingsStore.h"
#include "settings_ui/views/SettingsView.h"
#include "shell/views/RootView.h"
#include "shell/views/ViewSlots.h"
#include "support/FakeFilePanels.h"
#include "support/ManualClockFixture.h"
#include "support/ScopedEnvironment.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <memory>

// The settings window as the root view shows it: the application state with fake file dialogs,
// the registered views, and a root view whose modal slot makes the window at each opening.
class SettingsWindowFixture : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    environment.set("TARNWICK_REDUCE_MOTION", "1");
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    auto dialogs = std::make_unique<FakeFilePanels>();
    panels = dialogs.get();
    state->setFilePanels(std::move(dialogs));
    registerRootViews(viewSlots, *state);
    RootViewEnvironment root;
    root.ui = state->ui.get();
    root.documents = state->documents.get();
    root.status = state->statusStore.get();
    root.settings = state->settings.get();
    root.viewSlots = &viewSlots;
    root.documentStack = new QWidget;
    root.activityActions.ui = state->ui.get();
    root.activityActions.status = state->statusStore.get();
    rootView = std::make_unique<RootView>(root);
    rootView->resize(1200, 820);
    rootView->show();
  }
  void TearDown() override {
    rootView.reset();
    state.reset();
    ManualClockTest::TearDown();
  }

  // The settings file holding exactly these lines.
  static void writeSettingsFile(const QByteArray& text) {
    QDir().mkpath(SettingsStore::settingsFolderPath());
    QFile file(SettingsStore::settingsFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
  }
  static QByteArray settingsFileText() {
    QFile file(SettingsStore::settingsFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  SettingsView* open() {
    state->openSettings();
    QCoreApplication::processEvents();
    return view();
  }
  SettingsView* view() const { return qobject_cast<SettingsView*>(rootView->documentArea()->modal()); }
  template <typename Widget = QAbstractButton>
  Widget* named(const char* name) const {
    return view() ? view()->findChild<Widget*>(QLatin1String(name)) : nullptr;
  }
  QAbstractButton* sidebarTab(const char* rawValue) const {
    if (!view()) return nullptr;
    for (QAbstractButton* button : view()->findChildren<QAbstractButton*>("settingsTab")) {
      if (button->property("tab").toString() == QLatin1String(rawValue)) return button;
    }
    return nullptr;
  }
  qsizetype eventCount() const { return state->statusStore->events().size(); }

  ScopedEnvironment environment;
  std::unique_ptr<AppState> state;
  FakeFilePanels* panels = nullptr;
  ViewSlots viewSlots;
  std::unique_ptr<RootView> rootView;
};
