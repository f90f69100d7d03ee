/*
 * Feeds hand-written bodies to the parsers of a web page's messages, and paths to the functions
 * that decide which files a page is given. The message tests need no web view: a body goes in as a
 * JSON value, and an empty optional coming back means the whole body was refused. The file tests
 * work on real files and links under the test home, because the answer depends on what is on disk.
 * They take the canonical folder first and pass it to each later call.
 */
#include "documents/WebDocumentFiles.h"
#include "support/TestEnvironment.h"
#include "viewer/WebBridgeMessages.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

namespace {
// QJsonDocument parses only an array or an object at the top level, so the text is wrapped in
// brackets and the first element taken; that lets a bare string or null serve as a body. Malformed
// text gives an undefined value instead of an error, so a row that expects a refusal must be valid
// JSON to prove anything.
QJsonValue json(const char* text) {
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + text + "]");
  return document.array().at(0);
}

TEST(WebBridgeMessagesTest, ViewportReportsNeedBothFiniteRatiosAndAreClamped) {
  const struct {
    const char* body;
    // The centre comes first in the report, the reverse of the bodies: scroll 0.25 and centre 0.5
    // give {0.5, 0.25}. Out of range values are clamped to 0..1, so scroll -3 and centre 7 give
    // {1, 0}.
    std::optional<WebViewportReport> expected;
  } cases[] = {
      {R"({"scrollRatio": 0.25, "centerRatio": 0.5})", WebViewportReport{0.5, 0.25}},
      {R"({"scrollRatio": -3, "centerRatio": 7})", WebViewportReport{1, 0}},
      {R"({"centerRatio": 0.5})", std::nullopt},
      {R"({"scrollRatio": "0.5", "centerRatio": 0.5})", std::nullopt},
      {R"({"scrollRatio": null, "centerRatio": 0.5})", std::nullopt},
      {R"([0.5, 0.5])", std::nullopt},
      {R"("0.5")", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WebBridgeMessages::parseViewport(json(c.body)), c.expected) << c.body;
  }
}

