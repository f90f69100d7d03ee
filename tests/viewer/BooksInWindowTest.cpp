#include "ViewerTestSupport.h"
#include "WebViewHarness.h"
#include "app/state/UIStore.h"
#include "commands/views/CommandBar.h"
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

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {
using WebViewHarness::run;

// Each sample book (and each Word document of tests/fixtures/docx) opened the way the window opens
// a file (the local driver build), shown by the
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
    return openFile(path, QStringLiteral("epub"), name);
  }

  // Any file the reader shows as a web page, opened the same way.
  TarnwickWebDocumentView* openFile(const QString& path, const QString& docType, const QString& name) {
    const auto driver = DocumentController::buildLocalDriver(path, docType);
    if (!driver) {
      ADD_FAILURE() << driver.error().message.toStdString();
      return nullptr;
    }
    DocumentTabState tab;
    tab.title = (*driver)->title();
    tab.source = path;
    tab.docType = docType;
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

  // "Use their own styles" off: the reader's own font and colours.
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
  // A picture is decoded and painted after the page reports it loaded: wait for it to show.
  EXPECT_TRUE(waitUntil([&] { return pixelsNear(*svg, QColor(230, 40, 40)) > 2000; })) << "the sun is drawn";
  EXPECT_TRUE(waitUntil([&] { return pixelsNear(*svg, QColor(30, 160, 60)) > 50; }))
      << "the picture inside the SVG is drawn";
  EXPECT_EQ(run(*svg, "String(window.ranInSvg)", false).toString(), "undefined");

  TarnwickWebDocumentView* pictures = open(SampleBooks::imageBook(), "pictures");
  ASSERT_TRUE(pictures);
  const QString image = "document.querySelector('#ch-%1 img')";
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(number(*pictures, image.arg(n) + ".naturalWidth"), 600) << n;
    EXPECT_LE(number(*pictures, image.arg(n) + ".getBoundingClientRect().height"), number(*pictures, "innerHeight"))
        << "a picture page fits the window";
  }
  EXPECT_TRUE(waitUntil([&] { return pixelsNear(*pictures, QColor(200, 40, 40)) > 2000; }))
      << "the first picture shows";
  EXPECT_TRUE(run(*pictures, "document.getElementById('ch-4').innerText", false)
                  .toString()
                  .contains("cannot be shown here: sound.mp3"));
}

namespace {
// The bounding box of the element a script names, in the view's coordinates.
QRectF boxOf(TarnwickWebDocumentView& view, const QString& element) {
  const QVariantList box = run(view,
                               QStringLiteral("(() => { const r = (%1).getBoundingClientRect();"
                                              " return [r.left, r.top, r.width, r.height]; })()")
                                   .arg(element),
                               false)
                               .toList();
  return box.size() == 4 ? QRectF(box[0].toDouble(), box[1].toDouble(), box[2].toDouble(), box[3].toDouble())
                         : QRectF();
}
QRectF rectOf(TarnwickWebDocumentView& view, const QString& selector) {
  return boxOf(view, QStringLiteral("document.querySelector('%1')").arg(selector));
}

// How many separate runs of reddish pixels a line of the picture crosses, from one point to another.
int redRunsAlong(const QImage& image, QPoint from, QPoint to) {
  const int steps = std::max(std::abs(to.x() - from.x()), std::abs(to.y() - from.y()));
  int runs = 0;
  bool inside = false;
  for (int i = 0; i <= steps; ++i) {
    const QPoint point(from.x() + (to.x() - from.x()) * i / std::max(steps, 1),
                       from.y() + (to.y() - from.y()) * i / std::max(steps, 1));
    if (!image.rect().contains(point)) continue;
    const QColor pixel = image.pixelColor(point);
    const bool red = pixel.red() > 150 && pixel.green() < 110 && pixel.blue() < 110;
    if (red && !inside) ++runs;
    inside = red;
  }
  return runs;
}
}  // namespace

