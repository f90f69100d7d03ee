#pragma once

#include "documents/ZipFixture.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QString>

#include <algorithm>

// Small EPUB 3 books written for the tests, one per kind of content a publisher puts in a spine:
// an SVG page, picture pages, an embedded WOFF2 font, MathML, vertical Japanese, styles that
// name the network, fixed-layout pages and spreads, and books asking to be read an item at a time. Paths of the items
// are relative to OEBPS/, where the package document sits.
namespace SampleBooks {

struct Item {
  QString id;
  QString href;
  QString mediaType;
  QByteArray bytes;
  bool inSpine = false;
  QString fallback;  // manifest id
  QString properties;
  QString spineProperties;  // the itemref's ("page-spread-left", "rendition:layout-reflowable")
};

struct Book {
  QString title = QStringLiteral("Sample");
  QList<Item> items;
  QString spineAttributes;  // e.g. page-progression-direction="rtl"
  QList<QPair<QString, QByteArray>> extraMembers;
  QString metadata;  // more of the package's metadata, e.g. rendition properties
  QString packageAttributes;  // e.g. a prefix declaration
};

inline QByteArray xhtml(const QString& body, const QString& head = {}, const QString& htmlAttributes = {}) {
  return ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" "
          "xmlns:epub=\"http://www.idpf.org/2007/ops\"" +
          htmlAttributes + "><head><title>t</title>" + head + "</head><body>" + body + "</body></html>")
      .toUtf8();
}

inline QByteArray png(QSize size, QColor colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  QPainter painter(&image);
  painter.fillRect(QRect(QPoint(0, 0), size / 2), Qt::white);
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

inline bool write(const QString& path, const Book& book) {
  QString manifest;
  QString spine;
  QList<QPair<QString, QByteArray>> members{
      {QStringLiteral("mimetype"), "application/epub+zip"},
      {QStringLiteral("META-INF/container.xml"),
       "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
       "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
       "</rootfiles></container>"}};
  for (const Item& item : book.items) {
    manifest +=
        QStringLiteral("<item id=\"%1\" href=\"%2\" media-type=\"%3\"%4%5/>")
            .arg(item.id, item.href, item.mediaType,
                 item.fallback.isEmpty() ? QString() : QStringLiteral(" fallback=\"%1\"").arg(item.fallback),
                 item.properties.isEmpty() ? QString() : QStringLiteral(" properties=\"%1\"").arg(item.properties));
    if (item.inSpine) {
      spine += QStringLiteral("<itemref id=\"ref-%1\" idref=\"%1\"%2/>")
                   .arg(item.id, item.spineProperties.isEmpty()
                                     ? QString()
                                     : QStringLiteral(" properties=\"%1\"").arg(item.spineProperties));
    }
    if (!item.bytes.isNull()) members << QPair<QString, QByteArray>{QStringLiteral("OEBPS/") + item.href, item.bytes};
  }
  members << QPair<QString, QByteArray>{
      QStringLiteral("OEBPS/content.opf"),
      ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
       "unique-identifier=\"uid\" " +
       book.packageAttributes +
       "><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:identifier id=\"uid\">"
       "urn:uuid:0b7a6d3e-1c55-4b0e-9a49-52d2f4e8c001</dc:identifier><dc:title>" +
       book.title + "</dc:title>" + book.metadata + "</metadata><manifest>" + manifest + "</manifest><spine " +
       book.spineAttributes + ">" + spine + "</spine></package>")
          .toUtf8()};
  members << book.extraMembers;
  return writeZip(path, members);
}

inline QByteArray systemFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A font that looks nothing like the reader's serif; empty when libjs-katex is missing.
inline QByteArray frakturFont() {
  return systemFile(QStringLiteral("/usr/share/javascript/katex/fonts/KaTeX_Fraktur-Regular.woff2"));
}

inline const char* svgPage() {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
         "viewBox=\"0 0 400 300\" width=\"400\" height=\"300\">"
         "<style>.sky { fill: url(#glow); } #sun { fill: rgb(230, 40, 40); }</style>"
         "<defs><linearGradient id=\"glow\"><stop offset=\"0\" stop-color=\"rgb(20,60,200)\"/>"
         "<stop offset=\"1\" stop-color=\"rgb(20,160,220)\"/></linearGradient></defs>"
         "<rect class=\"sky\" x=\"0\" y=\"0\" width=\"400\" height=\"300\"/>"
         "<circle id=\"sun\" cx=\"200\" cy=\"150\" r=\"90\"/>"
         "<image xlink:href=\"images/stamp.png\" x=\"10\" y=\"10\" width=\"40\" height=\"40\"/>"
         "<text x=\"200\" y=\"290\" text-anchor=\"middle\" font-size=\"18\">An SVG page</text>"
         "<script>window.ranInSvg = 1</script></svg>";
}

