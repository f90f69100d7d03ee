#pragma once

#include "ai/ProviderNeed.h"
#include "settings_ui/views/SettingsBinding.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class AppState;
class ElidedLabel;
class QScrollArea;
class QVBoxLayout;
class SettingsKokoroTest;
class SettingsStore;
class ToneLabel;
class UIStore;

// The settings window: the root view's modal while the active modal is the settings. A header
// with the title and the close button, the sidebar of the eight tabs, the selected tab's heading
// and body in a scrolling column, and a footer with the settings status line, Cancel and Save
// Settings. Every control writes its setting at once; Save Settings writes the settings file and
// closes only when that worked; Cancel and the close button close without saving (the application
// state then reloads the file, so only saved values stay in effect). Each opening makes the view
// afresh, so it starts on General, or on the tab and card the application state was asked for. At most 960 by 700; a
// smaller window gets a smaller panel.
class SettingsView : public QWidget {
  Q_OBJECT
 public:
  enum class SettingsTab { general, intelligence, agent, quiz, live, audio, hotkeys, orp };

  static constexpr int panelWidth = 960;
  static constexpr int panelHeight = 700;
  static constexpr int headerHeight = 60;
  static constexpr int footerHeight = 52;
  static constexpr int sidebarWidth = 210;
  static constexpr int columnWidth = 720;
  static constexpr double cornerRadius = 10;

  // The tabs in the sidebar's order.
  static const QList<SettingsTab>& tabs();
  // A tab's identity ("general", ..., "orp") and the tab of exactly one of those names.
  static QString rawValue(SettingsTab tab);
  static std::optional<SettingsTab> tabNamed(const QString& rawValue);
  static QString title(SettingsTab tab);
  static QString icon(SettingsTab tab);
  static QString subtitle(SettingsTab tab);

  explicit SettingsView(AppState& state, QWidget* parent = nullptr);

  SettingsTab selectedTab() const { return selectedTab_; }
  // Shows a tab; the tab already shown stays as it is.
  void selectTab(SettingsTab tab);
  // Shows the tab a target names and, in the Agent tab, the provider's card with its key field
  // focused.
  void showCard(const SettingsCardTarget& card);
  QWidget* tabBody() const { return body_; }
  // The Kokoro voice test, which lasts while the window is open.
  SettingsKokoroTest& kokoroTest() const { return *kokoroTest_; }

  // The close button and Cancel: closes the window, reports nothing.
  void closeWindow();
  // Save Settings: saves and closes; a failed save keeps the window on its tab with the reason
  // in the footer.
  void saveSettings();

  // A switch row of a tab's card: the label's texts at the leading edge, the switch bound to
  // `isOn` at the trailing edge, vertically centred.
  static QWidget* labeledToggleRow(SettingsBinding<bool> isOn, QWidget* label, QWidget* parent = nullptr);
  // The label of the General and Speed Reading rows: the title (11-point semibold, primary text)
  // over the detail (10-point, secondary text, wrapping).
  static QWidget* toggleRowLabel(const QString& title, const QString& detail, QWidget* parent = nullptr);

  QSize sizeHint() const override { return QSize(panelWidth, panelHeight); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* makeHeader();
  QWidget* makeSidebar();
  QWidget* makeContentArea();
  QWidget* makeFooter();
  QWidget* makeTabHeading();
  QWidget* makeTabBody(SettingsTab tab);
  QWidget* speedReadingTab();
  void showSelectedTab();
  void followStatus();
  void takeRequestedCard();

  QPointer<AppState> state_;
  SettingsStore& settings_;
  UIStore& ui_;
  SettingsTab selectedTab_ = SettingsTab::general;
  SettingsKokoroTest* kokoroTest_ = nullptr;
  QList<QWidget*> sidebarButtons_;
  ToneLabel* headerSubtitle_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QWidget* heading_ = nullptr;
  QWidget* body_ = nullptr;
  ElidedLabel* status_ = nullptr;
};
