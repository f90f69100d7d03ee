#pragma once

#include "app/style/Palette.h"
#include "base/Clock.h"
#include "documents/TabRenameRequest.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class AppState;
class ElidedLabel;
class ModifierShortcutHint;
class QHBoxLayout;
class QLineEdit;
class QMenu;
class QScrollArea;
class TarnwickPlainButton;
struct DocumentTabState;

// One tab of the strip: the type icon, the title (or the rename field while it is renamed), a dot
// while its document holds unsaved edits, and the close area, on a rounded fill by its state. It only draws what the
// strip gives it and tells the strip what the pointer and keyboard did; the strip decides.
class TopBarTabView : public QWidget {
  Q_OBJECT
 public:
  // A tab is in exactly one: active, else hovered, else other.
  enum class State { active, hovered, other };

  static constexpr int tabHeight = 28;
  static constexpr int leadingPadding = 9;
  static constexpr int trailingPadding = 5;
  static constexpr int spacing = 6;
  static constexpr int minimumTitleWidth = 48;
  static constexpr int maximumTitleWidth = 180;
  static constexpr int closeSide = 16;
  static constexpr double cornerRadius = 6;

  TopBarTabView(const QUuid& id, AppState& state, QWidget* parent = nullptr);

  const QUuid& id() const { return id_; }
  State state() const { return state_; }
  bool isEditing() const { return editing_; }
  // The tab's title, or its source when the title is empty.
  QString shownTitle() const;
  const QString& iconName() const { return iconName_; }
  // The close button is shown on the active and the hovered tab; its room is kept on the others.
  bool closeButtonShown() const;

  ElidedLabel* titleLabel() const { return title_; }
  // The field exists while the tab is being renamed.
  QLineEdit* renameField() const { return renameField_; }
  TarnwickPlainButton* closeButton() const { return closeButton_; }
  ModifierShortcutHint* shortcutHint() const { return hint_; }
  // The dot of unsaved edits; shown while the tab's editing session holds any.
  QWidget* unsavedMark() const { return unsavedMark_; }
  bool showsUnsaved() const { return !unsavedMark_->isHidden(); }

  // Shows the tab in this state, with the Ctrl digit that selects it (0: none); while editing, the
  // field shows `editingName`; `unsaved` shows the dot of unsaved edits.
  void apply(const DocumentTabState& tab, int digit, State state, bool editing, const QString& editingName,
             bool unsaved = false);
  // Gives the rename field the keyboard focus.
  void focusRenameField();

  // The colours of each state: the icon and title, the fill behind the tab, the close glyph.
  static DynamicColor textColor(State state);
  static std::optional<DynamicColor> fillColor(State state);
  static DynamicColor closeColor(State state);

 signals:
  void hoverChanged(bool hovering);
  void tapped();
  void closeClicked();
  void renameEdited(const QString& text);
  void renameSubmitted();
  void renameCancelled();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class IconView;
  // What apply() was last given.
  struct Shown {
    QString title;
    QString source;
    QString docType;
    int digit = 0;
    State state = State::other;
    bool editing = false;
    QString editingName;
    bool unsaved = false;
    bool operator==(const Shown&) const = default;
  };
  void setEditing(bool editing, const QString& editingName);
  void styleRenameField();

  QUuid id_;
  std::optional<Shown> shown_;
  State state_ = State::other;
  bool editing_ = false;
  bool pressed_ = false;
  QString titleText_;
  QString source_;
  QString iconName_;
  IconView* icon_ = nullptr;
  ElidedLabel* title_ = nullptr;
  QWidget* unsavedMark_ = nullptr;
  QLineEdit* renameField_ = nullptr;
  TarnwickPlainButton* closeButton_ = nullptr;
  ModifierShortcutHint* hint_ = nullptr;
  QHBoxLayout* layout_ = nullptr;
};

