#include "app/AppState.h"
#include "app/state/UIStore.h"
#include "app/style/Palette.h"
#include "app/views/controls/ToneLabel.h"
#include "documents/tabs/DocumentStore.h"
#include "narration/VoiceStore.h"
#include "platform/pdf/views/PdfView.h"
#include "progress/ProgressStore.h"
#include "progress/views/ProgressHeatmapCanvas.h"
#include "progress/views/ProgressHeatmapView.h"
#include "quiz/QuizStore.h"
#include "support/ManualClockFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/TextPagesDriver.h"
#include "viewer/DocumentViewportController.h"

#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace ProgressHeatmapViewTests {

class ChunkedDriver : public TextPagesDriver {
 public:
  using TextPagesDriver::TextPagesDriver;
  std::optional<WebDocumentContent> webDocument() const override { return WebDocumentContent{}; }
};

// The view in a host of a given width, over the application's real stores.
class ProgressHeatmapViewTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
  }
  void TearDown() override {
    DocumentViewportController::shared().setPdfView(nullptr);
    host.reset();
    pdfView.reset();
    state.reset();
    Palette::setAppearance(Appearance::dark);
    ManualClockTest::TearDown();
  }

  ProgressHeatmapView* show(int width = 300) {
    host = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    view = new ProgressHeatmapView(*state, host.get());
    layout->addWidget(view);
    layout->addStretch();
    host->resize(width, 900);
    host->show();
    QCoreApplication::processEvents();
    return view;
  }
  QStringList values() const {
    QStringList texts;
    for (int index = 0; index < 6; ++index) texts << view->statisticValue(index)->text();
    return texts;
  }
  void useDriver(DocumentDriverPtr driver) { state->documents->setDriver(std::move(driver)); }
  // A PDF of `pages` pages open in a PDF view, as the window shows it.
  void openPdf(int pages) {
    PdfFixtureWriter writer;
    for (int page = 1; page <= pages; ++page)
      writer.pages.append({612, 792, {{72, 720, 12, QString("Page %1").arg(page)}}});
    const QString path = folder.filePath("book.pdf");
    writer.write(path);
    state->openTarget(path);
    ASSERT_TRUE(state->documents->driver());
    pdfView = std::make_unique<PdfView>();
    pdfView->setDocument(*state->documents->driver()->pdfDocument());
    pdfView->resize(600, 800);
    DocumentViewportController::shared().setPdfView(pdfView.get());
  }
  PersistedQuizSession quizSession(int questions, bool completed, std::optional<double> score) const {
    PersistedQuizSession session;
    session.id = QString::number(sessionNumber++);
    session.docId = state->documents->currentDocumentId();
    session.quizTitle = "Quiz";
    session.createdAt = QDateTime::currentDateTimeUtc();
    if (completed) session.completedAt = session.createdAt;
    session.scorePercent = score;
    session.questions.resize(questions);
    return session;
  }

  QTemporaryDir folder;
  std::unique_ptr<AppState> state;
  std::unique_ptr<QWidget> host;
  std::unique_ptr<PdfView> pdfView;
  ProgressHeatmapView* view = nullptr;
  mutable int sessionNumber = 1;
};

TEST_F(ProgressHeatmapViewTest, WithoutADocumentEverythingIsZeroAndTheHeatmapIsEmpty) {
  show();
  EXPECT_EQ(values(), QStringList({"0", "0s", "0 wpm", "0", "0", "--"}));
  EXPECT_EQ(view->statisticLabel(0)->text(), "PAGES READ");
  EXPECT_TRUE(view->placeholder()->isVisible());
  EXPECT_EQ(view->placeholder()->text(), "Start reading to track progress...");
  EXPECT_TRUE(view->summaryLines().isEmpty());
  EXPECT_EQ(view->heatmapSection()->height(), 0);
  EXPECT_EQ(view->canvas()->fields().totalPages, 0);
  EXPECT_FALSE(view->canvas()->pageAt({1, 1}));
  EXPECT_EQ(view->legend()->text(), "fast   medium   slow   unread");
  EXPECT_EQ(view->speedLine()->text(), "~0 words/min estimated · 0 pages remaining");
}

TEST_F(ProgressHeatmapViewTest, FiguresFollowTheStoresAsPagesGetTime) {
  useDriver(std::make_shared<TextPagesDriver>(QStringList(120, "text"), "Long"));
  show();
  EXPECT_TRUE(view->placeholder()->isVisible());
  EXPECT_EQ(view->speedLine()->text(), "~0 words/min estimated · 120 pages remaining");

  state->progress->setPageTimings({{1, 20}, {2, 40}, {5, 30}});
  EXPECT_EQ(values().mid(0, 3), QStringList({"3", "1m 30s", "500 wpm"}));
  EXPECT_FALSE(view->placeholder()->isVisibleTo(host.get()));
  EXPECT_EQ(view->summaryLines(), QStringList({"3 of 120 pages read (3%)", "Avg: 30s/page · Total: 1m 30s",
                                               "Fastest: p.1 (20s) · Slowest: p.2 (40s)"}));
  EXPECT_EQ(view->speedLine()->text(), "~500 words/min estimated · 117 pages remaining");
  EXPECT_EQ(view->canvas()->fields().maxTime, 40);
  EXPECT_EQ(view->canvas()->fields().pageTimings.value(5), 30);
}

