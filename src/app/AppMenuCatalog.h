#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

// What the menus act on: one operation per distinct menu command. The application state answers
// through AppStateMenuTarget; tests answer with a spy.
class AppMenuTarget {
 public:
  virtual ~AppMenuTarget() = default;

  virtual void newTab() = 0;
  // The File menu's Quit (Ctrl+Q): ends the application once unsaved edits are settled.
  virtual void quit() = 0;
  virtual void presentOpenPanel() = 0;
  virtual void saveCurrentDocument() = 0;
  virtual void savePDFCopy() = 0;
  virtual void closeActiveTab() = 0;
  virtual void refreshCurrentDocument() = 0;
  virtual void requestActiveTabRename() = 0;
  virtual void revealCurrentDocumentInFinder() = 0;
  virtual void startVisualRegionSelection() = 0;

  virtual void toggleSpeedReader() = 0;
  virtual void toggleDocumentMap() = 0;
  virtual void openFind() = 0;
  virtual void toggleDarkMode() = 0;
  virtual void toggleAgentPanel() = 0;
  virtual void cyclePanelTab(bool reverse) = 0;

  virtual void selectNextTab() = 0;
  virtual void selectPreviousTab() = 0;
  virtual void nextPage() = 0;
  virtual void previousPage() = 0;
  // Back to where the last jump left, and forward again.
  virtual void goBack() = 0;
  virtual void goForward() = 0;
  virtual void zoomToFitWidth() = 0;
  virtual void zoomToFitPage() = 0;
  virtual void zoomIn() = 0;
  virtual void zoomOut() = 0;
  virtual void resetZoom() = 0;

  virtual void openFlashcardLibrary() = 0;
  virtual void startFlashcardReview() = 0;
  virtual void playCurrentPageVoice() = 0;
  virtual bool hasSelectedRegion() const = 0;
  virtual void speakSelectionOrPage() = 0;

  virtual void attachSelectedRegionToCommandBar() = 0;
  virtual void copySelectedRegionImage() = 0;
  virtual void copyOCRTextForSelectedRegion() = 0;
  virtual void speakOCRTextForSelectedRegion() = 0;
  virtual void readSelectedRegionWithSpeedReader() = 0;
  virtual void copyComments() = 0;
  virtual void openSettings() = 0;
  virtual void toggleHotkeysSheet() = 0;
  virtual void clearAllStateFromCommand() = 0;

  // The command bar: opened on a text, or on a command template (a ":" put in front unless it
  // has one), focused either way; nothing is run.
  virtual void openOmnibar(const QString& text) = 0;
  virtual void prefillCommandBar(const QString& commandTemplate) = 0;

  // Recent documents, newest first (at most max(limit, 1)), and opening one by its source.
  struct RecentDocument {
    QString title;
    QString source;
  };
  virtual QList<RecentDocument> recentDocuments(int limit) const = 0;
  virtual void openRecentDocument(const QString& source) = 0;
};

// A key with its modifiers: command is Ctrl here, option Alt, shift Shift.
struct AppMenuShortcut {
  QChar key;
  Qt::KeyboardModifiers modifiers;

  QKeySequence keySequence() const;
};

// One entry of a menu: an action, a command template for the command bar, the recent-documents
// submenu, or a divider.
struct AppMenuItem {
  struct Action {
    QString title;
    std::optional<AppMenuShortcut> shortcut;
    std::function<void(AppMenuTarget&)> perform;
  };
  struct CommandTemplate {
    QString title;
    // A command line without its leading colon; the trailing space stays for the argument.
    QString commandTemplate;
    std::optional<AppMenuShortcut> shortcut;
  };
  struct RecentDocuments {
    QString title;
    int limit = 16;
  };
  struct Divider {};

  std::variant<Action, CommandTemplate, RecentDocuments, Divider> kind;

  // The title shown, empty for a divider.
  QString title() const;
};

// A top-level menu. The five sections are built once, on first use, and never change.
struct AppMenuSection {
  QString id;
  QString title;
  QList<AppMenuItem> items;

  static const AppMenuSection& documents();
  static const AppMenuSection& reading();
  static const AppMenuSection& navigate();
  static const AppMenuSection& study();
  static const AppMenuSection& tools();
  // The five in menu order.
  static QList<const AppMenuSection*> all();
};
