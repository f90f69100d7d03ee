#include "ViewerTestSupport.h"
#include "WebViewHarness.h"
#include "app/state/UIStore.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentStore.h"
#include "persistence/SettingsStore.h"
#include "support/DrawnFrames.h"
#include "support/ManualClockFixture.h"
#include "support/SampleBooks.h"
#include "support/TestEnvironment.h"
#include "viewer/DocumentViewportWebLink.h"
#include "viewer/views/DocumentHostView.h"
#include "viewer/views/DocumentStackView.h"
#include "viewer/views/TarnwickWebDocumentView.h"
#include "viewer/views/WebDocumentPresentation.h"

#include <QFontDatabase>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {
using WebViewHarness::run;

// Each sample book opened the way the window opens a file (the local driver build), shown by the
// window's document stack in a window of the application's size. With TARNWICK_GALLERY_SCREENSHOT
// naming "x.png" each book's window is saved as "x-<book>.png"; meant for
// xvfb-run build/bin/test_viewer -platform xcb --gtest_filter='BooksInWindow*'
class BooksInWindowTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    ui.setIsDarkMode(false);
    settings.setUseBookStyles(true);
    DocumentHostEnvironment environment;
    environment.viewport = &controller;
    environment.webLink = &webLink;
    environment.documents = &documents;
    environment.settings = &settings;
    window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Tarnwick"));
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    stack = new DocumentStackView(documents, ui, environment, window.get());
    layout->addWidget(stack);
    window->resize(1200, 860);
    window->show();
  }
  void TearDown() override {
    settings.setUseBookStyles(true);
    window.reset();
    ManualClockTest::TearDown();
  }

  // Opens the book as the active tab; the view once the page is loaded and its fonts, images
  // and math are done (null on failure).
  TarnwickWebDocumentView* open(const SampleBooks::Book& book, const QString& name) {
    const QString path = TestEnvironment::home() + "/" + name + ".epub";
    EXPECT_TRUE(SampleBooks::write(path, book));
    const auto driver = DocumentController::buildLocalDriver(path, QStringLiteral("epub"));
    if (!driver) {
      ADD_FAILURE() << driver.error().message.toStdString();
      return nullptr;
    }
    DocumentTabState tab;
    tab.title = (*driver)->title();
    tab.source = path;
    tab.docType = QStringLiteral("epub");
    tab.driver = *driver;
    documents.setTabs({tab});
    documents.setActiveTabId(tab.id);
    stack->sync();
    DocumentHostView* host = stack->activeHost();
    auto* view = host && host->webView() ? dynamic_cast<TarnwickWebDocumentView*>(host->webView()) : nullptr;
    if (!view) {
      ADD_FAILURE() << "no web view for " << name.toStdString();
      return nullptr;
    }
    const bool ready = waitUntil([&] {
      return view->loadedDocumentID() == (*driver)->webDocument()->id &&
             run(*view, QStringLiteral("window.__tarnwickReady === true"), false).toBool();
    });
    EXPECT_TRUE(ready) << "the book never finished loading";
    // Two frames drawn after the fonts are in, so the picture is the finished page.
    EXPECT_TRUE(waitUntil([&] {
      return run(*view,
                 "(() => { if (!window.__framed) { window.__framed = 1; requestAnimationFrame(() => "
                 "requestAnimationFrame(() => { window.__framed = 2; })); } return window.__framed === 2; })()",
                 false)
                 .toBool() &&
             showsADrawnFrame(view);
    }));
    saveScreenshot(name);
    return ready ? view : nullptr;
  }

  void saveScreenshot(const QString& name) const {
    QString file = qEnvironmentVariable("TARNWICK_GALLERY_SCREENSHOT");
    if (file.isEmpty()) return;
    file.insert(file.endsWith(QLatin1String(".png")) ? file.size() - 4 : file.size(), QLatin1Char('-') + name);
    EXPECT_TRUE(window->grab().save(file)) << file.toStdString();
  }

  static double number(TarnwickWebDocumentView& view, const QString& script) {
    return run(view, script, false).toDouble();
  }

  // How many pixels of the view are close to the colour.
  static int pixelsNear(QWidget& widget, QColor colour) {
    const QImage image = widget.grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); y += 2) {
      for (int x = 0; x < image.width(); x += 2) {
        const QColor pixel = image.pixelColor(x, y);
        if (std::abs(pixel.red() - colour.red()) < 24 && std::abs(pixel.green() - colour.green()) < 24 &&
            std::abs(pixel.blue() - colour.blue()) < 24) {
          ++count;
        }
      }
    }
    return count;
  }

  UIStore ui;
  SettingsStore settings;
  DocumentStore documents;
  TestViewportController controller;
  DocumentViewportWebLink webLink{controller};
  std::unique_ptr<QWidget> window;
  DocumentStackView* stack = nullptr;
};
}  // namespace

