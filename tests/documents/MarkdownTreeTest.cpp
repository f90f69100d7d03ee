#include "platform/markdown/MarkdownTree.h"

#include <gtest/gtest.h>

TEST(MarkdownTreeTest, HtmlHasHeadingIdsAsidesTasksTablesAndDisarmedTags) {
  const MarkdownTree tree = MarkdownTree::parse(
      "# Intro\n\n## Intro\n\n> Note: keep the *lid* on.\n\n> Plain quote\n\n"
      "- [x] done\n- [ ] open\n\n"
      "| Left | Right |\n|:--|--:|\n| a | b |\n\n"
      "~~gone~~ and https://example.org\n\n"
      "<script>alert(1)</script>\n");
  const QString html = tree.html();
  EXPECT_TRUE(html.contains("<h1 id=\"intro\">Intro</h1>"));
  EXPECT_TRUE(html.contains("<h2 id=\"intro-1\">Intro</h2>")) << "ids stay unique";
  EXPECT_TRUE(
      html.contains("<aside class=\"tw-aside tw-aside-note\">\n<p>Note: keep the <em>lid</em> on.</p>\n</aside>"))
      << html.toStdString();
  EXPECT_TRUE(html.contains("<blockquote>\n<p>Plain quote</p>\n</blockquote>"));
  EXPECT_TRUE(html.contains("<input type=\"checkbox\" disabled=\"\" checked=\"\" /> done"));
  EXPECT_TRUE(html.contains("<input type=\"checkbox\" disabled=\"\" /> open"));
  EXPECT_TRUE(html.contains("<th align=\"left\">Left</th>"));
  EXPECT_TRUE(html.contains("<td align=\"right\">b</td>"));
  EXPECT_TRUE(html.contains("<del>gone</del>"));
  EXPECT_TRUE(html.contains("<a href=\"https://example.org\">https://example.org</a>"));
  EXPECT_FALSE(html.contains("<script>")) << "the tag filter disarms raw script tags";

  const QString plain = tree.html({.asides = false, .headingIds = false});
  EXPECT_TRUE(plain.contains("<h1>Intro</h1>"));
  EXPECT_FALSE(plain.contains("<aside"));
}

TEST(MarkdownTreeTest, RawHtmlCanBeLeftOutWhileTheMarkdownsOwnHtmlStays) {
  const MarkdownTree tree = MarkdownTree::parse(
      "<script>alert(1)</script>\n\n<div onclick=\"steal()\">block</div>\n\n"
      "Text with <img src=x onerror=\"steal()\"> and <b>bold</b> and *emphasis* and [a link](http://x.org).\n");
  const QString kept = tree.html();
  EXPECT_TRUE(kept.contains("<div onclick=")) << "the reader's own HTML passes raw HTML on, as before";
  EXPECT_TRUE(kept.contains("<b>bold</b>"));
  const QString left = tree.html({.rawHtml = false});
  for (const char* raw : {"<script", "alert(1)", "<div", "onclick", "<img", "onerror", "<b>"}) {
    EXPECT_FALSE(left.contains(QLatin1String(raw))) << raw << " in " << left.toStdString();
  }
  EXPECT_TRUE(left.contains("<em>emphasis</em>"));
  EXPECT_TRUE(left.contains("<a href=\"http://x.org\">a link</a>"));
  EXPECT_TRUE(left.contains("Text with  and bold and")) << left.toStdString();
}

