#include "ZipFixture.h"
#include "documents/EPUBDriver.h"
#include "platform/html/HtmlDocument.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {
using Members = QList<QPair<QString, QByteArray>>;

const QByteArray kContainer =
    "<?xml version=\"1.0\"?>\n<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
    "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
    "</rootfiles></container>";

// A chapter long enough to fill more than one page, with a marker word per paragraph.
QByteArray chapter(const QString& name, const QString& extra = {}) {
  QString body = "<h1 id=\"top\">" + name + "</h1>" + extra;
  for (int i = 0; i < 16; ++i) {
    body += QStringLiteral("<p id=\"p%1\">%2 paragraph %1 %3</p>").arg(i).arg(name, QString(480, 'x'));
  }
  return ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" "
          "xmlns:epub=\"http://www.idpf.org/2007/ops\"><head><title>" +
          name + "</title><script>bad()</script></head><body onload=\"bad()\">" + body + "</body></html>")
      .toUtf8();
}

QByteArray package(const QString& manifestExtra, const QString& spineAttributes,
                   const QString& title = "A Small Book") {
  return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
          "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" +
          (title.isEmpty() ? QString() : "<dc:title>" + title + "</dc:title>") +
          "</metadata><manifest>"
          // Manifest order differs from spine order on purpose.
          "<item id=\"c3\" href=\"text/three.xhtml\" media-type=\"application/xhtml+xml\"/>"
          "<item id=\"c1\" href=\"text/one.xhtml\" media-type=\"application/xhtml+xml\"/>"
          "<item id=\"c2\" href=\"text/two%20b.xhtml\" media-type=\"application/xhtml+xml\"/>"
          "<item id=\"img\" href=\"images/pic.png\" media-type=\"image/png\"/>" +
          manifestExtra + "</manifest><spine" + spineAttributes +
          "><itemref idref=\"c1\"/><itemref idref=\"c2\"/><itemref idref=\"c3\"/></spine></package>")
      .toUtf8();
}

Members chapters() {
  return {{"OEBPS/text/one.xhtml", chapter("Alpha",
                                           "<img src=\"../images/pic.png\" alt=\"pic\"/>"
                                           "<a href=\"two%20b.xhtml#p3\">next</a>")},
          {"OEBPS/text/two b.xhtml", chapter("Beta", "<a href=\"three.xhtml\">on</a>")},
          {"OEBPS/text/three.xhtml",
           chapter("Gamma", "<div style=\"background: url('../images/pic.png')\">x</div><a href=\"#top\">up</a>")},
          {"OEBPS/images/pic.png", "PNGDATA"},
          {"OEBPS/images/unlisted.png", "NOT IN MANIFEST"}};
}

QString writeBook(const QString& name, Members members) {
  const QString path = TestEnvironment::home() + "/" + name;
  members.prepend({"META-INF/container.xml", kContainer});
  members.prepend({"mimetype", "application/epub+zip"});
  return writeZip(path, members) ? path : QString();
}

Members epub3() {
  Members members = chapters();
  members << QPair<QString, QByteArray>{"OEBPS/content.opf",
                                        package("<item id=\"nav\" href=\"nav.xhtml\" properties=\"nav\" "
                                                "media-type=\"application/xhtml+xml\"/>",
                                                "")};
  members << QPair<QString, QByteArray>{
      "OEBPS/nav.xhtml",
      "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\"><body>"
      "<nav epub:type=\"landmarks\"><ol><li><a href=\"text/three.xhtml\">Not the toc</a></li></ol></nav>"
      "<nav epub:type=\"toc\"><ol>"
      "<li><a href=\"text/one.xhtml\">Alpha</a></li>"
      "<li><a href=\"text/two%20b.xhtml\">Beta</a><ol><li><a href=\"text/two%20b.xhtml#p6\">Beta, late</a></li></ol></li>"
      "<li><a href=\"text/three.xhtml#top\">Gamma</a></li>"
      "</ol></nav></body></html>"};
  return members;
}

