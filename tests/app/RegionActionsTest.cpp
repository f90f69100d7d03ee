#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "narration/VoiceStore.h"
#include "speed_reader/SpeedReaderStore.h"
#include "support/ManualClockFixture.h"
#include "support/Waiting.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
// The region actions over a stand-in renderer and recogniser: no PDF view is needed.
class RegionActionsTest : public ManualClockTest {
 public:
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    state->setRegionImaging({
        [this](const VisualRegionSelection&, double scale, double maxPixelSize) -> std::optional<QImage> {
          ++renders;
          lastScale = scale;
          lastMaxPixels = maxPixelSize;
          return picture;
        },
        [this](const QImage&, const TextRecognizer::Options& options) -> Result<QList<TextRecognizer::Line>> {
          ++recognitions;
          lastOptions = options;
          if (!lines) return fail(QStringLiteral("engine down"));
          return *lines;
        },
    });
  }
  void TearDown() override {
    state.reset();
    ManualClockTest::TearDown();
  }

  void select(int pageIndex = 2) {
    state->completeVisualRegionSelection({pageIndex, QRectF(10, 20, 100, 40), QRectF(0, 0, 150, 60)});
  }
  QString status() const { return state->statusStore->current(); }
  bool waitForStatus(const QString& text) {
    return waitUntil([&] { return status() == text; });
  }
  static QList<TextRecognizer::Line> oneLine(const QString& text) { return {{text, QRectF(0, 0.4, 1, 0.2)}}; }

  std::unique_ptr<AppState> state;
  std::optional<QImage> picture = QImage(20, 10, QImage::Format_RGB32);
  std::optional<QList<TextRecognizer::Line>> lines = oneLine(QStringLiteral("Region words"));
  int renders = 0;
  int recognitions = 0;
  double lastScale = 0;
  double lastMaxPixels = 0;
  TextRecognizer::Options lastOptions;
};
}  // namespace

TEST(RegionCacheKeyTest, TenthsOfAPointRoundedHalfAwayFromZeroOfTheNormalisedRect) {
  const struct {
    VisualRegionSelection selection;
    const char* key;
  } cases[] = {
      {{2, QRectF(100.04, 50.06, 200, 30.25), {}}, "2:1000:501:2000:303"},
      {{0, QRectF(-0.05, 0.05, 1.25, 0.34), {}}, "0:-1:1:13:3"},
      // Dragged up and to the left: the same rectangle.
      {{4, QRectF(300, 200, -100, -50), {}}, "4:2000:1500:1000:500"},
  };
  for (const auto& c : cases) EXPECT_EQ(AppState::regionOCRCacheKey(c.selection), c.key);
}

TEST_F(RegionActionsTest, FinishingADragStoresTheRegionOrPlacesATextBox) {
  UIStore& ui = *state->ui;
  VoiceStore& voice = *state->voiceStore;
  voice.setTitle(QStringLiteral("Voice · p.4"));
  ui.setVisualRegionSelectionMode(true);
  select();
  EXPECT_EQ(status(), "Selected region p.3 · x 10, y 20, 100×40");
  EXPECT_EQ(voice.title(), "Voice · p.4") << "a hidden voice panel is left alone";

  voice.setVisible(true);
  select(6);
  EXPECT_EQ(voice.title(), "Voice · Region");
  EXPECT_EQ(voice.currentPage(), 7);
  EXPECT_EQ(voice.pageHint(), "Selected region · p.7. Press G or Speak to OCR and generate audio.");

  ui.setRegionToolIntent(RegionToolIntent::textBox);
  ui.setVisualRegionSelectionMode(true);
  select(1);
  EXPECT_EQ(ui.regionToolIntent(), RegionToolIntent::inspect);
  EXPECT_FALSE(ui.visualRegionSelectionMode());
  EXPECT_FALSE(ui.visualRegionSelection()) << "a text box's drag is no selection";
}

