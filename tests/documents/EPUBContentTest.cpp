#include "documents/EPUBDriver.h"
#include "documents/EPUBStyles.h"
#include "documents/MathMLToTeX.h"
#include "platform/html/HtmlDocument.h"
#include "support/SampleBooks.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

namespace {

struct Opened {
  DocumentDriverPtr driver;
  HtmlDocument page;
  QString folder;     // the extraction folder
  QString styleSheet; // the book's style sheet, as written there
};

Opened open(const SampleBooks::Book& book, const QString& name) {
  const QString path = TestEnvironment::home() + "/" + name;
  EXPECT_TRUE(SampleBooks::write(path, book));
  const auto driver = EPUBDriver::openFile(path);
  EXPECT_TRUE(driver) << (driver ? std::string() : driver.error().message.toStdString());
  if (!driver) return {nullptr, HtmlDocument::parse({}), {}, {}};
  const QString folder = (*driver)->webDocument()->baseURL.toLocalFile();
  QFile sheet(folder + ".tarnwick/book-styles.css");
  const QString css = sheet.open(QIODevice::ReadOnly) ? QString::fromUtf8(sheet.readAll()) : QString();
  return {*driver, HtmlDocument::parse((*driver)->webDocument()->html), folder, css};
}

QString decodedTex(const HtmlElement& element) {
  return QString::fromUtf8(QByteArray::fromBase64(element.attribute("data-tex").toLatin1()));
}

}  // namespace

TEST(EPUBContentTest, EverySpineItemOpensAsASectionOfItsOwn) {
  const Opened svg = open(SampleBooks::svgBook(), "svg.epub");
  ASSERT_TRUE(svg.driver);
  const HtmlElement cover = svg.page.selectFirst("section#ch-1");
  EXPECT_TRUE(cover.classNames().contains("tw-svg-page"));
  EXPECT_FALSE(cover.selectFirst("svg circle").isNull()) << "the SVG page is inline";
  EXPECT_TRUE(cover.select("script, style").isEmpty());
  EXPECT_EQ(cover.selectFirst("svg image").attribute("xlink:href"), "OEBPS/images/stamp.png");
  EXPECT_TRUE(QFile::exists(svg.folder + "OEBPS/images/stamp.png"));
  EXPECT_EQ(cover.selectFirst("svg linearGradient").id(), "ch-1-glow");
  EXPECT_TRUE(svg.styleSheet.contains("fill: url(\"#ch-1-glow\")")) << svg.styleSheet.toStdString();
  EXPECT_TRUE(svg.driver->text(0, svg.driver->pageCount() - 1).contains("Text after the picture."));

  const Opened pictures = open(SampleBooks::imageBook(), "pictures.epub");
  ASSERT_TRUE(pictures.driver);
  QStringList shown;
  for (int n = 1; n <= 4; ++n) {
    const HtmlElement section = pictures.page.selectFirst(QStringLiteral("section#ch-%1").arg(n));
    const HtmlElement image = section.selectFirst("img.tw-spine-image");
    shown << (image.isNull() ? section.text() : image.attribute("src"));
  }
  EXPECT_EQ(shown, (QStringList{"OEBPS/images/p1.png", "OEBPS/images/p2.png", "OEBPS/images/p3.png",
                                "A part of this book cannot be shown here: sound.mp3 (audio/mpeg)."}))
      << "a picture in a format nothing shows falls back along the manifest; an item with no fallback says so";
  EXPECT_EQ(pictures.driver->pageCount(), 4) << "each picture is a page of its own";
  EXPECT_TRUE(pictures.page.body().classNames().contains("tw-progression-rtl"));
}

