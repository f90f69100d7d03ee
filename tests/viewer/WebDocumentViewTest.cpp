#include "WebViewHarness.h"

#include "base/Clock.h"
#include "documents/CSVDriver.h"
#include "documents/EPUBDriver.h"
#include "documents/HTMLDriver.h"
#include "documents/PlainTextDriver.h"
#include "documents/ZipFixture.h"
#include "documents/text/MarkdownDriver.h"
#include "editing/NativePassageSelection.h"
#include "support/FakeHttpServer.h"
#include "support/ProcessTree.h"
#include "support/SampleBooks.h"
#include "support/TestEnvironment.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/DocumentViewportWebLink.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QTest>
#include <QWebEngineScriptCollection>

#include <gtest/gtest.h>

// The tests sit in the namespace they test, so its names read unqualified without a using-directive
// that would reach the other sources of a unity batch.
namespace WebViewHarness {
namespace {
using Kind = NativePassageSelection::Kind;

QByteArray pngBytes() {
  QImage image(12, 8, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

void writeFile(const QString& path, const QByteArray& bytes) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

QString words(int count, const QString& stem = QStringLiteral("word")) {
  QStringList list;
  for (int i = 0; i < count; ++i) list << stem + QString::number(i);
  return list.join(' ');
}

class WebDocumentViewTest : public ::testing::Test {
 protected:
  void TearDown() override { NativePassageSelection::shared().setValue(std::nullopt); }

  // Selects [start, end) of the text inside the element with this id, in the page's own world.
  static QString selectScript(const QString& id, int start, int end, bool backward = false) {
    return QStringLiteral(
               "(function () { const t = document.getElementById('%1').firstChild;"
               " const s = getSelection(); s.removeAllRanges();"
               " if (%4) s.setBaseAndExtent(t, %3, t, %2); else s.setBaseAndExtent(t, %2, t, %3); })()")
        .arg(id)
        .arg(start)
        .arg(end)
        .arg(backward ? "true" : "false");
  }

  // Waits for the next selection report after `action`.
  void selectAndWait(TarnwickWebDocumentView& view, const QString& script) {
    const size_t before = viewport.selections.size();
    run(view, script, false);
    ASSERT_TRUE(waitUntil(&viewport, &RecordingViewport::changed, [&] { return viewport.selections.size() > before; }))
        << "no selection report";
  }

  RecordingViewport viewport;
};

TEST_F(WebDocumentViewTest, BooksAndMarkdownShowWithTheirOwnImagesAndNoScripts) {
  const QString home = TestEnvironment::home();
  const QByteArray chapter =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>One"
      "</title><script>window.ranInHead = 1</script></head><body onload=\"window.ranOnLoad = 1\">"
      "<h1>Alpha chapter</h1><p>Read me, caf\xc3\xa9.</p><img id=\"pic\" src=\"../images/pic.png\" alt=\"pic\"/>"
      "<script>document.title = 'ran'; window.ranInBody = 1</script></body></html>";
  const QString book = home + "/book.epub";
  ASSERT_TRUE(writeZip(
      book, {{"mimetype", "application/epub+zip"},
             {"META-INF/container.xml",
              "<?xml version=\"1.0\"?><container version=\"1.0\" "
              "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
              "full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>"},
             {"OEBPS/content.opf",
              "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\"><metadata "
              "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Book</dc:title></metadata><manifest>"
              "<item id=\"c1\" href=\"text/one.xhtml\" media-type=\"application/xhtml+xml\"/>"
              "<item id=\"img\" href=\"images/pic.png\" media-type=\"image/png\"/></manifest>"
              "<spine><itemref idref=\"c1\"/></spine></package>"},
             {"OEBPS/text/one.xhtml", chapter},
             {"OEBPS/images/pic.png", pngBytes()}}));
  writeFile(home + "/notes/figure.png", pngBytes());
  writeFile(home + "/secret.png", pngBytes());
  writeFile(home + "/notes/notes.md",
            "# Notes\n\nSome *notes* here.\n\n![figure](figure.png)\n\n"
            "<img id=\"outside\" src=\"../secret.png\">\n");

  const auto epub = EPUBDriver::openFile(book);
  ASSERT_TRUE(epub.has_value()) << epub.error().message.toStdString();
  const auto markdown = MarkdownDriver::openFile(home + "/notes/notes.md");
  ASSERT_TRUE(markdown.has_value()) << markdown.error().message.toStdString();

  const struct {
    DocumentDriverPtr driver;
    QString text;
    QString image;
  } cases[] = {{*epub, "Read me, café.", "img[alt=pic]"}, {*markdown, "Some notes here.", "img[alt=figure]"}};
  for (const auto& c : cases) {
    const auto view = show(viewport, *c.driver->webDocument());
    ASSERT_TRUE(view);
    EXPECT_TRUE(run(*view, "document.body.innerText.includes(" + literal(c.text) + ")").toBool())
        << c.text.toStdString();
    EXPECT_GT(run(*view, "document.querySelector(" + literal(c.image) + ").naturalWidth").toInt(), 0)
        << "the image next to the document did not load: "
        << run(*view, "document.body.innerHTML").toString().toStdString();
    EXPECT_EQ(run(*view, "[window.ranInHead, window.ranOnLoad, window.ranInBody].join()", false).toString(), ",,");
    EXPECT_NE(run(*view, "document.title").toString(), "ran");
  }
}

TEST_F(WebDocumentViewTest, OnlyTheReaderPagesOwnScriptsRun) {
  const auto view = show(viewport, content("<p id=\"p\">alpha beta alpha</p><script>window.ranInBody = 1</script>"
                                           "<img src=\"missing.png\" onerror=\"window.ranOnError = 1\">"
                                           "<a id=\"js\" href=\"javascript:window.ranLink = 1\">x</a>"));
  ASSERT_TRUE(view);
  run(*view, "document.getElementById('js').click()", false);
  EXPECT_EQ(run(*view, "[window.ranInBody, window.ranOnError, window.ranLink].join()", false).toString(), ",,");
  // The page's find lives in the page's world and works beside the bridge.
  EXPECT_EQ(run(*view, "window.tarnwickFind('alpha')", false).toInt(), 2);
  EXPECT_EQ(run(*view, "window.tarnwickShowKaraoke(0.5)").toString(), "beta");
}

TEST_F(WebDocumentViewTest, PagesReachOnlyTheirOwnFolder) {
  const QString home = TestEnvironment::home();
  writeFile(home + "/a/pic.png", pngBytes());
  writeFile(home + "/b/pic.png", pngBytes());
  writeFile(home + "/secret.png", pngBytes());
  ASSERT_TRUE(QFile::link(home + "/secret.png", home + "/b/linked.png"));
  const auto first = show(viewport, content("<img src=\"pic.png\">", QUrl::fromLocalFile(home + "/a/")));
  ASSERT_TRUE(first);
  const QString firstFile = first->url().resolved(QUrl("pic.png")).toString();

  const struct {
    const char* id;
    bool loads;
    bool loadsAsSitePage;  // a page of a site also shows pictures from outside its folder
  } cases[] = {{"own", true, true},     {"up", false, true},    {"link", false, true},
               {"other", false, false}, {"file", false, false}, {"text", false, false}};
  writeFile(home + "/notes.txt", "secret words");
  for (const bool sitePage : {false, true}) {
    WebDocumentContent page = content(
        "<img id=\"own\" src=\"pic.png\"><img id=\"up\" src=\"../secret.png\"><img id=\"link\" src=\"linked.png\">"
        "<img id=\"other\" src=\"" +
            firstFile + "\"><img id=\"file\" src=\"" + QUrl::fromLocalFile(home + "/secret.png").toString() +
            "\"><img id=\"text\" src=\"../notes.txt\">",
        QUrl::fromLocalFile(home + "/b/"));
    page.sitePage = sitePage;
    const auto second = show(viewport, page);
    ASSERT_TRUE(second);
    for (const auto& c : cases) {
      const int width = run(*second, QStringLiteral("document.getElementById('%1').naturalWidth").arg(c.id)).toInt();
      EXPECT_EQ(width > 0, sitePage ? c.loadsAsSitePage : c.loads) << c.id << (sitePage ? " of a site's page" : "");
    }
  }
}

// A page of a site, in a subfolder, names its stylesheet, picture and font in folders beside it
// ("../_static/", as a browser shows a file page); of each kind it also names files it may not
// have: ones that are not what their name says, or of another kind.
TEST_F(WebDocumentViewTest, ASitesPageShowsThePicturesStylesAndFontsBesideItsFolderAndNothingElse) {
  const QString site = TestEnvironment::home() + "/site";
  const QByteArray font = SampleBooks::frakturFont();
  ASSERT_FALSE(font.isEmpty()) << "libjs-katex's fonts are missing";
  writeFile(site + "/_images/flow.png", pngBytes());
  writeFile(site + "/_images/fake.png", "secret words, not a picture");
  writeFile(site + "/_images/notes.txt", "secret words");
  writeFile(site + "/_fonts/site.woff2", font);
  writeFile(site + "/_fonts/fake.woff2", "secret words, not a font");
  writeFile(site + "/_static/site.css",
            "@font-face { font-family: Site; src: url(../_fonts/site.woff2) format('woff2'); }\n"
            "@font-face { font-family: Fake; src: url(../_fonts/fake.woff2) format('woff2'); }\n"
            ".note { color: rgb(10, 120, 30); font-family: Site, serif; }\n"
            ".fake { font-family: Fake, serif; } .k { color: rgb(0, 112, 32); }\n"
            ".sheet { background: url(../_images/flow.png); } .fakebg { background: url(../_images/fake.png); }\n");
  writeFile(site + "/_static/theme.txt", ".note { border-left: 7px solid red; }");
  writeFile(site + "/guide/near.png", pngBytes());
  ASSERT_TRUE(QFile::link(site + "/_images/notes.txt", site + "/guide/linked.png"));
  writeFile(site + "/guide/page.html",
            "<html><head><title>Guide</title><link rel=\"stylesheet\" href=\"../_static/site.css?v=1\">"
            "<link rel=\"stylesheet\" href=\"../_static/theme.txt\"></head><body><div role=\"main\">"
            "<h1>Guide</h1><p class=\"note\" id=\"note\">Site text</p><p class=\"fake\" id=\"fake\">Other</p>"
            "<pre><span class=\"k\" id=\"k\">def</span> f(): pass</pre><div class=\"sheet\" id=\"sheet\">x</div>"
            "<img id=\"pic\" src=\"../_images/flow.png\" alt=\"flow\"><img id=\"near\" src=\"near.png\" alt=\"\">"
            "<img id=\"fakepic\" src=\"../_images/fake.png\" alt=\"\">"
            "<img id=\"text\" src=\"../_images/notes.txt\" alt=\"\"><img id=\"link\" src=\"linked.png\" alt=\"\">"
            "</div></body></html>");
  const auto driver = HTMLDriver::openFile(site + "/guide/page.html");
  ASSERT_TRUE(driver.has_value()) << driver.error().message.toStdString();
  const WebDocumentContent page = *(*driver)->webDocument();
  const auto view = show(viewport, page);
  ASSERT_TRUE(view);
  ASSERT_TRUE(waitUntil([&] { return run(*view, "window.__tarnwickReady === true", false).toBool(); }));

  const auto width = [&](const char* id) {
    return run(*view, QStringLiteral("document.getElementById('%1').naturalWidth").arg(id)).toInt();
  };
  const struct {
    const char* id;
    bool shown;
  } pictures[] = {{"pic", true}, {"near", true}, {"fakepic", false}, {"text", false}, {"link", false}};
  for (const auto& c : pictures) EXPECT_EQ(width(c.id) > 0, c.shown) << c.id;
  const auto style = [&](const char* id, const char* property) {
    return run(*view, QStringLiteral("getComputedStyle(document.getElementById('%1')).%2").arg(id, property))
        .toString();
  };
  EXPECT_EQ(style("note", "color"), "rgb(10, 120, 30)");
  EXPECT_EQ(style("k", "color"), "rgb(0, 112, 32)") << "the site's code colours";
  EXPECT_NE(style("note", "borderLeftWidth"), "7px") << "a file outside the folder that is no stylesheet";
  EXPECT_TRUE(style("sheet", "backgroundImage").contains("flow.png"));
  const auto fontStatus = [&](const char* family) {
    return run(*view, QStringLiteral("Array.from(document.fonts).filter(function (f) {"
                                     " return f.family.indexOf('%1') >= 0; }).map(function (f) { return f.status; })"
                                     ".join()")
                          .arg(family))
        .toString();
  };
  EXPECT_EQ(fontStatus("Site"), "loaded");
  EXPECT_NE(fontStatus("Fake"), "loaded");

  // The page's own scripts cannot read what lies outside its folder: no request reaches it, and a
  // canvas that draws its picture is no longer readable; one of a picture of the folder stays so.
  const auto canvas = [&](const char* id) {
    return run(*view,
               QStringLiteral("(function () { const c = document.createElement('canvas'); c.width = 4; c.height = 4;"
                              " const g = c.getContext('2d'); g.drawImage(document.getElementById('%1'), 0, 0);"
                              " try { g.getImageData(0, 0, 1, 1); return 'read'; } catch (e) { return e.name; } })()")
                   .arg(id),
               false)
        .toString();
  };
  EXPECT_EQ(canvas("pic"), "SecurityError");
  EXPECT_EQ(canvas("near"), "read");
  for (const char* name : {"../_images/flow.png", "../_static/site.css", "../_fonts/site.woff2"}) {
    const QString request =
        run(*view,
            QStringLiteral("(function () { const x = new XMLHttpRequest(); try { x.open('GET', %1, false); x.send();"
                           " return 'read ' + x.responseText.length; } catch (e) { return e.name; } })()")
                .arg(literal(name)),
            false)
            .toString();
    EXPECT_FALSE(request.startsWith("read")) << name << ": " << request.toStdString();
    run(*view,
        QStringLiteral("window.fetched = 'waiting'; fetch(%1).then(function (r) { return r.arrayBuffer(); })"
                       ".then(function (b) { window.fetched = 'read ' + b.byteLength; },"
                       " function (e) { window.fetched = e.name; })")
            .arg(literal(name)),
        false);
    QString fetched;
    ASSERT_TRUE(waitUntil([&] {
      fetched = run(*view, "window.fetched", false).toString();
      return fetched != "waiting";
    }));
    EXPECT_FALSE(fetched.startsWith("read")) << name << ": " << fetched.toStdString();
  }
}

TEST_F(WebDocumentViewTest, APageFromTheWebKeepsItsSitesImages) {
  FakeHttpServer site;
  for (const char* path : {"/articles/img/near.png", "/static/top.png"}) {
    site.enqueue(path, ScriptedReply{200, pngBytes(), "image/png", {}});
  }
  const QUrl address = site.baseUrl().resolved(QUrl("/articles/story.html"));
  const auto view =
      show(viewport, content("<img id=\"near\" src=\"img/near.png\"><img id=\"top\" src=\"/static/top.png\">"
                             "<img id=\"app\" src=\"/.tarnwick-app/missing.png\">",
                             address));
  ASSERT_TRUE(view);
  EXPECT_GT(run(*view, "document.getElementById('near').naturalWidth").toInt(), 0);
  EXPECT_GT(run(*view, "document.getElementById('top').naturalWidth").toInt(), 0);
  EXPECT_EQ(run(*view, "document.getElementById('app').naturalWidth").toInt(), 0);
  QStringList paths;
  for (const RecordedRequest& request : site.requests()) paths << request.path;
  paths.sort();
  EXPECT_EQ(paths, QStringList({"/articles/img/near.png", "/static/top.png"}));
}

TEST_F(WebDocumentViewTest, LocalDocumentsLoadNothingFromTheNetwork) {
  FakeHttpServer remote;
  remote.enqueue("/control.png", ScriptedReply{200, pngBytes(), "image/png", {}});
  const QString r = remote.baseUrl().toString();
  // Every way a page can name a resource, written so that it is XHTML too.
  const QString references =
      QStringLiteral(
          "<img id=\"plain\" src=\"%1/img\" alt=\"remote figure\"/>"
          "<picture><source srcset=\"%1/picture-source\"/><img src=\"%1/picture-img\" alt=\"\"/></picture>"
          "<img srcset=\"%1/srcset 2x\" alt=\"\"/>"
          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
          "<image href=\"%1/svg-image\" width=\"10\" height=\"10\"/></svg>"
          "<audio src=\"%1/audio\" preload=\"auto\"></audio>"
          "<video src=\"%1/video\" preload=\"auto\"><track src=\"%1/track\" default=\"default\"/></video>"
          "<div style=\"background-image: url('%1/style-url'); width: 10px; height: 10px\"></div>"
          "<style>@font-face { font-family: Far; src: url('%1/font'); } p { font-family: Far; }</style>")
          .arg(r);
  const QString home = TestEnvironment::home();
  const QByteArray chapter =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
      "<head><title>One</title></head><body><p>Book text stays.</p>" +
      references.toUtf8() + "</body></html>";
  ASSERT_TRUE(writeZip(
      home + "/book.epub",
      {{"mimetype", "application/epub+zip"},
       {"META-INF/container.xml",
        "<?xml version=\"1.0\"?><container version=\"1.0\" "
        "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
        "full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>"},
       {"OEBPS/content.opf",
        "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\"><metadata "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Book</dc:title></metadata><manifest>"
        "<item id=\"c1\" href=\"one.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
        "<spine><itemref idref=\"c1\"/></spine></package>"},
       {"OEBPS/one.xhtml", chapter}}));
  writeFile(home + "/page.html", "<html><head><title>Page</title><link rel=\"stylesheet\" href=\"" + r.toUtf8() +
                                     "/page-sheet.css\"></head><body><p>Page text stays.</p>" + references.toUtf8() +
                                     "</body></html>");
  writeFile(home + "/notes.md", "# Notes\n\nNotes text stays.\n\n![md image](" + r.toUtf8() +
                                    "/md-image)\n\n<img src=\"" + r.toUtf8() + "/md-html-image\">\n");

  const auto epub = EPUBDriver::openFile(home + "/book.epub");
  ASSERT_TRUE(epub.has_value()) << epub.error().message.toStdString();
  const auto html = HTMLDriver::openFile(home + "/page.html");
  ASSERT_TRUE(html.has_value()) << html.error().message.toStdString();
  const auto markdown = MarkdownDriver::openFile(home + "/notes.md");
  ASSERT_TRUE(markdown.has_value()) << markdown.error().message.toStdString();
  const struct {
    WebDocumentContent page;
    QString text;
  } cases[] = {{*(*epub)->webDocument(), "Book text stays."},
               {*(*html)->webDocument(), "Page text stays."},
               {*(*markdown)->webDocument(), "Notes text stays."},
               // The page itself, past any driver's sanitiser, with nowhere to come from.
               {content("<p>Bare text stays.</p>" + references), "Bare text stays."}};
  for (const auto& c : cases) {
    const auto view = show(viewport, c.page);
    ASSERT_TRUE(view);
    EXPECT_TRUE(run(*view, "document.body.innerText.includes(" + literal(c.text) + ")").toBool())
        << c.text.toStdString();
  }
  // A broken image leaves its alternative text, not a frame, and the page's own text alone.
  const auto bare = show(viewport, content("<p>Before</p>" + references));
  ASSERT_TRUE(bare);
  EXPECT_EQ(run(*bare, "getComputedStyle(document.getElementById('plain')).display").toString(), "none");
  EXPECT_EQ(
      run(*bare, "getComputedStyle(document.querySelector('.tarnwick-image-alt'), '::before').content").toString(),
      "\"remote figure\"");
  EXPECT_FALSE(run(*bare, "document.body.innerText.includes('remote figure')").toBool());

  // A page from the web still reaches its site; once its request arrives, any request the local
  // pages made would have arrived before it.
  const auto control =
      show(viewport, content("<img src=\"/control.png\">", remote.baseUrl().resolved(QUrl("/a.html"))));
  ASSERT_TRUE(control);
  QStringList paths;
  for (const RecordedRequest& request : remote.requests()) paths << request.path;
  EXPECT_EQ(paths, QStringList{"/control.png"});
}

// A book's stylesheets name a remote font, images, cursor, an @import and a linked sheet: the
// page shows the book's text and nothing of it reaches the network.
TEST_F(WebDocumentViewTest, ABooksStylesAskNothingOfTheNetwork) {
  FakeHttpServer remote;
  remote.enqueue("/control.png", ScriptedReply{200, pngBytes(), "image/png", {}});
  const QString path = TestEnvironment::home() + "/remote.epub";
  ASSERT_TRUE(SampleBooks::write(path, SampleBooks::remoteStyleBook(remote.baseUrl().toString())));
  const auto book = EPUBDriver::openFile(path);
  ASSERT_TRUE(book.has_value()) << book.error().message.toStdString();
  const auto view = show(viewport, *(*book)->webDocument());
  ASSERT_TRUE(view);
  EXPECT_TRUE(run(*view, "document.body.innerText.includes('Book text stays.')").toBool());
  // Fonts, images and styles are settled once the page says it is ready.
  EXPECT_TRUE(waitUntil([&] { return run(*view, "window.__tarnwickReady === true", false).toBool(); }));

  const auto control =
      show(viewport, content("<img src=\"/control.png\">", remote.baseUrl().resolved(QUrl("/a.html"))));
  ASSERT_TRUE(control);
  QStringList paths;
  for (const RecordedRequest& request : remote.requests()) paths << request.path;
  EXPECT_EQ(paths, QStringList{"/control.png"});
}

TEST_F(WebDocumentViewTest, ScrollingReportsTheViewportOfTheAttachedViewOnly) {
  const auto view = show(viewport, content("<p>" + words(3000) + "</p>"));
  ASSERT_TRUE(view);
  EXPECT_EQ(viewport.attached, view.get());
  EXPECT_EQ(viewport.pageCount, 4);
  // After the load the view reports where the page starts.
  ASSERT_TRUE(waitUntil(&viewport, &RecordingViewport::changed, [&] { return !viewport.viewports.empty(); }));
  EXPECT_EQ(viewport.viewports.back().scrollRatio, 0);

  for (const double fraction : {0.5, 1.0}) {
    run(*view,
        QStringLiteral("window.scrollTo(0, (document.scrollingElement.scrollHeight - innerHeight) * %1)").arg(fraction),
        false);
    ASSERT_TRUE(waitUntil(&viewport, &RecordingViewport::changed, [&] {
      return std::abs(viewport.viewports.back().scrollRatio - fraction) < 0.01;
    })) << fraction;
    const double center = run(*view, "(scrollY + innerHeight / 2) / document.scrollingElement.scrollHeight").toDouble();
    EXPECT_NEAR(viewport.viewports.back().centerRatio, center, 1e-6);
  }

  // A second view, not attached: what its page says changes nothing.
  QSignalSpy received(view.get(), &TarnwickWebDocumentView::bridgeMessageReceived);
  const auto other = show(viewport, content("<p>" + words(3000) + "</p>"), false);
  ASSERT_TRUE(other);
  QSignalSpy otherReceived(other.get(), &TarnwickWebDocumentView::bridgeMessageReceived);
  const size_t reports = viewport.viewports.size();
  run(*other, "window.scrollTo(0, 5000)", false);
  run(*other, TarnwickWebDocumentView::reportViewportScript());
  ASSERT_TRUE(waitUntil(other.get(), &TarnwickWebDocumentView::bridgeMessageReceived,
                        [&] { return otherReceived.count() > 0; }));
  EXPECT_FALSE(otherReceived.first().at(1).toBool());
  EXPECT_EQ(viewport.viewports.size(), reports);
  EXPECT_EQ(viewport.attached, view.get()) << "an inactive view detached the active one";
}

TEST_F(WebDocumentViewTest, APageThatDoesNotScrollReportsItsTop) {
  const auto view = show(viewport, content("<p>short</p>"));
  ASSERT_TRUE(view);
  ASSERT_TRUE(waitUntil(&viewport, &RecordingViewport::changed, [&] { return !viewport.viewports.empty(); }));
  EXPECT_EQ(viewport.viewports.back().scrollRatio, 0);
  EXPECT_NEAR(viewport.viewports.back().centerRatio, 0.5, 1e-9);  // the page is exactly the window's height
}

TEST(WebDocumentViewportTest, ScrollingMovesTheChapterLabel) {
  DocumentViewportController& controller = DocumentViewportController::shared();
  DocumentViewportWebLink link(controller);
  const auto view = show(link, content("<p>" + words(3000) + "</p>", {}, 12));
  ASSERT_TRUE(view);
  EXPECT_EQ(controller.webView(), view.get());
  EXPECT_EQ(controller.viewportStatusLabels(), (ViewportStatusLabels{"c.1/12", "100%"}));

  const struct {
    const char* script;
    const char* label;
  } steps[] = {{"window.scrollTo(0, document.scrollingElement.scrollHeight)", "c.12/12"},
               {"window.scrollTo(0, document.scrollingElement.scrollHeight * 0.54 - innerHeight / 2)", "c.7/12"},
               {"window.scrollTo(0, 0)", "c.1/12"}};
  for (const auto& step : steps) {
    run(*view, step.script, false);
    EXPECT_TRUE(waitUntil(&controller, &DocumentViewportController::viewportChanged,
                          [&] { return controller.viewportStatusLabels().pageText == step.label; }))
        << step.label << ", not " << controller.viewportStatusLabels().pageText.toStdString();
  }
  view->setPageZoom(1.25);
  EXPECT_EQ(controller.viewportStatusLabels().zoomText, "125%");

  // The page's selection reaches the controller's mirrors, and the passage sits on its page.
  run(*view, "window.scrollTo(0, document.scrollingElement.scrollHeight)", false);
  EXPECT_TRUE(waitUntil(&controller, &DocumentViewportController::viewportChanged,
                        [&] { return controller.currentPageNumber() == 12; }));
  run(*view, "getSelection().selectAllChildren(document.querySelector('p'))", false);
  EXPECT_TRUE(waitUntil(&NativePassageSelection::shared(), &NativePassageSelection::selectionChanged,
                        [] { return NativePassageSelection::shared().value().has_value(); }));
  EXPECT_TRUE(controller.webSelectedText().startsWith("word0 word1"));
  EXPECT_EQ(NativePassageSelection::shared().value()->pageIndex, 11);
  NativePassageSelection::shared().setValue(std::nullopt);
}

TEST_F(WebDocumentViewTest, DocumentContentCannotReachTheBridge) {
  const auto view = show(viewport, content("<p>" + words(3000) + "</p>"));
  ASSERT_TRUE(view);
  ASSERT_TRUE(waitUntil(&viewport, &RecordingViewport::changed, [&] { return !viewport.viewports.empty(); }));

  // Everything a script of the document itself could try, run in the page's own world.
  const QVariant reached = run(*view,
                               "(function () { const tried = [];"
                               " try { window.webkit.messageHandlers.tarnwickViewport.postMessage("
                               "   {scrollRatio: 0.7, centerRatio: 0.7}); tried.push('handlers'); } catch (e) {}"
                               " try { qt.webChannelTransport.send(JSON.stringify({type: 6, object: 'tarnwickBridge',"
                               "   method: 'receive', args: ['tarnwickViewport', {scrollRatio: 0.7, centerRatio: 0.7}],"
                               "   id: 1})); tried.push('transport'); } catch (e) {}"
                               " if (typeof window.tarnwickReportViewport === 'function') tried.push('report');"
                               " if (typeof window.tarnwickBeginKaraoke === 'function') tried.push('karaoke');"
                               " window.postMessage({scrollRatio: 0.7, centerRatio: 0.7}, '*');"
                               " return tried.join(); })()",
                               false);
  EXPECT_EQ(reached.toString(), "");

  // The bridge's own report, sent after them, still arrives; nothing forged came before it.
  run(*view, "window.scrollTo(0, 300)", false);
  run(*view, TarnwickWebDocumentView::reportViewportScript());
  ASSERT_TRUE(
      waitUntil(&viewport, &RecordingViewport::changed, [&] { return viewport.viewports.back().scrollRatio > 0; }));
  for (const auto& report : viewport.viewports) EXPECT_NE(report.scrollRatio, 0.7);
}

TEST_F(WebDocumentViewTest, SelectionPublishesANativePassageWithItsPrefix) {
  const QString before = words(200, "w");  // far more than 500 characters
  const auto view = show(viewport, content("<div id=\"short\">0123456789Chosen</div><p id=\"long\">" + before +
                                           "</p><p id=\"target\">  Target words here  </p>"));
  ASSERT_TRUE(view);
  viewport.currentPage = 3;

  const struct {
    QString id;
    int start;
    int end;
    QString text;
    QString prefix;
  } cases[] = {
      {"target", 0, 21, "Target words here", before.right(500)},
      {"short", 10, 16, "Chosen", "0123456789"},
  };
  for (const auto& c : cases) {
    selectAndWait(*view, selectScript(c.id, c.start, c.end));
    EXPECT_EQ(viewport.selections.back(), std::make_pair(c.text, c.prefix)) << c.id.toStdString();
    const auto& value = NativePassageSelection::shared().value();
    ASSERT_TRUE(value.has_value()) << c.id.toStdString();
    EXPECT_EQ(value->kind, Kind::markdown);
    EXPECT_EQ(value->text, c.text);
    EXPECT_EQ(value->pageIndex, 2);
    EXPECT_TRUE(QRectF(view->mapToGlobal(QPointF(0, 0)), QSizeF(view->size())).intersects(value->screenRect));
  }

  // A selection that starts between elements still gets the text before it.
  selectAndWait(*view,
                "(function () { const s = getSelection(); s.removeAllRanges(); const r = document.createRange();"
                " r.setStart(document.body, [...document.body.childNodes].indexOf(document.getElementById('target')));"
                " r.setEnd(document.getElementById('target').firstChild, 8); s.addRange(r); })()");
  EXPECT_EQ(viewport.selections.back().first, "Target");
  EXPECT_EQ(viewport.selections.back().second, ("0123456789Chosen" + before).right(500));

  // Collapsing clears a passage published from the page, never one of a native editor.
  viewport.currentPage.reset();
  selectAndWait(*view, selectScript("target", 2, 2));
  EXPECT_EQ(viewport.selections.back().first, "");
  EXPECT_FALSE(NativePassageSelection::shared().value().has_value());
  const NativePassageSelection::Value code{Kind::code, "int x;", 4, QRectF(1, 1, 1, 1)};
  NativePassageSelection::shared().setValue(code);
  selectAndWait(*view, selectScript("target", 3, 3));
  EXPECT_EQ(NativePassageSelection::shared().value(), code);

  // The design's handler names, from the bridge's own world: a zero-sized anchor becomes one
  // pixel, and a message of the wrong shape is ignored.
  QSignalSpy received(view.get(), &TarnwickWebDocumentView::bridgeMessageReceived);
  run(*view,
      "window.webkit.messageHandlers.tarnwickSelection.postMessage("
      "{text: 'posted', prefix: 'p', x: 10, y: 20, width: 0, height: 0});"
      "window.webkit.messageHandlers.tarnwickViewport.postMessage({centerRatio: 'half'});");
  ASSERT_TRUE(
      waitUntil(view.get(), &TarnwickWebDocumentView::bridgeMessageReceived, [&] { return received.count() == 2; }));
  EXPECT_EQ(received.at(0), (QVariantList{"tarnwickSelection", true}));
  EXPECT_EQ(received.at(1), (QVariantList{"tarnwickViewport", false}));
  ASSERT_TRUE(NativePassageSelection::shared().value().has_value());
  EXPECT_EQ(NativePassageSelection::shared().value()->screenRect,
            QRectF(view->mapToGlobal(QPointF(10, 20)), QSizeF(1, 1)));

  // Without a current page the passage is published on page 0.
  selectAndWait(*view, selectScript("short", 10, 16));
  ASSERT_TRUE(NativePassageSelection::shared().value().has_value());
  EXPECT_EQ(NativePassageSelection::shared().value()->pageIndex, 0);
}

// Across from the line where the drag ended, and as tall as every selected line: a popover above
// or below it never covers a selected line.
TEST_F(WebDocumentViewTest, TheAnchorIsTheLineWhereTheDragEndedAndSpansTheSelectedLines) {
  const auto view = show(viewport, content("<p id=\"lines\" style=\"width: 12em\">" + words(40) + "</p>"));
  ASSERT_TRUE(view);
  const QVariantList lines =
      run(*view,
          "(function () { const r = document.createRange(); r.selectNodeContents(document.getElementById('lines'));"
          " const rects = r.getClientRects(); const last = rects[rects.length - 1];"
          " return [rects[0].y, last.y, rects[0].x, last.x, last.bottom]; })()")
          .toList();
  ASSERT_EQ(lines.size(), 5);
  ASSERT_GT(lines[1].toDouble(), lines[0].toDouble() + 20) << "the paragraph should wrap over several lines";
  const int length = words(40).size();
  const QPointF viewOrigin = view->mapToGlobal(QPointF(0, 0));
  for (const bool backward : {false, true}) {
    selectAndWait(*view, selectScript("lines", 0, length, backward));
    ASSERT_TRUE(NativePassageSelection::shared().value().has_value());
    const QRectF anchor = NativePassageSelection::shared().value()->screenRect;
    EXPECT_NEAR(anchor.x() - viewOrigin.x(), lines[backward ? 2 : 3].toDouble(), 1.0)
        << (backward ? "backward" : "forward");
    EXPECT_NEAR(anchor.top() - viewOrigin.y(), lines[0].toDouble(), 1.0) << "from the first line";
    EXPECT_NEAR(anchor.bottom() - viewOrigin.y(), lines[4].toDouble(), 1.0) << "to the last";
  }
}

TEST_F(WebDocumentViewTest, UpdatesKeepThePageAndSwitchOnlyTheDarkClass) {
  const WebDocumentContent document = content("<p>" + words(3000) + "</p>");
  const auto view = show(viewport, document);
  ASSERT_TRUE(view);
  QSignalSpy loads(view.get(), &TarnwickWebDocumentView::documentLoaded);
  QSignalSpy restores(view.get(), &TarnwickWebDocumentView::viewportRestoreRequested);
  run(*view, "window.scrollTo(0, 900); window.marker = 'kept'", false);

  for (const bool dark : {true, false, true}) {
    view->applyInputs(document, dark, true);
    EXPECT_EQ(run(*view, "document.documentElement.classList.contains('tarnwick-dark')").toBool(), dark);
    EXPECT_EQ(view->page()->backgroundColor(), QColor(dark ? "#171717" : "#e7e7e7"));
  }
  EXPECT_EQ(run(*view, "window.marker + ':' + scrollY", false).toString(), "kept:900");
  EXPECT_EQ(loads.count(), 0);
  // Each update of the unchanged page while active asks for the pending restore.
  ASSERT_TRUE(
      waitUntil(view.get(), &TarnwickWebDocumentView::viewportRestoreRequested, [&] { return restores.count() == 3; }));

  // An inactive update detaches this view; it asks for nothing.
  view->applyInputs(document, true, false);
  EXPECT_EQ(viewport.attached, nullptr);
  run(*view, "1");
  EXPECT_EQ(restores.count(), 3);
  // A new id loads a new page, which comes up dark.
  WebDocumentContent next = content("<p>next</p>");
  view->applyInputs(next, true, true);
  ASSERT_TRUE(waitUntil(view.get(), &TarnwickWebDocumentView::documentLoaded, [&] { return loads.count() == 1; }));
  EXPECT_EQ(view->loadedDocumentID(), next.id);
  EXPECT_TRUE(run(*view, "document.documentElement.classList.contains('tarnwick-dark')").toBool());
  ASSERT_TRUE(
      waitUntil(view.get(), &TarnwickWebDocumentView::viewportRestoreRequested, [&] { return restores.count() == 4; }));
}

// A tab's page let go in the background costs nothing until the tab is shown, and comes back
// dark as the window is by then, asking for its position once it is loaded; the page on screen
// is never let go.
TEST_F(WebDocumentViewTest, ABackgroundPageGoesAfterAWhileAndComesBackWhereItWas) {
  ManualClock clock;
  Clock::setShared(&clock);
  const auto restoreClock = qScopeGuard([] { Clock::setShared(nullptr); });
  const WebDocumentContent document = content("<p>" + words(3000) + "</p>");
  const auto view = show(viewport, document);
  ASSERT_TRUE(view);
  clock.advance(10 * TarnwickWebDocumentView::backgroundLifetime);
  EXPECT_FALSE(view->isPageDiscarded()) << "the page on screen";

  view->applyInputs(document, false, false);
  view->hide();
  clock.advance(TarnwickWebDocumentView::backgroundLifetime - std::chrono::milliseconds(1));
  EXPECT_FALSE(view->isPageDiscarded());
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(view->isPageDiscarded());
  // Meanwhile scripts answer nothing, and the window turning dark waits for the page.
  EXPECT_FALSE(run(*view, "1").isValid());
  view->applyInputs(document, true, false);
  EXPECT_TRUE(view->isPageDiscarded());

  QSignalSpy loads(view.get(), &TarnwickWebDocumentView::documentLoaded);
  QSignalSpy restores(view.get(), &TarnwickWebDocumentView::viewportRestoreRequested);
  view->show();
  view->applyInputs(document, true, true);
  ASSERT_TRUE(
      waitUntil(view.get(), &TarnwickWebDocumentView::viewportRestoreRequested, [&] { return restores.count() > 0; }));
  EXPECT_EQ(loads.count(), 1) << "the position is asked for once the page is back, not before";
  EXPECT_EQ(restores.count(), 1);
  EXPECT_FALSE(view->isPageDiscarded());
  EXPECT_TRUE(run(*view, "document.documentElement.classList.contains('tarnwick-dark')").toBool());
  EXPECT_EQ(viewport.attached, view.get());

  // A new document for a page let go loads it, in the background too.
  view->applyInputs(document, true, false);
  view->hide();
  clock.advance(TarnwickWebDocumentView::backgroundLifetime);
  ASSERT_TRUE(view->isPageDiscarded());
  const WebDocumentContent next = content("<p id=\"next\">next</p>");
  view->applyInputs(next, true, false);
  ASSERT_TRUE(waitUntil(view.get(), &TarnwickWebDocumentView::documentLoaded, [&] { return loads.count() == 2; }));
  EXPECT_EQ(run(*view, "document.getElementById('next') ? 'next' : 'old'", false).toString(), "next");
  clock.advance(TarnwickWebDocumentView::backgroundLifetime);
  EXPECT_TRUE(view->isPageDiscarded()) << "let go again, in the background";
}

// Every document's page is of the application's own scheme: the tabs' pages share one renderer
// instead of starting one each.
TEST_F(WebDocumentViewTest, DocumentPagesShareOneRenderer) {
  std::vector<std::unique_ptr<TarnwickWebDocumentView>> views;
  for (const char* text : {"one", "two", "three"}) {
    views.push_back(show(viewport, content(QStringLiteral("<p>%1</p>").arg(text)), false));
    ASSERT_TRUE(views.back());
    EXPECT_EQ(run(*views.back(), "document.body.textContent.trim()", false).toString(), text);
  }
  EXPECT_EQ(webEngineRenderersBelow(QCoreApplication::applicationPid()), 1);
}

TEST_F(WebDocumentViewTest, LinksNeverLeaveTheDocument) {
  const auto view = show(viewport, content("<p><a id=\"out\" href=\"https://example.org/page\">out</a>"
                                           " <a id=\"in\" href=\"#end\">in</a>"
                                           " <a id=\"up\" href=\"../reference/x.html#y\">up</a></p><p>" +
                                           words(3000) + "</p><p id=\"end\">end</p>"));
  ASSERT_TRUE(view);
  const QUrl address = view->url();
  QSignalSpy links(view.get(), &TarnwickWebDocumentView::linkActivated);
  // Each link goes to the application as the document wrote it, a place in the page included:
  // the application keeps the place left and moves there itself.
  for (const char* id : {"out", "in", "up"}) {
    run(*view, QStringLiteral("document.getElementById('%1').click()").arg(QLatin1String(id)), false);
  }
  ASSERT_TRUE(waitUntil(view.get(), &TarnwickWebDocumentView::linkActivated, [&] { return links.count() == 3; }));
  QStringList hrefs;
  for (const QList<QVariant>& link : links) {
    hrefs << link.at(0).toString();
    EXPECT_FALSE(link.at(2).toBool()) << "a plain click asks for no new tab";
  }
  EXPECT_EQ(hrefs, (QStringList{"https://example.org/page", "#end", "../reference/x.html#y"}));
  EXPECT_EQ(run(*view, "location.href").toUrl(), address);
  EXPECT_LT(run(*view, "scrollY", false).toDouble(), 1) << "the page itself does not move";
}

// The engine at times runs the page's script only in the first document of a view, not in one a
// link or Back loads into it later (seen with pages drawn in software on X11); taking the script
// out of the page does the same here. Every document still takes links and reports its scrolling,
// and the bridge sets itself up once per document however often it is run.
TEST_F(WebDocumentViewTest, EveryDocumentOfTheViewHasItsBridgeOnce) {
  const QString links = "<p><a id=\"one\" href=\"one.html\">one</a> <a id=\"two\" href=\"two.html\">two</a></p>";
  const auto view = show(viewport, content(links));
  ASSERT_TRUE(view);
  QSignalSpy followed(view.get(), &TarnwickWebDocumentView::linkActivated);
  const auto clickBoth = [&] {
    const qsizetype before = followed.count();
    for (const char* id : {"one", "two"}) {
      run(*view, QStringLiteral("document.getElementById('%1').click()").arg(QLatin1String(id)), false);
    }
    // One message a click, in order: a bridge set up twice would have sent the first one twice.
    EXPECT_TRUE(waitUntil(view.get(), &TarnwickWebDocumentView::linkActivated,
                          [&] { return followed.count() > before && followed.last().at(0).toString() == "two.html"; }));
    EXPECT_EQ(followed.count() - before, 2);
  };
  clickBoth();

  view->page()->scripts().clear();
  QSignalSpy loads(view.get(), &TarnwickWebDocumentView::documentLoaded);
  view->applyInputs(content(links + "<p>" + words(3000) + "</p>"), false, true);
  ASSERT_TRUE(waitUntil(view.get(), &TarnwickWebDocumentView::documentLoaded, [&] { return loads.count() == 1; }));
  clickBoth();
  run(*view, "window.scrollTo(0, 900)", false);
  EXPECT_TRUE(waitUntil(&viewport, &RecordingViewport::changed, [&] {
    return !viewport.viewports.empty() && viewport.viewports.back().scrollRatio > 0;
  })) << "the scrolling is reported";
}

TEST_F(WebDocumentViewTest, CtrlAndTheMiddleButtonAskForANewTab) {
  const QUrl base = QUrl::fromLocalFile(TestEnvironment::home() + "/");
  const auto view = show(viewport, content("<p style=\"margin: 0; font-size: 40px\"><a href=\"notes/b.md\""
                                           " target=\"_blank\">a link to elsewhere</a></p>",
                                           base));
  ASSERT_TRUE(view);
  QSignalSpy links(view.get(), &TarnwickWebDocumentView::linkActivated);
  QSignalSpy external(view.get(), &TarnwickWebDocumentView::externalLinkRequested);
  QWidget* target = view->focusProxy() ? view->focusProxy() : view.get();
  // Pointing at the link says where it leads.
  QSignalSpy hovered(view.get(), &TarnwickWebDocumentView::linkHovered);
  QTest::mouseMove(target, QPoint(120, 60));
  ASSERT_TRUE(waitUntil(view.get(), &TarnwickWebDocumentView::linkHovered, [&] { return hovered.count() > 0; }));
  EXPECT_EQ(hovered.last().at(0).toString(), TestEnvironment::home() + "/notes/b.md");
  QTest::mouseClick(target, Qt::LeftButton, Qt::ControlModifier, QPoint(120, 60));
  QTest::mouseClick(target, Qt::MiddleButton, {}, QPoint(120, 60));
  QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(120, 60));
  ASSERT_TRUE(waitUntil(view.get(), &TarnwickWebDocumentView::linkActivated, [&] { return links.count() == 3; }));
  EXPECT_EQ(links.at(0).at(0).toString(), "notes/b.md");
  EXPECT_EQ(links.at(0).at(1).toUrl(), base) << "with the base the document's links are relative to";
  EXPECT_EQ((QList<bool>{links.at(0).at(2).toBool(), links.at(1).at(2).toBool(), links.at(2).at(2).toBool()}),
            (QList<bool>{true, true, false}));
  EXPECT_EQ(external.count(), 0) << "no window is opened for the link's own target";
  EXPECT_EQ(run(*view, "location.href").toUrl(), view->url());
}
}  // namespace

namespace {
TEST_F(WebDocumentViewTest, TheContextMenuOffersOnlyCopying) {
  // On a link the engine offers to open it, save it and more; only copying it stays.
  const auto view = show(viewport, content("<p style=\"margin: 0; font-size: 40px\"><a href=\"https://example.org/\">"
                                           "a link to elsewhere</a></p>"));
  ASSERT_TRUE(view);
  QWidget* target = view->focusProxy() ? view->focusProxy() : view.get();
  QMenu* menu = nullptr;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* candidate = qobject_cast<QMenu*>(widget); candidate && candidate->isVisible()) menu = candidate;
    }
  });
  poll.start(20);
  QTest::mouseClick(target, Qt::RightButton, {}, QPoint(120, 60));
  ASSERT_TRUE(waitUntil(&poll, &QTimer::timeout, [&] { return menu != nullptr; })) << "no menu";
  QStringList texts;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) texts << action->text();
  }
  EXPECT_FALSE(texts.isEmpty());
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    const bool copying = action == view->page()->action(QWebEnginePage::Copy) ||
                         action == view->page()->action(QWebEnginePage::SelectAll) ||
                         action == view->page()->action(QWebEnginePage::CopyLinkToClipboard) ||
                         action == view->page()->action(QWebEnginePage::CopyImageToClipboard);
    EXPECT_TRUE(copying) << action->text().toStdString();
  }
  menu->close();
}

