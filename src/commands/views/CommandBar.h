#pragma once

#include "commands/CommandPaletteItem.h"
#include "commands/CommandRouter.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class AppState;
class AudioPlayerBar;
class ElidedLabel;
class ModifierShortcutHint;
class TarnwickIconButton;
class TarnwickPlainButton;
class QSpacerItem;
class XRayStore;

// The status and tool strip along the bottom of the window, under the document area and the
// activity bar: the question-chips toggle, the open document, its passage-thread count, then,
// never compressed, the page and zoom (each opening the omnibar with its command), the X-Ray, the
// status history and the tools (narration, speed reader, theme, activity bar, settings, omnibar,
// shortcut sheet), with the narration player in the middle while it is shown. It has no text field and binds
// no keys: commands are typed in the omnibar, which its buttons open pre-filled. Every click calls
// an action of the application state or writes a store; the bar keeps no state but the suggestions
// it reads for the command text each time it comes on screen. Main thread only.
class CommandBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int stripHeight = 32;
  static constexpr int ruleHeight = 1;
  static constexpr int spacing = 12;
  static constexpr int inset = 9;
  static constexpr int groupHeight = 28;
  static constexpr int buttonSize = 26;
  static constexpr int documentLabelMaxWidth = 260;
  static constexpr int suggestionLimit = 5;

  explicit CommandBar(AppState& state, QWidget* parent = nullptr);

  // Opens the omnibar with exactly this text (a trailing space kept) and gives its field the keyboard.
  void prefillOmnibar(const QString& text);

  // The page label as shown: the viewport's "p.12/300" (or "c.3/10") read as "12 of 300".
  static QString pageLabelText(const QString& viewportPageText);
  // The X-Ray button's tooltip and accessible value for the store as it is.
  static QString xrayHelpText(const XRayStore& xray);
  static QString xrayAccessibilityValue(const XRayStore& xray);

  TarnwickPlainButton* chipsToggle() const { return chipsToggle_; }
  ElidedLabel* documentTitle() const { return documentTitle_; }
  QWidget* documentLabel() const { return documentLabel_; }
  TarnwickPlainButton* threadCounter() const { return threadCounter_; }
  QWidget* rightGroup() const { return rightGroup_; }
  TarnwickPlainButton* pageButton() const { return pageButton_; }
  TarnwickPlainButton* zoomButton() const { return zoomButton_; }
  TarnwickIconButton* xrayButton() const { return xrayButton_; }
  TarnwickIconButton* statusButton() const { return statusButton_; }
  // The tools in their order: audio, speed reader, theme, activity bar, settings, omnibar, and the
  // shortcut sheet.
  const QList<TarnwickIconButton*>& toolButtons() const { return toolButtons_; }
  // A tool's shortcut badge; null for a tool without one.
  ModifierShortcutHint* toolHint(int index) const;
  AudioPlayerBar* playerBar() const { return playerBar_; }
  // What the command router suggested for the command text when the bar last came on screen.
  const QList<CommandPaletteItem>& cachedSuggestions() const { return cachedSuggestions_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TarnwickIconButton* addTool(const QString& symbol, const QString& label, const QString& designShortcut);
  TarnwickPlainButton* addPrefillButton(const QString& prefill, const QString& help);
  void refresh();
  void refreshXRay();
  // The open document's passage threads; the counter shows only for one or more.
  void refreshThreadCount();
  void placePlayerBar();

  QPointer<AppState> state_;
  CommandRouter router_;
  TarnwickPlainButton* chipsToggle_ = nullptr;
  QWidget* documentLabel_ = nullptr;
  ElidedLabel* documentTitle_ = nullptr;
  TarnwickPlainButton* threadCounter_ = nullptr;
  QWidget* rightGroup_ = nullptr;
  TarnwickPlainButton* pageButton_ = nullptr;
  TarnwickPlainButton* zoomButton_ = nullptr;
  TarnwickIconButton* xrayButton_ = nullptr;
  TarnwickIconButton* statusButton_ = nullptr;
  QList<TarnwickIconButton*> toolButtons_;
  QList<ModifierShortcutHint*> toolHints_;
  AudioPlayerBar* playerBar_ = nullptr;
  // The room between the document label and the right group, the player's while it shows.
  QSpacerItem* gap_ = nullptr;
  static constexpr int minimumGap = 6;
  bool placingPlayer_ = false;
  QList<CommandPaletteItem> cachedSuggestions_;
};