TEST_F(BooksInWindowTest, FourFixedPagesShowAsTwoSpreadsInALandscapeWindow) {
  TarnwickWebDocumentView* view = open(SampleBooks::fourPageBook(), "fixed-spread");
  ASSERT_TRUE(view);
  ASSERT_GT(view->width(), view->height()) << "the window is landscape";
  EXPECT_EQ(number(*view, "document.querySelectorAll('.tw-fixed-row').length"), 2);
  const auto frameOf = [](int n) {
    return QStringLiteral("document.getElementById('ch-%1').closest('.tw-fixed-frame')").arg(n);
  };
  QList<QRectF> pages;
  for (int n = 1; n <= 4; ++n) pages << boxOf(*view, frameOf(n));
  for (int i = 0; i < 4; ++i) {
    ASSERT_FALSE(pages[i].isEmpty()) << i;
    EXPECT_NEAR(pages[i].width() / pages[i].height(), 600.0 / 800.0, 0.01) << "page " << i + 1 << " keeps its shape";
    EXPECT_LE(pages[i].height(), number(*view, "innerHeight")) << "page " << i + 1 << " fits the window";
  }
  // 1|2 and 3|4, each spread meeting in the middle of the window.
  for (const int left : {0, 2}) {
    EXPECT_NEAR(pages[left].top(), pages[left + 1].top(), 0.5);
    EXPECT_NEAR(pages[left].right(), pages[left + 1].left(), 0.5);
    EXPECT_NEAR(pages[left].right(), number(*view, "document.documentElement.clientWidth / 2"), 1);
  }
  EXPECT_GT(pages[2].top(), pages[0].bottom());
  // Each page is laid out at its own size: its corner box sits in its bottom right corner.
  const QRectF corner = rectOf(*view, "#ch-2-corner2");
  EXPECT_NEAR(corner.right(), pages[1].right(), 1);
  EXPECT_NEAR(corner.bottom(), pages[1].bottom(), 1);
  EXPECT_NEAR(corner.width(), pages[1].width() / 10, 1);

  EXPECT_TRUE(waitUntil([&] { return controller.viewportStatusLabels().pageText == "p.1/4"; }))
      << controller.viewportStatusLabels().pageText.toStdString();
  EXPECT_EQ(CommandBar::pageLabelText(controller.viewportStatusLabels().pageText), "1 of 4");

  // Turning the page goes a row at a time.
  controller.nextPage();
  EXPECT_TRUE(waitUntil([&] { return controller.currentPageNumber() == 3; }))
      << controller.currentPageNumber().value_or(0) << " " << number(*view, "scrollY") << " "
      << number(*view, "document.scrollingElement.scrollHeight");
  EXPECT_GT(pixelsNear(*view, QColor(90, 120, 230)), 2000) << "the third page shows";
  EXPECT_GT(pixelsNear(*view, QColor(220, 200, 60)), 2000) << "the fourth page shows with it";
  controller.previousPage();
  EXPECT_TRUE(waitUntil([&] { return controller.currentPageNumber() == 1; }));
  // The page-turning keys go a row at a time, not a window's height.
  const QString key =
      "document.body.dispatchEvent(new KeyboardEvent('keydown', {key: '%1', bubbles: true, "
      "cancelable: true}))";
  run(*view, key.arg("PageDown"), false);
  EXPECT_TRUE(waitUntil([&] { return controller.currentPageNumber() == 3; }));
  const QRectF last = boxOf(*view, frameOf(4));
  EXPECT_GE(last.top(), 0) << "the whole spread is on screen";
  EXPECT_LE(last.bottom(), number(*view, "innerHeight"));
  run(*view, key.arg("ArrowLeft"), false);
  EXPECT_TRUE(waitUntil([&] { return controller.currentPageNumber() == 1; }));

  // The dark theme leaves the pages' own colours alone.
  ui.setIsDarkMode(true);
  stack->sync();
  EXPECT_TRUE(waitUntil([&] {
    return run(*view, "document.documentElement.classList.contains('tarnwick-dark')", false).toBool() &&
           showsADrawnFrame(view);
  }));
  EXPECT_GT(pixelsNear(*view, QColor(90, 180, 90)), 2000) << "a fixed page is not restyled in the dark";
  ui.setIsDarkMode(false);
  stack->sync();
  // Nor does turning the book's styles off: a fixed page is nothing but its styles.
  settings.setUseBookStyles(false);
  stack->sync();
  EXPECT_TRUE(waitUntil([&] {
    return run(*view, "document.documentElement.classList.contains('tarnwick-book-styles-off')", false).toBool() &&
           showsADrawnFrame(view);
  }));
  EXPECT_GT(pixelsNear(*view, QColor(90, 180, 90)), 2000) << "a fixed page keeps its styles";
  EXPECT_NEAR(rectOf(*view, "#ch-2-corner2").right(),
              boxOf(*view, "document.getElementById('ch-2').closest('.tw-fixed-frame')").right(), 1);
  settings.setUseBookStyles(true);
  stack->sync();

  // In a portrait window no page faces another.
  window->resize(700, 860);
  EXPECT_TRUE(waitUntil([&] { return number(*view, "document.querySelectorAll('.tw-fixed-row').length") == 4; }));
}