// A long text and a long sheet load their first block at once and every other as a spacer,
// under the local page's policy, while a line says how far the loading has got; scrolled to
// the end, the page asks for the last block and shows the last paragraph or row, and lets the
// blocks far behind go.
TEST_F(WebDocumentViewTest, ALongPageHoldsOnlyTheBlocksNearItsWindow) {
  QByteArray text;
  for (int i = 0; i < 12000; ++i) text += "Paragraph " + QByteArray::number(i) + " <of> the long text & more.\n\n";
  QByteArray sheet = "id,name\n";
  for (int i = 1; i < 20000; ++i) sheet += QByteArray::number(i) + ",\"row, " + QByteArray::number(i) + "\"\n";
  const PlainTextDriver plain(text, "long", QUrl::fromLocalFile(TestEnvironment::home() + "/"), std::nullopt);
  const CSVDriver csv(sheet, "sheet", QUrl::fromLocalFile(TestEnvironment::home() + "/"), std::nullopt);
  const struct {
    const StreamedPageDriver* driver;
    QString last;
  } cases[] = {{&plain, "Paragraph 11999 <of> the long text & more."}, {&csv, "row, 19999"}};
  for (const auto& c : cases) {
    const WebPageBlocks& blocks = *c.driver->webDocument()->blocks;
    ASSERT_GT(blocks.blockCount(), 3);
    auto view = std::make_unique<TarnwickWebDocumentView>(viewport);
    view->resize(800, 600);
    view->show();
    QSignalSpy loaded(view.get(), &TarnwickWebDocumentView::documentLoaded);
    view->applyInputs(*c.driver->webDocument(), false, true);
    EXPECT_TRUE(view->loadingLine()->isVisible());
    EXPECT_TRUE(view->loadingLine()->text().startsWith("Loading the rest of the document"))
        << view->loadingLine()->text().toStdString();
    ASSERT_TRUE(waitUntil(view.get(), &TarnwickWebDocumentView::documentLoaded, [&] { return loaded.count() > 0; }));
    EXPECT_TRUE(loaded.first().at(1).toBool());
    EXPECT_FALSE(view->loadingLine()->isVisible());
    EXPECT_EQ(run(*view, "document.querySelectorAll('meta[http-equiv=\"Content-Security-Policy\"]').length").toInt(), 3)
        << "the local page's policy comes first in the head, before the page's own two";
    const QString pagesHeld = "document.querySelectorAll('[data-tw-page]').length";
    EXPECT_EQ(run(*view, pagesHeld, false).toInt(), blocks.firstPage(1)) << "the first block only";
    EXPECT_EQ(run(*view, "document.querySelectorAll('.tw-spacer').length", false).toInt(), blocks.blockCount() - 1);

    run(*view, "window.scrollTo(0, document.scrollingElement.scrollHeight)", false);
    const QString lastShown = "document.body.innerText.trim().endsWith(" + literal(c.last) +
                              ") && !document.querySelector('[data-tw-page=\"0\"]')";
    EXPECT_TRUE(waitUntil([&] { return run(*view, lastShown, false).toBool(); }))
        << "the end never showed, or the first block stayed: " << run(*view, pagesHeld, false).toInt() << " pages held";
    const int held = run(*view, pagesHeld, false).toInt();
    EXPECT_LT(held, blocks.pageCount() / 2) << "a window of blocks";
    EXPECT_TRUE(run(*view, "scrollY + innerHeight + 2 >= document.scrollingElement.scrollHeight", false).toBool())
        << "still at the end once the last block came";
  }
}

