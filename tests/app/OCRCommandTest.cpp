/*
 * Exercises the OCR command from its argument text to the status line and the clipboard, with a
 * scripted recogniser in place of a real one except in the last test. The fixture builds an
 * application state on a manual clock, and a PDF view registered with the shared viewport
 * controller supplies the pages. A run reports that it is reading, draws and recognises the pages
 * later, then copies one Markdown section per page. The tests therefore wait for the final report
 * before they look at the clipboard or the call log, and turn the event loop by hand where nothing
 * may happen.
 */
#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "documents/tabs/DocumentStore.h"
#include "platform/pdf/views/PdfView.h"
#include "support/ManualClockFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/SettleWork.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"
#include "viewer/DocumentViewportController.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMutex>
#include <QSemaphore>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
// What the recogniser was asked, call by call; it runs on a worker.
struct RecognizerLog {
  // Guards both lists, which the recogniser fills from a worker. Tests that read the lists
  // directly do so after the run's report has arrived.
  QMutex mutex;
  QList<int> widths;
  QList<TextRecognizer::Options> options;

  // Every call appends one entry to each list under the same lock, so the length of one list is
  // the number of calls.
  int calls() {
    QMutexLocker lock(&mutex);
    return int(widths.size());
  }
};

// Answers the n-th call (from 1) with the n-th script entry: a text, or an error for "!".
RegionOCRService::Recognizer scriptedRecognizer(std::shared_ptr<RecognizerLog> log, QStringList script = {}) {
  // The lambda shares ownership of the log, so a call that outlasts the fixture still has
  // somewhere to write.
  return [log, script](const QImage& image,
                       const TextRecognizer::Options& options) -> Result<QList<TextRecognizer::Line>> {
    QMutexLocker lock(&log->mutex);
    log->widths.append(image.width());
    log->options.append(options);
    // Counted after the append, so the first call is 1 and takes script[0]. Past the end of the
    // script the text is made from the number: with no script the third call answers "text 3".
    const qsizetype call = log->widths.size();
    const QString text = call <= script.size() ? script[call - 1] : QStringLiteral("text %1").arg(call);
    if (text == u"!") return fail(QStringLiteral("engine exploded"));
    return QList<TextRecognizer::Line>{{text, QRectF(0.1, 0.5, 0.8, 0.1)}};
  };
}

// Calls itself a PDF but has no pages. It separates what the command takes from the driver from
// what it takes from the view: without a view it is refused, with one it counts as a single page.
class NoPagesDriver final : public DocumentDriver {
 public:
  QString title() const override { return "Empty"; }
  int pageCount() const override { return 0; }
  QString text(int, int) const override { return {}; }
  QString readableText(int, int) const override { return {}; }
  QList<Section> outlineSections() const override { return {}; }
  QString docType() const override { return "pdf"; }
};
}  // namespace

class OCRCommandTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    log = std::make_shared<RecognizerLog>();
    // The empty first source leaves the drawing of pages to the application, so the logged widths
    // are those of its own rendering.
    state->setPageOCRSources({{}, scriptedRecognizer(log)});
    // A known content to compare with: a test that expects no copy checks that "before" is still
    // there.
    QGuiApplication::clipboard()->setText("before");
  }
  void TearDown() override {
    // The shared controller outlives each test and was given a bare pointer to the view, so it
    // must let go before the view is destroyed.
    DocumentViewportController::shared().setPdfView(nullptr);
    view.reset();
    state.reset();
    ManualClockTest::TearDown();
  }

  // Twelve letter pages, the last one twice as wide as the rest, shown in a PDF view.
  void openTwelvePages() {
    PdfFixtureWriter writer;
    for (int i = 1; i <= 12; ++i) {
      PdfFixtureWriter::Page page;
      // Twice the 612 points of the other pages, so that at a scale of 1.5 this page alone goes
      // over the 1600-pixel limit.
      if (i == 12) page.width = 1224;
      page.texts.append({72, 600, 40, QStringLiteral("Page %1").arg(i)});
      writer.pages.append(page);
    }
    const QString path = QDir(TestEnvironment::home()).filePath("Twelve.pdf");
    writer.write(path);
    state->openTarget(path);
    ASSERT_TRUE(state->documents->driver());
    showInView(*state->documents->driver()->pdfDocument());
  }
  void showInView(const PdfDocument& document) {
    view = std::make_unique<PdfView>();
    view->resize(600, 500);
    view->show();
    view->setDocument(document);
    DocumentViewportController::shared().setPdfView(view.get());
  }

  QString status() const { return state->statusStore->current(); }
  QString clipboard() const { return QGuiApplication::clipboard()->text(); }
  // Runs the command and waits for its report after the pages were read.
  void runToEnd(const QString& arguments) {
    // The command puts its "OCR reading" status up before it returns, which replaces the "Copied"
    // of an earlier run. Without that the wait below could end at once on the old report.
    state->runOCRCommand(arguments);
    EXPECT_TRUE(waitUntil([this] { return status().startsWith("Copied") || status() == "No text found"; }))
        << status().toStdString();
  }

  std::unique_ptr<AppState> state;
  std::unique_ptr<PdfView> view;
  std::shared_ptr<RecognizerLog> log;
};