TEST_F(BooksInWindowTest, FixedPagesZoomAroundThePointer) {
  // Pages one under another: a zoomed page still fits the window's width, so its width on the
  // screen can be measured.
  TarnwickWebDocumentView* view = open(SampleBooks::fourPageBook("none"), "fixed-zoom");
  ASSERT_TRUE(view);
  const auto frameOf = [](int n) {
    return QStringLiteral("document.getElementById('ch-%1').closest('.tw-fixed-frame')").arg(n);
  };
  QList<QRectF> pages;
  for (int n = 1; n <= 2; ++n) pages << boxOf(*view, frameOf(n));
  ASSERT_FALSE(pages[1].isEmpty());
  // Zoom: to 150 % and back, the first page measured on the screen by its colour along a line
  // through its middle.
  const auto drawnWidth = [&](int y) {
    const QImage image = view->grab().toImage();
    int width = 0;
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (std::abs(pixel.red() - 230) < 12 && std::abs(pixel.green() - 90) < 12 && std::abs(pixel.blue() - 90) < 12)
        ++width;
    }
    return width;
  };
  const int line = qRound(pages[0].top() + pages[0].height() * 0.75);
  const int before = drawnWidth(line);
  ASSERT_GT(before, 100);
  controller.setZoomScale(1.5);
  EXPECT_TRUE(waitUntil([&] { return std::abs(drawnWidth(line) - 1.5 * before) < 0.03 * before; }))
      << before << " then " << drawnWidth(line);
  EXPECT_NEAR(*controller.zoomScale(), 1.5, 1e-9);
  controller.setZoomScale(1.0);
  EXPECT_TRUE(waitUntil([&] { return std::abs(drawnWidth(line) - before) <= 2; })) << drawnWidth(line);

  // Ctrl and the wheel over the second page zoom in around the pointer: the point of the page
  // under it stays there (across, a page narrower than the window stays in its middle).
  controller.goToPage(1);
  EXPECT_TRUE(waitUntil([&] {
    pages[1] = boxOf(*view, frameOf(2));
    return pages[1].top() >= 0 && pages[1].bottom() <= number(*view, "innerHeight");
  }));
  const QPointF pointer(pages[1].left() + pages[1].width() * 0.3, pages[1].top() + pages[1].height() * 0.6);
  const QString pointOnPage = QStringLiteral(
                                  "(() => { const r = (%1).getBoundingClientRect(); const z = %2 / innerWidth;"
                                  " return [(%3 / z - r.left) / r.width, (%4 / z - r.top) / r.height]; })()")
                                  .arg(frameOf(2))
                                  .arg(view->width())
                                  .arg(pointer.x())
                                  .arg(pointer.y());
  QWidget* surface = view->focusProxy();
  ASSERT_TRUE(surface);
  QWheelEvent wheel(pointer, view->mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(surface, &wheel);
  EXPECT_NEAR(*controller.zoomScale(), 1.15, 1e-9) << "one notch is one zoom step";
  EXPECT_TRUE(waitUntil([&] {
    const QVariantList share = run(*view, pointOnPage, false).toList();
    const double onScreen = boxOf(*view, frameOf(2)).width() * view->width() / number(*view, "innerWidth");
    return share.size() == 2 && std::abs(onScreen - pages[1].width() * 1.15) < 2 &&
           std::abs(share[0].toDouble() - (0.5 - 0.2 / 1.15)) < 0.01 && std::abs(share[1].toDouble() - 0.6) < 0.01;
  })) << run(*view, pointOnPage, false).toList().value(0).toDouble()
      << ", " << run(*view, pointOnPage, false).toList().value(1).toDouble() << " width "
      << boxOf(*view, frameOf(2)).width() * view->width() / number(*view, "innerWidth") << " of " << pages[1].width();
  controller.resetZoom();
  EXPECT_TRUE(waitUntil([&] {
    return number(*view, "innerWidth") == view->width() &&
           std::abs(boxOf(*view, frameOf(2)).width() - pages[1].width()) < 1;
  }));
}

