#pragma once

#include "documents/ZipFixture.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QString>

// Small EPUB 3 books written for the tests, one per kind of content a publisher puts in a spine:
// an SVG page, picture pages, an embedded WOFF2 font, MathML, vertical Japanese, and styles that
// name the network. Paths of the items are relative to OEBPS/, where the package document sits.
namespace SampleBooks {

struct Item {
  QString id;
  QString href;
  QString mediaType;
  QByteArray bytes;
  bool inSpine = false;
  QString fallback;  // manifest id
  QString properties;
};

struct Book {
  QString title = QStringLiteral("Sample");
  QList<Item> items;
  QString spineAttributes;  // e.g. page-progression-direction="rtl"
  QList<QPair<QString, QByteArray>> extraMembers;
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
    if (item.inSpine) spine += QStringLiteral("<itemref idref=\"%1\"/>").arg(item.id);
    if (!item.bytes.isNull()) members << QPair<QString, QByteArray>{QStringLiteral("OEBPS/") + item.href, item.bytes};
  }
  members << QPair<QString, QByteArray>{
      QStringLiteral("OEBPS/content.opf"),
      ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
       "unique-identifier=\"uid\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:identifier id=\"uid\">"
       "urn:uuid:0b7a6d3e-1c55-4b0e-9a49-52d2f4e8c001</dc:identifier><dc:title>" +
       book.title + "</dc:title></metadata><manifest>" + manifest + "</manifest><spine " + book.spineAttributes + ">" +
       spine + "</spine></package>")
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

}  // namespace SampleBooks
