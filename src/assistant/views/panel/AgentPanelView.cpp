/*
 * Shows one study tab at a time, built anew at each switch, and lays the performance report over
 * the window. Changes arrive as signals from UIStore and QuizStore: follow compares the store with
 * shownTab_ and shownMode_ and calls showTab when the difference matters, while syncReport makes
 * or removes the sheet. makeTab builds the content from the StudyPanelEnvironment, whose callbacks
 * forState ties to an AppState. shownTab_ and shownMode_ must be set before
 * hideLivePanelUnlessShown and syncReport run, since both decide by them.
 */
#include "assistant/views/panel/AgentPanelView.h"

#include "app/AppState.h"
#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/OverlayTransition.h"
#include "app/views/controls/SoftShadow.h"
#include "app/views/controls/ToneLabel.h"
#include "assistant/views/panel/AudioTabView.h"
#include "assistant/views/panel/QuizPanelSection.h"
#include "documents/tabs/DocumentStore.h"
#include "flashcards/FlashcardController.h"
#include "live/LiveModeStore.h"
#include "live/records/LiveSessionStore.h"
#include "persistence/SettingsStore.h"
#include "platform/desktop/ReduceMotion.h"
#include "quiz/QuizStore.h"
#include "quiz/views/QuizPerformanceReportView.h"
#include "shell/views/PanelFlashcardScrollPulse.h"
#include "shell/views/PanelScrollerStyle.h"
#include "viewer/DocumentViewportController.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>

namespace {

constexpr std::chrono::milliseconds panelFadeDuration{200};
constexpr double reportBackdropOpacity = 0.42;
constexpr double reportCornerRadius = 12;

Motion tabMotion() { return ReduceMotion::enabled() ? Motion::easeInOut(panelFadeDuration) : Motion::spring(0.3, 0.9); }

// Goes with tabMotion: under reduced motion the content only fades and `edge` is ignored.
TransitionStyle tabStyle(Qt::Edge edge) {
  return ReduceMotion::enabled() ? TransitionStyle::fadeOnly() : TransitionStyle::fadeAndMoveFrom(edge);
}

// The performance report as a sheet over the window: the window dimmed, the report on a card of
// 560 by 560 in its middle. A click on the dimmed part closes it, as "Done" does.
class PanelReportSheet : public QWidget {
 public:
  PanelReportSheet(const QuizViewEnvironment& environment, QWidget* window) : QWidget(window), quiz_(environment.quiz) {
    setObjectName(QStringLiteral("performanceReportSheet"));
    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("performanceReportCard"));
    card_->setFixedSize(AgentPanelView::reportSide, AgentPanelView::reportSide);
    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(0, 0, 0, 0);
    report_ = new QuizPerformanceReportView(environment, card_);
    layout->addWidget(report_);
    // No layout ties the sheet to the window, so it listens for the window's resize events and
    // copies its size.
    window->installEventFilter(this);
    setGeometry(window->rect());
    raise();
    // A child added to a window that is already visible stays hidden until it is shown.
    show();
  }

  QuizPerformanceReportView* report() const { return report_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // False lets the window handle its own events as usual; the sheet only listens.
    return false;
  }
  void resizeEvent(QResizeEvent*) override {
    // In a window of 1000 by 800 the card of 560 lands at (220, 120). In one narrower than the
    // card x turns negative, and both sides are cut off equally.
    card_->move((width() - card_->width()) / 2, (height() - card_->height()) / 2);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Painted from back to front: the dimming, the shadow, then the card's background, which is
    // drawn here because card_ is a plain widget that only holds the report. The report itself, a
    // child, is painted on top afterwards.
    painter.fillRect(rect(), withAlpha(Qt::black, reportBackdropOpacity));
    const QRectF shape(card_->geometry());
    SoftShadow::paint(painter, shape, reportCornerRadius, withAlpha(Qt::black, 0.35), 28, QPointF(0, 12));
    QPainterPath card;
    card.addRoundedRect(shape, reportCornerRadius, reportCornerRadius);
    painter.fillPath(card, Palette::canvas().current());
  }
  void mousePressEvent(QMouseEvent* event) override {
    // Only the store is told. The sheet goes when the store's change reaches the panel's
    // syncReport.
    if (!card_->geometry().contains(event->position().toPoint()) && quiz_) quiz_->setShowPerformanceReport(false);
  }

 private:
  QPointer<QuizStore> quiz_;
  QWidget* card_ = nullptr;
  QuizPerformanceReportView* report_ = nullptr;
};

}  // namespace