Members epub2() {
  Members members = chapters();
  members << QPair<QString, QByteArray>{
      "OEBPS/content.opf",
      package("<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>", " toc=\"ncx\"")};
  members << QPair<QString, QByteArray>{
      "OEBPS/toc.ncx",
      "<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\"><navMap>"
      "<navPoint id=\"n1\"><navLabel><text>Alpha</text></navLabel><content src=\"text/one.xhtml\"/></navPoint>"
      "<navPoint id=\"n2\"><navLabel><text>Beta</text></navLabel><content src=\"text/two%20b.xhtml\"/>"
      "<navPoint id=\"n3\"><navLabel><text>Beta, late</text></navLabel><content src=\"text/two%20b.xhtml#p6\"/></navPoint>"
      "</navPoint>"
      "<navPoint id=\"n4\"><navLabel><text>Gamma</text></navLabel><content src=\"text/three.xhtml\"/></navPoint>"
      "</navMap></ncx>"};
  return members;
}
}  // namespace

TEST(EPUBDriverTest, BothNavigationKindsGiveTheOutlinePagesAndOnePage) {
  for (const auto& [name, members] : {QPair<QString, Members>{"three.epub", epub3()}, {"two.epub", epub2()}}) {
    SCOPED_TRACE(name.toStdString());
    const QString path = writeBook(name, members);
    ASSERT_FALSE(path.isEmpty());
    const auto opened = EPUBDriver::openFile(path);
    ASSERT_TRUE(opened) << opened.error().message.toStdString();
    const DocumentDriver& book = **opened;

    EXPECT_EQ(book.title(), "A Small Book");
    EXPECT_EQ(book.docType(), "epub");
    const QList<Section> outline = book.outlineSections();
    QStringList titles;
    QList<int> levels;
    for (const Section& section : outline) {
      titles << section.title;
      levels << section.level;
    }
    ASSERT_EQ(titles, (QStringList{"Alpha", "Beta", "Beta, late", "Gamma"}));
    EXPECT_EQ(levels, (QList<int>{1, 1, 2, 1}));
    // The element each entry jumps to: its chapter, or the fragment it names (in ncx, Gamma has none).
    EXPECT_EQ(outline[0].anchor, "ch-1");
    EXPECT_EQ(outline[2].anchor, "ch-2-p6");
    EXPECT_EQ(outline[3].anchor, name == "three.epub" ? "ch-3-top" : "ch-3");
    EXPECT_EQ(outline[0].pageIndex, 0);
    EXPECT_LT(outline[0].pageIndex, outline[1].pageIndex);
    EXPECT_LT(outline[1].pageIndex, outline[2].pageIndex) << "a fragment target lands later in its chapter";
    EXPECT_LT(outline[2].pageIndex, outline[3].pageIndex);
    EXPECT_TRUE(book.text(outline[2].pageIndex, outline[2].pageIndex).contains("Beta paragraph 6"));
    EXPECT_TRUE(book.text(outline[3].pageIndex, outline[3].pageIndex).contains("Gamma"));

    // Page texts follow the spine, not the manifest.
    const QString all = book.text(0, book.pageCount() - 1);
    const qsizetype alpha = all.indexOf("Alpha paragraph 15");
    const qsizetype beta = all.indexOf("Beta paragraph 0");
    const qsizetype gamma = all.indexOf("Gamma paragraph 0");
    EXPECT_TRUE(alpha >= 0 && alpha < beta && beta < gamma);
    EXPECT_FALSE(all.contains("bad()"));

    const auto web = book.webDocument();
    ASSERT_TRUE(web);
    EXPECT_EQ(web->logicalPageCount, book.pageCount());
    EXPECT_EQ(web->html.count("class=\"tw-chapter\""), 3);
    for (int n = 1; n <= 3; ++n) EXPECT_TRUE(web->html.contains(QStringLiteral("id=\"ch-%1\"").arg(n)));
    EXPECT_FALSE(web->html.contains("<script>bad"));
    EXPECT_FALSE(web->html.contains("onload"));
    EXPECT_TRUE(web->html.contains("href=\"#ch-2-p3\"")) << "a link into another chapter stays inside the page";
    EXPECT_TRUE(web->html.contains("id=\"ch-2-p3\"")) << "and lands in that chapter, though every chapter has a p3";
    EXPECT_TRUE(web->html.contains("href=\"#ch-3-top\"")) << "links within a chapter follow its ids";
    EXPECT_TRUE(web->html.contains("href=\"#ch-3\""));
    EXPECT_TRUE(web->html.contains("src=\"OEBPS/images/pic.png\""));
    EXPECT_TRUE(web->html.contains("url(\"/OEBPS/images/pic.png\")"));

    // Resources land in the book's own cache folder; only what the manifest lists.
    const QString folder = web->baseURL.toLocalFile();
    EXPECT_TRUE(folder.startsWith(TestEnvironment::cacheHome() + "/Tarnwick/EPUB/"));
    QFile picture(folder + "OEBPS/images/pic.png");
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    EXPECT_EQ(picture.readAll(), "PNGDATA");
    EXPECT_FALSE(QFile::exists(folder + "OEBPS/images/unlisted.png"));
  }
}

