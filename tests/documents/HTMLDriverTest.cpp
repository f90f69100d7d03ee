/*
 * Runs HTML through the driver by its three ways in: a file on disk, a captured page and a live
 * web page. Each test compares the outputs made from one page: the plain text split into pages,
 * the heading outline, and the HTML prepared for showing together with its base address. Files are
 * written under the test home folder first, because the driver looks up stylesheets and pictures
 * relative to the page. The larger cases also check what is left out, such as scripts, navigation
 * and unwanted sheets.
 */
#include "documents/HTMLDriver.h"
#include "platform/html/HtmlDocument.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {
// Gives back the path even if the file could not be opened, so a failed write shows up later, when
// the driver opens the page. The name may contain folders, but they must exist already.
QString writeHtmlFile(const QString& name, const QByteArray& data) {
  const QString path = TestEnvironment::home() + "/" + name;
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(data);
  return path;
}

// Each paragraph carries 600 filler letters, so six of them add over 3600 characters. That is
// enough to push the heading that follows onto a later page, which the outline check relies on.
QString longParagraphs(const QString& marker, int count) {
  QString out;
  for (int i = 0; i < count; ++i) out += QStringLiteral("<p>%1 %2 %3</p>\n").arg(marker).arg(i).arg(QString(600, 'z'));
  return out;
}
}  // namespace

TEST(HTMLDriverTest, LocalFileGivesCleanPageTextAndHeadingOutline) {
  // The byte e9 is "é" in ISO 8859-1 but is not valid UTF-8 on its own, so the title comes out
  // right only if the declared charset is used.
  const QByteArray page =
      ("<html><head><meta charset=\"iso-8859-1\"><title>Caf\xe9 Notes</title>"
       "<script>steal()</script></head><body onload=\"steal()\">"
       "<h1>Start</h1><p>Hello <b>bold</b>\n   world<br>next line</p>"
       "<iframe src=\"https://evil.example\"></iframe>" +
       longParagraphs("first", 6).toLatin1() + "<h2 id=\"deep\">Deeper</h2>" + longParagraphs("second", 6).toLatin1() +
       "<table><tr><th>K</th><th>V</th></tr><tr><td>a</td><td>1</td></tr></table>"
       "<pre>  keep\n    spacing</pre><a href=\"javascript:steal()\">x</a></body></html>");
  const auto opened = HTMLDriver::openFile(writeHtmlFile("notes.html", page));
  ASSERT_TRUE(opened) << opened.error().message.toStdString();
  const DocumentDriver& driver = **opened;

  EXPECT_EQ(driver.title(), QStringLiteral("Café Notes")) << "the page's charset is honoured";
  EXPECT_EQ(driver.docType(), "html");
  // One string shows the text rules: blocks are parted by a blank line, runs of white space shrink
  // to one space, inline tags vanish and a line break element becomes a newline.
  EXPECT_TRUE(driver.text(0, 0).startsWith("Start\n\nHello bold world\nnext line\n\nfirst 0"));
  const QString all = driver.text(0, driver.pageCount() - 1);
  // Table cells are joined by a bar and each row stands as its own block. The preformatted text
  // below keeps its spaces, unlike ordinary paragraphs.
  EXPECT_TRUE(all.contains("K | V\n\na | 1"));
  EXPECT_TRUE(all.contains("  keep\n    spacing"));
  EXPECT_FALSE(all.contains("steal"));

  const QList<Section> outline = driver.outlineSections();
  ASSERT_EQ(outline.size(), 2);
  EXPECT_EQ(outline[0].title, "Start");
  EXPECT_EQ(outline[0].level, 1);
  EXPECT_EQ(outline[1].title, "Deeper");
  EXPECT_EQ(outline[1].level, 2);
  EXPECT_GT(outline[1].pageIndex, outline[0].pageIndex);
  // The outline's page index and the text's page numbers have to agree, or a jump from the outline
  // would land on the wrong page.
  EXPECT_TRUE(driver.text(outline[1].pageIndex, outline[1].pageIndex).contains("Deeper"));

  const QString html = driver.webDocument()->html;
  for (const char* gone : {"steal", "<iframe", "onload", "<script>steal"}) EXPECT_FALSE(html.contains(gone)) << gone;
  EXPECT_TRUE(html.contains("<h2 id=\"deep\">Deeper</h2>"));
  // The base is the folder with its closing slash. Without the slash, relative links would resolve
  // against the folder's parent.
  EXPECT_EQ(driver.webDocument()->baseURL, QUrl::fromLocalFile(TestEnvironment::home() + "/"));
}