TEST(MarkdownTreeTest, PlainTextBlocksDropMarkupAndKeepCode) {
  const MarkdownTree tree = MarkdownTree::parse(
      "# Title *here*\n\nSome **bold** and `code` with a [link](http://x.org) and ![alt text](a.png).\n"
      "Soft break.\n\n"
      "1. first\n2. second\n   - nested\n\n"
      "```py\nprint('$x$')\n```\n\n"
      "| a | b |\n|---|---|\n| 1 | 2 |\n\n"
      "> quoted\n\n---\n\n<div>raw <b>html</b> &amp; more</div>\n");
  EXPECT_EQ(
      tree.plainTextBlocks(),
      (QStringList{"Title here", "Some bold and code with a link and alt text. Soft break.",
                   "- first\n- second\n  - nested", "print('$x$')", "a | b\n1 | 2", "quoted", "raw html & more"}));
  const QList<MarkdownHeading> headings = tree.headings();
  ASSERT_EQ(headings.size(), 1);
  EXPECT_EQ(headings[0], (MarkdownHeading{"Title here", 1, "title-here", 0}));

  // A heading inside a list item still takes its anchor, so later ids match the HTML.
  const MarkdownTree nested = MarkdownTree::parse("- # Outer\n\n# Outer\n");
  ASSERT_EQ(nested.headings().size(), 2);
  EXPECT_EQ(nested.headings()[1], (MarkdownHeading{"Outer", 1, "outer-1", 1}));
  EXPECT_TRUE(nested.html().contains("<h1 id=\"outer-1\">Outer</h1>"));
}

TEST(MarkdownTreeTest, VisitorSeesNodesInOrderAndCanSkipChildren) {
  class LinkCollector : public MarkdownVisitor {
   public:
    QStringList urls;
    int textInsideHeadings = 0;
    bool enter(const MarkdownNode& node) override {
      if (node.type() == MarkdownNodeType::link) urls << node.url();
      if (node.type() == MarkdownNodeType::text && node.parent().type() == MarkdownNodeType::heading) {
        ++textInsideHeadings;
      }
      return node.type() != MarkdownNodeType::blockQuote;  // quotes are skipped
    }
  };
  LinkCollector collector;
  MarkdownTree::parse("# [a](u1)\n\n[b](u2) text\n\n> [c](u3)\n\n- [d](u4)\n").walk(collector);
  EXPECT_EQ(collector.urls, (QStringList{"u1", "u2", "u4"}));
  EXPECT_EQ(collector.textInsideHeadings, 0) << "the heading's text sits inside its link";
}

TEST(MarkdownTreeTest, FootnotesKeepTheirLabelsAndTheOrderTheyAreWrittenIn) {
  // Referred to as "b" first, written "a" first; "unused" has no reference; "[^none]" no definition.
  const MarkdownTree tree = MarkdownTree::parse(
      "# Notes\n\nFirst[^b], then[^a], again[^b], and[^none].\n\n"
      "[^a]: Note *a*.\n\n    Its second paragraph.\n\n[^b]: Note b.\n\n[^unused]: Never shown.\n");
  const QString html = tree.html();
  EXPECT_TRUE(html.contains("First<sup class=\"footnote-ref\"><a href=\"#fn:b\" id=\"fnref:b:1\">b</a></sup>"))
      << html.toStdString();
  EXPECT_TRUE(html.contains("again<sup class=\"footnote-ref\"><a href=\"#fn:b\" id=\"fnref:b:2\">b</a></sup>"));
  EXPECT_TRUE(html.contains("and[^none]."));
  const qsizetype a =
      html.indexOf("<div class=\"footnote\" id=\"fn:a\"><a class=\"footnote-label\" href=\"#fnref:a:1\">a</a>");
  const qsizetype b = html.indexOf("<div class=\"footnote\" id=\"fn:b\">");
  EXPECT_TRUE(a > html.indexOf("<section class=\"footnotes\">") && a < b) << html.toStdString();
  EXPECT_TRUE(html.contains("<p>Note <em>a</em>.</p>\n<p>Its second paragraph.</p>"));
  EXPECT_FALSE(html.contains("Never shown"));
  EXPECT_EQ(tree.headings().first().anchor, "notes");
  const QStringList blocks = tree.plainTextBlocks();
  EXPECT_EQ(blocks.mid(1),
            (QStringList{"First, then, again, and[^none].", "[a] Note a. Its second paragraph.", "[b] Note b."}));
}
