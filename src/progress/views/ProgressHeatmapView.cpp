#include "progress/views/ProgressHeatmapView.h"

#include "app/AppState.h"
#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/ToneLabel.h"
#include "documents/tabs/DocumentStore.h"
#include "narration/VoiceController.h"
#include "narration/VoiceStore.h"
#include "progress/ProgressFigures.h"
#include "progress/ProgressStore.h"
#include "progress/views/ProgressCardGround.h"
#include "progress/views/ProgressHeatmapCanvas.h"
#include "progress/views/ProgressThreadsSection.h"
#include "quiz/QuizStore.h"

#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {
const QStringList progressViewStatisticNames = {QStringLiteral("Pages Read"), QStringLiteral("Reading Time"),
                                                QStringLiteral("Speed"),      QStringLiteral("Audio"),
                                                QStringLiteral("Quiz Qs"),    QStringLiteral("Quiz Score")};
constexpr int progressViewAudioSessionLimit = 200;

// One figure: its label over its value on the surface, in a hairline-stroked rounded card.
class ProgressStatisticCell : public QWidget {
 public:
  explicit ProgressStatisticCell(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("statisticCell"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 7, 8, 7);
    layout->setSpacing(3);
    label = makeToneLabel({}, FontToken::ui9Semibold(), Palette::mutedInk(), "statisticLabel", this);
    value = makeToneLabel({}, FontToken::mono12Semibold(), Palette::ink(), "statisticValue", this);
    // A narrow panel cuts the texts rather than widening the grid past it.
    for (ToneLabel* text : {label, value}) {
      text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      layout->addWidget(text);
    }
    setMinimumWidth(10);
  }

  ToneLabel* label;
  ToneLabel* value;

 protected:
  void paintEvent(QPaintEvent*) override { paintProgressCardGround(*this); }
};
}  // namespace

