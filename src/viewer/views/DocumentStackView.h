#pragma once

#include "documents/DocumentDriver.h"
#include "documents/PendingViewportRestore.h"
#include "viewer/views/DocumentHostEnvironment.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class DocumentHostView;
class DocumentStore;
class StatusStore;
class TarnwickPlainButton;
class UIStore;
class ViewSlots;

// The document area's stack: one document host per open tab, each with its tab's driver, the
// window's dark-mode flag and whether it is the active tab. Only the active tab's host is shown
// and takes input; the others keep their view (and the reader's place in it) for when their
// tab comes back. It also keeps the viewport's dark rendering equal to the window's flag.
//
// Store changes are gathered and applied together on the next turn of the event loop, so an
// operation that changes several fields (opening a document sets the tabs, the active tab and
// the fit-width request one after the other) reaches the hosts as one finished state. A host
// hears only of a change of its own inputs (its tab's driver, the dark-mode flag, being active,
// whether books show their own styles), not of every change to the stores.
class DocumentStackView : public QWidget {
  Q_OBJECT
 public:
  DocumentStackView(DocumentStore& documents, UIStore& ui, DocumentHostEnvironment environment,
                    QWidget* parent = nullptr);
  ~DocumentStackView() override;

  DocumentHostView* hostForTab(const QUuid& tabId) const;
  DocumentHostView* activeHost() const;
  int hostCount() const { return int(hosts_.size()); }

  // The editor that takes the hosts' place while the document is edited, from its slot, and the
  // status store the Edit button reports to. Without them there is no Edit button.
  void setEditing(const ViewSlots* viewSlots, StatusStore* status);
  TarnwickPlainButton* editButton() const { return editButton_; }
  QWidget* editor() const { return editor_; }

  // Brings the hosts in line with the stores now.
  void sync();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void scheduleSync();

  // What a host was last given; a host hears again only when one of these changes.
  struct HostInputs {
    DocumentDriverPtr driver;
    bool isDarkMode = false;
    bool isActive = false;
    bool bookStyles = true;
    bool operator==(const HostInputs&) const = default;
  };
  struct Host {
    QPointer<DocumentHostView> view;
    std::optional<HostInputs> inputs;
  };
  // True when the host heard of a change.
  bool applyInputs(Host& host, const HostInputs& inputs);
  bool bookStyles() const;

  DocumentStore& documents_;
  UIStore& ui_;
  DocumentHostEnvironment environment_;
  QHash<QUuid, Host> hosts_;
  QPointer<DocumentHostView> activeHost_;
  void syncEditing();
  void placeEditButton();

  const ViewSlots* viewSlots_ = nullptr;
  StatusStore* status_ = nullptr;
  TarnwickPlainButton* editButton_ = nullptr;
  QPointer<QWidget> editor_;
  const void* editorSession_ = nullptr;
  std::optional<bool> appliedDarkMode_;
  std::optional<bool> appliedBookStyles_;
  // The waiting reading position last seen, without its count of attempts.
  std::optional<PendingViewportRestore> seenRestore_;
  bool syncScheduled_ = false;
};