TEST_F(BooksInWindowTest, PagesAndItemsStandOnTheSideTheyAskFor) {
  TarnwickWebDocumentView* view = open(SampleBooks::sidesBook(), "fixed-sides");
  ASSERT_TRUE(view);
  const double middle = number(*view, "document.documentElement.clientWidth / 2");
  const QString frame = "document.getElementById('ch-%1').closest('.tw-fixed-frame')";
  // The first page on the right of a spread whose left half is blank; the second on the left.
  const QRectF first = boxOf(*view, frame.arg(1));
  EXPECT_NEAR(first.left(), middle, 1);
  const QRectF blank = boxOf(*view, frame.arg(1) + ".previousElementSibling");
  EXPECT_NEAR(blank.right(), first.left(), 0.5);
  EXPECT_NEAR(blank.width(), first.width(), 0.5);
  EXPECT_EQ(run(*view, frame.arg(1) + ".previousElementSibling.className", false).toString(), "tw-fixed-blank");
  const QRectF second = boxOf(*view, frame.arg(2));
  EXPECT_NEAR(second.right(), middle, 1);
  EXPECT_GT(second.top(), first.bottom());
  // The reflowed item asking for the left stands in the left half.
  const QRectF between = rectOf(*view, "#ch-3");
  EXPECT_LE(between.right(), middle + 1);
  EXPECT_GE(between.left(), 0);
  // A page as large as the reading area fills the window less its margins.
  const QRectF device = boxOf(*view, frame.arg(5));
  EXPECT_NEAR(device.width(), number(*view, "document.documentElement.clientWidth") - 24, 1);
  EXPECT_NEAR(device.height(), number(*view, "innerHeight") - 24, 1);
  EXPECT_NEAR(rectOf(*view, "#ch-5-corner5").right(), device.right(), 1) << "its own boxes are laid out on it";

  // In a portrait window the book shows no spreads: the item takes the whole column again.
  window->resize(700, 860);
  EXPECT_TRUE(waitUntil([&] { return rectOf(*view, "#ch-3").right() > number(*view, "innerWidth / 2") + 50; }));
}

TEST_F(BooksInWindowTest, AScrolledContinuousBookRollsItsItemsEdgeToEdgeAtOneWidth) {
  TarnwickWebDocumentView* view = open(SampleBooks::rollBook(), "roll");
  ASSERT_TRUE(view);
  QList<QRectF> items;
  for (int n = 1; n <= 5; ++n) items << rectOf(*view, QStringLiteral("#ch-%1").arg(n));
  for (int i = 0; i < 5; ++i) {
    ASSERT_FALSE(items[i].isEmpty()) << i;
    EXPECT_NEAR(items[i].width(), items[0].width(), 0.5) << "item " << i + 1 << " is at the column's width";
    if (i > 0) EXPECT_NEAR(items[i].top(), items[i - 1].bottom(), 0.5) << "item " << i + 1 << " meets the one before";
  }
  EXPECT_NEAR(rectOf(*view, "#ch-3 img").width(), items[0].width(), 0.5) << "the picture fills the column";
  EXPECT_NEAR(rectOf(*view, "#ch-4 svg").width(), items[0].width(), 0.5) << "so does the drawing";
  EXPECT_NEAR(rectOf(*view, "#ch-3 img").height(), items[0].width() * 300 / 500, 1);

  // Headings by their level, though the chapter's h1 stands in two sections.
  const QString size = "parseFloat(getComputedStyle(document.getElementById('%1')).fontSize)";
  EXPECT_GT(number(*view, size.arg("ch-1-chapter")), number(*view, size.arg("ch-1-section")) * 1.2);
  // An inline SVG keeps its own style; a centred item is centred; EPUB's prefixed properties
  // reach the page as the standard ones.
  EXPECT_EQ(run(*view, "getComputedStyle(document.getElementById('ch-1-leaf')).fill", false).toString(),
            "rgb(10, 200, 30)");
  EXPECT_EQ(run(*view, "getComputedStyle(document.getElementById('ch-2-centred')).textAlign", false).toString(),
            "center");
  EXPECT_NEAR(rectOf(*view, "#ch-2-narrow").center().x(), items[1].center().x(), 1) << "so is a box narrower than it";
  EXPECT_EQ(run(*view, "getComputedStyle(document.querySelector('#ch-1 p')).hyphens", false).toString(), "auto");
}