TEST(HTMLDriverTest, TitlesFallBackInOrder) {
  const auto untitled = HTMLDriver::openFile(writeHtmlFile("plain page.htm", "<p>no title</p>"));
  ASSERT_TRUE(untitled);
  EXPECT_EQ((*untitled)->title(), "plain page");

  // The three captures take away one source at a time: a given title wins and is trimmed, then the
  // page's own title element, then the file name without its ending. This file is never written,
  // as the markup is passed in directly.
  const QUrl pageFile = QUrl::fromLocalFile(TestEnvironment::home() + "/captures/article.html");
  EXPECT_EQ(HTMLDriver::fromCapture("<title>Inner</title><p>x</p>", pageFile, " Given ")->title(), "Given");
  EXPECT_EQ(HTMLDriver::fromCapture("<title>Inner</title><p>x</p>", pageFile, "")->title(), "Inner");
  EXPECT_EQ(HTMLDriver::fromCapture("<p>x</p>", pageFile, "")->title(), "article");
  EXPECT_EQ(HTMLDriver::fromCapture("<p>x</p>", pageFile, "")->docType(), "html");

  const QUrl address("https://example.org/post/1");
  const auto live = HTMLDriver::fromWebPage("<p>x</p>", address);
  EXPECT_EQ(live->title(), "https://example.org/post/1");
  EXPECT_EQ(live->docType(), "url_html");
  EXPECT_EQ(live->webDocument()->baseURL, address);

  EXPECT_FALSE(HTMLDriver::openFile(TestEnvironment::home() + "/missing.html"));
}

TEST(HTMLDriverTest, LivePageKeepsTheLargestMainContent) {
  const QByteArray page =
      "<html><head><title>Post</title></head><body>"
      "<nav>Menu Home About</nav>"
      "<article class=\"teaser\"><p>Short teaser</p></article>"
      "<main><article><h1>Real story</h1><p>The long body of the real story, told at length "
      "with many more words than the teaser.</p></article></main>"
      "<footer>Share this</footer></body></html>";
  // There are two article elements, and the teaser comes first, so taking the first match would
  // fail. The longer one inside the main element must win, and the text begins at its heading.
  const auto driver = HTMLDriver::fromWebPage(page, QUrl("https://example.org/post"));
  EXPECT_EQ(driver->title(), "Post");
  const QString text = driver->text(0, driver->pageCount() - 1);
  EXPECT_TRUE(text.startsWith("Real story")) << text.toStdString();
  EXPECT_FALSE(text.contains("Menu"));
  EXPECT_FALSE(text.contains("Short teaser"));
  EXPECT_FALSE(text.contains("Share this"));
  ASSERT_EQ(driver->outlineSections().size(), 1);
  EXPECT_EQ(driver->outlineSections()[0].title, "Real story");

  // With neither a main element nor an article, the whole body is the content.
  const auto bare = HTMLDriver::fromWebPage("<body><p>Only body</p></body>", QUrl("https://example.org/"));
  EXPECT_EQ(bare->text(0, 0), "Only body");
}

