/*
 * Runs the settings window inside a full root view and gives tests a way to reach its widgets. A
 * test writes the settings file first if it needs one, then calls open(), which reads that file,
 * and finds widgets by object name. view() asks the root view each time, so it turns null once the
 * window closes, and named() with it.
 */
#pragma once

#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "persistence/SettingsStore.h"
#include "settings_ui/views/SettingsView.h"
#include "shell/views/RootView.h"
#include "shell/views/ViewSlots.h"
#include "support/FakeFilePanels.h"
#include "support/InWindowFixture.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <memory>

// The settings window as the root view shows it: the application state with fake file dialogs,
// the registered views, and a root view whose modal slot makes the window at each opening.
class SettingsWindowFixture : public InWindowTest {
 protected:
  WindowParts parts() const override {
    return {.size = {1200, 820},
            .documentArea = WindowParts::DocumentArea::empty,
            .environment = {{"TARNWICK_REDUCE_MOTION", "1"}}};
  }
  void SetUp() override {
    InWindowTest::SetUp();
    auto dialogs = std::make_unique<FakeFilePanels>();
    // The raw pointer is taken before the move, after which the application state owns the fake.
    panels = dialogs.get();
    state->setFilePanels(std::move(dialogs));
  }

  // The settings file holding exactly these lines.
  static void writeSettingsFile(const QByteArray& text) {
    // Opening a file for writing does not create its folder, so the folder is made first.
    QDir().mkpath(SettingsStore::settingsFolderPath());
    QFile file(SettingsStore::settingsFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
  }
  static QByteArray settingsFileText() {
    QFile file(SettingsStore::settingsFilePath());
    // A file that is missing or cannot be read gives empty bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  SettingsView* open() {
    state->openSettings();
    // Lets the root view put the window in place before view() looks for it.
    QCoreApplication::processEvents();
    return view();
  }
  // Null when no modal is up and also when the modal is another view.
  SettingsView* view() const { return qobject_cast<SettingsView*>(root->documentArea()->modal()); }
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

  FakeFilePanels* panels = nullptr;
};