StudyPanelEnvironment StudyPanelEnvironment::forState(AppState& state, QuizViewEnvironment quiz) {
  // The callbacks below hold this weak pointer, so one that outlives the AppState skips its work
  // on it or returns null.
  const QPointer<AppState> weak(&state);
  StudyPanelEnvironment environment;
  environment.ui = state.ui.get();
  environment.documents = state.documents.get();
  environment.settings = state.settings.get();
  environment.live = state.liveMode.get();
  environment.quiz = std::move(quiz);
  environment.liveActions = LivePanelActions::forState(state);
  environment.refreshFlashcardCounts = [weak] {
    if (weak) FlashcardController::refreshCounts(*weak->flashcardStore, weak->database());
  };
  environment.openOmnibar = [weak](const QString& text) {
    if (weak) weak->openOmnibar(text);
  };
  environment.openSettingsAt = [weak](const QString& target) {
    if (weak) weak->openSettingsAt(target);
  };
  environment.recentLiveSessions = [](int limit) { return LiveSessionStore::recentSessions(limit); };
  environment.makeHeatmap = [weak](ProgressHeatmapView::Mode mode, QWidget* parent) -> QWidget* {
    return weak ? new ProgressHeatmapView(*weak, mode, parent) : nullptr;
  };
  // Moving the page goes through the shared controller and needs no AppState; only the status
  // refresh does.
  environment.showPage = [weak](int pageIndex) {
    DocumentViewportController::shared().goToPage(pageIndex);
    if (weak) weak->refreshViewportStatus();
  };
  environment.clock = &state.clock();
  return environment;
}

AgentPanelView::AgentPanelView(StudyPanelEnvironment environment, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)) {
  setObjectName(QStringLiteral("studyPanel"));
  setFixedWidth(panelWidth);
  if (UIStore* ui = environment_.ui) {
    connect(ui, &UIStore::changed, this, &AgentPanelView::follow);
    // Taken before makeTab, so the first content matches the store and follow has something to
    // compare with.
    shownTab_ = ui->sidePanelTab();
    shownMode_ = ui->quizStudyMode();
  }
  if (QuizStore* quiz = environment_.quiz.quiz) connect(quiz, &QuizStore::changed, this, &AgentPanelView::syncReport);
  content_ = makeTab(shownTab_, shownMode_);
  if (content_) content_->show();
  syncReport();
}

AgentPanelView::~AgentPanelView() {
  // The sheet is a child of the window and not of the panel, so it would not go away along with
  // the panel.
  delete report_;
  LiveModeStore* live = environment_.live;
  if (live && live->isRunning()) live->setVisible(false);
}

void AgentPanelView::hideLivePanelUnlessShown() {
  LiveModeStore* live = environment_.live;
  if (live && live->isRunning() && shownTab_ != SidePanelTab::audio) live->setVisible(false);
}

// Null when there is no content or when the content is not itself a scroll area.
QAbstractScrollArea* AgentPanelView::scrollArea() const { return qobject_cast<QAbstractScrollArea*>(content_); }

void AgentPanelView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::surface().current());
}

void AgentPanelView::resizeEvent(QResizeEvent*) {
  // The contents, the one leaving among them, all take the whole panel.
  for (QObject* child : children()) {
    // A child that is a window of its own, such as a popup, keeps its geometry.
    if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow()) widget->setGeometry(rect());
  }
}

void AgentPanelView::follow() {
  const UIStore* ui = environment_.ui;
  if (!ui) return;
  const SidePanelTab tab = ui->sidePanelTab();
  const QuizStudyMode mode = ui->quizStudyMode();
  // The study mode counts only on the quiz tab: a change of mode while the threads tab shows
  // rebuilds nothing, and showTab records the mode at the next switch.
  const bool modeMatters = tab == SidePanelTab::quiz;
  if (tab == shownTab_ && (!modeMatters || mode == shownMode_)) {
    syncReport();
    return;
  }
  showTab(tab, mode);
}

void AgentPanelView::showTab(SidePanelTab tab, QuizStudyMode mode) {
  shownTab_ = tab;
  shownMode_ = mode;
  // A hidden panel swaps its content at once, as nobody would see the transition.
  const bool animate = isVisible();
  if (QWidget* leaving = content_) {
    // The outgoing content never scrolls again.
    for (PanelFlashcardScrollPulse* pulse : leaving->findChildren<PanelFlashcardScrollPulse*>()) delete pulse;
    if (animate) {
      leaving->raise();
      // The old content leaves to the left and the new one comes in from the right, so both move
      // the same way.
      OverlayTransition::leave(leaving, tabStyle(Qt::LeftEdge), tabMotion());
    } else {
      delete leaving;
    }
  }
  content_ = makeTab(tab, mode);
  // makeTab can return null, for instance without a UIStore or a flashcard panel maker; the panel
  // then stays empty.
  if (content_) {
    content_->setGeometry(rect());
    if (animate) {
      OverlayTransition::enter(content_, tabStyle(Qt::RightEdge), tabMotion());
    } else {
      content_->show();
    }
  }
  hideLivePanelUnlessShown();
  syncReport();
}

