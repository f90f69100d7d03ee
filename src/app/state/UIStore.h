#pragma once

#include "app/state/ActiveModal.h"
#include "app/state/DismissiblePresentation.h"
#include "app/state/LeftSidebarTab.h"
#include "app/state/QuizStudyMode.h"
#include "app/state/RegionToolIntent.h"
#include "app/state/SearchPresentation.h"
#include "app/state/SidePanelTab.h"
#include "app/state/VisualRegionSelection.h"
#include "base/Store.h"

#include <QImage>
#include <QSizeF>
#include <QString>

#include <optional>

// The window's presentation state: the modal, the two side panels and their tabs, find, focus
// requests, viewport labels, region selection and the held modifier keys. One instance for the
// life of the process, main thread only.
//
// Eight fields have observers that run inside their setters on every assignment, also when the
// value does not change; they keep the two panels exclusive, stamp which surface opened last
// (for Escape) and persist seven panel choices in the settings. A cascade is complete when the
// setter returns.
class UIStore : public Store {
  Q_OBJECT
 public:
  // Settings keys of the persisted panel choices.
  static constexpr const char* activityBarVisibleKey = "activityBarVisible";
  static constexpr const char* studyPanelTabKey = "activityBarStudyPanel";
  static constexpr const char* searchPresentationKey = "searchPresentation";
  static constexpr const char* documentPanelTabKey = "activityBarDocumentPanel";
  static constexpr const char* quizModeKey = "activityBarQuizMode";
  static constexpr const char* studyPanelOpenKey = "activityBarStudyPanelOpen";
  static constexpr const char* documentPanelOpenKey = "activityBarDocumentPanelOpen";

  // Starts from the first-launch values, then restores the persisted panel choices.
  explicit UIStore(QObject* parent = nullptr);

  // Modifier keys held now.
  bool commandKeyHeld() const { return commandKeyHeld_; }
  void setCommandKeyHeld(bool value) { assign(commandKeyHeld_, value); }
  bool controlKeyHeld() const { return controlKeyHeld_; }
  void setControlKeyHeld(bool value) { assign(controlKeyHeld_, value); }

  // Stamps of the surfaces Escape can close (not published). presentationSequence grows by one
  // each time a modal or a side panel opens; each surface keeps the value it opened with.
  int presentationSequence() const { return presentationSequence_; }
  int modalPresentationSequence() const { return modalPresentationSequence_; }
  int leftSidebarPresentationSequence() const { return leftSidebarPresentationSequence_; }
  int rightPanelPresentationSequence() const { return rightPanelPresentationSequence_; }

  // Set when the quiz moved from the study panel into its modal; closing that modal reopens the
  // panel on the quiz tab (not published).
  bool restoreQuizPanelAfterModal() const { return restoreQuizPanelAfterModal_; }
  void setRestoreQuizPanelAfterModal(bool value) { restoreQuizPanelAfterModal_ = value; }

  const std::optional<ActiveModal>& activeModal() const { return activeModal_; }
  void setActiveModal(std::optional<ActiveModal> value);

  // The right study panel.
  bool showAgentPanel() const { return showAgentPanel_; }
  void setShowAgentPanel(bool value);

  bool showThreadRail() const { return showThreadRail_; }
  void setShowThreadRail(bool value) { assign(showThreadRail_, value); }

  const std::optional<QString>& expandedPassageThreadId() const { return expandedPassageThreadId_; }
  void setExpandedPassageThreadId(const std::optional<QString>& value) { assign(expandedPassageThreadId_, value); }

  SidePanelTab sidePanelTab() const { return sidePanelTab_; }
  void setSidePanelTab(SidePanelTab value);

  QuizStudyMode quizStudyMode() const { return quizStudyMode_; }
  void setQuizStudyMode(QuizStudyMode value);

  bool activityBarVisible() const { return activityBarVisible_; }
  void setActivityBarVisible(bool value);

  // Not persisted: every launch starts dark.
  bool isDarkMode() const { return isDarkMode_; }
  void setIsDarkMode(bool value) { assign(isDarkMode_, value); }

