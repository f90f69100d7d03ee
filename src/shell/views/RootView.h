#pragma once

#include "app/state/ActiveModal.h"
#include "app/state/VisualRegionSelection.h"
#include "app/views/controls/Motion.h"
#include "app/views/controls/OverlayTransition.h"
#include "shell/ActivityBar.h"
#include "shell/RootLayout.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ActivityBarView;
class AgentStore;
class DocumentStore;
class LiveModeStore;
class LiveRecordingIndicator;
class ProgressTransition;
enum class ViewSlot;
class QStackedWidget;
class QVariantAnimation;
class SettingsStore;
class StatusStore;
class Store;
class UIStore;
class ViewSlots;

// What the root view reads and calls. The stores outlive the view; the callbacks capture the
// application state weakly.
struct RootViewEnvironment {
  UIStore* ui = nullptr;
  DocumentStore* documents = nullptr;
  StatusStore* status = nullptr;
  const SettingsStore* settings = nullptr;
  const ViewSlots* viewSlots = nullptr;
  // The document stack and the new-tab home; the root view takes them over.
  QWidget* documentStack = nullptr;
  QWidget* home = nullptr;
  // Or the home made the first time it is shown: a start that opens a document never builds it.
  std::function<QWidget*()> makeHome;
  ActivityBar::Actions activityActions;
  std::function<bool()> workspaceRestoreInProgress;
  std::function<RootLayout::AssistantModes()> assistantModes;
  // The assistant's store: the modes are read again whenever it changes.
  AgentStore* agent = nullptr;
  // The quiz store: its live overlay is one of the modes, read again whenever it changes.
  Store* quiz = nullptr;
  std::function<bool()> liveRunning;
  // The question chips' store, once it exists, and what the page-change handler reads.
  RootLayout::ProactiveTileStore* proactive = nullptr;
  std::function<std::optional<int>()> currentPage;
  std::function<RootLayout::NarrationActivity()> narration;
  // The entity index panel's store, once it exists, and the store whose changes show and hide
  // the panel.
  RootLayout::XRayStore* xray = nullptr;
  Store* xrayChanges = nullptr;
  // Where a finished region drag goes: the application state's handling of it.
  std::function<void(const VisualRegionSelection&)> completeVisualRegionSelection;
  // The live session: the recording pill and the expanded overlay follow it.
  LiveModeStore* live = nullptr;
  // Whether the document has passage threads, once their store exists; the margin cards need one.
  std::function<bool()> hasPassageThreads;
  // The passage threads' store: the margin cards show and hide as it changes.
  Store* threadChanges = nullptr;
};

// How the root window's views move. Each is switched off while motion is reduced.
namespace RootMotion {
// The side column opening, closing and switching.
Motion panel();
// The question chips coming and going.
Motion chips();
// The entity panel sliding in beside the document.
Motion xrayPanel();
// The omnibar opening and closing.
Motion omnibar();
// Toasts, the region strip, the find bar and the Live overlay.
Motion overlay();
// The region reading panel and the copy toast.
Motion regionHud();
}  // namespace RootMotion

// Multiplies a warm colour over the page in dark mode, so that the inverted PDF page is not a
// cold grey. Never takes the mouse.
class DarkTintView : public QWidget {
  Q_OBJECT
 public:
  static QColor color();  // sRGB 0.95, 0.9, 0.82
  static constexpr double darkOpacity = 0.1;

  explicit DarkTintView(QWidget* parent = nullptr);
  double opacity() const { return opacity_; }
  // Moves to the opacity for the flag, over 0.16 s unless motion is reduced.
  void setDark(bool dark);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double opacity_ = 0;
  double target_ = 0;
  QVariantAnimation* animation_ = nullptr;
};

// The document stack with what lies over it: the warm tint, the viewSlots' overlays and the one
// modal in its place.
class DocumentAreaView : public QWidget {
  Q_OBJECT
 public:
  DocumentAreaView(const RootViewEnvironment& environment, QWidget* parent = nullptr);
  ~DocumentAreaView() override;

  DarkTintView* tint() const { return tint_; }
  // The modal's view as placed now, or null.
  QWidget* modal() const { return modal_; }
  std::optional<ActiveModal> modalKind() const { return modalKind_; }
  // The view an overlay slot shows over the document now, or null.
  QWidget* overlay(ViewSlot slot) const;
  // Where the modal goes in an area of this size.
  static QRect modalRect(ActiveModal modal, const QSize& modalSize, const QRect& area);
  // Sizes the modal view for `area` (no larger than the area allows) and puts it on top there.
  static void placeModal(QWidget& modal, ActiveModal kind, const QRect& area);
  // Where the region overlay's finished drags go.
  void setRegionSelectionHandler(std::function<void(const VisualRegionSelection&)> handler);
  // The widget a modal covering the window lies in and is placed by (the root view); without one
  // every modal stays in the document area.
  void setModalHost(QWidget* host) { modalHost_ = host; }
  void sync();

 signals:
  // The modal lying in the host came, went or asked for another size: the host places it.
  void windowModalChanged();