// A page of a generated site: navigation, a search form and a footer around its main content, a
// stylesheet beside it that imports another, sheets outside its folder (by path, by a link in the
// folder, from the network) that must never be read, and a picture beside it.
TEST(HTMLDriverTest, ALocalPageShowsItsMainContentInItsOwnScopedStyles) {
  const QString home = TestEnvironment::home();
  // The folders have to exist before the files below are written into them.
  QDir().mkpath(home + "/site/_static");
  writeHtmlFile("outside.css", "p { color: rgb(200, 0, 1); }");
  writeHtmlFile("outside.txt", "p { color: rgb(200, 0, 2); }");
  // Imports resolve from the sheet's own folder: "../../outside.css" climbs from site/_static to
  // the home folder, while "more.css" is its neighbour.
  writeHtmlFile("site/_static/site.css",
                "@import url(\"more.css\");\n@import url(\"../../outside.css\");\n"
                "body { background: url(bg.png) } p { color: rgb(4, 5, 6); } #logo { width: 3px }");
  writeHtmlFile("site/_static/more.css", ".note { color: rgb(7, 8, 9); }");
  writeHtmlFile("site/_static/bg.png", "png");
  // A link inside the folder that leads to a sheet outside it.
  QFile::link(home + "/outside.css", home + "/site/_static/linked.css");
  const QString page = writeHtmlFile(
      "site/index.html",
      "<html><head><title>Site page</title><link rel=\"stylesheet\" href=\"_static/site.css?v=2022\">"
      "<link rel=\"stylesheet\" href=\"../outside.css\"><link rel=\"stylesheet\" href=\"_static/linked.css\">"
      "<link rel=\"stylesheet\" href=\"../outside.txt\">"
      "<link rel=\"stylesheet\" href=\"https://example.invalid/remote.css\">"
      "<style>h1 { color: rgb(1, 2, 3) } .far { background: url(../outside.png) }</style></head><body>"
      "<nav>Site navigation</nav><form><input type=\"search\" placeholder=\"Quick search\"></form>"
      "<div class=\"body\" role=\"main\"><h1>Title</h1><img id=\"logo\" src=\"_static/py.svg\" alt=\"Logo\">"
      "<p class=\"note\" style=\"background: url(../outside.png); font-family: Mine\">Main text</p></div>"
      "<footer>Footer chrome</footer></body></html>");
  const auto opened = HTMLDriver::openFile(page);
  ASSERT_TRUE(opened) << opened.error().message.toStdString();
  // The page's address for its stylesheet ends in "?v=2022", which is no part of the file's name
  // on disk.
  const QString text = (*opened)->text(0, (*opened)->pageCount() - 1);
  EXPECT_TRUE(text.startsWith("Title\n\nMain text")) << text.toStdString();
  for (const char* chrome : {"Site navigation", "Footer chrome"}) EXPECT_FALSE(text.contains(chrome)) << chrome;

  const QString html = (*opened)->webDocument()->html;
  const HtmlDocument shown = HtmlDocument::parse(html);
  const HtmlElement section = shown.selectFirst("body > section.tw-chapter");
  ASSERT_FALSE(section.isNull());
  EXPECT_FALSE(section.selectFirst(".tw-chapter-body img#logo").isNull()) << "ids stay the page's own";
  EXPECT_TRUE(shown.selectFirst("nav").isNull());
  EXPECT_TRUE(shown.selectFirst("input").isNull());
  // The sheets the page may read, scoped to the section its content stands in: its own, and those
  // it names beside its folder as a browser reads them, but no other kind of file; their pictures
  // named by their place on the disk, where the page's address stands for its folder's.
  const QString sheet = shown.selectFirst("body > style").rawText();
  // The sheet says only "bg.png", meant relative to _static, while the page lies one folder up.
  // The expected address is therefore the full encoded path of the picture.
  const QString picture =
      "url(\"" + QUrl::fromLocalFile(home + "/site/_static/bg.png").path(QUrl::FullyEncoded) + "\")";
  // Each colour marks one source: site.css, the more.css it imports, the page's own style element,
  // and outside.css. The last entry checks that an id selector survives scoping.
  for (const QString own : {"rgb(4, 5, 6)", "rgb(7, 8, 9)", "rgb(1, 2, 3)", "rgb(200, 0, 1)", "#logo"}) {
    EXPECT_TRUE(sheet.contains(own)) << own.toStdString() << "\n" << sheet.toStdString();
  }
  EXPECT_TRUE(sheet.contains(picture)) << picture.toStdString() << "\n" << sheet.toStdString();
  EXPECT_FALSE(sheet.contains("rgb(200, 0, 2)")) << "a file outside the folder that is no stylesheet is never read";
  EXPECT_FALSE(sheet.contains("outside.png")) << "a picture that does not exist is not named";
  EXPECT_TRUE((*opened)->webDocument()->sitePage);
  EXPECT_FALSE(sheet.contains("example.invalid"));
  // The section's scoping class must also appear as a selector in the sheet, or the rules would
  // not reach the content.
  for (const QString& scope : section.classNames()) {
    if (scope.startsWith("tw-css-")) {
      EXPECT_TRUE(sheet.contains("." + scope)) << scope.toStdString();
    }
  }
  // Inline styles go through the same treatment as sheets: the missing picture is dropped and the
  // font family gains a prefixed name.
  const QString style = section.selectFirst("p.note").attribute("style");
  EXPECT_FALSE(style.contains("outside")) << style.toStdString();
  EXPECT_TRUE(style.contains("tw-book-Mine")) << "a family is looked for among the page's own fonts first";
}

TEST(HTMLDriverTest, EachHeadingNamesAnElementThePageHasForTheOutlineToJumpTo) {
  // Its own id; the id of the section it opens, or of an anchor right before it; else one of its own.
  const QByteArray page =
      "<html><body><h1 id=\"top\">Guide</h1><p>intro</p>"
      "<section id=\"strings\"><h2>3.1.2. Strings<a class=\"headerlink\" href=\"#strings\">#</a></h2><p>text</p>"
      "</section><p>between <span id=\"inline\">words</span></p><a name=\"old\" id=\"old\"></a><h2>Lists</h2>"
      "<p>more</p><h3>Bare</h3><p>end</p></body></html>";
  const auto opened = HTMLDriver::openFile(writeHtmlFile("guide.html", page));
  ASSERT_TRUE(opened) << opened.error().message.toStdString();
  QStringList anchors;
  for (const Section& section : (*opened)->outlineSections()) anchors << section.anchor;
  // In order: "top" is the heading's own id, "strings" comes from the enclosing section, "old"
  // from the anchor just before the heading, and the last is generated. The id "inline" is passed
  // over because it sits within running text.
  EXPECT_EQ(anchors, (QStringList{"top", "strings", "old", "tw-heading-1"}));
  EXPECT_TRUE((*opened)->webDocument()->html.contains("<h3 id=\"tw-heading-1\">Bare</h3>"))
      << "the id given is in the page shown";
}