TEST_F(ProgressHeatmapViewTest, WebShownDocumentsSpeakOfChunks) {
  useDriver(std::make_shared<ChunkedDriver>(QStringList(4, "text"), "Book", "epub"));
  state->progress->setPageTimings({{2, 10}, {3, 50}});
  show();
  EXPECT_EQ(view->statisticLabel(0)->text(), "CHUNKS READ");
  EXPECT_EQ(view->summaryLines(), QStringList({"2 of 4 chunks read (50%)", "Avg: 30s/chunk · Total: 1m 0s",
                                               "Fastest: c.2 (10s) · Slowest: c.3 (50s)"}));
  EXPECT_EQ(view->speedLine()->text(), "~500 words/min estimated · 2 chunks remaining");
}

TEST_F(ProgressHeatmapViewTest, UnfinishedQuizzesCountTheirQuestionsButNotTheirScores) {
  useDriver(std::make_shared<TextPagesDriver>(QStringList(3, "text"), "Quizzed"));
  show();
  PersistedQuizSession elsewhere = quizSession(9, true, 10);
  elsewhere.docId = "another";
  state->quiz->setHistoryRows({quizSession(3, false, std::nullopt), quizSession(2, true, std::nullopt), elsewhere});
  EXPECT_EQ(values().mid(4), QStringList({"5", "--"}));
  QList<PersistedQuizSession> rows = state->quiz->historyRows();
  rows << quizSession(1, true, 80) << quizSession(1, true, 91) << quizSession(4, false, 100);
  state->quiz->setHistoryRows(rows);
  EXPECT_EQ(values().mid(4), QStringList({"11", "86%"})) << "(80 + 91) / 2 rounds up";
}

TEST_F(ProgressHeatmapViewTest, AudioCountsTheDocumentsNarrations) {
  useDriver(std::make_shared<TextPagesDriver>(QStringList(3, "text"), "Narrated"));
  show();
  PersistedVoiceSession session;
  session.docId = state->documents->currentDocumentId();
  session.createdAt = QDateTime::currentDateTimeUtc();
  PersistedVoiceSession other = session;
  other.docId = "another";
  state->voiceStore->setHistoryRows({session, session, other});
  EXPECT_EQ(values().at(3), "2");
}

TEST_F(ProgressHeatmapViewTest, ACellClickGoesToItsPageAndTheOutlineFollowsThePageLabel) {
  openPdf(8);
  show();
  ProgressHeatmapCanvas* canvas = view->canvas();
  ASSERT_EQ(canvas->fields().totalPages, 8);
  EXPECT_EQ(canvas->fields().currentPage, 1);
  // Page 5 sits in the fifth column of the first row.
  QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(4 * 14 + 6, 6));
  EXPECT_EQ(DocumentViewportController::shared().currentPageNumber(), 5);
  EXPECT_EQ(canvas->fields().currentPage, 5) << "the page label moved with the viewer";
  state->ui->setViewportPageText("7/120");
  EXPECT_EQ(canvas->fields().currentPage, 7);
  QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(4 * 14 + 13, 6));
  EXPECT_EQ(DocumentViewportController::shared().currentPageNumber(), 5) << "a click in a gap goes nowhere";
}

TEST_F(ProgressHeatmapViewTest, EmptyCellsFollowTheAppearanceOnTheNextPaint) {
  useDriver(std::make_shared<TextPagesDriver>(QStringList(3, "text"), "Three"));
  show();
  Palette::setAppearance(Appearance::dark);
  EXPECT_EQ(view->canvas()->grab().toImage().pixelColor(6, 6), QColor("#2a2620"));
  Palette::setAppearance(Appearance::light);
  EXPECT_EQ(view->canvas()->grab().toImage().pixelColor(6, 6), QColor("#d7cfbf"));
}

TEST_F(ProgressHeatmapViewTest, TheLegendPaintsASwatchOfEachColourTheGridUses) {
  show();
  const QImage image = view->legend()->grab().toImage();
  const QList<QRect> swatches = view->legend()->swatchRects();
  const QList<HeatmapGrid::LegendEntry> entries = view->legend()->entries();
  ASSERT_EQ(swatches.size(), 4);
  EXPECT_EQ(entries.at(0).color, HeatmapGrid::cellColor(0, 1));
  EXPECT_EQ(entries.at(2).color, HeatmapGrid::cellColor(1, 1));
  for (qsizetype i = 0; i < swatches.size(); ++i) {
    EXPECT_TRUE(view->legend()->rect().contains(swatches.at(i))) << i;
    EXPECT_EQ(image.pixelColor(swatches.at(i).center()).rgb(), entries.at(i).color.rgb())
        << entries.at(i).label.toStdString();
  }
}

TEST_F(ProgressHeatmapViewTest, ANarrowPanelGrowsTheHeatmapInsteadOfPaintingOverTheLegend) {
  useDriver(std::make_shared<TextPagesDriver>(QStringList(100, "text"), "Hundred"));
  for (int width : {150, 222}) {
    show(width);
    const int columns = width == 150 ? 10 : 16;
    const int height = width == 150 ? 138 : 96;
    EXPECT_EQ(view->canvas()->fields().columns, columns) << width;
    EXPECT_EQ(view->heatmapSection()->height(), height) << width;
    EXPECT_EQ(view->canvas()->height(), height) << width;
    EXPECT_GT(view->legend()->geometry().top(), view->heatmapSection()->geometry().bottom()) << width;
  }
}

}  // namespace ProgressHeatmapViewTests
