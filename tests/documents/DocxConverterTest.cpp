#include "ZipFixture.h"
#include "documents/DocxConverter.h"
#include "documents/DocxInlineMarkdown.h"
#include "documents/ZipArchive.h"
#include "documents/text/MarkdownDriver.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {
QByteArray documentXml(const QString& body) {
  return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                         "<w:body>") +
          body + QStringLiteral("<w:sectPr/></w:body></w:document>"))
      .toUtf8();
}

QString paragraph(const QString& runs, const QString& properties = {}) {
  return QStringLiteral("<w:p>") + (properties.isEmpty() ? QString() : "<w:pPr>" + properties + "</w:pPr>") + runs +
         QStringLiteral("</w:p>");
}
QString run(const QString& text, const QString& properties = {}) {
  return QStringLiteral("<w:r>") + (properties.isEmpty() ? QString() : "<w:rPr>" + properties + "</w:rPr>") +
         "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}
QString listItem(const QString& text, int level) {
  return paragraph(run(text), QStringLiteral("<w:pStyle w:val=\"ListParagraph\"/><w:numPr><w:ilvl w:val=\"%1\"/>"
                                             "<w:numId w:val=\"1\"/></w:numPr>")
                                  .arg(level));
}
QString cell(const QString& text) { return "<w:tc>" + paragraph(run(text)) + "</w:tc>"; }

// A small but real document: what a word processor writes for headings, styled runs, a
// bulleted list, a table and a line break.
QByteArray sampleBody() {
  return documentXml(
      paragraph(run("Field Notes"), "<w:pStyle w:val=\"Title\"/>") +
      paragraph(run("Methods"), "<w:pStyle w:val=\"Heading1\"/>") +
      paragraph(run("We sampled ") + run("three", "<w:b/>") + run(" sites, ") + run("twice", "<w:i/>") + run(" a ") +
                run("day", "<w:b w:val=\"0\"/>") + run(".")) +
      paragraph(run("Results #"), "<w:pStyle w:val=\"Heading2\"/>") + listItem("River bank", 0) +
      listItem("- dashed", 0) + listItem("Clay *soil*", 1) + listItem("Meadow", 0) + "<w:tbl><w:tblPr/><w:tr>" +
      cell("Site") + cell("Count") + "</w:tr><w:tr>" + cell("A|B") + cell("12") + "</w:tr><w:tr>" + cell("C") +
      "</w:tr></w:tbl>" + paragraph("<w:r><w:t>Line one</w:t><w:br/><w:t>line two</w:t><w:tab/><w:t>end</w:t></w:r>") +
      paragraph("<w:hyperlink r:id=\"rId4\">" + run("linked text") + "</w:hyperlink>") +
      paragraph(run("# not a heading, costs $5")) + paragraph(run("12. not a list")) + paragraph(run("   ")));
}
}  // namespace

TEST(DocxConverterTest, ConvertsHeadingsRunsListsTablesAndBreaks) {
  const auto markdown = DocxConverter::markdownFromDocumentXml(sampleBody());
  ASSERT_TRUE(markdown) << markdown.error().message.toStdString();
  EXPECT_EQ(*markdown,
            "# Field Notes\n\n"
            "# Methods\n\n"
            "We sampled **three** sites, *twice* a day.\n\n"
            "## Results \\#\n\n"
            "- River bank\n"
            "- \\- dashed\n"
            "  - Clay \\*soil\\*\n"
            "- Meadow\n\n"
            "| Site | Count |\n"
            "| --- | --- |\n"
            "| A\\|B | 12 |\n"
            "| C |  |\n\n"
            "Line one\\\nline two end\n\n"
            "linked text\n\n"
            "\\# not a heading, costs \\$5\n\n"
            "12\\. not a list\n");
}