TEST(EPUBContentTest, PublisherStylesReachOnlyTheChaptersThatLinkThem) {
  const Opened book = open(SampleBooks::fontBook(), "font.epub");
  ASSERT_TRUE(book.driver);
  ASSERT_FALSE(book.page.selectFirst("link[href=\"/.tarnwick/book-styles.css\"]").isNull());
  const QStringList first = book.page.selectFirst("section#ch-1").classNames();
  const QStringList second = book.page.selectFirst("section#ch-2").classNames();
  ASSERT_EQ(first.filter("tw-css-").size(), 1);
  EXPECT_TRUE(second.filter("tw-css-").isEmpty()) << "the second chapter links no sheet";
  const QString scope = first.filter("tw-css-").first();
  // A fixed-layout page keeps its sheets with the book's styles off.
  const QString root = ":where(:root:not(.tarnwick-book-styles-off) ." + scope + ", .tw-fixed-page." + scope + ")";
  const QString& css = book.styleSheet;
  for (const QString& expected :
       {QString("@font-face {font-family: \"tw-book-Unusual Face\"; src: url(\"/OEBPS/fonts/unusual.woff2\") "
                "format('woff2');}"),
        root + " p.unusual {font-family: \"tw-book-Unusual Face\", 'Unusual Face', serif; font-size: 1.6em; "
               "color: rgb(150, 20, 20);}",
        root + " > :where(.tw-chapter-body) {margin: 5%; background: white;}",
        root + ", " + root + " > :where(.tw-chapter-body) {font-family: \"tw-book-Georgia\", Georgia;}"}) {
    EXPECT_TRUE(css.contains(expected)) << expected.toStdString() << "\nin\n" << css.toStdString();
  }
  EXPECT_FALSE(css.contains("!important")) << "the reader's theme stays on top";
  EXPECT_TRUE(css.contains("@layer tw-book {"));
  EXPECT_EQ(SampleBooks::systemFile(book.folder + "OEBPS/fonts/unusual.woff2"), SampleBooks::frakturFont());
}

TEST(EPUBContentTest, StylesThatNameTheNetworkNameNothing) {
  const Opened book = open(SampleBooks::remoteStyleBook("http://127.0.0.1:9"), "remote.epub");
  ASSERT_TRUE(book.driver);
  EXPECT_FALSE(book.styleSheet.contains("127.0.0.1")) << book.styleSheet.toStdString();
  EXPECT_FALSE(book.styleSheet.contains("@import"));
  EXPECT_FALSE(book.styleSheet.contains("@font-face")) << "a face with only remote sources goes";
  EXPECT_TRUE(book.styleSheet.contains("background-image: none;"));
  EXPECT_FALSE(book.driver->webDocument()->html.contains("127.0.0.1"))
      << "neither a linked remote sheet nor a style's address is left in the page";
}

TEST(EPUBContentTest, VerticalWritingAndMathReachThePage) {
  const Opened vertical = open(SampleBooks::verticalBook(), "vertical.epub");
  ASSERT_TRUE(vertical.driver);
  const HtmlElement chapter = vertical.page.selectFirst("section#ch-1");
  EXPECT_TRUE(chapter.classNames().contains("tw-vertical-rl"));
  EXPECT_EQ(chapter.attribute("lang"), "ja");
  EXPECT_EQ(vertical.driver->title(), "縦書き");
  EXPECT_TRUE(vertical.styleSheet.contains("writing-mode: vertical-rl;"));

  const Opened math = open(SampleBooks::mathBook(), "math.epub");
  ASSERT_TRUE(math.driver);
  const QList<HtmlElement> formulas = math.page.select(".tw-math");
  ASSERT_EQ(formulas.size(), 2);
  EXPECT_EQ(formulas[0].tagName(), "span");
  EXPECT_EQ(decodedTex(formulas[0]), "x = a + {b}^{2}");
  EXPECT_EQ(formulas[1].attribute("class"), "tw-math tw-math-display");
  EXPECT_EQ(decodedTex(formulas[1]), "\\frac{{1}}{{\\sqrt{n}}}");
  EXPECT_TRUE(math.page.select("math").isEmpty());
  EXPECT_TRUE(math.driver->text(0, 0).contains("The sum is")) << "the text keeps the formula's words";
}