// The page at a line of the window (a page's number and the share of it above the line), or -1
// where no page is shown there.
double pageAtLine(TarnwickWebDocumentView& view, double line) {
  return run(view,
             QStringLiteral("(() => { const x = document.querySelector('.tw-window').getBoundingClientRect().left + 8;"
                            " const e = document.elementFromPoint(x, %1);"
                            " const page = e && e.closest('[data-tw-page]'); if (!page) return -1;"
                            " const r = page.getBoundingClientRect();"
                            " return Number(page.getAttribute('data-tw-page')) + (%1 - r.top) / r.height; })()")
                 .arg(line),
             false)
      .toDouble();
}

// The thumb of a long text's scroll bar dragged down by the pointer a step at a time, the blocks
// it passes coming in between, and let go: the thumb keeps under the pointer, the page holds a
// window of blocks only, and the text shown is the share of the pages the thumb stands at, as in
// any page (the line at that share of the window shows that share of the pages). A text of some
// 2 MB stands at its full height; short lines in a narrow window stand far taller than the engine
// scrolls, and their spacers are shrunk.
TEST_F(WebDocumentViewTest, ALongTextsThumbLandsWhereItIsLetGo) {
  QByteArray prose;
  for (int i = 0; prose.size() < 2'000'000; ++i) {
    prose += "Paragraph " + QByteArray::number(i) +
             " of the long text runs on for a while, line after line, so that the page grows tall.\n\n";
  }
  QByteArray lines;
  for (int i = 0; lines.size() < 5'000'000; ++i) lines += "Line " + QByteArray::number(i) + ".\n\n";
  const struct {
    const char* name;
    QByteArray text;
    QSize size;
  } cases[] = {{"prose", prose, {800, 600}}, {"short lines", lines, {300, 500}}};
  for (const auto& c : cases) {
    const PlainTextDriver plain(c.text, "long", QUrl::fromLocalFile(TestEnvironment::home() + "/"), std::nullopt);
    const auto view = show(viewport, *plain.webDocument(), true, c.size);
    ASSERT_TRUE(view) << c.name;
    const double pages = plain.pageCount();
    const QStringList bar =
        run(*view,
            "[innerWidth - document.documentElement.clientWidth, document.documentElement.clientWidth,"
            " document.documentElement.clientHeight, document.scrollingElement.scrollHeight].join()",
            false)
            .toString()
            .split(',');
    ASSERT_EQ(bar.size(), 4);
    const int thick = bar[0].toInt();
    const int length = bar[2].toInt();
    ASSERT_GT(thick, 0) << c.name << ": the page has a scroll bar";
    // Drawn by the engine: arrows as long as the bar is thick, and a thumb twice that for a page
    // this long, at the top of the track.
    ASSERT_LT(double(length) / bar[3].toDouble() * (length - 2 * thick), 2 * thick) << c.name;
    const double travel = length - 4 * thick;
    const QPoint pressed(bar[1].toInt() + thick / 2, 2 * thick);
    QWidget* target = view->focusProxy() ? view->focusProxy() : view.get();
    const QString settled =
        "window.__frames >= 3 && document.elementFromPoint(innerWidth / 2, innerHeight / 2)"
        " && !document.elementFromPoint(innerWidth / 2, innerHeight / 2).closest('.tw-spacer')";
    const auto settle = [&] {
      run(*view,
          "window.__frames = 0; requestAnimationFrame(function f() {"
          " if (++window.__frames < 3) requestAnimationFrame(f); })",
          false);
      return waitUntil([&] { return run(*view, settled, false).toBool(); });
    };
    QTest::mousePress(target, Qt::LeftButton, {}, pressed);
    QPoint at = pressed;
    for (int step = 1; step <= 24; ++step) {
      at = pressed + QPoint(0, int(travel * 0.55 * step / 24));
      QTest::mouseMove(target, at);
      ASSERT_TRUE(settle()) << c.name << ": step " << step;
    }
    const double share = (at.y() - pressed.y()) / travel;
    const QString scrollShare =
        "scrollY / (document.scrollingElement.scrollHeight - document.documentElement.clientHeight)";
    EXPECT_NEAR(run(*view, scrollShare, false).toDouble(), share, 2 / travel)
        << c.name << ": the thumb stays under the pointer while it is held";
    EXPECT_LT(run(*view, "document.querySelectorAll('[data-tw-page]').length", false).toDouble(), pages / 8)
        << c.name << ": a window of blocks while the thumb is held";
    QTest::mouseRelease(target, Qt::LeftButton, {}, at);
    ASSERT_TRUE(settle()) << c.name;
    EXPECT_NEAR(run(*view, scrollShare, false).toDouble(), share, 2 / travel) << c.name << ": let go";
    EXPECT_NEAR(pageAtLine(*view, share * length), share * pages, 1) << c.name << " of " << pages << " pages";
  }
}