// The tab strip of the top bar: one tab per open document in the store's order, in a row that
// scrolls sideways without scroll bars when it does not fit, or "No document open". A click
// activates a tab; a second click on the active tab within 0.45 s renames it (never a web page's);
// the close button closes it with a toast. The active tab is scrolled to the middle whenever it
// or the list of tabs changes. Its own state is only hover, the last click and the rename in
// progress; everything else follows the document store. Main thread only.
class TopBarTabsView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int stripHeight = 38;
  static constexpr int rowSpacing = 4;
  static constexpr int rowVerticalPadding = 5;
  // A second click on the active tab within this time (inclusive) starts a rename.
  static constexpr std::chrono::milliseconds doubleClickInterval{450};
  // The rename field takes the focus this long after a rename begins, once it exists.
  static constexpr std::chrono::milliseconds renameFocusDelay{10};
  static constexpr std::chrono::milliseconds scrollDuration{180};
  static constexpr std::chrono::milliseconds scrollStep{16};

  // Times clicks and the rename focus on `clock`.
  explicit TopBarTabsView(AppState& state, Clock& clock = Clock::shared(), QWidget* parent = nullptr);
  ~TopBarTabsView() override;

  // The symbol of a document type: by the first of "pdf", "html", "docx", "markdown", "txt" that
  // its lower-cased text contains, else "doc".
  static QString iconName(const QString& docType);
  // What the rename field starts with: the source's file name without its extension, or else
  // the title.
  static QString renameBaseName(const DocumentTabState& tab);

  // The pointer entered or left a tab; leaving clears the hover only if it is still this tab's.
  void updateHover(bool hovering, const QUuid& tabId);
  // A click on a tab: switches to it, or renames it when it is a second quick click on the
  // active tab.
  void handleTabTap(const QUuid& tabId);
  // Starts renaming the tab (shown first); web pages are not renamed.
  void beginRename(const QUuid& tabId);
  // Ends the rename; a trimmed name that is not empty and differs from the start renames the file.
  void commitRename(const QUuid& tabId);
  // Ends the rename without renaming.
  void cancelRename();
  // Closes the tab and toasts what the close reported, or "Closed tab"; nothing when the tab stayed
  // without a word (the reader cancelled the question about its edits).
  void handleCloseTab(const QUuid& tabId);
  // A new rename request from the store: renames its tab when it is still open.
  void handleRenameRequest(const std::optional<TabRenameRequest>& request);
  // On the next turn, puts the active tab in the middle of the strip, gliding when animated.
  void scrollToActiveTab(bool animated);

  const std::optional<QUuid>& hoveredTabId() const { return hoveredTabId_; }
  const std::optional<QUuid>& editingTabId() const { return editingTabId_; }
  const QString& editingName() const { return editingName_; }
  bool renameFieldFocused() const { return renameFieldFocused_; }

  // What is drawn: the tabs in strip order, one by id, the empty text and the scroll area.
  QList<TopBarTabView*> tabViews() const;
  TopBarTabView* tabView(const QUuid& tabId) const;
  ElidedLabel* emptyLabel() const { return emptyLabel_; }
  QScrollArea* scrollArea() const { return scrollArea_; }
  bool isScrolling() const { return bool(glide_); }

  // While the tabs do not fit: the arrows that scroll the strip a view's width back and on, and
  // the button whose menu lists every tab (the active one checked) and shows the one chosen.
  bool overflows() const { return overflowing_; }
  TarnwickPlainButton* scrollBackButton() const { return scrollBack_; }
  TarnwickPlainButton* scrollOnButton() const { return scrollOn_; }
  TarnwickPlainButton* tabListButton() const { return tabListButton_; }
  // The menu of every tab, made afresh from the store's tabs.
  QMenu* tabList();
  // Scrolls a view's width back (-1) or on (1).
  void scrollByPage(int direction);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Glide;
  // Brings the tabs in line with the store and the strip's own state; a change made while it
  // runs (a rename request switching tabs) is applied by running it again.
  void refresh();
  void sync();
  TopBarTabView* makeTabView(const QUuid& tabId);
  TopBarTabView::State stateOf(const QUuid& tabId) const;
  void scrollTo(const QUuid& tabId, bool animated);
  void stepGlide();
  void glideTo(int target, bool animated);
  void endRename();
  // Shows the arrows and the list while the tabs do not fit, and enables each arrow while there is
  // more on its side.
  void syncOverflow();

  AppState& state_;
  Clock& clock_;
  QScrollArea* scrollArea_ = nullptr;
  TarnwickPlainButton* scrollBack_ = nullptr;
  TarnwickPlainButton* scrollOn_ = nullptr;
  TarnwickPlainButton* tabListButton_ = nullptr;
  QMenu* tabList_ = nullptr;
  bool overflowing_ = false;
  QWidget* row_ = nullptr;
  QHBoxLayout* rowLayout_ = nullptr;
  QWidget* emptyBox_ = nullptr;
  ElidedLabel* emptyLabel_ = nullptr;
  QHash<QUuid, QPointer<TopBarTabView>> views_;
  QList<QUuid> shownIds_;
  std::optional<QUuid> shownActiveId_;
  std::optional<TabRenameRequest> seenRenameRequest_;
  bool appeared_ = false;
  bool refreshing_ = false;
  bool refreshAgain_ = false;

  std::optional<QUuid> hoveredTabId_;
  std::optional<QUuid> lastTappedTabId_;
  std::optional<Clock::TimePoint> lastTappedAt_;
  std::optional<QUuid> editingTabId_;
  QString editingName_;
  bool renameFieldFocused_ = false;
  std::unique_ptr<Glide> glide_;
};
