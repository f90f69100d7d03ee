#pragma once

#include "workspaces/QuickOpenSession.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class AppState;
class ElidedLabel;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class SettingsStore;
class TarnwickIconButton;
class TarnwickPlainButton;
class UIStore;
class ViewSlots;

// What the quick-open modal works with: the window state it clears, the settings it reads the
// library folders from, and the application's actions it hands documents to.
struct RecentLibraryEnvironment {
  QPointer<UIStore> ui;
  QPointer<SettingsStore> settings;
  std::function<QList<LibraryItem>(int limit, int offset)> loadRecentPage;
  std::function<void(const QString& target)> openTarget;
  std::function<void()> presentOpenPanel;
  // Left empty in the program: the scan runs on the thread pool and pages wait one event-loop turn.
  std::function<QFuture<QList<QuickOpenDocument>>(QList<QUrl>)> runScan;
  std::function<void(std::function<void()>)> yield;

  // The environment over the running application, holding it weakly.
  static RecentLibraryEnvironment forState(AppState& state);
};

// The documents of the list and, while more recent pages may exist, a progress row at its end.
// An append keeps the rows already shown (and the scroll position); anything else resets.
class RecentLibraryListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { targetRole = Qt::UserRole + 1, titleRole, locationRole, badgeRole, progressRole, highlightedRole };

  explicit RecentLibraryListModel(QuickOpenSession& session, QObject* parent = nullptr);

  void update(const QList<QuickOpenDocument>& documents, bool progressRow, bool highlightFirst);
  const QList<QuickOpenDocument>& documents() const { return documents_; }
  bool hasProgressRow() const { return progressRow_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 private:
  QuickOpenSession& session_;
  QList<QuickOpenDocument> documents_;
  bool progressRow_ = false;
  bool highlightFirst_ = false;
};

// Draws a document row: the icon tile, the title over the location, the badge and, on the
// highlighted first row, the Return mark.
class RecentLibraryRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int rowHeight = 58;
  static constexpr int progressRowHeight = 36;

  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The three scopes side by side, one segment each, the chosen one filled.
class QuickOpenScopeControl : public QWidget {
  Q_OBJECT
 public:
  static constexpr int controlWidth = 280;

  explicit QuickOpenScopeControl(QWidget* parent = nullptr);
  QuickOpenScope scope() const { return scope_; }
  void setScope(QuickOpenScope scope);
  QRect segmentRect(QuickOpenScope scope) const;
  QSize sizeHint() const override;

 signals:
  void scopeChosen(QuickOpenScope scope);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QuickOpenScope scope_ = QuickOpenScope::all;
};

// The window's "Open a document" modal: one search field over the recent documents and the
// library folders' documents, three scopes, the library scanned at every presentation, recent
// documents paged in as the list scrolls, and Return to open the first match. Every way out
// clears the window's active modal. Escape is left to the window's key routing.
class RecentLibraryModalView : public QWidget {
  Q_OBJECT
 public:
  using Scope = QuickOpenScope;
  static constexpr int panelWidth = 840;
  static constexpr int panelHeight = 590;
  static constexpr double cornerRadius = 14;
  static constexpr double shadowOpacity = 0.28;
  static constexpr double shadowBlur = 28;
  static constexpr double shadowDrop = 12;

  explicit RecentLibraryModalView(RecentLibraryEnvironment environment, QWidget* parent = nullptr);
  ~RecentLibraryModalView() override;

  QuickOpenSession& session() const { return *session_; }
  // The "1 document" / "N documents" line of the scope bar.
  static QString countText(qsizetype count);
  // The footer line: the last scan's summary, or the library folders joined by " · ".
  QString footerText() const;

  void closeModal();
  void openDocument(const QuickOpenDocument& document);
  void openFirstMatch();
  void browseForDocument();

  QLineEdit* searchField() const { return searchField_; }
  TarnwickIconButton* clearButton() const { return clearButton_; }
  TarnwickIconButton* closeButton() const { return closeButton_; }
  QuickOpenScopeControl* scopeControl() const { return scopeControl_; }
  QLabel* countLabel() const { return countLabel_; }
  TarnwickPlainButton* refreshButton() const { return refreshButton_; }
  TarnwickPlainButton* browseButton() const { return browseButton_; }
  QListView* list() const { return list_; }
  RecentLibraryListModel* listModel() const { return model_; }
  // The empty state when it is shown (its title and line), else null.
  QWidget* emptyState() const;
  QString emptyTitle() const;
  QString emptyLine() const;
  ElidedLabel* footerLabel() const { return footerLabel_; }

  // The whole panel with its shadow room.
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* makeHeader();
  QWidget* makeSearchRow();
  QWidget* makeScopeBar();
  QWidget* makeFooter();
  void refresh();
  void settingsChanged();
  // Starts the next page once the progress row is on screen.
  void scheduleProgressCheck();
  void checkProgressRow();

  RecentLibraryEnvironment environment_;
  QuickOpenSession* session_ = nullptr;
  QStringList shownDirectories_;
  QLineEdit* searchField_ = nullptr;
  QWidget* searchFrame_ = nullptr;
  TarnwickIconButton* clearButton_ = nullptr;
  TarnwickIconButton* closeButton_ = nullptr;
  QuickOpenScopeControl* scopeControl_ = nullptr;
  QLabel* countLabel_ = nullptr;
  TarnwickPlainButton* refreshButton_ = nullptr;
  TarnwickPlainButton* browseButton_ = nullptr;
  QStackedWidget* listArea_ = nullptr;
  QListView* list_ = nullptr;
  RecentLibraryListModel* model_ = nullptr;
  QWidget* empty_ = nullptr;
  QLabel* emptySymbol_ = nullptr;
  QLabel* emptyTitle_ = nullptr;
  QLabel* emptyLine_ = nullptr;
  ElidedLabel* footerLabel_ = nullptr;
  bool progressCheckQueued_ = false;
};

// Fills the root window's recent-library slot with this modal over the application.
void registerRecentLibraryModal(ViewSlots& viewSlots, AppState& state);