TEST(WebBridgeMessagesTest, SelectionReportsTakeWhatIsUsableAndRefuseWhatIsHuge) {
  const struct {
    // A value and not text, since JSON has no way to write the infinity that one row needs.
    QJsonValue body;
    QString text;
    QString prefix;
    // The anchor needs all four numbers, finite, of reasonable size and with no negative width.
    // One bad number drops the anchor alone, and the text is still reported; likewise a text or
    // prefix of the wrong type becomes empty without spoiling a good anchor.
    std::optional<QRectF> anchor;
  } cases[] = {
      {json(R"({"text": " word ", "prefix": "before", "x": 1, "y": 2, "width": 3, "height": 4})"), " word ", "before",
       QRectF(1, 2, 3, 4)},
      {json(R"("just text")"), "just text", "", std::nullopt},
      {json(R"({"text": 12, "prefix": ["x"], "x": 1, "y": 2, "width": 3, "height": 4})"), "", "", QRectF(1, 2, 3, 4)},
      {json(R"({"text": "t", "x": 1, "y": 2, "width": 3})"), "t", "", std::nullopt},
      {json(R"({"text": "t", "x": 1, "y": "2", "width": 3, "height": 4})"), "t", "", std::nullopt},
      {json(R"({"text": "t", "x": 1e300, "y": 2, "width": 3, "height": 4})"), "t", "", std::nullopt},
      {json(R"({"text": "t", "x": 1, "y": 2, "width": -3, "height": 4})"), "t", "", std::nullopt},
      {QJsonObject{
           {"text", "t"}, {"x", std::numeric_limits<double>::infinity()}, {"y", 0}, {"width", 1}, {"height", 1}},
       "t", "", std::nullopt},
      {json("null"), "", "", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto report = WebBridgeMessages::parseSelection(c.body);
    // Stops here on a refusal, because the lines below dereference the report. The body is put in
    // an array only so that it can be printed.
    ASSERT_TRUE(report.has_value()) << QJsonDocument(QJsonArray{c.body}).toJson().toStdString();
    EXPECT_EQ(report->text, c.text);
    EXPECT_EQ(report->prefix, c.prefix);
    EXPECT_EQ(report->anchor, c.anchor);
  }

  // A prefix keeps only its last 500 characters; a text beyond the limit is refused.
  const QString longPrefix = QString(300, 'a') + QString(500, 'b');
  // The prefix is 800 characters, 300 a's and then 500 b's, so any a in the result means the cut
  // kept the wrong part.
  EXPECT_EQ(WebBridgeMessages::parseSelection(QJsonObject{{"text", "t"}, {"prefix", longPrefix}})->prefix,
            QString(500, 'b'));
  const QString huge(WebBridgeMessages::maxSelectionLength + 1, 'x');
  EXPECT_FALSE(WebBridgeMessages::parseSelection(QJsonObject{{"text", huge}}).has_value());

  // The selected lines' top and bottom, when both are usable.
  using Lines = std::optional<std::pair<double, double>>;
  // These bodies carry no x, y, width or height: the lines are read independently of the anchor.
  EXPECT_EQ(WebBridgeMessages::parseSelection(json(R"({"text": "t", "top": 10, "bottom": 52})"))->lines,
            Lines(std::pair(10.0, 52.0)));
  // A bottom above the top gives no lines; the two are not swapped.
  EXPECT_EQ(WebBridgeMessages::parseSelection(json(R"({"text": "t", "top": 52, "bottom": 10})"))->lines, Lines());
  EXPECT_EQ(WebBridgeMessages::parseSelection(json(R"({"text": "t", "top": 10})"))->lines, Lines());
}

// A long page asks for blocks it has: each whole number below the count once, in its order, at
// most sixteen; anything else in the list is passed over, and a body that is no list is refused.
TEST(WebBridgeMessagesTest, BlocksAskedForAreTheDocumentsOwnEachOnce) {
  const struct {
    const char* body;
    // With a count of 10, the second row loses the repeated 2, the 10, the -1, the 1.5, the string
    // and the null, which leaves 2 and 4. An empty list is a valid request for nothing, distinct
    // from a refusal.
    std::optional<QList<int>> expected;
  } cases[] = {
      {R"({"blocks": [3, 0, 9]})", QList<int>{3, 0, 9}},
      {R"({"blocks": [2, 2, 10, -1, 1.5, "4", null, 4]})", QList<int>{2, 4}},
      {R"({"blocks": []})", QList<int>{}},
      {R"({"blocks": [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9]})",
       QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {R"({"blocks": 3})", std::nullopt},
      {R"([3])", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WebBridgeMessages::parseBlocks(json(c.body), 10), c.expected) << c.body;
  }
  // Forty different numbers, all below the count of 100, so only the cap can shorten the list.
  QJsonArray many;
  for (int i = 0; i < 40; ++i) many.append(i);
  EXPECT_EQ(WebBridgeMessages::parseBlocks(QJsonObject{{"blocks", many}}, 100)->size(),
            WebBridgeMessages::maxBlocksAsked);
}

TEST(WebBridgeMessagesTest, SelectionPageIndexIsTheCurrentPageKeptInTheDocument) {
  const struct {
    std::optional<int> currentPage;
    int pageCount;
    // Pages count from one and the index from zero, so page 3 of 10 gives 2. Page 12 is held at 9,
    // and a missing, zero or negative page gives 0, as does a document with no pages, where the
    // last index would otherwise be -1.
    int expected;
  } cases[] = {{3, 10, 2}, {std::nullopt, 10, 0}, {12, 10, 9}, {3, 0, 0}, {0, 10, 0}, {-4, 10, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(WebBridgeMessages::selectionPageIndex(c.currentPage, c.pageCount), c.expected)
        << c.currentPage.value_or(-99) << " of " << c.pageCount;
  }
}

TEST(WebDocumentFilesTest, OnlyRegularFilesInsideTheFolderAreServed) {
  const QString home = TestEnvironment::home();
  ASSERT_TRUE(QDir(home).mkpath("book/images"));
  ASSERT_TRUE(QDir(home).mkpath("elsewhere"));
  for (const QString& name :
       {QString("book/images/pic.png"), QString("book/a b.css"), QString("secret.txt"), QString("elsewhere/key.txt")}) {
    QFile file(home + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
  }
  ASSERT_TRUE(QFile::link(home + "/secret.txt", home + "/book/link.txt"));
  ASSERT_TRUE(QFile::link(home + "/elsewhere", home + "/book/out"));
  ASSERT_TRUE(QFile::link(home + "/book/images/pic.png", home + "/book/inside.png"));

  // Expected paths are built on this canonical folder and not on the home path, so the comparison
  // also holds where the home is itself reached through a link.
  const QString folder = WebDocumentFiles::canonicalFolder(home + "/book");
  ASSERT_FALSE(folder.isEmpty());
  const struct {
    const char* path;
    const char* servedAs;  // relative to the book, or nullptr when refused
  } cases[] = {
      {"images/pic.png", "images/pic.png"},
      {"a b.css", "a b.css"},
      {"inside.png", "images/pic.png"},  // a link that stays inside
      {"images/../images/pic.png", "images/pic.png"},
      {"../secret.txt", nullptr},
      {"images/../../secret.txt", nullptr},
      {"link.txt", nullptr},  // a link that leads out
      {"out/key.txt", nullptr},
      {"images", nullptr},  // a folder
      {"missing.png", nullptr},
      {"images/pic.png\n", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const Result<QString> resolved = WebDocumentFiles::resolve(folder, QString::fromUtf8(c.path));
    if (c.servedAs) {
      ASSERT_TRUE(resolved.has_value()) << c.path << ": " << resolved.error().message.toStdString();
      // The result names the file a link leads to, not the link: inside.png comes back as
      // images/pic.png.
      EXPECT_EQ(*resolved, folder + "/" + c.servedAs) << c.path;
    } else {
      EXPECT_FALSE(resolved.has_value()) << c.path << " was served as " << resolved.value_or("").toStdString();
    }
  }
  // The same path is served from the book, so the refusal here comes from the empty folder.
  EXPECT_FALSE(WebDocumentFiles::resolve(QString(), "images/pic.png").has_value());
}

// A page of a site may show, from outside its folder, a file whose name and content both say it
// is a picture, a stylesheet or a font; from inside it, any file.
TEST(WebDocumentFilesTest, ASitePageReachesOutsideItsFolderOnlyForWhatAPageShows) {
  const QString home = TestEnvironment::home() + "/kinds";
  ASSERT_TRUE(QDir().mkpath(home + "/page"));
  // Gives empty bytes when the file cannot be read; the loop below turns that into a failure that
  // names the missing fonts.
  const auto system = [](const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  const QString katex = "/usr/share/javascript/katex/fonts/KaTeX_Main-Regular.";
  const QByteArray png = QByteArray::fromBase64(
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==");
  using Kind = WebDocumentFiles::ShownKind;
  const struct {
    const char* name;
    QByteArray bytes;
    // Also decides the outcome outside the folder: no kind, no file. The drawing's 600 character
    // comment pushes its svg tag far from the start, so looking at the first few bytes would not
    // recognise it.
    std::optional<Kind> kind;
  } cases[] = {
      {"flow.png", png, Kind::picture},
      {"drawing.svg",
       "<?xml version=\"1.0\"?>\n<!-- " + QByteArray(600, 'c') + " -->\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>",
       Kind::picture},
      {"site.css", "p { color: red }", Kind::stylesheet},
      {"face.woff2", system(katex + "woff2"), Kind::font},
      {"face.woff", system(katex + "woff"), Kind::font},
      {"face.ttf", system(katex + "ttf"), Kind::font},
      // What the name says and the content does not.
      {"secret.png", "secret words", std::nullopt},
      {"secret.woff2", "secret words", std::nullopt},
      {"binary.css", png, std::nullopt},
      // Other kinds of file.
      {"notes.txt", "secret words", std::nullopt},
      {"page.html", "<html><body>x</body></html>", std::nullopt},
      {"script.js", "alert(1)", std::nullopt},
  };
  const QString folder = WebDocumentFiles::canonicalFolder(home + "/page");
  for (const auto& c : cases) {
    ASSERT_FALSE(c.bytes.isEmpty()) << c.name << ": libjs-katex's fonts are missing";
    // The same bytes go under the same name in both places, so only the location can explain a
    // different answer.
    for (const QString& place : {home, home + "/page"}) {
      QFile file(place + "/" + c.name);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(c.bytes);
    }
    EXPECT_EQ(WebDocumentFiles::shownKind(home + "/" + c.name), c.kind) << c.name;
    // The path starts with the page's folder and then climbs out of it, so comparing the
    // unresolved text would wrongly count it as inside.
    const auto outside = WebDocumentFiles::resolveForSite(folder, home + "/page/../" + c.name);
    EXPECT_EQ(outside.has_value(), c.kind.has_value()) << c.name;
    if (outside) EXPECT_FALSE(outside->inFolder) << c.name;
    // Even notes.txt and the fake pictures, which have no kind, must be served from here.
    const auto inside = WebDocumentFiles::resolveForSite(folder, home + "/page/" + c.name);
    ASSERT_TRUE(inside.has_value()) << c.name << ": a file of the page's own folder is always served";
    EXPECT_TRUE(inside->inFolder);
  }
  EXPECT_FALSE(WebDocumentFiles::resolveForSite(folder, "relative/flow.png").has_value());
  EXPECT_FALSE(WebDocumentFiles::resolveForSite(folder, home + "/missing.png").has_value());
  EXPECT_FALSE(WebDocumentFiles::resolveForSite(folder, home).has_value()) << "a folder";
}

TEST(WebDocumentFilesTest, AppResourcesStayUnderTheWebFolder) {
  EXPECT_EQ(WebDocumentFiles::resolveResource("bridge.js").value_or(""), ":/web/bridge.js");
  // The last path leaves the web folder, enters it again and leaves once more, so passing through
  // the folder is not enough. An empty path is refused and does not stand for the folder itself.
  for (const char* path : {"../Prompts/agent_system.md", "missing.js", "", "./../web/../Prompts/quiz_generation.md"}) {
    EXPECT_FALSE(WebDocumentFiles::resolveResource(path).has_value()) << path;
  }
}
}  // namespace