  bool isCommandBarFocused() const { return isCommandBarFocused_; }
  void setIsCommandBarFocused(bool value) { assign(isCommandBarFocused_, value); }

  bool omnibarVisible() const { return omnibarVisible_; }
  void setOmnibarVisible(bool value) { assign(omnibarVisible_, value); }

  // Request counters: raised by one to ask a view to act once; never reset.
  int commandBarFocusRequest() const { return commandBarFocusRequest_; }
  void setCommandBarFocusRequest(int value) { assign(commandBarFocusRequest_, value); }
  int commandBarBlurRequest() const { return commandBarBlurRequest_; }
  void setCommandBarBlurRequest(int value) { assign(commandBarBlurRequest_, value); }

  LeftSidebarTab leftSidebarTab() const { return leftSidebarTab_; }
  void setLeftSidebarTab(LeftSidebarTab value);

  // The left document panel (find and the document sidebar).
  bool findVisible() const { return findVisible_; }
  void setFindVisible(bool value);

  const QString& findQuery() const { return findQuery_; }
  void setFindQuery(const QString& value) { assign(findQuery_, value); }

  // "0/0" (no find or no match), "…" (pending or too short) or "current/count".
  const QString& findResultText() const { return findResultText_; }
  void setFindResultText(const QString& value) { assign(findResultText_, value); }

  SearchPresentation searchPresentation() const { return searchPresentation_; }
  void setSearchPresentation(SearchPresentation value);

  int findBarFocusRequest() const { return findBarFocusRequest_; }
  void setFindBarFocusRequest(int value) { assign(findBarFocusRequest_, value); }

  bool isFindBarFocused() const { return isFindBarFocused_; }
  void setIsFindBarFocused(bool value) { assign(isFindBarFocused_, value); }

  const std::optional<int>& selectedSearchResultPage() const { return selectedSearchResultPage_; }
  void setSelectedSearchResultPage(std::optional<int> value) { assign(selectedSearchResultPage_, value); }

  const QString& viewportPageText() const { return viewportPageText_; }
  void setViewportPageText(const QString& value) { assign(viewportPageText_, value); }
  const QString& viewportZoomText() const { return viewportZoomText_; }
  void setViewportZoomText(const QString& value) { assign(viewportZoomText_, value); }

  // The study panel scrolls in panelScrollDirection each time the token is raised.
  int panelScrollToken() const { return panelScrollToken_; }
  void setPanelScrollToken(int value) { assign(panelScrollToken_, value); }
  int panelScrollDirection() const { return panelScrollDirection_; }
  void setPanelScrollDirection(int value) { assign(panelScrollDirection_, value); }

  bool visualRegionSelectionMode() const { return visualRegionSelectionMode_; }
  void setVisualRegionSelectionMode(bool value) { assign(visualRegionSelectionMode_, value); }

  const std::optional<VisualRegionSelection>& visualRegionSelection() const { return visualRegionSelection_; }
  void setVisualRegionSelection(const std::optional<VisualRegionSelection>& value) {
    assign(visualRegionSelection_, value);
  }

  RegionToolIntent regionToolIntent() const { return regionToolIntent_; }
  void setRegionToolIntent(RegionToolIntent value) { assign(regionToolIntent_, value); }

  // The recognised text of one region, cached by its key (not published).
  const std::optional<QString>& visualRegionOCRCacheKey() const { return visualRegionOCRCacheKey_; }
  void setVisualRegionOCRCacheKey(const std::optional<QString>& value) { visualRegionOCRCacheKey_ = value; }
  const std::optional<QString>& visualRegionOCRText() const { return visualRegionOCRText_; }
  void setVisualRegionOCRText(const std::optional<QString>& value) { visualRegionOCRText_ = value; }

  bool regionOCRInProgress() const { return regionOCRInProgress_; }
  void setRegionOCRInProgress(bool value) { assign(regionOCRInProgress_, value); }

  const std::optional<QString>& regionCopyToast() const { return regionCopyToast_; }
  void setRegionCopyToast(const std::optional<QString>& value) { assign(regionCopyToast_, value); }