TEST_F(BooksInWindowTest, AViewportSizedGridShowsEveryLine) {
  TarnwickWebDocumentView* view = open(SampleBooks::gridBook(), "fixed-grid");
  ASSERT_TRUE(view);
  const QRectF page = rectOf(*view, ".tw-fixed-frame");
  ASSERT_FALSE(page.isEmpty());
  EXPECT_NEAR(page.width() / page.height(), 1000.0 / 700.0, 0.01);
  EXPECT_GE(page.top(), 0);
  EXPECT_LE(page.bottom(), number(*view, "innerHeight"));
  EXPECT_LE(page.right(), number(*view, "innerWidth"));
  const QImage image = view->grab().toImage();
  const double scale = page.width() / 1000;
  // Across the page between two rows of the grid, and down it between two columns.
  const int y = qRound(page.top() + 35 * scale);
  const int x = qRound(page.left() + 50 * scale);
  EXPECT_EQ(redRunsAlong(image, QPoint(qFloor(page.left()), y), QPoint(qCeil(page.right()) - 1, y)), 11);
  EXPECT_EQ(redRunsAlong(image, QPoint(x, qFloor(page.top())), QPoint(x, qCeil(page.bottom()) - 1)), 11);
}

TEST_F(BooksInWindowTest, AFixedPageInAReflowedBookKeepsItsBoxesToItself) {
  TarnwickWebDocumentView* view = open(SampleBooks::mixedBook(), "fixed-mixed");
  ASSERT_TRUE(view);
  const QRectF frame = rectOf(*view, ".tw-fixed-frame");
  const QRectF corner = rectOf(*view, "#ch-2-corner2");
  ASSERT_FALSE(frame.isEmpty());
  EXPECT_TRUE(frame.adjusted(-1, -1, 1, 1).contains(corner)) << "the plate's positioned box stays on the plate";
  EXPECT_NEAR(frame.width() / frame.height(), 500.0 / 700.0, 0.01);
  EXPECT_LE(rectOf(*view, "#ch-1").bottom(), frame.top());
  EXPECT_GE(rectOf(*view, "#ch-3").top(), frame.bottom());
}

TEST_F(BooksInWindowTest, APaginatedBookShowsOneItemAtATime) {
  TarnwickWebDocumentView* view = open(SampleBooks::flowBook(), "flow-paginated");
  ASSERT_TRUE(view);
  const QString shown = "getComputedStyle(document.getElementById('ch-%1').closest('.tw-unit')).display !== 'none'";
  EXPECT_TRUE(run(*view, shown.arg(1), false).toBool());
  EXPECT_FALSE(run(*view, shown.arg(2), false).toBool());
  EXPECT_TRUE(waitUntil([&] { return controller.currentPageNumber() == 1; }));
  // The way on is under the item.
  run(*view, "document.querySelector('.tw-unit-next').click()", false);
  EXPECT_TRUE(waitUntil([&] { return run(*view, shown.arg(2), false).toBool(); }));
  EXPECT_FALSE(run(*view, shown.arg(1), false).toBool());
  const int second = int(number(*view,
                                "Number(document.getElementById('ch-2').closest('.tw-unit')"
                                ".getAttribute('data-tw-first-page'))"));
  EXPECT_TRUE(waitUntil([&] { return controller.currentPageNumber() == second + 1; }))
      << controller.currentPageNumber().value_or(0);
  // Going to a page, or finding words, brings their item.
  controller.goToPage(0);
  EXPECT_TRUE(waitUntil([&] { return run(*view, shown.arg(1), false).toBool(); }));
  EXPECT_EQ(number(*view, "window.tarnwickFind('marker3')"), 1);
  EXPECT_TRUE(waitUntil([&] { return run(*view, shown.arg(3), false).toBool(); }));
  EXPECT_FALSE(run(*view, shown.arg(1), false).toBool());
}

