#include "ZipFixture.h"
#include "documents/DocxConverter.h"
#include "documents/ZipArchive.h"
#include "documents/text/MarkdownDriver.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>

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
      paragraph(run("Results", ""), "<w:pStyle w:val=\"Heading2\"/>") + listItem("River bank", 0) +
      listItem("Clay *soil*", 1) + listItem("Meadow", 0) + "<w:tbl><w:tblPr/><w:tr>" + cell("Site") + cell("Count") +
      "</w:tr><w:tr>" + cell("A|B") + cell("12") + "</w:tr><w:tr>" + cell("C") + "</w:tr></w:tbl>" +
      paragraph("<w:r><w:t>Line one</w:t><w:br/><w:t>line two</w:t><w:tab/><w:t>end</w:t></w:r>") +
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
            "## Results\n\n"
            "- River bank\n"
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
  EXPECT_EQ(titles, (QStringList{"Field Notes", "Methods", "Results"}));
  EXPECT_EQ(levels, (QList<int>{1, 1, 2}));
  const QString html = (*driver)->webDocument()->html;
  EXPECT_TRUE(html.contains("<strong>three</strong>"));
  EXPECT_TRUE(html.contains("<th>Site</th>")) << "the pipe table is shown as a table";
  EXPECT_TRUE(html.contains("<td>A|B</td>"));
  EXPECT_TRUE(html.contains("<li>River bank"));
  const QString text = (*driver)->text(0, (*driver)->pageCount() - 1);
  EXPECT_TRUE(text.contains("- River bank\n  - Clay *soil*\n- Meadow")) << text.toStdString();
  EXPECT_TRUE(text.contains("costs $5"));
}

TEST(DocxConverterTest, RefusesUnsafeBrokenAndForeignArchives) {
  const QString home = TestEnvironment::home();
  ASSERT_TRUE(QDir(home).mkpath("in"));
  const QString unsafe = home + "/in/evil.docx";
  ASSERT_TRUE(writeZip(unsafe, {{"word/document.xml", sampleBody()}, {"../x", "escaped"}}));
  const auto refused = DocxConverter::markdownFromFile(unsafe);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.contains("\"../x\"")) << refused.error().message.toStdString();
  EXPECT_FALSE(QFileInfo::exists(home + "/x"));
  EXPECT_FALSE(MarkdownDriver::openDocx(unsafe));

  const QString noDocument = home + "/in/other.docx";
  ASSERT_TRUE(writeZip(noDocument, {{"content.xml", "<x/>"}}));
  EXPECT_FALSE(DocxConverter::markdownFromFile(noDocument));

  QFile junk(home + "/in/junk.docx");
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a zip at all");
  junk.close();
  EXPECT_FALSE(DocxConverter::markdownFromFile(junk.fileName()));
  EXPECT_FALSE(DocxConverter::markdownFromFile(home + "/in/missing.docx"));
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