TEST(DocxConverterTest, OpensAsMarkdownWithHeadingsListAndTable) {
  const QString path = TestEnvironment::home() + "/notes.docx";
  ASSERT_TRUE(writeZip(path, {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", sampleBody()}}));
  const auto driver = MarkdownDriver::openDocx(path);
  ASSERT_TRUE(driver) << driver.error().message.toStdString();
  EXPECT_EQ((*driver)->docType(), "docx");
  EXPECT_EQ((*driver)->title(), "notes");
  QStringList titles;
  QList<int> levels;
  for (const Section& section : (*driver)->outlineSections()) {
    titles << section.title;
    levels << section.level;
  }
  EXPECT_EQ(titles, (QStringList{"Field Notes", "Methods", "Results #"}));
  EXPECT_EQ(levels, (QList<int>{1, 1, 2}));
  const QString html = (*driver)->webDocument()->html;
  EXPECT_TRUE(html.contains("<strong>three</strong>"));
  EXPECT_TRUE(html.contains("<th>Site</th>")) << "the pipe table is shown as a table";
  EXPECT_TRUE(html.contains("<td>A|B</td>"));
  EXPECT_TRUE(html.contains("<li>River bank"));
  const QString text = (*driver)->text(0, (*driver)->pageCount() - 1);
  EXPECT_TRUE(text.contains("- River bank\n- - dashed\n  - Clay *soil*\n- Meadow")) << text.toStdString();
  EXPECT_TRUE(text.contains("costs $5"));
}

TEST(DocxConverterTest, RefusesUnsafeBrokenAndForeignArchives) {
  const QString home = TestEnvironment::home();
  ASSERT_TRUE(QDir(home).mkpath("in"));
  const QString unsafe = home + "/in/evil.docx";
  ASSERT_TRUE(writeZip(unsafe, {{"word/document.xml", sampleBody()}, {"../x", "escaped"}}));
  const auto refused = DocxConverter::markdownFromFile(unsafe, home + "/pictures");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.contains("\"../x\"")) << refused.error().message.toStdString();
  EXPECT_FALSE(QFileInfo::exists(home + "/x"));
  EXPECT_FALSE(MarkdownDriver::openDocx(unsafe));

  const QString noDocument = home + "/in/other.docx";
  ASSERT_TRUE(writeZip(noDocument, {{"content.xml", "<x/>"}}));
  EXPECT_FALSE(DocxConverter::markdownFromFile(noDocument, home + "/pictures"));

  QFile junk(home + "/in/junk.docx");
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a zip at all");
  junk.close();
  EXPECT_FALSE(DocxConverter::markdownFromFile(junk.fileName(), home + "/pictures"));
  EXPECT_FALSE(DocxConverter::markdownFromFile(home + "/in/missing.docx", home + "/pictures"));
  EXPECT_FALSE(DocxConverter::markdownFromDocumentXml("<w:document><w:body>"));
}

TEST(DocxConverterTest, MemberNamesThatLeaveTheirFolderAreUnsafe) {
  const struct {
    const char* name;
    bool safe;
  } cases[] = {
      {"word/document.xml", true},
      {"OEBPS/ch..1.xhtml", true},
      {"../x", false},
      {"a/../../x", false},
      {"/etc/passwd", false},
      {"a\\..\\x", false},
      {"C:x", false},
      {"", false},
      {"..", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ZipArchive::isSafeMemberName(QString::fromUtf8(c.name)), c.safe) << c.name;
}

namespace {
QString fixture(const char* name) {
  return QStringLiteral(TARNWICK_SOURCE_DIR "/tests/fixtures/docx/") + QString::fromLatin1(name) + ".docx";
}
}  // namespace

// The fixtures are written by tests/fixtures/docx/make-fixtures.py (pandoc.docx by pandoc).
TEST(DocxConverterTest, EachConstructBecomesTheMarkdownTheReaderShows) {
  const struct {
    const char* fixture;
    const char* markdown;
  } cases[] = {
      {"notes",
       "Ouch.[^1] That hurt.[^2] See the end.[^i]\n\n"
       "[^1]: First note, with [a link](<https://example.org/notes>).\n\n"
       "[^2]: Second note in **bold**.\n\n"
       "    Its second paragraph.\n\n"
       "[^i]: The endnote.\n"},
      {"comment",
       "Today's Special: Salmon[^AL1] **Sold out**\n\n"
       "[^AL1]: *Comment by Ada Lovelace, 2 March 2024:* Check the price.\n"},
      {"picture",
       "A picture of a red box:\n\n"
       "![A red box](<word/media/image1.png>)\n\n"
       "A linked picture that is not there: <em>A lost chart (missing picture: lost-chart.png)</em>\n"},
      // The box's text once, though both branches of its alternate content hold it.
      {"textbox", "The drawing's reference:\n\nDatum plane\n\nAfter the box.\n"},
      {"styles",
       "# Character styles\n\n"
       "Today's Special: ~~Salmon~~ is <u>fresh</u>, H<sub>2</sub>O and x<sup>2</sup>.\n\n"
       "Call `print(x)` or read [the manual](<https://docs.example.org/manual>) or "
       "[the last part](<#bm:later>).\n\n"
       "```\ndef double(x):\n    return x * 2\n\nprint(double(21))\n```\n\n"
       "<a id=\"bm:end\"></a><a id=\"bm:later\"></a>The last part.\n"},
      {"strict", "# Strict heading\n\nRead in the *strict* format.\n"},
      {"pandoc",
       "# <a id=\"bm:reading-code\"></a>Reading code\n\n"
       "Call `print()` to show a value.[^1]\n\n"
       "```\ndef double(x):\n    return x * 2\n```\n\n"
       "~~Struck~~, <u>underlined</u>, H<sub>2</sub>O and x<sup>2</sup>.\n\n"
       "[^1]: It writes to [standard output](<https://docs.example.org/stdout>).\n"},
  };
  const QString pictures = TestEnvironment::home() + "/pictures";
  for (const auto& c : cases) {
    const auto markdown = DocxConverter::markdownFromFile(fixture(c.fixture), pictures);
    ASSERT_TRUE(markdown) << c.fixture << ": " << markdown.error().message.toStdString();
    EXPECT_EQ(markdown->toStdString(), c.markdown) << c.fixture;
  }
  QFile picture(pictures + "/word/media/image1.png");
  ASSERT_TRUE(picture.open(QIODevice::ReadOnly)) << "the embedded picture is written out of the archive";
  EXPECT_TRUE(picture.readAll().startsWith("\x89PNG"));

  const auto empty = DocxConverter::markdownFromFile(fixture("empty"), pictures);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message, "empty.docx has no text");
}

TEST(DocxConverterTest, NotesShowTheirMarksAndFollowTheTextFootnotesFirst) {
  const auto driver = MarkdownDriver::openDocx(fixture("notes"), TestEnvironment::home() + "/cache");
  ASSERT_TRUE(driver) << driver.error().message.toStdString();
  const QString html = (*driver)->webDocument()->html;
  // Marked as the document numbers them, the endnote in roman numerals, each linking to its note.
  EXPECT_TRUE(html.contains("Ouch.<sup class=\"footnote-ref\"><a href=\"#fn:1\" id=\"fnref:1:1\">1</a></sup>"));
  EXPECT_TRUE(html.contains("<a href=\"#fn:i\" id=\"fnref:i:1\">i</a>"));
  const qsizetype first = html.indexOf("id=\"fn:1\"");
  const qsizetype second = html.indexOf("id=\"fn:2\"");
  const qsizetype endnote = html.indexOf("id=\"fn:i\"");
  EXPECT_TRUE(first > 0 && first < second && second < endnote) << html.toStdString();
  EXPECT_TRUE(html.contains("<a href=\"https://example.org/notes\">a link</a>")) << "the note's own hyperlink";
  EXPECT_TRUE(html.contains("<p>Its second paragraph.</p>"));
  const QString text = (*driver)->text(0, (*driver)->pageCount() - 1);
  EXPECT_TRUE(text.contains("Ouch. That hurt.")) << "marks stay out of the text read aloud and searched";
  EXPECT_TRUE(text.contains("[i] The endnote.")) << text.toStdString();

  const auto commented = MarkdownDriver::openDocx(fixture("comment"), TestEnvironment::home() + "/cache");
  ASSERT_TRUE(commented);
  EXPECT_TRUE(
      (*commented)->webDocument()->html.contains("<em>Comment by Ada Lovelace, 2 March 2024:</em> Check the price."));
}

TEST(DocxConverterTest, FormatsReadAsWrittenWhereMarkersWouldNot) {
  DocxTextFormat bold;
  bold.bold = true;
  DocxTextFormat italic;
  italic.italic = true;
  DocxTextFormat both = bold;
  both.italic = true;
  DocxTextFormat code;
  code.code = true;
  const auto text = [](const QString& t, DocxTextFormat f = {}, const QString& link = {}) {
    return DocxInline{DocxInline::Kind::text, t, f, link};
  };
  const DocxInline lineBreak{DocxInline::Kind::lineBreak, {}, {}, {}};
  const struct {
    const char* name;
    QList<DocxInline> pieces;
    const char* markdown;
  } cases[] = {
      {"spaces stay outside the markers", {text("a"), text(" bold ", bold), text("b")}, "a **bold** b"},
      {"inside a word", {text("un"), text("break", bold), text("able")}, "un<strong>break</strong>able"},
      {"ending in punctuation", {text("Note:", bold), text(" more")}, "<strong>Note:</strong> more"},
      {"two formats glued together", {text("ab", bold), text("cd", italic)}, "<strong>ab</strong><em>cd</em>"},
      {"one stretch inside another", {text("a ", bold), text("b", both)}, "**a *b***"},
      {"both at once", {text("both", both)}, "***both***"},
      {"a line break ends the markers", {text("a", bold), lineBreak, text("b", bold)}, "**a**\\\n**b**"},
      {"code holding a backtick", {text("a`b", code)}, "``a`b``"},
      {"code is literal", {text("*p = 0", code)}, "`*p = 0`"},
      {"a link around a format",
       {text("see ", {}, "https://x.org/a b"), text("this", bold, "https://x.org/a b")},
       "[see **this**](<https://x.org/a%20b>)"},
      {"text that reads as syntax", {text("a*b_[c]<d>$e~f|g&h\\")}, "a\\*b\\_\\[c\\]\\<d\\>\\$e\\~f\\|g\\&h\\\\"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DocxInlineMarkdown::write(c.pieces, "\\\n").toStdString(), c.markdown) << c.name;
}

namespace {
QByteArray relationships(const QString& entries) {
  return ("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + entries +
          "</Relationships>")
      .toUtf8();
}
QString linkedPicture(const QString& id, const QString& alt) {
  return QStringLiteral(
             "<w:r><w:drawing><wp:inline xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/"
             "wordprocessingDrawing\"><wp:docPr id=\"1\" name=\"p\" descr=\"%2\"/><a:graphic "
             "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:graphicData><a:blip "
             "r:link=\"%1\"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>")
      .arg(id, alt);
}
}  // namespace

TEST(DocxConverterTest, LinkedPicturesAreReadOnlyFromBesideTheDocument) {
  const QString home = TestEnvironment::home();
  ASSERT_TRUE(QDir(home).mkpath("docs/figures"));
  const QByteArray png("\x89PNG\r\n\x1a\n", 8);
  for (const QString& name : {QStringLiteral("docs/figures/beside.png"), QStringLiteral("outside.png")}) {
    QFile file(home + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png);
  }
  ASSERT_TRUE(QFile::link(home + "/outside.png", home + "/docs/figures/sneaky.png"));
  const QString type =
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
      "TargetMode=\"External\"";
  const QString path = home + "/docs/linked.docx";
  ASSERT_TRUE(writeZip(
      path, {{"word/document.xml", documentXml(paragraph(linkedPicture("rBeside", "Beside")) +
                                               paragraph(linkedPicture("rOutside", "Outside")) +
                                               paragraph(linkedPicture("rSneaky", "Through a link")) +
                                               paragraph(linkedPicture("rWeb", "On the web")))},
             {"word/_rels/document.xml.rels", relationships("<Relationship Id=\"rBeside\" " + type +
                                                            " Target=\"figures/beside.png\"/>"
                                                            "<Relationship Id=\"rOutside\" " +
                                                            type + " Target=\"file://" + home +
                                                            "/outside.png\"/>"
                                                            "<Relationship Id=\"rSneaky\" " +
                                                            type +
                                                            " Target=\"figures/sneaky.png\"/>"
                                                            "<Relationship Id=\"rWeb\" " +
                                                            type + " Target=\"https://example.org/w.png\"/>")}}));
  const auto markdown = DocxConverter::markdownFromFile(path, home + "/pictures");
  ASSERT_TRUE(markdown) << markdown.error().message.toStdString();
  const QStringList lines = markdown->split("\n\n");
  ASSERT_EQ(lines.size(), 4) << markdown->toStdString();
  static const QRegularExpression copied("^!\\[Beside\\]\\(<(linked/[0-9a-f]{16}\\.png)>\\)$");
  const auto match = copied.match(lines[0]);
  ASSERT_TRUE(match.hasMatch()) << lines[0].toStdString();
  QFile copy(home + "/pictures/" + match.captured(1));
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), png);
  EXPECT_EQ(lines[1], "<em>Outside (picture not shown: outside.png is outside the document's folder)</em>");
  EXPECT_EQ(lines[2], "<em>Through a link (picture not shown: sneaky.png is outside the document's folder)</em>");
  EXPECT_EQ(lines[3].trimmed(), "<em>On the web (picture not shown: w.png is on the web)</em>");
}

TEST(DocxConverterTest, HostileXmlNeitherReachesOutNorRunsTheStackDry) {
  const QString home = TestEnvironment::home();
  QFile secret(home + "/secret.txt");
  ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
  secret.write("TOP SECRET");
  secret.close();
  // An external entity: a document type is refused outright, so nothing is declared or fetched.
  const QByteArray external =
      "<?xml version=\"1.0\"?><!DOCTYPE w:document [<!ENTITY x SYSTEM \"file://" + home.toUtf8() +
      "/secret.txt\">]><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:body><w:p><w:r><w:t>&x;</w:t></w:r></w:p></w:body></w:document>";
  const auto refused = DocxConverter::markdownFromDocumentXml(external);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.contains("document type")) << refused.error().message.toStdString();
  const QString path = home + "/entity.docx";
  ASSERT_TRUE(writeZip(path, {{"word/document.xml", external}}));
  const auto file = DocxConverter::markdownFromFile(path, home + "/pictures");
  ASSERT_FALSE(file);
  EXPECT_FALSE(file.error().message.contains("SECRET"));

  // Content controls nested far deeper than any word processor writes.
  QString deep;
  for (int i = 0; i < 20000; ++i) deep += "<w:sdt><w:sdtContent>";
  deep += paragraph(run("buried"));
  for (int i = 0; i < 20000; ++i) deep += "</w:sdtContent></w:sdt>";
  const auto nested = DocxConverter::markdownFromDocumentXml(documentXml(paragraph(run("Kept")) + deep));
  ASSERT_TRUE(nested) << nested.error().message.toStdString();
  EXPECT_EQ(*nested, "Kept\n");
}