TEST_F(BooksInWindowTest, AnEmbeddedFontShowsInItsChapterAndGoesWithTheBooksStyles) {
  if (SampleBooks::frakturFont().isEmpty()) GTEST_SKIP() << "libjs-katex is not installed";
  TarnwickWebDocumentView* view = open(SampleBooks::fontBook(), "font");
  ASSERT_TRUE(view);
  const QString family = "getComputedStyle(document.getElementById('%1')).fontFamily";
  EXPECT_TRUE(run(*view, family.arg("ch-1-unusual"), false).toString().startsWith("\"tw-book-Unusual Face\""));
  EXPECT_TRUE(run(*view, "document.fonts.check('20px \"tw-book-Unusual Face\"')", false).toBool());
  // The face really draws: the same words are wider or narrower than in the reader's serif.
  const QString width =
      "(() => { const c = document.createElement('canvas').getContext('2d'); c.font = %1;"
      " return c.measureText('Unusual letters in an unusual font').width; })()";
  EXPECT_GT(std::abs(number(*view, width.arg("'27px \"tw-book-Unusual Face\"'")) -
                     number(*view, width.arg("'27px Georgia, serif'"))),
            8);
  EXPECT_EQ(run(*view, family.arg("ch-2-other"), false).toString(), "Georgia, serif")
      << "a chapter that links no sheet keeps the reader's font";
  EXPECT_EQ(run(*view, "getComputedStyle(document.getElementById('ch-1-unusual')).color", false).toString(),
            "rgb(150, 20, 20)");
  EXPECT_EQ(run(*view, "getComputedStyle(document.body).fontFamily", false).toString(), "Georgia, serif")
      << "the reader's page itself is untouched";

  // The reader's dark theme is on top of the book's colours.
  ui.setIsDarkMode(true);
  stack->sync();
  EXPECT_TRUE(waitUntil([&] {
    return run(*view, "getComputedStyle(document.getElementById('ch-1-unusual')).color", false).toString() ==
           "rgb(228, 228, 228)";
  }));
  ui.setIsDarkMode(false);

  // "Use the book's styles" off: the reader's own font and colours.
  settings.setUseBookStyles(false);
  stack->sync();
  EXPECT_TRUE(waitUntil([&] { return run(*view, family.arg("ch-1-unusual"), false).toString() == "Georgia, serif"; }));
  EXPECT_EQ(run(*view, "getComputedStyle(document.getElementById('ch-1-unusual')).color", false).toString(),
            "rgb(29, 29, 29)");
  settings.setUseBookStyles(true);
  stack->sync();
  EXPECT_TRUE(waitUntil([&] { return run(*view, family.arg("ch-1-unusual"), false).toString() != "Georgia, serif"; }));
}