TEST(EPUBContentTest, MathMLBecomesTeX) {
  const struct {
    const char* mathml;
    const char* tex;
  } cases[] = {
      {"<msubsup><mo>∫</mo><mn>0</mn><mi>π</mi></msubsup>", "{∫}_{0}^{π}"},
      {"<munderover><mo>∑</mo><mrow><mi>i</mi><mo>=</mo><mn>1</mn></mrow><mi>n</mi></munderover>",
       "∑\\limits_{{i = 1}}^{n}"},
      {"<mroot><mi>x</mi><mn>3</mn></mroot>", "\\sqrt[3]{x}"},
      {"<mover><mi>v</mi><mo>→</mo></mover>", "\\overrightarrow{v}"},
      {"<mi>sin</mi><mo>&#x2061;</mo><mi mathvariant=\"bold\">x</mi>", "\\mathrm{sin} \\mathbf{x}"},
      {"<mfenced open=\"[\" close=\")\"><mi>a</mi><mi>b</mi></mfenced>", "\\left[ a , b \\right)"},
      {"<mtable><mtr><mtd><mn>1</mn></mtd><mtd><mn>0</mn></mtd></mtr><mtr><mtd><mn>0</mn></mtd><mtd><mn>1</mn>"
       "</mtd></mtr></mtable>",
       "\\begin{array}{cc} 1 & 0 \\\\ 0 & 1 \\end{array}"},
      {"<mmultiscripts><mi>C</mi><mprescripts/><mn>6</mn><mn>14</mn></mmultiscripts>", "{}_{6}^{14}{C}"},
      {"<mtext>50% & {up}</mtext>", "\\text{50\\% \\& \\{up\\}}"},
      {"<semantics><mi>z</mi><annotation encoding=\"application/x-tex\">z_\\alpha</annotation></semantics>",
       "{z_\\alpha}"},
      {"<mfrac linethickness=\"0\"><mi>n</mi><mi>k</mi></mfrac>", "\\genfrac{}{}{0pt}{}{n}{k}"},
      {"<unknown><mi>q</mi></unknown>", "{q}"},
  };
  for (const auto& c : cases) {
    const HtmlDocument document = HtmlDocument::parse(QStringLiteral("<math>%1</math>").arg(c.mathml));
    EXPECT_EQ(MathMLToTeX::convert(document.selectFirst("math")), QString::fromUtf8(c.tex)) << c.mathml;
  }
  // Nesting deeper than any formula is typeset from its text, without exhausting the stack.
  QString deep;
  for (int i = 0; i < 200; ++i) deep += "<mrow>";
  const HtmlDocument document = HtmlDocument::parse("<math>" + deep + "<mi>y</mi></math>");
  const QString tex = MathMLToTeX::convert(document.selectFirst("math"));
  EXPECT_TRUE(tex.contains("y"));
  EXPECT_LT(tex.count('{'), 60);
}

// Selectors, at-rules and broken sheets as the publisher layer writes them: whatever a sheet
// holds, every rule that comes out is inside its scope.
TEST(EPUBContentTest, EverySelectorOfASheetStaysInsideItsScope) {
  EPUBStyles styles([](const QString&) -> std::optional<QString> { return std::nullopt; },
                    [](const QString& path) -> std::optional<QString> { return "/" + path; });
  const QString scope = styles.inlineSheet(
      "html[lang=ja] body > p, :root .x { color: red }\n"
      "body.chapter p::first-line { margin: 0 }\n"
      "@media screen and (min-width: 10em) { h1 { color: blue } }\n"
      "@page { margin: 1in } @namespace epub url(http://www.idpf.org/2007/ops);\n"
      "p { content: \"} body { color: green\"; }\n"
      "} } h2 { color: teal }\n"
      "h3 { background: url(a}b.png) } h5 { color: olive }\n"
      "h4 { color: red",
      "OEBPS");
  // A fixed-layout page keeps its sheets with the book's styles off.
  const QString root = ":where(:root:not(.tarnwick-book-styles-off) ." + scope + ", .tw-fixed-page." + scope + ")";
  const QString css = styles.styleSheet();
  const QStringList expected{
      root + "[lang=ja] > :where(.tw-chapter-body) > p, " + root + " .x {color: red;}",
      root + " > :where(.tw-chapter-body).chapter p::first-line {margin: 0;}",
      "@media screen and (min-width: 10em) {\n" + root + " h1 {color: blue;}\n}",
      root + " p {content: \"} body { color: green\";}",
      root + " h2 {color: teal;}",
      root + " h4 {color: red;}",
      root + " h5 {color: olive;}",
  };
  for (const QString& rule : expected)
    EXPECT_TRUE(css.contains(rule)) << rule.toStdString() << "\nin\n" << css.toStdString();
  EXPECT_FALSE(css.contains("@page"));
  EXPECT_FALSE(css.contains("@namespace"));
  // Every style rule of the layer starts inside the scope.
  const QString layer = css.section("@layer tw-book {", 1);
  for (const QString& line : layer.split('\n', Qt::SkipEmptyParts)) {
    if (line.startsWith('@') || line == "}") continue;
    EXPECT_TRUE(line.startsWith(root)) << line.toStdString();
  }
}