TEST(DocxConverterTest, NotesAloneAreTextAndACustomMarkTakesNoNumber) {
  const QString w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
  const auto footnotes = [&](const QString& notes) {
    return ("<w:footnotes " + w + ">" + notes + "</w:footnotes>").toUtf8();
  };
  const QString home = TestEnvironment::home();
  ASSERT_TRUE(writeZip(
      home + "/only-note.docx",
      {{"word/document.xml", documentXml(paragraph("<w:r><w:footnoteReference w:id=\"3\"/></w:r>"))},
       {"word/footnotes.xml", footnotes("<w:footnote w:id=\"3\">" + paragraph(run("Only this")) + "</w:footnote>")}}));
  const auto alone = DocxConverter::markdownFromFile(home + "/only-note.docx", home + "/pictures");
  ASSERT_TRUE(alone) << alone.error().message.toStdString();
  EXPECT_EQ(*alone, "[^1]\n\n[^1]: Only this\n");

  ASSERT_TRUE(writeZip(
      home + "/custom.docx",
      {{"word/document.xml",
        documentXml(paragraph(run("Starred") +
                              "<w:r><w:footnoteReference w:customMarkFollows=\"1\" w:id=\"4\"/>"
                              "<w:t>*</w:t></w:r>" +
                              run(" then numbered") + "<w:r><w:footnoteReference w:id=\"5\"/></w:r>"))},
       {"word/footnotes.xml",
        footnotes("<w:footnote w:id=\"4\">" + paragraph(run("Star note")) + "</w:footnote><w:footnote w:id=\"5\">" +
                  paragraph(run("First number")) + "</w:footnote>")}}));
  const auto custom = DocxConverter::markdownFromFile(home + "/custom.docx", home + "/pictures");
  ASSERT_TRUE(custom) << custom.error().message.toStdString();
  EXPECT_EQ(*custom, "Starred[^*] then numbered[^1]\n\n[^*]: Star note\n\n[^1]: First number\n");
}