inline Book svgBook() {
  Book book;
  book.title = QStringLiteral("SVG spine");
  book.items = {
      {"cover", "cover.svg", "image/svg+xml", svgPage(), true},
      {"stamp", "images/stamp.png", "image/png", png({40, 40}, QColor(30, 160, 60))},
      {"text", "text.xhtml", "application/xhtml+xml", xhtml("<p id=\"after\">Text after the picture.</p>"), true}};
  return book;
}

inline Book imageBook() {
  Book book;
  book.title = QStringLiteral("Picture pages");
  book.spineAttributes = QStringLiteral("page-progression-direction=\"rtl\"");
  book.items = {{"p1", "images/p1.png", "image/png", png({600, 900}, QColor(200, 40, 40)), true},
                {"p2", "images/p2.png", "image/png", png({600, 900}, QColor(40, 40, 200)), true},
                // A page in a format nothing shows, whose fallback is a picture, and one with none.
                {"p3", "images/p3.jxl", "image/jxl", "not shown", true, "p3png"},
                {"p3png", "images/p3.png", "image/png", png({600, 900}, QColor(40, 160, 40))},
                {"audio", "sound.mp3", "audio/mpeg", "ID3", true}};
  return book;
}

inline Book fontBook() {
  Book book;
  book.title = QStringLiteral("Embedded font");
  const QString css = QStringLiteral(
      "@font-face { font-family: 'Unusual Face'; src: url(../fonts/unusual.woff2) format('woff2'); }\n"
      "p.unusual { font-family: 'Unusual Face', serif; font-size: 1.6em; color: rgb(150, 20, 20) !important; }\n"
      "body { margin: 5%; background: white; }\n"
      "html, body { font-family: Georgia; }\n");
  book.items = {{"font", "fonts/unusual.woff2", "font/woff2", frakturFont()},
                {"css", "styles/book.css", "text/css", css.toUtf8()},
                {"c1", "text/one.xhtml", "application/xhtml+xml",
                 xhtml("<p class=\"unusual\" id=\"unusual\">Unusual letters in an unusual font</p>"
                       "<p id=\"plain\">Plain letters in the reader's serif</p>",
                       "<link rel=\"stylesheet\" type=\"text/css\" href=\"../styles/book.css\"/>"),
                 true},
      // A chapter that links no sheet: the first chapter's styles must not reach it.
                {"c2", "text/two.xhtml", "application/xhtml+xml",
                 xhtml("<p class=\"unusual\" id=\"other\">Another chapter's letters</p>"), true}};
  return book;
}

inline Book mathBook() {
  Book book;
  book.title = QStringLiteral("MathML");
  book.items = {{"c1", "math.xhtml", "application/xhtml+xml",
                 xhtml("<p id=\"formula\">The sum is <math xmlns=\"http://www.w3.org/1998/Math/MathML\">"
                       "<mi>x</mi><mo>=</mo><mi>a</mi><mo>+</mo><msup><mi>b</mi><mn>2</mn></msup></math>.</p>"
                       "<math xmlns=\"http://www.w3.org/1998/Math/MathML\" display=\"block\"><mfrac><mrow><mn>1</mn>"
                       "</mrow><mrow><msqrt><mi>n</mi></msqrt></mrow></mfrac></math>"),
                 true}};
  return book;
}

inline Book verticalBook() {
  Book book;
  book.title = QStringLiteral("縦書き");
  book.spineAttributes = QStringLiteral("page-progression-direction=\"rtl\"");
  QString paragraphs;
  for (int i = 0; i < 12; ++i) {
    paragraphs += QStringLiteral(
                      "<p>吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。"
                      "何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。第%1段。</p>")
                      .arg(i + 1);
  }
  book.items = {{"css", "vertical.css", "text/css",
                 "html { -epub-writing-mode: vertical-rl; writing-mode: vertical-rl; }\n"
                 "p { text-indent: 1em; margin: 0; }\n"},
                {"c1", "neko.xhtml", "application/xhtml+xml",
                 xhtml("<h1 id=\"title\">吾輩は猫である</h1>" + paragraphs + "<p id=\"last\">終わり</p>",
                       "<link rel=\"stylesheet\" href=\"vertical.css\"/>", " xml:lang=\"ja\" lang=\"ja\""),
                 true}};
  return book;
}