  // The floating region window: its image (none hides it), source page, drag offset and size.
  const std::optional<QImage>& floatingRegionImage() const { return floatingRegionImage_; }
  void setFloatingRegionImage(const std::optional<QImage>& value) { assign(floatingRegionImage_, value); }
  const std::optional<int>& floatingRegionPage() const { return floatingRegionPage_; }
  void setFloatingRegionPage(std::optional<int> value) { assign(floatingRegionPage_, value); }
  QSizeF floatingRegionOffset() const { return floatingRegionOffset_; }
  void setFloatingRegionOffset(QSizeF value) { assign(floatingRegionOffset_, value); }
  QSizeF floatingRegionSize() const { return floatingRegionSize_; }
  void setFloatingRegionSize(QSizeF value) { assign(floatingRegionSize_, value); }

  bool chipsCollapsed() const { return chipsCollapsed_; }
  void setChipsCollapsed(bool value) { assign(chipsCollapsed_, value); }

  // Shows a passage thread in its modal, and closes it again.
  void expandPassageThread(const QString& threadId);
  void collapsePassageThread();
  // Moves the quiz from the study panel into the quiz modal.
  void expandQuizToModal();
  // The left sidebar on its search tab in the given presentation, its field asked for the focus.
  void openFind(SearchPresentation presentation);
  // The left sidebar shown on a tab; the search tab as the sidebar presentation of find.
  void showDocumentSidebarTab(LeftSidebarTab tab);
  // Closes the study panel when it shows `tab`, else shows it on `tab`; true when it opened.
  bool toggleStudyPanelTab(SidePanelTab tab);

  // The open surface that Escape closes first: the one stamped last; on equal stamps the
  // modal, then the left sidebar, then the right panel.
  std::optional<DismissiblePresentation> topDismissiblePresentation() const;

 private:
  void restorePersistedChoices();
  // Stores a choice (while restoring, only one the store already holds).
  void remember(const char* key, const QVariant& value) const;
  int nextPresentationStamp() { return ++presentationSequence_; }

  bool commandKeyHeld_ = false;
  bool controlKeyHeld_ = false;
  int presentationSequence_ = 0;
  int modalPresentationSequence_ = 0;
  int leftSidebarPresentationSequence_ = 0;
  int rightPanelPresentationSequence_ = 0;
  bool restoreQuizPanelAfterModal_ = false;
  bool restoringChoices_ = false;
  std::optional<ActiveModal> activeModal_;
  bool showAgentPanel_ = false;
  bool showThreadRail_ = true;
  std::optional<QString> expandedPassageThreadId_;
  SidePanelTab sidePanelTab_ = SidePanelTab::threads;
  QuizStudyMode quizStudyMode_ = QuizStudyMode::questions;
  bool activityBarVisible_ = true;
  bool isDarkMode_ = true;
  bool isCommandBarFocused_ = false;
  bool omnibarVisible_ = false;
  int commandBarFocusRequest_ = 0;
  int commandBarBlurRequest_ = 0;
  LeftSidebarTab leftSidebarTab_ = LeftSidebarTab::search;
  bool findVisible_ = false;
  QString findQuery_;
  QString findResultText_ = QStringLiteral("0/0");
  SearchPresentation searchPresentation_ = SearchPresentation::overlay;
  int findBarFocusRequest_ = 0;
  bool isFindBarFocused_ = false;
  std::optional<int> selectedSearchResultPage_;
  QString viewportPageText_ = QStringLiteral("p.--");
  QString viewportZoomText_ = QStringLiteral("--%");
  int panelScrollToken_ = 0;
  int panelScrollDirection_ = 0;
  bool visualRegionSelectionMode_ = false;
  std::optional<VisualRegionSelection> visualRegionSelection_;
  RegionToolIntent regionToolIntent_ = RegionToolIntent::inspect;
  std::optional<QString> visualRegionOCRCacheKey_;
  std::optional<QString> visualRegionOCRText_;
  bool regionOCRInProgress_ = false;
  std::optional<QString> regionCopyToast_;
  std::optional<QImage> floatingRegionImage_;
  std::optional<int> floatingRegionPage_;
  QSizeF floatingRegionOffset_{0, 0};
  QSizeF floatingRegionSize_{0, 0};
  bool chipsCollapsed_ = false;
};