// Returns the content already sized to the panel but leaves showing it to the caller, which may
// animate it in.
QWidget* AgentPanelView::makeTab(SidePanelTab tab, QuizStudyMode mode) {
  UIStore* ui = environment_.ui;
  if (!ui) return nullptr;
  QWidget* made = nullptr;
  switch (tab) {
    case SidePanelTab::quiz:
      // Refreshed before the quiz content is built, in either mode.
      environment_.refreshFlashcardCounts();
      if (mode == QuizStudyMode::flashcards) {
        made = environment_.quiz.makeFlashcardPanel ? environment_.quiz.makeFlashcardPanel(this, false) : nullptr;
      } else {
        made = scrollContainer(*ui, new QuizPanelSection(environment_), this);
      }
      break;
    case SidePanelTab::audio: made = scrollContainer(*ui, new AudioTabView(environment_), this); break;
    case SidePanelTab::threads:
      made = titledHeatmap(QStringLiteral("Threads"), ProgressHeatmapView::Mode::threads);
      break;
    case SidePanelTab::progress:
      made = titledHeatmap(QStringLiteral("Progress"), ProgressHeatmapView::Mode::progress);
      break;
  }
  // The panel gets no resize event when a child is added, so the new content needs its size here.
  if (made) made->setGeometry(rect());
  return made;
}

QWidget* AgentPanelView::titledHeatmap(const QString& title, ProgressHeatmapView::Mode mode) {
  auto* column = new QWidget;
  column->setObjectName(QStringLiteral("titledHeatmap"));
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addWidget(makeToneLabel(title, FontToken::ui11Semibold(), Palette::mutedInk(), "tabTitle", column));
  // Without a heatmap, because the callback is unset or returns null, the tab shows its title
  // alone.
  if (environment_.makeHeatmap) {
    if (QWidget* heatmap = environment_.makeHeatmap(mode, column)) layout->addWidget(heatmap);
  }
  // Dereferenced without a test: makeTab, the caller, has already returned if there is no UIStore.
  return scrollContainer(*environment_.ui, column, this);
}

QWidget* AgentPanelView::scrollContainer(UIStore& ui, QWidget* content, QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setObjectName(QStringLiteral("panelScroll"));
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget(area);
  inner->setObjectName(QStringLiteral("panelScrollContent"));
  auto* layout = new QVBoxLayout(inner);
  layout->setContentsMargins(contentInset, contentInset, contentInset, contentInset);
  layout->setSpacing(0);
  // The container takes ownership of `content`, which callers create without a parent.
  content->setParent(inner);
  layout->addWidget(content);
  // Takes up the spare height, so short content stays at the top instead of being stretched.
  layout->addStretch(1);
  // Placed under `inner`, so showTab finds it among the descendants of the leaving content.
  new PanelFlashcardScrollPulse(ui, inner);
  // QScrollArea::setWidget turns on the widget's background fill, so the fill has to be cleared
  // after this call and not before.
  area->setWidget(inner);
  // The panel's surface shows through.
  inner->setAutoFillBackground(false);
  area->viewport()->setAutoFillBackground(false);
  applyMinimalPanelScrollerStyle(area);
  return area;
}

void AgentPanelView::syncReport() {
  const QuizStore* quiz = environment_.quiz.quiz;
  // Until it is placed in a window the panel is its own window(), and no sheet is made; a later
  // change signal tries again.
  const bool wanted = quiz && quiz->showPerformanceReport() && shownTab_ == SidePanelTab::quiz &&
                      shownMode_ == QuizStudyMode::questions && window() != this;
  // Change signals come for many reasons, so nothing happens when the sheet is already as wanted.
  if (wanted == bool(report_)) return;
  if (!wanted) {
    // Deferred because this can run inside the sheet's own mouse handler, by way of the store's
    // signal. Clearing report_ at once lets the next call make a new sheet.
    report_->deleteLater();
    report_ = nullptr;
    return;
  }
  // The window as parent lets the sheet cover everything and not just the panel.
  report_ = new PanelReportSheet(environment_.quiz, window());
}