// Styles that name a remote font, image and sheet: none of them may be asked for.
inline Book remoteStyleBook(const QString& remote) {
  Book book;
  book.title = QStringLiteral("Remote styles");
  const QString css = QStringLiteral(
                          "@import url('%1/imported.css');\n"
                          "@font-face { font-family: Far; src: url('%1/font.woff2') format('woff2'), url(//%2/f2); }\n"
                          "p { font-family: Far, serif; background-image: url(\"%1/background.png\"); }\n"
                          "h1 { list-style-image: url(%1/bullet.png); cursor: url(%1/cursor.png), auto; }\n")
                          .arg(remote, remote.section(QStringLiteral("//"), 1));
  book.items = {{"css", "remote.css", "text/css", css.toUtf8()},
                {"c1", "one.xhtml", "application/xhtml+xml",
                 xhtml("<h1>Remote</h1><p id=\"p\" style=\"border-image: url('" + remote +
                           "/inline-border.png') 30\">Book text stays.</p>",
                       "<link rel=\"stylesheet\" href=\"remote.css\"/><link rel=\"stylesheet\" href=\"" + remote +
                           "/linked.css\"/><style>div { background: url(" + remote + "/style-element.png) }</style>"),
                 true}};
  return book;
}

// A rendition property of the package.
inline QString rendition(const QString& property, const QString& value) {
  return QStringLiteral("<meta property=\"rendition:%1\">%2</meta>").arg(property, value);
}

// A fixed-layout page of its own size filled with one colour, its number written large near the
// top, and a box placed in its bottom right corner by absolute position.
inline QByteArray fixedPage(int number, QSize size, QColor colour, const QString& viewport = {}) {
  const QString declared =
      viewport.isNull() ? QStringLiteral("width=%1, height=%2").arg(size.width()).arg(size.height()) : viewport;
  return xhtml(QStringLiteral("<p class=\"number\" id=\"n%1\">Page %1</p><div class=\"corner\" id=\"corner%1\"></div>")
                   .arg(number),
               QStringLiteral("<meta name=\"viewport\" content=\"%1\"/><style>body { margin: 0; width: %2px; "
                              "height: %3px; background: %4; } p.number { position: absolute; left: 10%; top: 5%; "
                              "margin: 0; font-size: 60px; color: black; } .corner { position: absolute; right: 0; "
                              "bottom: 0; width: 10vw; height: 10vh; background: rgb(20, 20, 20); }</style>")
                   .arg(declared)
                   .arg(size.width())
                   .arg(size.height())
                   .arg(colour.name()));
}

// Four portrait pages of a pre-paginated book, each of its own colour; spreads as `spread` says.
inline Book fourPageBook(const QString& spread = QStringLiteral("landscape")) {
  Book book;
  book.title = QStringLiteral("Four pages");
  book.metadata = rendition("layout", "pre-paginated") + rendition("spread", spread);
  const QList<QColor> colours{QColor(230, 90, 90), QColor(90, 180, 90), QColor(90, 120, 230), QColor(220, 200, 60)};
  for (int i = 0; i < 4; ++i) {
    book.items << Item{QStringLiteral("p%1").arg(i + 1), QStringLiteral("page%1.xhtml").arg(i + 1),
                       "application/xhtml+xml", fixedPage(i + 1, QSize(600, 800), colours[i]), true};
  }
  return book;
}

// One landscape page, 1000 by 700, ruled into a 10 by 10 grid: eleven lines each way, 4 pixels
// wide, the last of each flush with the page's right and bottom edges.
inline Book gridBook() {
  Book book;
  book.title = QStringLiteral("Grid");
  book.metadata = rendition("layout", "pre-paginated") + rendition("spread", "none");
  QString lines;
  for (int i = 0; i <= 10; ++i) {
    const int x = std::min(i * 100, 996);
    const int y = std::min(i * 70, 696);
    lines += QStringLiteral("<div class=\"v\" style=\"left: %1px\"></div><div class=\"h\" style=\"top: %2px\"></div>")
                 .arg(x)
                 .arg(y);
  }
  book.items = {{"grid", "grid.xhtml", "application/xhtml+xml",
                 xhtml(lines,
                       "<meta name=\"viewport\" content=\"width=1000, height=700\"/><style>"
                       "html, body { margin: 0; height: 100%; background: white; } "
                       ".v, .h { position: absolute; background: rgb(200, 30, 30); } "
                       ".v { top: 0; width: 4px; height: 100%; } .h { left: 0; height: 4px; width: 100%; }"
                       "</style>"),
                 true}};
  return book;
}