// A text whose pages would stand far taller than the engine scrolls (some 2^24 pixels) keeps its
// page within that, and a page near its end is still reached: shown at the window's top.
TEST_F(WebDocumentViewTest, APageNearTheEndOfAVeryLongTextIsReached) {
  QByteArray text;
  text.reserve(13'000'000);
  for (int i = 0; text.size() < 12'000'000; ++i) {
    text += "Paragraph " + QByteArray::number(i) + " of a text far too long to be held whole, line after line.\n\n";
  }
  const PlainTextDriver plain(std::move(text), "long", QUrl::fromLocalFile(TestEnvironment::home() + "/"),
                              std::nullopt);
  // A narrow window: every paragraph takes several lines.
  auto view = show(viewport, *plain.webDocument(), true, QSize(300, 500));
  ASSERT_TRUE(view);
  const int page = plain.pageCount() * 97 / 100;
  run(*view, QStringLiteral("window.tarnwickGoToPage(%1)").arg(page), false);
  const QString top = QStringLiteral(
                          "(() => { const e = document.querySelector('[data-tw-page=\"%1\"]');"
                          " return !!e && Math.abs(e.getBoundingClientRect().top) <= 2; })()")
                          .arg(page);
  EXPECT_TRUE(waitUntil([&] { return run(*view, top, false).toBool(); }, 8000))
      << "the page is not at the top; the window is at " << run(*view, "scrollY", false).toDouble() << " of "
      << run(*view, "document.scrollingElement.scrollHeight", false).toDouble();
  EXPECT_LT(run(*view, "document.scrollingElement.scrollHeight", false).toDouble(), 16'000'000);
}
}  // namespace

}  // namespace WebViewHarness