// A flag counts only as a whole word, in either case and with or without dashes, so "--faster"
// stays in the selection. The words left over keep their case and are joined by single spaces: "1,
// 3 fast  All" gives "1, 3 All".
TEST(OCRCommandArgumentsTest, FlagsAreTakenOutAnywhereAndLabelsJoinRuns) {
  const struct {
    QString arguments;
    QString selection;
    bool fast;
  } arguments[] = {
      {"", "", false},
      {"fast", "", true},
      {"  --FAST   3-5 ", "3-5", true},
      {"1, 3 fast  All", "1, 3 All", true},
      {"--fast speak", "speak", true},
      {"--faster", "--faster", false},
  };
  for (const auto& row : arguments) {
    const AppState::OCRArguments parsed = AppState::parseOCRArguments(row.arguments);
    EXPECT_EQ(parsed.selection, row.selection) << row.arguments.toStdString();
    EXPECT_EQ(parsed.fast, row.fast) << row.arguments.toStdString();
  }

  // Neighbouring pages fold into a run, even when there are just two: 1, 2, 3, 5, 8, 9 becomes
  // "p.1-3,5,8-9". An empty list still gets a label, "p.--".
  const struct {
    QList<int> pages;
    QString label;
  } labels[] = {
      {{}, "p.--"}, {{7}, "p.7"}, {{1, 2, 3, 5, 8, 9}, "p.1-3,5,8-9"}, {{4, 5}, "p.4-5"}, {{2, 4, 6}, "p.2,4,6"},
  };
  for (const auto& row : labels) EXPECT_EQ(AppState::ocrPageLabel(row.pages), row.label);
}

TEST_F(OCRCommandTest, FastPagesAreReadInOrderAndCopiedAsMarkdownSections) {
  openTwelvePages();
  state->runOCRCommand("--fast 3-5");
  EXPECT_EQ(status(), "OCR reading p.3-5…");
  EXPECT_EQ(clipboard(), "before") << "the pages are read later";
  EXPECT_TRUE(waitUntil([this] { return status().startsWith("Copied"); }));
  EXPECT_EQ(status(), "Copied OCR text · p.3-5");
  // The number in each text is that of the call, not of the page, so "text 1" under page 3 shows
  // that the pages were read in ascending order.
  EXPECT_EQ(clipboard(), "## Page 3\n\ntext 1\n\n## Page 4\n\ntext 2\n\n## Page 5\n\ntext 3");
  ASSERT_EQ(log->calls(), 3);
  for (const TextRecognizer::Options& options : log->options) {
    EXPECT_EQ(options.level, TextRecognizer::Level::fast);
    EXPECT_FALSE(options.usesLanguageCorrection);
    EXPECT_EQ(options.languages, QStringList{"en-US"});
  }
  EXPECT_EQ(log->widths.first(), 918) << "a 612-point page drawn at 1.5";

  // Without the flag: the accurate level with language correction; a wide page is drawn at most
  // 1600 pixels wide.
  runToEnd("12");
  // The log keeps growing over the test: three calls from the first run and one from this.
  ASSERT_EQ(log->calls(), 4);
  EXPECT_EQ(log->options.last().level, TextRecognizer::Level::accurate);
  EXPECT_TRUE(log->options.last().usesLanguageCorrection);
  // 1224 points at 1.5 would be 1836 pixels, so the limit decides the width here.
  EXPECT_EQ(log->widths.last(), 1600);
  EXPECT_EQ(status(), "Copied OCR text · p.12");
}