// A reflowable book with one fixed page between its chapters.
inline Book mixedBook() {
  Book book;
  book.title = QStringLiteral("Mixed");
  QString long1;
  for (int i = 0; i < 8; ++i)
    long1 += QStringLiteral("<p>Reflowing text of the first chapter, paragraph %1.</p>").arg(i);
  Item plate{"plate", "plate.xhtml", "application/xhtml+xml", fixedPage(2, QSize(500, 700), QColor(90, 120, 230)),
             true};
  plate.spineProperties = QStringLiteral("rendition:layout-pre-paginated");
  book.items = {{"c1", "one.xhtml", "application/xhtml+xml", xhtml("<h1>One</h1>" + long1), true},
                plate,
                {"c2", "two.xhtml", "application/xhtml+xml",
                 xhtml("<h1 id=\"two\">Two</h1><p id=\"after\">Text after the plate.</p>"), true}};
  return book;
}

// Three reflowable chapters the book asks to be read one at a time.
inline Book flowBook(const QString& flow = QStringLiteral("paginated")) {
  Book book;
  book.title = QStringLiteral("Flow");
  book.metadata = rendition("flow", flow);
  const QStringList names{"First", "Second", "Third"};
  for (int c = 0; c < 3; ++c) {
    QString body = QStringLiteral("<h1 id=\"top\">%1 chapter</h1>").arg(names[c]);
    for (int i = 0; i < 30; ++i) {
      body += QStringLiteral("<p>%1 chapter, paragraph %2: %3</p>").arg(names[c]).arg(i).arg(QString(120, 'w'));
    }
    body += QStringLiteral("<p id=\"end\">The end of the %1 chapter, marker%2.</p>").arg(names[c].toLower()).arg(c + 1);
    book.items << Item{QStringLiteral("c%1").arg(c + 1), QStringLiteral("c%1.xhtml").arg(c + 1),
                       "application/xhtml+xml", xhtml(body), true};
  }
  return book;
}

// A fixed-layout book of pages asking for their sides: the first page on the right, the second
// on the left, a reflowable item that asks for the left, then a page, and a page as large as the
// reading area.
inline Book sidesBook() {
  Book book = fourPageBook(QStringLiteral("landscape"));
  book.title = QStringLiteral("Sides");
  book.items[0].spineProperties = QStringLiteral("page-spread-right");
  book.items[1].spineProperties = QStringLiteral("page-spread-left");
  book.items[2].bytes = xhtml(QStringLiteral("<h1>Between</h1><p id=\"between\">A reflowed item on the left.</p>"));
  book.items[2].spineProperties = QStringLiteral("rendition:layout-reflowable page-spread-left");
  book.items << Item{
      QStringLiteral("p5"), QStringLiteral("page5.xhtml"), "application/xhtml+xml",
      fixedPage(5, QSize(600, 800), QColor(160, 90, 200), QStringLiteral("width=device-width, height=device-height")),
      true};
  return book;
}

// A reflowable book to be read as one roll (rendition:flow scrolled-continuous): a chapter of
// text with headings, an inline SVG whose own style sits in its defs, and a centred item; a
// picture; an SVG page; and a last chapter.
inline Book rollBook() {
  Book book;
  book.title = QStringLiteral("Roll");
  book.metadata = rendition("flow", "scrolled-continuous");
  const QString svg = QStringLiteral(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 50\" width=\"100\" height=\"50\">"
      "<defs><style type=\"text/css\"><![CDATA[ .leaf { fill: rgb(10, 200, 30); } ]]></style></defs>"
      "<rect id=\"leaf\" class=\"leaf\" width=\"100\" height=\"50\"/></svg>");
  // Its own sheet aligns its text to the left; it asks to be centred all the same.
  Item centred{"c2", "centred.xhtml", "application/xhtml+xml",
               xhtml("<p id=\"centred\">In the middle.</p><div id=\"narrow\" style=\"width: 120px\">Narrow box</div>",
                     "<style>p, div { text-align: left; }</style>"),
               true};
  centred.spineProperties = QStringLiteral("rendition:align-x-center");
  book.items = {{"c1", "one.xhtml", "application/xhtml+xml",
                 xhtml("<section><h1 id=\"chapter\">Chapter</h1><section><h2 id=\"section\">Section</h2>"
                       "<p>Text of the chapter.</p>" +
                           svg + "</section></section>",
                       "<style>p { -epub-hyphens: auto; } .wide { text-transform: -epub-fullwidth; }</style>"),
                 true},
                centred,
                {"picture", "picture.png", "image/png", png({500, 300}, QColor(40, 40, 200)), true},
                {"drawing", "drawing.svg", "image/svg+xml",
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 400 200\"><rect width=\"400\" height=\"200\" "
                 "fill=\"rgb(200, 120, 20)\"/></svg>",
                 true},
                {"c3", "three.xhtml", "application/xhtml+xml", xhtml("<p id=\"last\">The last chapter.</p>"), true}};
  return book;
}

}  // namespace SampleBooks