TEST_F(BooksInWindowTest, MathMLIsTypesetWithItsSuperscriptRaised) {
  TarnwickWebDocumentView* view = open(SampleBooks::mathBook(), "math");
  ASSERT_TRUE(view);
  EXPECT_EQ(number(*view, "document.querySelectorAll('.tw-math .katex').length"), 2);
  // The exponent's box sits above the base's baseline region.
  const QString raised =
      "(() => { const spans = [...document.querySelectorAll('.tw-math-inline .katex-html span')];"
      " const leaf = t => spans.find(e => e.children.length === 0 && e.textContent === t);"
      " return leaf('b').getBoundingClientRect().bottom - leaf('2').getBoundingClientRect().bottom; })()";
  EXPECT_GT(number(*view, raised), 3);
  EXPECT_GT(number(*view, "document.querySelector('.tw-math-display .mfrac') ? 1 : 0"), 0);
}

TEST_F(BooksInWindowTest, VerticalJapaneseRunsTopToBottomRightToLeftAndCanBeSearched) {
  const QStringList families = QFontDatabase::families();
  EXPECT_TRUE(std::any_of(families.begin(), families.end(), [](const QString& f) { return f.contains("CJK"); }))
      << "scripts/setup installs the CJK fonts";
  TarnwickWebDocumentView* view = open(SampleBooks::verticalBook(), "vertical");
  ASSERT_TRUE(view);
  EXPECT_EQ(run(*view, "getComputedStyle(document.getElementById('ch-1')).writingMode", false).toString(),
            "vertical-rl");
  const QString rect = "document.querySelectorAll('#ch-1 p')[%1].getBoundingClientRect().%2";
  EXPECT_GT(number(*view, rect.arg(0).arg("height")), 3 * number(*view, rect.arg(0).arg("width")))
      << "a paragraph is a tall column";
  EXPECT_LT(number(*view, rect.arg(1).arg("right")), number(*view, rect.arg(0).arg("left")) + 1)
      << "the next paragraph stands to the left";
  EXPECT_LE(number(*view, "document.getElementById('ch-1').getBoundingClientRect().bottom"),
            number(*view, "innerHeight"))
      << "the columns fit the window's height";

  // Search finds the words and brings the last one, far along the columns, into sight.
  EXPECT_EQ(number(*view, "window.tarnwickFind('終わり')"), 1);
  const QString inSight =
      "(() => { const r = document.querySelector('mark.tarnwick-find-current')"
      ".getBoundingClientRect(); return r.left >= 0 && r.right <= innerWidth && r.top >= 0 &&"
      " r.bottom <= innerHeight; })()";
  EXPECT_TRUE(waitUntil([&] { return run(*view, inSight, false).toBool(); }));
  EXPECT_EQ(number(*view, "window.tarnwickFind('名前')"), 12);
}

TEST_F(BooksInWindowTest, AnSvgPageAndPicturePagesShow) {
  TarnwickWebDocumentView* svg = open(SampleBooks::svgBook(), "svg");
  ASSERT_TRUE(svg);
  EXPECT_EQ(run(*svg, "getComputedStyle(document.querySelector('#ch-1 circle')).fill", false).toString(),
            "rgb(230, 40, 40)");
  EXPECT_GT(pixelsNear(*svg, QColor(230, 40, 40)), 2000) << "the sun is drawn";
  EXPECT_GT(pixelsNear(*svg, QColor(30, 160, 60)), 50) << "the picture inside the SVG is drawn";
  EXPECT_EQ(run(*svg, "String(window.ranInSvg)", false).toString(), "undefined");

  TarnwickWebDocumentView* pictures = open(SampleBooks::imageBook(), "pictures");
  ASSERT_TRUE(pictures);
  const QString image = "document.querySelector('#ch-%1 img')";
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(number(*pictures, image.arg(n) + ".naturalWidth"), 600) << n;
    EXPECT_LE(number(*pictures, image.arg(n) + ".getBoundingClientRect().height"), number(*pictures, "innerHeight"))
        << "a picture page fits the window";
  }
  EXPECT_GT(pixelsNear(*pictures, QColor(200, 40, 40)), 2000) << "the first picture shows";
  EXPECT_TRUE(run(*pictures, "document.getElementById('ch-4').innerText", false)
                  .toString()
                  .contains("cannot be shown here: sound.mp3"));
}