 public:
 protected:
  void resizeEvent(QResizeEvent* event) override;
  // An overlay or the modal whose size hint changed is placed again.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The gap between a companion modal (the speed reader, auto-scroll) and the document.
  static constexpr int companionGap = 8;
  QWidget* modalView(ActiveModal modal);
  void syncOverlays();
  void place();
  // What the overlays and a companion modal take of the area for themselves.
  QMargins documentRoom(const QRect& area) const;

  // An overlay of the document area: present while its condition holds, placed by alignment, or
  // by its own placement when it has one.
  struct Overlay {
    ViewSlot slot;
    Qt::Alignment alignment;
    int inset;
    std::function<bool()> shown;
    QPointer<QWidget> view;
    std::function<QRect(const QRect& area, QWidget* view)> placement = {};
    // How it comes and goes; at once without a motion.
    TransitionStyle style = {};
    std::function<Motion()> motion = {};
  };
  void connectRegionReporter(QWidget* view);

  RootViewEnvironment environment_;
  QPointer<QWidget> stack_;
  DarkTintView* tint_ = nullptr;
  std::vector<Overlay> overlays_;
  std::function<void(const VisualRegionSelection&)> regionSelectionHandler_;
  QPointer<QWidget> modal_;
  std::optional<ActiveModal> modalKind_;
  QPointer<QWidget> modalHost_;
};

// The window's content under the top bar: the main row (the home or the document area, the side
// column, the activity bar) over the command bar, with the toast and the omnibar over them.
class RootView : public QWidget {
  Q_OBJECT
 public:
  explicit RootView(RootViewEnvironment environment, QWidget* parent = nullptr);
  ~RootView() override;

  bool showsHome() const;
  DocumentAreaView* documentArea() const { return documentArea_; }
  ActivityBarView* activityBar() const { return activityBar_; }
  // The side column's content (sidebar or study panel), or null while the column is empty.
  QWidget* sideColumn() const { return sideColumn_; }
  RootLayout::SideColumn sideColumnKind() const { return sideKind_; }
  QWidget* toast() const { return toast_; }
  // The band the toasts stand in.
  QWidget* toastBand() const { return toastBand_; }
  QWidget* chipStrip() const { return chipStrip_; }
  QWidget* omnibar() const { return omnibar_; }
  // The region action strip in the top overlay, or null.
  QWidget* regionActionStrip() const { return regionActionStrip_; }
  // The expanded Live panel over the window, or null; `liveOverlayIsReview` says in which form.
  QWidget* liveOverlay() const { return liveOverlay_; }
  bool liveOverlayIsReview() const { return liveOverlayReview_.value_or(false); }
  LiveRecordingIndicator* recordingIndicator() const;
  // A finished region drag from the overlay over the document: handed to the application state.
  void handleRegionSelection(const VisualRegionSelection& selection);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void sync();
  void syncSideColumn();
  void syncToast();
  void syncOverlays();
  void syncLive();
  void placeOverlays();
  // A modal covering the window, over everything but the toasts and the omnibar.
  void placeWindowModal();
  void placeSideColumn();
  void setSideWidth(double width);
  RootLayout::AssistantModes modes() const;
  // The assistant's store changed: lays out again when that changed its modes.
  void syncAssistantModes();

  RootViewEnvironment environment_;
  QStackedWidget* mainArea_ = nullptr;
  DocumentAreaView* documentArea_ = nullptr;
  // The column keeps its content at its trailing edge, so that growing and shrinking it slides
  // the content in and out beside the activity bar.
  QWidget* sideHolder_ = nullptr;
  QWidget* sideInner_ = nullptr;
  ProgressTransition* sideWidth_ = nullptr;
  QPointer<QWidget> sideColumn_;
  // The content of a column that is closing, kept until it is out of sight.
  QPointer<QWidget> closingSide_;
  bool closingSidebar_ = false;
  QWidget* sidebarShadow_ = nullptr;
  RootLayout::SideColumn sideKind_ = RootLayout::SideColumn::none;
  ActivityBarView* activityBar_ = nullptr;
  QPointer<QWidget> commandBar_;
  QPointer<QWidget> toast_;
  std::optional<QUuid> toastId_;
  QPointer<QWidget> chipStrip_;
  // The strip's band between the main row and the command bar; no height while no chips show.
  QWidget* chipBand_ = nullptr;
  static constexpr int chipBandPadding = 4;
  // The toasts' own band under the main row, above the chips: no height while no toast shows.
  QWidget* toastBand_ = nullptr;
  static constexpr int toastBandPadding = 3;
  QPointer<QWidget> omnibar_;
  QPointer<QWidget> regionActionStrip_;
  QPointer<QWidget> liveOverlay_;
  std::optional<bool> liveOverlayReview_;
  QPointer<QWidget> recordingIndicator_;
  QString lastPageText_;
  // Only compared, never used: the document the chips were last asked for.
  const DocumentDriver* lastChipDriver_ = nullptr;
  RootLayout::AssistantModes lastModes_;
};