TEST_F(RegionActionsTest, ReadingFailuresAreReportedAndReleaseTheRegion) {
  const struct {
    const char* name;
    std::function<void(RegionActionsTest&)> arrange;
    const char* message;
  } cases[] = {
      {"no drawing", [](RegionActionsTest& t) { t.picture.reset(); }, "Could not capture selected region"},
      {"no bitmap", [](RegionActionsTest& t) { t.picture = QImage(); }, "No region image available"},
      {"recogniser fails", [](RegionActionsTest& t) { t.lines.reset(); }, "OCR failed"},
      {"only white space", [](RegionActionsTest& t) { t.lines = oneLine(QStringLiteral(" \n\t ")); },
       "No text found in region"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    picture = QImage(20, 10, QImage::Format_RGB32);
    lines = oneLine(QStringLiteral("Region words"));
    c.arrange(*this);
    select();
    state->ui->setVisualRegionOCRCacheKey(QStringLiteral("other"));
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    state->copyOCRTextForSelectedRegion();
    ASSERT_TRUE(waitForStatus(c.message)) << status().toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
    EXPECT_FALSE(state->ui->regionCopyToast());
    advance(0.45);
    EXPECT_FALSE(state->ui->regionOCRInProgress());
  }
}

TEST_F(RegionActionsTest, ReadingUsesTheCarefulLevelInEnglishAtTwiceTheSize) {
  select();
  state->copyOCRTextForSelectedRegion();
  ASSERT_TRUE(waitForStatus("Copied OCR text · p.3")) << status().toStdString();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Region words");
  EXPECT_EQ(lastScale, 2.0);
  EXPECT_EQ(lastMaxPixels, 1600);
  EXPECT_EQ(lastOptions.level, TextRecognizer::Level::accurate);
  EXPECT_TRUE(lastOptions.usesLanguageCorrection);
  EXPECT_EQ(lastOptions.languages, QStringList{"en-US"});

  // The fast level neither uses nor fills the cache.
  auto fast = state->recognizeSelectedRegionText(TextRecognizer::Level::fast, true, {"en-US"});
  const auto outcome = QCoro::waitFor(fast);
  ASSERT_TRUE(outcome && *outcome);
  EXPECT_EQ(recognitions, 2);
  EXPECT_EQ(state->ui->visualRegionOCRText(), "Region words");

  // The image copy captures at 1.75 within 1800 pixels, once the reading has let go.
  advance(0.45);
  state->copySelectedRegionImage();
  EXPECT_EQ(status(), "Copied region image · p.3");
  EXPECT_EQ(lastScale, 1.75);
  EXPECT_EQ(lastMaxPixels, 1800);
}

TEST_F(RegionActionsTest, TheSpeedReaderOpensOnTheRegionsText) {
  select(4);
  lines = oneLine(QStringLiteral("one two three four"));
  state->readSelectedRegionWithSpeedReader();
  ASSERT_TRUE(waitUntil([this] { return state->ui->activeModal() == ActiveModal::speedReader; }));
  EXPECT_EQ(state->speedReader->rangeLabel(), "region p.5");
  EXPECT_EQ(state->speedReader->wpm(), 320);
  EXPECT_EQ(state->speedReader->sourceText(), "one two three four");
}

TEST_F(RegionActionsTest, AttachingPutsTheQuestionInTheCommandBarAndKeepsTheRegion) {
  state->attachSelectedRegionToCommandBar();
  EXPECT_EQ(status(), "Select a region first with :region");
  EXPECT_FALSE(state->ui->omnibarVisible());

  select(0);
  UIStore& ui = *state->ui;
  ui.setSidePanelTab(SidePanelTab::quiz);
  const int focusRequests = ui.commandBarFocusRequest();
  state->attachSelectedRegionToCommandBar();
  EXPECT_EQ(status(), "Region attached · p.1");
  EXPECT_EQ(state->commandText(), "Explain this selected region: ");
  EXPECT_TRUE(ui.showAgentPanel());
  EXPECT_EQ(ui.sidePanelTab(), SidePanelTab::threads);
  EXPECT_TRUE(ui.omnibarVisible());
  EXPECT_EQ(ui.commandBarFocusRequest(), focusRequests + 1);
  EXPECT_TRUE(ui.visualRegionSelection());
}

TEST_F(RegionActionsTest, AnEarlierToastsTimerAlsoEndsALaterToast) {
  state->showRegionCopyToast(QStringLiteral("first"));
  advance(1.0);
  state->showRegionCopyToast(QStringLiteral("second"));
  advance(0.79);
  EXPECT_EQ(state->ui->regionCopyToast(), "second");
  advance(0.02);
  EXPECT_FALSE(state->ui->regionCopyToast());
}

TEST_F(RegionActionsTest, AStateGoneBeforeTheReadingStartsReadsNothing) {
  select();
  state->copyOCRTextForSelectedRegion();
  state->showRegionCopyToast(QStringLiteral("pending"));
  state.reset();
  QCoreApplication::processEvents();
  advance(2);
  EXPECT_EQ(recognitions, 0);
  EXPECT_EQ(renders, 0);
}