// A paginated book turns a screen of its item at a time, by the page commands and by the wheel,
// each screen starting with the line the one before cut at its foot; past the end of the book the
// wheel moves nothing.
TEST_F(BooksInWindowTest, APaginatedBookTurnsScreensAndStaysAtItsEnd) {
  TarnwickWebDocumentView* view = open(SampleBooks::flowBook(), "flow-screens");
  ASSERT_TRUE(view);
  const double height = number(*view, "innerHeight");
  const QString scrollY = "document.scrollingElement.scrollTop";
  // The line under the top and under the foot of the window: its top, or null between lines.
  const QString lineAt =
      "(function (y) { const c = document.caretRangeFromPoint(innerWidth / 2, y); const r = c && c.getClientRects()[0];"
      " return r && r.top < y && r.bottom > y ? r.top : null; })(%1)";
  QWidget* surface = view->focusProxy();
  ASSERT_TRUE(surface);
  const auto wheelDown = [&] {
    const QPointF pointer(view->width() / 2.0, view->height() / 2.0);
    QWheelEvent wheel(pointer, view->mapToGlobal(pointer), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(surface, &wheel);
  };
  for (const bool byWheel : {false, true}) {
    const double before = number(*view, scrollY);
    const QVariant cut = run(*view, lineAt.arg(height - 1), false);
    if (byWheel) {
      wheelDown();
    } else {
      controller.nextPage();
    }
    EXPECT_TRUE(waitUntil([&] { return number(*view, scrollY) > before; })) << (byWheel ? "wheel" : "page");
    const double turned = number(*view, scrollY) - before;
    EXPECT_GT(turned, height / 2) << "a turn is a screen, not a scroll";
    EXPECT_LE(turned, height);
    if (cut.isValid() && !cut.isNull()) {
      EXPECT_NEAR(turned, cut.toDouble(), 1) << "the cut line starts the next screen";
    }
  }

  // At the end of the last item the wheel is still.
  controller.goToPage(controller.webPageCount() - 1);
  EXPECT_TRUE(waitUntil([&] {
    return run(*view, "getComputedStyle(document.getElementById('ch-3').closest('.tw-unit')).display", false)
               .toString() != "none";
  }));
  run(*view, "window.scrollTo(0, document.scrollingElement.scrollHeight)", false);
  const double end = number(*view, scrollY);
  ASSERT_GT(end, 0);
  // Where the view stands in each of the frames drawn after a step.
  const auto nextFrame = [&] {
    run(*view, "window.__frameSeen = false; requestAnimationFrame(function () { window.__frameSeen = true; })", false);
    return waitUntil([&] { return run(*view, "window.__frameSeen === true", false).toBool(); });
  };
  for (int step = 0; step < 3; ++step) {
    wheelDown();
    for (int frame = 0; frame < 4; ++frame) {
      ASSERT_TRUE(nextFrame());
      EXPECT_EQ(number(*view, scrollY), end) << "step " << step << ", frame " << frame;
    }
  }
}

// A reflowable item between a fixed-layout book's spreads takes a page's place beside the page
// before it, and the pages after it go on in spreads.
TEST_F(BooksInWindowTest, AReflowableItemBetweenSpreadsTakesAPagesPlace) {
  SampleBooks::Book book = SampleBooks::fourPageBook("both");
  book.items[0].spineProperties = "page-spread-right";
  book.items.insert(2, SampleBooks::Item{"between",
                                         "between.xhtml",
                                         "application/xhtml+xml",
                                         SampleBooks::xhtml("<h1 id=\"title\">Between</h1><p>Reflowed text.</p>"),
                                         true,
                                         {},
                                         {},
                                         "rendition:layout-reflowable"});
  TarnwickWebDocumentView* view = open(book, "fixed-between");
  ASSERT_TRUE(view);
  const QString frame = "document.getElementById('ch-%1').closest('.tw-fixed-frame')";
  const QRectF second = boxOf(*view, frame.arg(2));
  const QRectF item = boxOf(*view, frame.arg(3));
  const QRectF third = boxOf(*view, frame.arg(4));
  const QRectF fourth = boxOf(*view, frame.arg(5));
  const double middle = number(*view, "document.documentElement.clientWidth / 2");
  EXPECT_NEAR(second.right(), middle, 1);
  EXPECT_NEAR(item.left(), second.right(), 0.5) << "the item stands beside the page before it";
  EXPECT_NEAR(item.top(), second.top(), 0.5);
  EXPECT_NEAR(item.size().width(), second.size().width(), 0.5);
  EXPECT_NEAR(third.right(), fourth.left(), 0.5) << "the pages after it still face each other";
  EXPECT_GT(third.top(), item.bottom());
  EXPECT_TRUE(item.adjusted(-1, -1, 1, 1).contains(rectOf(*view, "#ch-3-title"))) << "its text is in its place";
}

// What each Word fixture is written for shows on its page: notes, a comment, a picture loaded from
// the document's cache folder, a text box's text once, struck, underlined and raised text, code in
// a monospaced font.
TEST_F(BooksInWindowTest, WordDocumentsShowTheirNotesPicturesTextBoxesAndCode) {
  const auto page = [&](const char* name) {
    return openFile(QStringLiteral(TARNWICK_SOURCE_DIR "/tests/fixtures/docx/") + name + ".docx",
                    QStringLiteral("docx"), QStringLiteral("docx-") + name);
  };
  const auto text = [](TarnwickWebDocumentView& view, const QString& script) {
    return run(view, script, false).toString();
  };
  TarnwickWebDocumentView* notes = page("notes");
  ASSERT_TRUE(notes);
  EXPECT_EQ(text(*notes, "[...document.querySelectorAll('sup.footnote-ref')].map(e => e.textContent).join(' ')"),
            "1 2 i");
  EXPECT_EQ(text(*notes, "[...document.querySelectorAll('.footnote-body')].map(e => e.innerText.trim()).join('|')"),
            "First note, with a link.|Second note in bold.\n\nIts second paragraph.|The endnote.");

  TarnwickWebDocumentView* comment = page("comment");
  ASSERT_TRUE(comment);
  EXPECT_EQ(text(*comment, "document.querySelector('.footnote-body').innerText.trim()"),
            "Comment by Ada Lovelace, 2 March 2024: Check the price.");

  TarnwickWebDocumentView* picture = page("picture");
  ASSERT_TRUE(picture);
  EXPECT_EQ(number(*picture, "document.querySelector('img[alt=\"A red box\"]').naturalWidth"), 150)
      << "the picture is served from the document's cache folder";
  EXPECT_TRUE(text(*picture, "document.body.innerText").contains("A lost chart (missing picture: lost-chart.png)"));

  TarnwickWebDocumentView* box = page("textbox");
  ASSERT_TRUE(box);
  EXPECT_EQ(number(*box, "document.body.innerText.split('Datum plane').length - 1"), 1);

  TarnwickWebDocumentView* styles = page("styles");
  ASSERT_TRUE(styles);
  const QString decoration = "getComputedStyle(document.querySelector('%1')).textDecorationLine";
  EXPECT_EQ(text(*styles, decoration.arg("del")), "line-through");
  EXPECT_EQ(text(*styles, decoration.arg("u")), "underline");
  EXPECT_EQ(text(*styles, "getComputedStyle(document.querySelector('sup')).verticalAlign"), "super");
  EXPECT_TRUE(text(*styles, "getComputedStyle(document.querySelector('pre code')).fontFamily").contains("Mono"));
  EXPECT_TRUE(text(*styles, "getComputedStyle(document.querySelector('p code')).fontFamily").contains("Mono"));
}

// A page of a generated site in a subfolder, whose stylesheet, picture and font lie in folders
// beside it, as a site's pages name them ("../_static/"): the picture is drawn, the stylesheet and
// its font apply while "Use their own styles" is on and give way at once while it is off, the
// site's navigation is not in the text, and a script of the page cannot read the picture back.
TEST_F(BooksInWindowTest, ASitesPageShowsThePictureStylesAndFontBesideItsFolderWhileTheSettingIsOn) {
  const QByteArray font = SampleBooks::frakturFont();
  if (font.isEmpty()) GTEST_SKIP() << "libjs-katex is not installed";
  const QString site = TestEnvironment::home() + "/site";
  for (const char* folder : {"/_static", "/_images", "/_fonts", "/guide"}) QDir().mkpath(site + folder);
  const auto write = [](const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  };
  const QColor blue(30, 90, 200);
  write(site + "/_images/flow.png", SampleBooks::png({240, 160}, blue));
  write(site + "/_fonts/site.woff2", font);
  write(site + "/_static/theme.css",
        "@font-face { font-family: Site; src: url(../_fonts/site.woff2) format('woff2'); }\n"
        "h1 { color: rgb(160, 30, 120); font-family: Site, monospace; } .k { color: rgb(0, 112, 32); }\n");
  write(site + "/guide/page.html",
        "<html><head><title>Guide</title><link rel=\"stylesheet\" href=\"../_static/theme.css\"></head><body>"
        "<nav id=\"nav\">Site navigation</nav><div role=\"main\"><h1 id=\"title\">Welcome</h1>"
        "<pre><span class=\"k\" id=\"keyword\">import</span> logging</pre>"
        "<p><img id=\"flow\" src=\"../_images/flow.png\" alt=\"flow of log events\"> The page's own text.</p>"
        "</div></body></html>");
  TarnwickWebDocumentView* view = openFile(site + "/guide/page.html", QStringLiteral("html"), "site-page");
  ASSERT_TRUE(view);
  EXPECT_EQ(number(*view, "document.getElementById('flow').naturalWidth"), 240);
  EXPECT_GT(pixelsNear(*view, blue), 1500) << "the picture beside the page's folder is drawn";
  EXPECT_TRUE(run(*view, "document.getElementById('nav') === null", false).toBool());
  const QString colour = "getComputedStyle(document.getElementById('%1')).color";
  const QString fontLoaded =
      "Array.from(document.fonts).some(function (f) { return f.family.indexOf('Site') >= 0 && f.status === 'loaded'; })";
  EXPECT_EQ(run(*view, colour.arg("title"), false).toString(), "rgb(160, 30, 120)");
  EXPECT_EQ(run(*view, colour.arg("keyword"), false).toString(), "rgb(0, 112, 32)") << "the site's code colours";
  EXPECT_TRUE(run(*view, fontLoaded, false).toBool()) << "the font beside the page's folder";

  settings.setUseBookStyles(false);
  stack->sync();
  EXPECT_TRUE(waitUntil([&] { return run(*view, colour.arg("title"), false).toString() == "rgb(29, 29, 29)"; }))
      << run(*view, colour.arg("title"), false).toString().toStdString();
  EXPECT_EQ(run(*view, colour.arg("keyword"), false).toString(), "rgb(29, 29, 29)");
  settings.setUseBookStyles(true);
  stack->sync();
  EXPECT_TRUE(waitUntil([&] { return run(*view, colour.arg("title"), false).toString() == "rgb(160, 30, 120)"; }));

  const QString readBack =
      "(function () { const c = document.createElement('canvas'); c.width = 8; c.height = 8;"
      " const g = c.getContext('2d'); g.drawImage(document.getElementById('flow'), 0, 0);"
      " try { return 'read ' + g.getImageData(0, 0, 1, 1).data.join(); } catch (e) { return e.name; } })()";
  EXPECT_EQ(run(*view, readBack, false).toString(), "SecurityError");
}