// Packagers obfuscate embedded fonts with the book's identifier; the reader restores them on
// the way out of the archive, so the font loads as the publisher made it.
TEST(EPUBContentTest, AnObfuscatedFontIsRestoredWhenExtracted) {
  const QByteArray font = SampleBooks::frakturFont();
  if (font.isEmpty()) GTEST_SKIP() << "libjs-katex is not installed";
  const QByteArray key =
      QCryptographicHash::hash("urn:uuid:0b7a6d3e-1c55-4b0e-9a49-52d2f4e8c001", QCryptographicHash::Sha1);
  QByteArray obfuscated = font;
  for (qsizetype i = 0; i < 1040; ++i) obfuscated[i] = char(obfuscated[i] ^ key[i % key.size()]);
  SampleBooks::Book book = SampleBooks::fontBook();
  book.items[0].bytes = obfuscated;
  book.extraMembers << QPair<QString, QByteArray>{
      "META-INF/encryption.xml",
      "<encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
      "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\"><enc:EncryptedData><enc:EncryptionMethod "
      "Algorithm=\"http://www.idpf.org/2008/embedding\"/><enc:CipherData><enc:CipherReference "
      "URI=\"OEBPS/fonts/unusual.woff2\"/></enc:CipherData></enc:EncryptedData></encryption>"};
  const Opened opened = open(book, "obfuscated.epub");
  ASSERT_TRUE(opened.driver);
  EXPECT_EQ(SampleBooks::systemFile(opened.folder + "OEBPS/fonts/unusual.woff2"), font);
}

// An inline SVG's own style, written in its defs inside CDATA markers as drawings are, reaches
// the drawing; EPUB's prefixed properties and value become the standard ones.
TEST(EPUBContentTest, AnInlineSvgsOwnStyleAndEPUBsPrefixedPropertiesReachThePage) {
  const Opened roll = open(SampleBooks::rollBook(), "roll.epub");
  ASSERT_TRUE(roll.driver);
  EXPECT_TRUE(roll.page.selectFirst("#ch-1 svg style").isNull()) << "the style goes into the book's sheet";
  const QString scope = roll.page.selectFirst("section#ch-1").classNames().filter("tw-css-").value(1);
  ASSERT_FALSE(scope.isEmpty()) << roll.page.selectFirst("section#ch-1").attribute("class").toStdString();
  EXPECT_TRUE(roll.styleSheet.contains(":where(." + scope + ") .leaf {fill: rgb(10, 200, 30);}"))
      << scope.toStdString() << "\n"
      << roll.styleSheet.toStdString();
  EXPECT_FALSE(roll.styleSheet.contains("CDATA"));
  EXPECT_TRUE(roll.styleSheet.contains("p {hyphens: auto;}"));
  EXPECT_TRUE(roll.styleSheet.contains(".wide {text-transform: full-width;}"));
}
