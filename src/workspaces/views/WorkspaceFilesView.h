#pragma once

#include "workspaces/records/WorkspaceFileItem.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class ElidedLabel;
class QLabel;
class QStackedWidget;
class TarnwickPlainButton;
class WorkspaceStore;

// What the files view asks of the application. Each callback holds the application weakly.
struct WorkspaceFilesActions {
  // The document open panel (files open as documents, a folder as the workspace).
  std::function<void()> presentOpenPanel = [] {};
  // Opens a document's path in a tab, or shows its tab.
  std::function<void(const QString& path)> openTarget = [](const QString&) {};
  // Opens a recorded live session's review; its folder is never opened as a workspace.
  std::function<void(const QString& sessionFolder)> replayLiveSession = [](const QString&) {};
};

// The workspace tree: one 27-point row per shown item, indented 14 points per level. Folders
// start expanded; one click toggles a folder or opens anything else. Collapsed folders are
// remembered by item id across rescans; collapsing a folder forgets the state of everything
// inside it, so it shows expanded again the next time. Rows are painted, so a tree of
// thousands of items costs nothing until it scrolls into view.
class WorkspaceFileTree : public QAbstractScrollArea {
  Q_OBJECT
 public:
  static constexpr int rowHeight = 27;
  static constexpr int rowSpacing = 1;
  static constexpr int indentPerLevel = 14;
  static constexpr int horizontalPadding = 5;
  static constexpr int verticalPadding = 6;
  static constexpr int labelPadding = 7;

  struct Row {
    WorkspaceFileItem item;  // without its children
    int depth = 0;
    bool hasChildren = false;
    bool expanded = false;
  };

  WorkspaceFileTree(WorkspaceFilesActions actions, QWidget* parent = nullptr);

  void setFiles(const QList<WorkspaceFileItem>& files);
  const QList<Row>& rows() const { return rows_; }
  // The row's rectangle in the viewport, and where its label (the disclosure glyph) begins.
  QRect rowRect(int index) const;
  int labelLeft(int index) const;
  // What a click on the row does.
  void activate(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void rebuildRows();
  void appendRows(const QList<WorkspaceFileItem>& items, int depth);
  int rowAt(const QPoint& point) const;
  void updateScrollRange();

  WorkspaceFilesActions actions_;
  QList<WorkspaceFileItem> files_;
  QSet<QString> collapsed_;
  QList<Row> rows_;
  int hovered_ = -1;
};

// The files tab of the left sidebar: the workspace's name and folder, a button for the open
// panel, and below it the scan's progress, its error, the invitation to open a folder, the tree,
// or the note that nothing openable was found. Everything shown comes from the workspace store.
class WorkspaceFilesView : public QWidget {
  Q_OBJECT
 public:
  enum class Content { scanning, error, noWorkspace, tree, empty };

  WorkspaceFilesView(WorkspaceStore& store, WorkspaceFilesActions actions, QWidget* parent = nullptr);

  Content content() const;
  // The header's title and path line ("" when no path is shown).
  QString title() const;
  QString pathLine() const;
  // The text shown in place of the tree (scanning, error, prompt, empty); "" with the tree.
  QString message() const;
  TarnwickPlainButton* openButton() const { return openButton_; }
  TarnwickPlainButton* openFolderButton() const { return openFolderButton_; }
  WorkspaceFileTree* tree() const { return tree_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void sync();
  void applyColors();

  QPointer<WorkspaceStore> store_;
  QLabel* icon_ = nullptr;
  ElidedLabel* title_ = nullptr;
  ElidedLabel* path_ = nullptr;
  TarnwickPlainButton* openButton_ = nullptr;
  QStackedWidget* content_ = nullptr;
  QWidget* scanningPage_ = nullptr;
  QLabel* scanningLabel_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  QWidget* noWorkspacePage_ = nullptr;
  QLabel* promptLabel_ = nullptr;
  TarnwickPlainButton* openFolderButton_ = nullptr;
  WorkspaceFileTree* tree_ = nullptr;
  QLabel* emptyLabel_ = nullptr;
};
