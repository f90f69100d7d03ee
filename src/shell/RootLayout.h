#pragma once

#include "app/state/ActiveModal.h"
#include "artifacts/records/StudyArtifact.h"
#include "artifacts/records/StudyArtifactSuggestion.h"
#include "documents/DocumentDriver.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class DocumentStore;
class StatusStore;
class UIStore;
struct StatusEvent;

// The decisions of the window's root view, kept apart from its widgets so that each rule can be
// read and checked on its own. Every function reads the stores as they are now.
namespace RootLayout {

// The assistant's and the quiz's modes that decide where the Live area goes and whether the
// question chips may show. Their stores fill this in once they exist.
struct AssistantModes {
  bool showModeEnabled = false;
  bool hasWalkthroughSteps = false;
  bool voiceModeEnabled = false;
  bool voiceListening = false;
  bool quizLiveOverlayVisible = false;

  bool operator==(const AssistantModes&) const = default;
};

// The search shown as the floating bar over the document instead of in the sidebar.
bool isSearchOverlayMode(const UIStore& ui);
// The new-tab home fills the main area: no tab, nothing opening and no workspace being restored.
bool showsHome(const DocumentStore& documents, bool workspaceRestoreInProgress);
// `placement` is the resolved setting: "float", "dockRight" or "auto".
bool isLivePanelDocked(const QString& placement, const AssistantModes& modes);
bool showsDockedLive(const QString& placement, const AssistantModes& modes);

enum class SideColumn { none, sidebar, studyPanel };
// What stands between the main area and the activity bar; nothing while the bar is hidden.
SideColumn sideColumn(const UIStore& ui);

// The one toast at the top of the window: the hotkey toast wins over the action toast.
enum class ToastKind { hotkey, action };
struct ShownToast {
  ToastKind kind;
  const StatusEvent* event;
};
std::optional<ShownToast> shownToast(const StatusStore& status);

// The question chips show unless collapsed, a modal is up, or the assistant listens, speaks or
// presents.
bool proactiveChipsVisible(const UIStore& ui, const AssistantModes& modes);

// Where a modal sits in the document area.
enum class ModalPlacement {
  top,           // 14 above, the rest of the height free below
  fullArea,      // 28 on every side, filling the area
  centredInset,  // between free spaces of at least 24, 18 at the sides
  centred,       // between free spaces
  bottom,        // free space above, 12 below
};
ModalPlacement modalPlacement(ActiveModal modal);
// Whether the modal lies over the whole window rather than in the document area: every modal but
// the speed reader and auto-scroll, which stay beside the text they read.
bool modalCoversWindow(ActiveModal modal);

// The question chips' store as the page-change handler uses it.
class ProactiveTileStore {
 public:
  virtual ~ProactiveTileStore() = default;
  virtual void pageChanged(int page, const DocumentDriverPtr& driver, bool generateQuestions) = 0;
  virtual void setDismissedIDs(const QSet<QString>& ids) = 0;
  virtual int lastDeepQuestionsPage() const = 0;
  virtual void setLastDeepQuestionsPage(int page) = 0;
  virtual void clearDeepQuestions() = 0;
};

struct NarrationActivity {
  bool loading = false;
  bool generating = false;
  bool playing = false;
};

// Runs on every change of the viewport's page label. `currentPage` is the viewport's 1-based
// page, if any.
void refreshProactiveChipsForPage(ProactiveTileStore& tiles, const DocumentDriverPtr& driver,
                                  std::optional<int> currentPage, bool automaticQuestionsEnabled,
                                  NarrationActivity narration);

// The entity index panel's store and the study artifacts, as the expanded panel's callbacks use
// them.
class XRayStore {
 public:
  virtual ~XRayStore() = default;
  virtual bool isVisible() const = 0;
  virtual void setVisible(bool visible) = 0;
  virtual void close() = 0;
};

// The study artifacts' two actions as the entity panel starts them.
class StudyArtifactController {
 public:
  virtual ~StudyArtifactController() = default;
  // The artifact command with these arguments.
  virtual void createArtifact(const QString& arguments) = 0;
  virtual void startQuiz(const StudyArtifact& artifact) = 0;
};

// The entity panel's callbacks: in the side panel (expand moves it into the modal) and in the
// modal (jumps, quizzes and closes leave the modal; creating an artifact keeps it).
struct XRayCallbacks {
  bool inModal = false;
  UIStore* ui = nullptr;
  XRayStore* xray = nullptr;
  StudyArtifactController* artifacts = nullptr;
  std::function<void(int pageIndex)> goToPage;
  std::function<void()> refreshViewportStatus;

  void expand() const;              // from the side panel
  void jumpToPage(int page) const;  // 1-based
  void quizArtifact(const StudyArtifact& artifact) const;
  void createSuggestedArtifact(const StudyArtifactSuggestion& suggestion) const;
  void close() const;
};

// Whether the current document shows the Edit button: it can be edited in place, it is not a
// table, and an editor is there to take it.
bool showsEditButton(const DocumentStore& documents, bool editorRegistered);
// Opens an editing session on the current document and says so, or says why none opened.
void beginEditingCurrentDocument(DocumentStore& documents, StatusStore& status);

}  // namespace RootLayout
