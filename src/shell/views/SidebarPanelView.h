#pragma once

#include "app/state/LeftSidebarTab.h"
#include "retrieval/DocumentSearchResult.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class DocumentStore;
class QLabel;
class StatusStore;
class TarnwickPlainButton;
class UIController;
class UIStore;
class ViewSlots;

// What the sidebar panel reads and calls. The find bar and the outline come from the viewer,
// which lies above this folder, so they are handed in as factories.
struct SidebarPanelEnvironment {
  UIStore* ui = nullptr;
  StatusStore* status = nullptr;
  UIController* controller = nullptr;
  DocumentStore* documents = nullptr;
  // The workspace files slot fills the explorer tab.
  const ViewSlots* viewSlots = nullptr;
  std::function<QWidget*(QWidget* parent)> makeFindBar;
  std::function<QWidget*(QWidget* parent)> makeOutline;
  std::function<void(const DocumentSearchResult&)> openSearchResult;
};

// The document sidebar's content: a header with the tab's title ("EXPLORER", "SEARCH" or
// "OUTLINE"), the collapse button on the search tab and the close button, over the tab's body (the
// workspace files; the find bar over the search results; the outline). A new tab gets a new body,
// so the body left behind starts fresh when its tab comes back.
class SidebarPanelView : public QWidget {
  Q_OBJECT
 public:
  explicit SidebarPanelView(SidebarPanelEnvironment environment, QWidget* parent = nullptr);

  static QString title(LeftSidebarTab tab);

  QLabel* titleLabel() const { return title_; }
  TarnwickPlainButton* collapseButton() const { return collapse_; }
  TarnwickPlainButton* closeButton() const { return close_; }
  QWidget* body() const { return body_; }
  LeftSidebarTab shownTab() const { return tab_; }

 private:
  void sync();
  QWidget* makeBody(LeftSidebarTab tab);

  SidebarPanelEnvironment environment_;
  QLabel* title_ = nullptr;
  TarnwickPlainButton* collapse_ = nullptr;
  TarnwickPlainButton* close_ = nullptr;
  QPointer<QWidget> body_;
  LeftSidebarTab tab_ = LeftSidebarTab::search;
  bool built_ = false;
};
