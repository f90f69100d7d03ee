#include "documents/text/MarkdownDriver.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {
QString inlineMath(const QString& tex) {
  return QStringLiteral("<span class=\"tw-math tw-math-inline\" data-tex=\"%1\"></span>")
      .arg(QString::fromLatin1(tex.toUtf8().toBase64()));
}
QString displayMath(const QString& tex) {
  return QStringLiteral("<div class=\"tw-math tw-math-display\" data-tex=\"%1\"></div>")
      .arg(QString::fromLatin1(tex.toUtf8().toBase64()));
}

QString writeMarkdownFile(const QString& name, const QString& text) {
  const QString path = TestEnvironment::home() + "/" + name;
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(text.toUtf8());
  return path;
}
}  // namespace

TEST(MarkdownDriverTest, MathOutsideCodeOnly) {
  const struct {
    QString in;
    QString out;
  } cases[] = {
      {"Let $x^2$ be", "Let " + inlineMath("x^2") + " be"},
      {"Code `$x$` stays", "Code `$x$` stays"},
      {"Double ``a $x$ ` b`` stays", "Double ``a $x$ ` b`` stays"},
      {"Costs \\$5 and \\$6", "Costs \\$5 and \\$6"},
      {"From $5 to $10", "From $5 to $10"},
      {"Lonely $x here", "Lonely $x here"},
      {"Split $x\n\ny$ over paragraphs", "Split $x\n\ny$ over paragraphs"},
      {"Wrapped $a +\nb$ line", "Wrapped " + inlineMath("a +\nb") + " line"},
      {"$$\\int_0^1 f$$", displayMath("\\int_0^1 f")},
      {"$$ E = mc^2 $$ and $y$", displayMath("E = mc^2") + " and " + inlineMath("y")},
      {"```\n$x$\n```\n$y$", "```\n$x$\n```\n" + inlineMath("y")},
      {"~~~~tex\n$$a$$\n~~~\nstill $b$\n~~~~", "~~~~tex\n$$a$$\n~~~\nstill $b$\n~~~~"},
      {"Ünï $ö$", "Ünï " + inlineMath("ö")},
  };
  for (const auto& c : cases) EXPECT_EQ(MarkdownDriver::renderMath(c.in), c.out) << c.in.toStdString();
}

TEST(MarkdownDriverTest, InlineMathSpansAreNormalised) {
  const QString canonical = QStringLiteral("<span class=\"tw-math tw-math-inline\" data-tex=\"%1\">a&lt;b</span>")
                                .arg(QString::fromLatin1(QByteArray("a<b").toBase64()));
  const QString b64 = QString::fromLatin1(QByteArray("a<b").toBase64());
  EXPECT_EQ(MarkdownDriver::normalizeInlineMathSpans("x <span class=\"tw-math tw-math-inline\" data-tex=\"" + b64 +
                                                     "\"></span> y"),
            "x " + canonical + " y");
  EXPECT_EQ(MarkdownDriver::normalizeInlineMathSpans(
                QStringLiteral("‹span class=\"tw-math\" data-tex=\"%1\"›old‹/span›").arg(b64)),
            canonical);
  EXPECT_EQ(MarkdownDriver::normalizeInlineMathSpans("<span class='tw-math tw-math-inline' data-tex='a&lt;b'></span>"),
            canonical)
      << "entity-encoded TeX";
  const QString other = "<span class=\"note\" data-tex=\"x\">kept</span>";
  EXPECT_EQ(MarkdownDriver::normalizeInlineMathSpans(other), other);
}

TEST(MarkdownDriverTest, PipeTablesOutsideFences) {
  const QString table = MarkdownDriver::renderTables("Intro\n| Name | Score |\n|:---|---:|\n| <b>Ann</b> | " +
                                                     inlineMath("x") + " |\n| Bo \\| Cy |\n\nAfter");
  EXPECT_EQ(table,
            "Intro\n\n<table><thead><tr><th style=\"text-align:left\">Name</th>"
            "<th style=\"text-align:right\">Score</th></tr></thead><tbody>"
            "<tr><td style=\"text-align:left\">&lt;b&gt;Ann&lt;/b&gt;</td><td style=\"text-align:right\">" +
                inlineMath("x") +
                "</td></tr>"
                "<tr><td style=\"text-align:left\">Bo | Cy</td><td style=\"text-align:right\"></td></tr>"
                "</tbody></table>\n\n\nAfter");

  const QString fenced = "```\n| a | b |\n|---|---|\n| 1 | 2 |\n```";
  EXPECT_EQ(MarkdownDriver::renderTables(fenced), fenced);
  const QString mismatched = "| a | b |\n|---|\n| 1 | 2 |";
  EXPECT_EQ(MarkdownDriver::renderTables(mismatched), mismatched) << "the delimiter row must match the header";
  EXPECT_EQ(MarkdownDriver::renderTables("a - b\n---"), "a - b\n---") << "a setext heading is no table";
}

TEST(MarkdownDriverTest, PagesOutlineAndPageFromAFile) {
  QString markdown = "# Guide\n\nIntro with $x$ and <img src=x onerror=\"alert(1)\"> here.\n\n";
  for (int section = 1; section <= 3; ++section) {
    markdown += QStringLiteral("## Chapter %1\n\n").arg(section);
    for (int p = 0; p < 12; ++p)
      markdown += QStringLiteral("Paragraph %1.%2 %3\n\n").arg(section).arg(p).arg(QString(200, 'w'));
  }
  markdown += "Setext heading\n--------------\n\nEnd.\n";
  const QString path = writeMarkdownFile("guide.v2.md", markdown);
  const auto opened = MarkdownDriver::openFile(path);
  ASSERT_TRUE(opened) << opened.error().message.toStdString();
  const DocumentDriver& driver = **opened;

  EXPECT_EQ(driver.title(), "guide.v2");
  EXPECT_EQ(driver.docType(), "markdown");
  EXPECT_GE(driver.pageCount(), 3);
  EXPECT_EQ(driver.webDocument()->logicalPageCount, driver.pageCount());
  EXPECT_EQ(driver.sourceFileURL(), QUrl::fromLocalFile(path));

  const QList<Section> sections = driver.outlineSections();
  ASSERT_EQ(sections.size(), 5);
  QList<int> levels;
  for (const Section& section : sections) {
    levels << section.level;
    EXPECT_TRUE(driver.text(section.pageIndex, section.pageIndex).contains(section.title))
        << section.title.toStdString() << " is on page " << section.pageIndex;
  }
  EXPECT_EQ(levels, (QList<int>{1, 2, 2, 2, 2}));
  EXPECT_EQ(sections.last().title, "Setext heading");
  for (qsizetype i = 1; i < sections.size(); ++i) EXPECT_GE(sections[i].pageIndex, sections[i - 1].pageIndex);
  EXPECT_GT(sections[3].pageIndex, sections[1].pageIndex);

  const QString html = driver.webDocument()->html;
  EXPECT_TRUE(html.startsWith("<!DOCTYPE html>"));
  EXPECT_TRUE(html.contains("<h2 id=\"chapter-2\">Chapter 2</h2>"));
  EXPECT_EQ(sections[2].anchor, "chapter-2") << "the outline names the heading's element";
  EXPECT_TRUE(html.contains("class=\"tw-math tw-math-inline\""));
  EXPECT_FALSE(html.contains("onerror")) << "raw HTML is sanitised";
  EXPECT_TRUE(driver.text(0, 0).startsWith("Guide\n\nIntro with $x$ and  here."));

  EXPECT_FALSE(MarkdownDriver::openFile(TestEnvironment::home() + "/missing.md"));
}