TEST_F(OCRCommandTest, SelectionsResolveToClampedAscendingPagesOrToTheUsage) {
  openTwelvePages();
  // The index counts from 0, so the current page is page 7, which is what an empty selection and
  // "page" resolve to.
  DocumentViewportController::shared().goToPage(6);
  // Numbers outside the document move to its nearest end ("0,99" gives 1 and 12), a reversed range
  // is turned round, and duplicates are dropped and the rest sorted ("2,2,1" gives 1-2). One
  // unreadable part, as in "3-x", rejects the whole selection.
  const struct {
    QString arguments;
    QString label;  // empty: the usage text
    int pages;
  } rows[] = {
      {"", "p.7", 1},          {"page", "p.7", 1},  {"all", "p.1-12", 12}, {"A", "p.1-12", 12},
      {"0,99", "p.1,12", 2},   {"5-3", "p.3-5", 3}, {"2,2,1", "p.1-2", 2}, {"current", "", 0},
      {"--fast speak", "", 0}, {"3-x", "", 0},      {",", "", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.arguments.toStdString());
    // The log is shared by all rows, so each row is judged by the difference.
    const int before = log->calls();
    if (row.label.isEmpty()) {
      state->runOCRCommand(row.arguments);
      EXPECT_EQ(status(), "Usage: :ocr [--fast] [p|page|a|all|3|3-5|1,3-5]");
      // Reading starts after the command returns, so a read begun by mistake needs a turn of the
      // event loop to show up in the log.
      QCoreApplication::processEvents();
      EXPECT_EQ(log->calls(), before) << "nothing is read";
      continue;
    }
    runToEnd(row.arguments);
    EXPECT_EQ(status(), "Copied OCR text · " + row.label);
    EXPECT_EQ(log->calls() - before, row.pages);
    EXPECT_EQ(clipboard().count("## Page "), row.pages);
  }
}

TEST_F(OCRCommandTest, EveryPageGetsItsEntryWhateverBecameOfIt) {
  openTwelvePages();
  // Page 2 cannot be drawn; page 1 reads nothing, page 3 fails, page 4 reads text with margins.
  state->setPageOCRSources({[](int pageIndex) -> std::optional<QImage> {
                              if (pageIndex == 1) return QImage();
                              return DocumentViewportController::shared().pageThumbnail(pageIndex, 1.5, 1600);
                            },
                            scriptedRecognizer(log, {"   ", "!", "\n  Words  \n"})});
  runToEnd("1-4");
  // Text of spaces alone counts as none, and margins are trimmed. The recogniser's own "engine
  // exploded" does not reach the clipboard; a general message takes its place.
  EXPECT_EQ(clipboard(),
            "## Page 1\n\n_No text found._\n\n"
            "## Page 2\n\n_Could not render page._\n\n"
            "## Page 3\n\n_OCR failed: OCR failed_\n\n"
            "## Page 4\n\nWords");
  EXPECT_EQ(status(), "Copied OCR text · p.1-4");
  EXPECT_EQ(log->calls(), 3) << "the page that could not be drawn is not recognised";
}

TEST_F(OCRCommandTest, ItNeedsADocumentShownInAPdfView) {
  state->runOCRCommand("1");
  EXPECT_EQ(status(), "Open a document first");

  // The driver's "pdf" type is not enough: no view has been registered in this test, and that is
  // what the second message is about.
  state->documents->setDriver(std::make_shared<NoPagesDriver>());
  state->runOCRCommand("1");
  EXPECT_EQ(status(), "OCR is available for PDFs first");
  QCoreApplication::processEvents();
  EXPECT_EQ(log->calls(), 0);
  EXPECT_EQ(clipboard(), "before");
}

TEST_F(OCRCommandTest, ADocumentWithoutPagesCountsAsOnePage) {
  PdfFixtureWriter writer;
  writer.pages = {PdfFixtureWriter::Page{}};
  const QString path = QDir(TestEnvironment::home()).filePath("One.pdf");
  writer.write(path);
  const Result<PdfDocument> document = PdfDocument::open(path);
  ASSERT_TRUE(document);
  showInView(*document);
  // The view holds one page while the driver says zero. The count is raised to one, so "all" still
  // selects page 1.
  state->documents->setDriver(std::make_shared<NoPagesDriver>());
  runToEnd("all");
  EXPECT_EQ(status(), "Copied OCR text · p.1");
  EXPECT_EQ(clipboard(), "## Page 1\n\ntext 1");
}

