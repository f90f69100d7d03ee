#pragma once

#include "app/state/QuizStudyMode.h"
#include "app/state/SidePanelTab.h"
#include "base/Clock.h"
#include "live/records/LiveSessionSummary.h"
#include "live/views/LivePanelActions.h"
#include "progress/views/ProgressHeatmapView.h"
#include "quiz/views/QuizViewEnvironment.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class AppState;
class DocumentStore;
class LiveModeStore;
class QAbstractScrollArea;
class QuizPerformanceReportView;
class SettingsStore;
class UIStore;

// What the study panel reads and calls. The application's own (forState) reaches its state
// weakly; tests may replace any part.
struct StudyPanelEnvironment {
  QPointer<UIStore> ui;
  QPointer<DocumentStore> documents;
  QPointer<SettingsStore> settings;
  QPointer<LiveModeStore> live;
  // The quiz tab's stores, controller and runtimes, and its flashcard panel.
  QuizViewEnvironment quiz;
  LivePanelActions liveActions;
  // The flashcard counts reloaded from the database.
  std::function<void()> refreshFlashcardCounts = [] {};
  std::function<void(const QString& text)> openOmnibar = [](const QString&) {};
  // Opens Settings at a card ("settings:agent:gemini").
  std::function<void(const QString& target)> openSettingsAt = [](const QString&) {};
  // The newest saved live sessions, newest first.
  std::function<QList<LiveSessionSummary>(int limit)> recentLiveSessions;
  // The threads or progress view of the open document.
  std::function<QWidget*(ProgressHeatmapView::Mode mode, QWidget* parent)> makeHeatmap;
  // Shows a 0-based page of the open document and brings the page labels up to date.
  std::function<void(int pageIndex)> showPage = [](int) {};
  Clock* clock = &Clock::shared();

  static StudyPanelEnvironment forState(AppState& state, QuizViewEnvironment quiz);
};

// The study panel beside the document: a 340-wide column on the panel surface showing the tab the
// UI store names (quiz, audio, threads, progress), following it while it is open. A tab change
// replaces the content, which slides in from the trailing edge while the old one slides out to the
// leading edge, both fading (a plain fade with reduce motion); the new content starts at the top.
// Every scrolling tab sits in the panel scroll container, where the keyboard's scroll requests
// reach it. The quiz tab shows the flashcard panel in flashcard mode, else the quiz section, with
// the performance report over the window while the quiz store asks for it.
class AgentPanelView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int panelWidth = 340;
  static constexpr int contentInset = 12;
  static constexpr int reportSide = 560;

  explicit AgentPanelView(StudyPanelEnvironment environment, QWidget* parent = nullptr);
  ~AgentPanelView() override;

  SidePanelTab shownTab() const { return shownTab_; }
  // The selected tab's content as made for it (the scroll container for a scrolling tab).
  QWidget* tabContent() const { return content_; }
  // The scroll area of the shown tab; null for the flashcard panel, which scrolls itself.
  QAbstractScrollArea* scrollArea() const;
  // The report over the window; null while none is shown.
  QWidget* reportSheet() const { return report_; }

  // The panel scroll container around `content`: inset 12, a scroll pulse, the minimal panel
  // scroller, vertical scrolling only.
  static QWidget* scrollContainer(UIStore& ui, QWidget* content, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void follow();
  void showTab(SidePanelTab tab, QuizStudyMode mode);
  QWidget* makeTab(SidePanelTab tab, QuizStudyMode mode);
  QWidget* titledHeatmap(const QString& title, ProgressHeatmapView::Mode mode);
  void syncReport();
  // A running session's live panel shows only on the audio tab: elsewhere, and once the panel
  // is gone, the live store is told it is hidden, so the recording pill shows.
  void hideLivePanelUnlessShown();

  StudyPanelEnvironment environment_;
  SidePanelTab shownTab_ = SidePanelTab::quiz;
  QuizStudyMode shownMode_ = QuizStudyMode::questions;
  QPointer<QWidget> content_;
  QPointer<QWidget> report_;
};