TEST(EPUBDriverTest, AQuoteInAStyleFragmentStaysInsideItsCssString) {
  // The fragment decodes to: x");color:red;content:("
  Members members = epub3();
  members[2].second =
      chapter("Gamma",
              "<div id=\"box\" style=\"background: url('../images/pic.png#x%22%29%3Bcolor%3Ared%3Bcontent%3A%28%22')\">"
              "x</div>");
  const auto opened = EPUBDriver::openFile(writeBook("quoted.epub", members));
  ASSERT_TRUE(opened) << opened.error().message.toStdString();
  const HtmlDocument page = HtmlDocument::parse((*opened)->webDocument()->html);
  EXPECT_EQ(page.selectFirst("#ch-3-box").attribute("style"),
            "background: url(\"/OEBPS/images/pic.png#x\\\");color:red;content:(\\\"\");");
}

TEST(EPUBDriverTest, TitleFallsBackToTheFileName) {
  Members members = chapters();
  members << QPair<QString, QByteArray>{"OEBPS/content.opf", package("", "", "")};
  const auto opened = EPUBDriver::openFile(writeBook("Untitled Draft.epub", members));
  ASSERT_TRUE(opened) << opened.error().message.toStdString();
  EXPECT_EQ((*opened)->title(), "Untitled Draft");
  EXPECT_TRUE((*opened)->outlineSections().isEmpty()) << "no navigation, no outline";
  EXPECT_GE((*opened)->pageCount(), 3);
}

TEST(EPUBDriverTest, RefusesUnsafeAndBrokenBooks) {
  Members unsafe = epub3();
  unsafe << QPair<QString, QByteArray>{"../x", "escaped"};
  const auto refused = EPUBDriver::openFile(writeBook("unsafe.epub", unsafe));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.contains("../x"));
  EXPECT_FALSE(QFile::exists(TestEnvironment::home() + "/x"));
  QDirIterator anything(TestEnvironment::cacheHome(), QDir::Files, QDirIterator::Subdirectories);
  EXPECT_FALSE(anything.hasNext()) << "nothing is extracted from a refused book";

  // A manifest that points outside the archive's root is ignored, not followed.
  Members climbing = chapters();
  climbing << QPair<QString, QByteArray>{
      "OEBPS/content.opf", package("<item id=\"up\" href=\"../../../outside.png\" media-type=\"image/png\"/>", "")};
  climbing[0].second = chapter("Alpha", "<img src=\"../../../../outside.png\"/>");
  const auto opened = EPUBDriver::openFile(writeBook("climbing.epub", climbing));
  ASSERT_TRUE(opened) << opened.error().message.toStdString();
  EXPECT_FALSE(QFile::exists(TestEnvironment::cacheHome() + "/outside.png"));

  Members noContainer = chapters();
  EXPECT_FALSE(EPUBDriver::openFile(TestEnvironment::home() + "/missing.epub"));
  ASSERT_TRUE(writeZip(TestEnvironment::home() + "/bare.epub", noContainer));
  const auto bare = EPUBDriver::openFile(TestEnvironment::home() + "/bare.epub");
  ASSERT_FALSE(bare);
  EXPECT_TRUE(bare.error().message.contains("container.xml"));

  Members noSpine{{"OEBPS/content.opf", "<package><metadata/><manifest/><spine/></package>"}};
  const auto empty = EPUBDriver::openFile(writeBook("empty.epub", noSpine));
  ASSERT_FALSE(empty);
  EXPECT_TRUE(empty.error().message.contains("no chapters"));
}