TEST_F(OCRCommandTest, WithARegionSelectedTheRegionIsReadInsteadOfPages) {
  openTwelvePages();
  // The region's recogniser holds its reading until the test lets it go.
  auto regionCalls = std::make_shared<QAtomicInt>(0);
  auto gate = std::make_shared<QSemaphore>(0);
  state->setRegionImaging(
      {[](const VisualRegionSelection&, double, double) -> std::optional<QImage> {
         QImage image(200, 60, QImage::Format_RGB32);
         image.fill(Qt::white);
         return image;
       },
       [regionCalls, gate](const QImage&, const TextRecognizer::Options&) -> Result<QList<TextRecognizer::Line>> {
         regionCalls->fetchAndAddOrdered(1);
         // The wait is bounded, so a test that fails before releasing the gate does not leave the
         // worker blocked for good.
         gate->tryAcquire(1, hangBoundMs);
         return QList<TextRecognizer::Line>{{"region words", QRectF(0.1, 0.5, 0.8, 0.1)}};
       }});
  state->ui->setVisualRegionSelection(VisualRegionSelection{0, QRectF(72, 580, 200, 60), QRectF(10, 10, 200, 60)});
  // Each of these would mean something else without a region: the current page, or the usage text
  // for "speak". All three go to the region, and the recogniser is still called just once, since
  // the later two arrive while the first is being read.
  for (const QString& arguments : {QString(), QStringLiteral("fast"), QStringLiteral(" --Speak ")}) {
    SCOPED_TRACE(arguments.toStdString());
    state->runOCRCommand(arguments);
    EXPECT_FALSE(status().startsWith("OCR reading p.")) << "no pages are read";
    EXPECT_NE(status(), "Open a document first");
    EXPECT_NE(status(), "Usage: :ocr [--fast] [p|page|a|all|3|3-5|1,3-5]");
  }
  ASSERT_TRUE(waitUntil([&] { return regionCalls->loadAcquire() == 1; })) << "the region is being read";
  EXPECT_EQ(log->calls(), 0);

  // A page selection still reads pages with a region selected; the region's reading, asked for
  // before and ending after, neither replaces the pages' text nor their report.
  runToEnd("2");
  EXPECT_EQ(status(), "Copied OCR text · p.2");
  // Taken before the gate opens, so that the timer added when the reading ends can be told from
  // those already waiting.
  const int pending = clock.pendingCount();
  gate->release();
  // Its end is the worker's result handed back and the release of the busy state scheduled; another
  // timer on the clock meanwhile says nothing about it.
  ASSERT_TRUE(settleWork()) << "the region's reading ended";
  EXPECT_GT(clock.pendingCount(), pending) << "the busy state's release is scheduled";
  EXPECT_EQ(regionCalls->loadAcquire(), 1) << "one region reading at a time";
  EXPECT_EQ(status(), "Copied OCR text · p.2");
  EXPECT_EQ(clipboard(), "## Page 2\n\ntext 1");
  // Moves the clock past the scheduled release. The next region request needs the busy state gone,
  // as requests made during a reading start no second one.
  advance(0.45);
  EXPECT_FALSE(state->ui->regionOCRInProgress());

  // The region read on its own is reported and copied as usual.
  state->copyOCRTextForSelectedRegion();
  // The semaphore keeps the permit, so it does not matter whether the worker has reached the gate
  // yet.
  gate->release();
  ASSERT_TRUE(waitUntil([this] { return status() != "OCR reading region…"; }));
  EXPECT_EQ(status(), "Copied OCR text · p.1");
  EXPECT_EQ(clipboard(), "region words");
}

TEST_F(OCRCommandTest, AStateGoneBeforeThePagesAreReadWritesNothing) {
  openTwelvePages();
  state->runOCRCommand("1");
  // Destroys the state while the page reading is still queued. The turns of the event loop below
  // give that work its chance to run, and it must neither call the recogniser nor touch the
  // clipboard.
  state.reset();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(log->calls(), 0);
  EXPECT_EQ(clipboard(), "before");
}

TEST_F(OCRCommandTest, TheRecogniserReadsTwoPagesOfTheManual) {
  const QString manual = QStringLiteral("/usr/share/doc/octave/octave.pdf");
  if (!QFile::exists(manual)) GTEST_SKIP() << "octave-doc is not installed";
  // Empty sources put the application's own recogniser back in place of the scripted one from
  // SetUp.
  state->setPageOCRSources({});
  state->openTarget(manual);
  ASSERT_TRUE(state->documents->driver());
  showInView(*state->documents->driver()->pdfDocument());
  state->runOCRCommand("1-2");
  EXPECT_TRUE(waitUntil([this] { return status().startsWith("Copied") || status() == "No text found"; }));
  EXPECT_EQ(status(), "Copied OCR text · p.1-2");
  const QString text = clipboard();
  const qsizetype second = text.indexOf("\n\n## Page 2\n\n");
  ASSERT_TRUE(text.startsWith("## Page 1\n\n")) << text.left(200).toStdString();
  ASSERT_GT(second, 0);
  // Each section holds recognised words, not one of the placeholders.
  const QString first = text.mid(11, second - 11);
  // 13 is the length of the "Page 2" separator with its blank lines on both sides, as 11 above is
  // that of the first heading with the blank line after it.
  const QString last = text.mid(second + 13);
  for (const QString& section : {first, last}) {
    // The placeholders for empty, undrawn and failed pages all begin with an underscore.
    EXPECT_FALSE(section.startsWith('_')) << section.toStdString();
    EXPECT_TRUE(section.contains(QRegularExpression("[A-Za-z]{4,}"))) << section.toStdString();
  }
  EXPECT_TRUE(text.contains("Octave", Qt::CaseInsensitive));
}