// The heatmap's room in the panel: as high as the rows that fit the width it is given, with the
// canvas at its top left.
class ProgressHeatmapSection : public QWidget {
 public:
  explicit ProgressHeatmapSection(QWidget* parent) : QWidget(parent), canvas(new ProgressHeatmapCanvas(this)) {
    setObjectName(QStringLiteral("heatmapSection"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  void setPageCount(int pages) {
    if (pages == pageCount_) return;
    pageCount_ = pages;
    updateGeometry();
    placeCanvas();
  }
  int columns() const { return HeatmapGrid::columnsForWidth(width()); }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    return HeatmapGrid::heightFor(HeatmapGrid::rowsFor(pageCount_, HeatmapGrid::columnsForWidth(width)));
  }
  QSize sizeHint() const override { return {HeatmapGrid::heightFor(1), heightForWidth(width())}; }
  QSize minimumSizeHint() const override { return {0, 0}; }

  ProgressHeatmapCanvas* canvas;
  std::function<void()> widthChanged;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    placeCanvas();
    if (event->oldSize().width() != event->size().width() && widthChanged) widthChanged();
  }

 private:
  void placeCanvas() { canvas->setGeometry(0, 0, width(), heightForWidth(width())); }

  int pageCount_ = 0;
};

ProgressHeatmapView::ProgressHeatmapView(AppState& state, QWidget* parent)
    : ProgressHeatmapView(state, Mode::progress, parent) {}

ProgressHeatmapView::ProgressHeatmapView(AppState& state, Mode mode, QWidget* parent)
    : QWidget(parent), state_(state), mode_(mode) {
  setObjectName(QStringLiteral("progressHeatmap"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  if (mode == Mode::threads) {
    threads_ = new ProgressThreadsSection(state, this);
    layout->addWidget(threads_);
    return;
  }
  buildProgress();
}

void ProgressHeatmapView::buildProgress() {
  AppState& state = state_;
  auto* layout = static_cast<QVBoxLayout*>(this->layout());

  auto* grid = new QGridLayout;
  grid->setSpacing(8);
  for (int index = 0; index < progressViewStatisticNames.size(); ++index) {
    auto* cell = new ProgressStatisticCell(this);
    statisticLabels_ << cell->label;
    statisticValues_ << cell->value;
    grid->addWidget(cell, index / 3, index % 3);
  }
  for (int column = 0; column < 3; ++column) grid->setColumnStretch(column, 1);
  layout->addLayout(grid);

  summary_ = new QWidget(this);
  auto* summaryLayout = new QVBoxLayout(summary_);
  summaryLayout->setContentsMargins(0, 0, 0, 0);
  summaryLayout->setSpacing(3);
  for (int line = 0; line < 3; ++line) {
    summaryLines_ << makeToneLabel({}, FontToken::ui11(), Palette::ink(), "summaryLine", summary_, true);
    summaryLayout->addWidget(summaryLines_.last());
  }
  layout->addWidget(summary_);
  placeholder_ = makeToneLabel(QStringLiteral("Start reading to track progress..."), FontToken::ui11(),
                               Palette::mutedInk(), "placeholder", this, true);
  layout->addWidget(placeholder_);

  section_ = new ProgressHeatmapSection(this);
  section_->widthChanged = [this] { rebuild(); };
  layout->addWidget(section_);

  legend_ = new ProgressHeatmapLegend(this);
  layout->addWidget(legend_);
  speedLine_ = makeToneLabel({}, FontToken::ui11(), Palette::mutedInk(), "speedLine", this, true);
  layout->addWidget(speedLine_);

  for (Store* store : std::initializer_list<Store*>{state.progress.get(), state.documents.get(), state.ui.get(),
                                                    state.quiz.get(), state.voiceStore.get()}) {
    connect(store, &Store::changed, this, &ProgressHeatmapView::rebuild);
  }
  rebuild();
}

ToneLabel* ProgressHeatmapView::statisticValue(int index) const { return statisticValues_.value(index); }
ToneLabel* ProgressHeatmapView::statisticLabel(int index) const { return statisticLabels_.value(index); }
QWidget* ProgressHeatmapView::heatmapSection() const { return section_; }
ProgressHeatmapCanvas* ProgressHeatmapView::canvas() const { return section_ ? section_->canvas : nullptr; }

QStringList ProgressHeatmapView::summaryLines() const {
  QStringList lines;
  if (!summary_ || summary_->isHidden()) return lines;
  for (const ToneLabel* line : summaryLines_) lines << line->text();
  return lines;
}

void ProgressHeatmapView::rebuild() {
  if (threads_) {
    threads_->rebuild();
    return;
  }
  using namespace ProgressFigures;
  const DocumentDriver* driver = state_.documents->driver().get();
  const std::optional<ProgressStats> stats = state_.progress->stats();
  const int pages = pageCount(driver);
  const Units units = Units::forDriver(driver);
  const int pagesRead = stats ? stats->pagesRead : 0;
  const int speed = wordsPerMinute(stats);
  const QString documentId = driver ? state_.documents->currentDocumentId() : QString();

  const int audioSessions =
      driver
          ? int(state_.voiceController->voiceSessions(documentId, progressViewAudioSessionLimit, state_.voiceRuntime())
                    .size())
          : 0;
  const QuizStore::HistorySummary quiz = driver ? state_.quiz->historySummary(documentId) : QuizStore::HistorySummary{};
  const QStringList values = {
      QString::number(pagesRead),
      durationText(stats ? stats->totalTime : 0),
      QStringLiteral("%1 wpm").arg(speed),
      QString::number(audioSessions),
      QString::number(quiz.questionCount),
      quiz.averageScorePercent ? QStringLiteral("%1%").arg(*quiz.averageScorePercent) : QStringLiteral("--")};
  for (int index = 0; index < values.size(); ++index) {
    const QString name = index == 0 ? units.readLabel : progressViewStatisticNames.at(index);
    statisticLabels_.at(index)->setText(name.toUpper());
    statisticValues_.at(index)->setText(values.at(index));
  }

  summary_->setVisible(stats.has_value());
  placeholder_->setVisible(!stats);
  if (stats) {
    summaryLines_.at(0)->setText(QStringLiteral("%1 of %2 %3 read (%4%)")
                                     .arg(stats->pagesRead)
                                     .arg(pages)
                                     .arg(units.plural)
                                     .arg(readPercent(stats->pagesRead, pages)));
    summaryLines_.at(1)->setText(
        QStringLiteral("Avg: %1/%2 · Total: %3")
            .arg(durationText(stats->avgTime), units.singular, durationText(stats->totalTime)));
    summaryLines_.at(2)->setText(QStringLiteral("Fastest: %1%2 (%3) · Slowest: %1%4 (%5)")
                                     .arg(units.prefix)
                                     .arg(stats->fastest.page)
                                     .arg(durationText(stats->fastest.time))
                                     .arg(stats->slowest.page)
                                     .arg(durationText(stats->slowest.time)));
  }

  section_->setPageCount(pages);
  HeatmapGrid::Fields fields;
  fields.totalPages = pages;
  fields.currentPage = currentPageFromLabel(state_.ui->viewportPageText());
  fields.pageTimings = state_.progress->pageTimings();
  fields.maxTime = HeatmapGrid::maxTime(stats);
  fields.columns = section_->columns();
  QPointer<AppState> weak(&state_);
  section_->canvas->updateFields(fields, [weak](int page) {
    if (weak) weak->jumpToPage(page);
  });

  speedLine_->setText(QStringLiteral("~%1 words/min estimated · %2 %3 remaining")
                          .arg(speed)
                          .arg(pagesRemaining(pagesRead, pages))
                          .arg(units.plural));
}