// A book made the way authors make them, from a real text: the GPL from Debian's licence
// folder split at its numbered sections, zipped by the zip program.
TEST(EPUBDriverTest, RealBookZippedByTheZipProgram) {
  QFile licence("/usr/share/common-licenses/GPL-3");
  const QString zip = QStandardPaths::findExecutable("zip");
  if (!licence.open(QIODevice::ReadOnly) || zip.isEmpty()) GTEST_SKIP() << "needs the GPL-3 text and zip";
  const QString text = QString::fromUtf8(licence.readAll());
  static const QRegularExpression sectionStart(QStringLiteral("\\n(?=  \\d+\\. [A-Z])"));
  QStringList sections = text.split(sectionStart);
  ASSERT_GE(sections.size(), 10);

  const QString root = TestEnvironment::home() + "/gpl";
  ASSERT_TRUE(QDir(root).mkpath("META-INF") && QDir(root).mkpath("OEBPS"));
  auto write = [&](const QString& name, const QByteArray& data) {
    QFile file(root + "/" + name);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
  };
  ASSERT_TRUE(write("mimetype", "application/epub+zip"));
  ASSERT_TRUE(write("META-INF/container.xml", kContainer));
  QString manifest;
  QString spine;
  QString nav;
  for (qsizetype i = 0; i < sections.size(); ++i) {
    const QString lines = sections[i].trimmed();
    const QString heading = lines.section('\n', 0, 0).trimmed();
    QString body = "<h1>" + heading.toHtmlEscaped() + "</h1>";
    for (const QString& paragraph :
         lines.section('\n', 1).split(QRegularExpression("\\n\\s*\\n"), Qt::SkipEmptyParts)) {
      body += "<p>" + paragraph.simplified().toHtmlEscaped() + "</p>\n";
    }
    const QString file = QStringLiteral("c%1.xhtml").arg(i);
    ASSERT_TRUE(write("OEBPS/" + file,
                      ("<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>" + body + "</body></html>").toUtf8()));
    manifest += QStringLiteral("<item id=\"c%1\" href=\"%2\" media-type=\"application/xhtml+xml\"/>").arg(i).arg(file);
    spine += QStringLiteral("<itemref idref=\"c%1\"/>").arg(i);
    nav += "<li><a href=\"" + file + "\">" + heading.toHtmlEscaped() + "</a></li>";
  }
  ASSERT_TRUE(write("OEBPS/nav.xhtml",
                    ("<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\">"
                     "<body><nav epub:type=\"toc\"><ol>" +
                     nav + "</ol></nav></body></html>")
                        .toUtf8()));
  ASSERT_TRUE(write("OEBPS/content.opf",
                    ("<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\"><metadata "
                     "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>GNU General Public License</dc:title>"
                     "</metadata><manifest><item id=\"nav\" href=\"nav.xhtml\" properties=\"nav\" "
                     "media-type=\"application/xhtml+xml\"/>" +
                     manifest + "</manifest><spine>" + spine + "</spine></package>")
                        .toUtf8()));
  QProcess process;
  process.setWorkingDirectory(root);
  process.start(zip, {"-q", "-X", "-r", "../gpl.epub", "mimetype", "META-INF", "OEBPS"});
  ASSERT_TRUE(process.waitForFinished(hangBoundMs));
  ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

  const auto opened = EPUBDriver::openFile(TestEnvironment::home() + "/gpl.epub");
  ASSERT_TRUE(opened) << opened.error().message.toStdString();
  const DocumentDriver& book = **opened;
  EXPECT_EQ(book.title(), "GNU General Public License");
  EXPECT_EQ(book.outlineSections().size(), sections.size());
  EXPECT_EQ(book.webDocument()->html.count("class=\"tw-chapter\""), sections.size());
  EXPECT_GT(book.pageCount(), 8) << "about 35,000 characters in 3,000-character pages";
  const QString all = book.text(0, book.pageCount() - 1);
  EXPECT_TRUE(all.contains("Definitions."));
  EXPECT_TRUE(all.contains("END OF TERMS AND CONDITIONS"));
  for (qsizetype i = 1; i < book.outlineSections().size(); ++i) {
    EXPECT_GE(book.outlineSections()[i].pageIndex, book.outlineSections()[i - 1].pageIndex);
  }
}
