/*
 * Checks the text that AgentController::documentContext assembles for a query from an open
 * document, the viewer's state, the reading history and the search index. A test opens pages
 * through the fixture, sets the shared viewer fields or stores, and then asks for the context, so
 * state set before a call shapes the next result. The expectations fix the order of the sections,
 * which pages enter them and how the whole is cut to a budget.
 */
#include "assistant/AgentController.h"

#include "AgentDocumentFixture.h"
#include "retrieval/DocumentSearchIndex.h"

#include <gtest/gtest.h>

namespace {

class AgentDocumentContextTest : public AgentDocumentTest {
 protected:
  // The runtime is built anew on each call, but its callbacks read the fixture's members when they
  // run, so a test can change currentPage or selection between two calls without reopening the
  // document.
  QString context(const QString& query, int budget = 18000) {
    return AgentController::documentContext(query, budget, runtime());
  }
  // The line of the context that starts with the label, without it; "" when there is none.
  static QString line(const QString& context, const QString& label) {
    // The first matching line wins. A label with nothing after it also gives "", so an expected ""
    // does not prove that the label is missing.
    for (const QString& line : context.split(u'\n')) {
      if (line.startsWith(label)) return line.mid(label.size());
    }
    return {};
  }
  // The page numbers of the context's page sections of one kind, in order.
  static QList<int> sectionPages(const QString& context, const QString& kind) {
    QList<int> pages;
    // For "## Adjacent Page (Page 3)" the text after the header is "3)", and chopping one
    // character leaves 3. A heading of another shape would read as 0 instead of being skipped.
    const QString header = QStringLiteral("## ") + kind + QStringLiteral(" (Page ");
    for (const QString& line : context.split(u'\n')) {
      if (line.startsWith(header)) pages << line.mid(header.size()).chopped(1).toInt();
    }
    return pages;
  }
};

TEST_F(AgentDocumentContextTest, WithoutADocumentThereIsNoContext) { EXPECT_EQ(context("cells"), ""); }

TEST_F(AgentDocumentContextTest, TheMetadataOutlineSectionsAndLayoutComeInTheirOrder) {
  open({"Cells divide.", "Mitochondria make energy.", "Ribosomes make proteins."},
       {Section::make("Cells", 0, 1), Section::make("Organelles", 1, 2)});
  // The viewer counts pages from 1, while sections and the visual region hold indexes from 0:
  // region page 1 is printed as page 2.
  currentPage = 2;
  selection = "make energy";
  // Dragged from its bottom right corner: the rectangle is read standardised.
  ui.setVisualRegionSelection(VisualRegionSelection{1, QRectF(111.6, 70.7, -100.9, -50.5), QRectF()});
  layout = "## Viewport Layout\nVisible: page 2";

  // The dragged rectangle starts at 111.6 - 100.9 = 10.7 and 70.7 - 50.5 = 20.2 and measures 100.9
  // by 50.5. The expected 10, 20, 100 and 50 show that fractions are dropped, not rounded. The
  // current page leads, then the page before it and the page after it.
  EXPECT_EQ(context("ribosomes"),
            "# Document Metadata\n"
            "Title: Cells\n"
            "Source: /home/reader/Cells.txt\n"
            "Current viewport page: 2 / 3\n"
            "Context pages included: 2, 1, 3\n"
            "Current page extraction: included\n"
            "User has text selected: make energy\n"
            "User has selected a visual PDF region: page 2, rect x 10, y 20, width 100, height 50.\n"
            "\n"
            "# Document Outline\n"
            "- Cells (p.1)\n"
            "  - Organelles (p.2)\n"
            "\n"
            "## Selected Text (User Highlight)\n"
            "make energy\n"
            "\n"
            "## Current Page (Page 2)\n"
            "Mitochondria make energy.\n"
            "\n"
            "## Adjacent Page (Page 1)\n"
            "Cells divide.\n"
            "\n"
            "## Adjacent Page (Page 3)\n"
            "Ribosomes make proteins.\n"
            "\n"
            "## Viewport Layout\n"
            "Visible: page 2")
      << "the index's hit on page 3 is not repeated: the page is there";
}

TEST_F(AgentDocumentContextTest, AnEmptyOnePageDocumentFallsBackToAnEmptySection) {
  open({" \n "});
  // This has to follow open(), which sets a source of its own. A blank source is reported as
  // "unknown", and a page of nothing but whitespace counts as having no text.
  documents.setCurrentDocumentSource("  ");
  EXPECT_EQ(context("anything"),
            "# Document Metadata\n"
            "Title: Cells\n"
            "Source: unknown\n"
            "Current viewport page: 1 / 1\n"
            "Context pages included: none\n"
            "Pages with no extracted text: 1\n"
            "Current page extraction: empty or unavailable\n"
            "\n"
            "## Fallback Context\n");
}

TEST_F(AgentDocumentContextTest, NeighboursAndRecentPagesAreReadOnceNewestFirst) {
  QStringList pages;
  for (int page = 1; page <= 10; ++page) pages << QStringLiteral("Text of page %1.").arg(page);
  open(pages);

  // No page contains "zzzz", so the query matches nothing and the pages shown come from the
  // viewer's position and the history.
  QString shown = context("zzzz");
  EXPECT_EQ(sectionPages(shown, "Current Page"), QList<int>{1}) << "no viewer page reads as page 1";
  EXPECT_EQ(sectionPages(shown, "Adjacent Page"), QList<int>{2});
  EXPECT_EQ(line(shown, "Context pages included: "), "1, 2");

  currentPage = 5;
  // The newest page is at the end. Reading backwards gives 7 and 9; then 5, the current page, and
  // the repeated 9 take up no place, so 3 still comes in as the third.
  progress.recentPageHistory = {3, 9, 5, 9, 7};
  shown = context("zzzz");
  EXPECT_EQ(sectionPages(shown, "Adjacent Page"), (QList<int>{4, 6}));
  EXPECT_EQ(sectionPages(shown, "Recent Page"), (QList<int>{7, 9, 3}));
  EXPECT_EQ(line(shown, "Context pages included: "), "5, 4, 6, 7, 9, 3");

  // Of the three newest (6, 40, 2), page 6 is there already and 40 is past the end: neither is
  // replaced by an older page.
  progress.recentPageHistory = {1, 2, 40, 6};
  shown = context("zzzz");
  EXPECT_EQ(sectionPages(shown, "Recent Page"), QList<int>{2});

  currentPage = 99;
  EXPECT_EQ(line(context("zzzz"), "Current viewport page: "), "10 / 10") << "the page is kept within the document";
}

TEST_F(AgentDocumentContextTest, RetrievedPassagesLeaveOutPagesShownButNotPagesFoundEmpty) {
  // open() returns after indexing has finished, so the index put in by hand below is not replaced
  // by the one built for these pages.
  open({"Cells divide often.", "Mitochondria make energy for the cell.", "   ", "Chloroplasts capture light.",
        "Mitochondria have their own DNA."});
  // Page 3's text came back empty from the driver, though the index holds what it once read there.
  documents.setSearchIndex(DocumentSearchIndex::build(
      {"Cells divide often.", "Mitochondria make energy for the cell.", "Mitochondria were once bacteria.",
       "Chloroplasts capture light.", "Mitochondria have their own DNA."},
      {}));
  // Pages 1 to 3 fall within the current page and its neighbours, and the index has the word on
  // pages 2, 3 and 5. Page 2 is already shown, page 3 was shown without text, and page 5 lies
  // outside, so passages are expected from 3 and 5.
  currentPage = 2;
  const QString shown = context("mitochondria");
  EXPECT_EQ(line(shown, "Pages with no extracted text: "), "3");
  EXPECT_TRUE(
      shown.contains("## Retrieved Context (pre-searched for this query — may or may not be relevant; verify "
                     "before relying on it)\n"));
  EXPECT_FALSE(shown.contains("\n- p.2: ")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("\n- p.3: ")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("\n- p.5: ")) << shown.toStdString();
}

TEST_F(AgentDocumentContextTest, ALongSelectionIsShortenedOnlyInItsMetadataLine) {
  open({"Cells divide."});
  // At 121 characters this is one over the limit of the metadata line, which keeps 120 and adds an
  // ellipsis.
  selection = QString(120, u'a') + u'b';
  const QString shown = context("cells");
  EXPECT_EQ(line(shown, "User has text selected: "), QString(120, u'a') + QStringLiteral("…"));
  EXPECT_TRUE(shown.contains("## Selected Text (User Highlight)\n" + selection + "\n")) << "whole in its section";

  selection = QString(120, u'a');
  EXPECT_EQ(line(context("cells"), "User has text selected: "), selection) << "120 characters need no ellipsis";
}

TEST_F(AgentDocumentContextTest, TheOutlineGivesItsFirstEightyEntriesIndentedByLevel) {
  QList<Section> outline;
  for (int entry = 0; entry < 100; ++entry) {
    // Entry numbers and printed pages agree because both are the index plus one. The outline is
    // not checked against the document's length: entry 80 is listed as p.80 though the document
    // has one page.
    outline << Section::make(QStringLiteral("Entry %1").arg(entry + 1), entry, entry == 2 ? 3 : 1);
  }
  open({"Cells divide."}, outline);
  const QString shown = context("cells");
  // The line break in front of the dash pins the exact indentation: two spaces for each level
  // below the first.
  EXPECT_TRUE(shown.contains("\n    - Entry 3 (p.3)\n")) << "level 3 indented by four spaces";
  EXPECT_TRUE(shown.contains("\n- Entry 80 (p.80)\n"));
  EXPECT_FALSE(shown.contains("Entry 81"));
}

TEST_F(AgentDocumentContextTest, TheContextIsCutToItsBudget) {
  open({QString(30000, u'x')});
  const QString shown = context("cells");
  // The budget covers headings and metadata too, so fewer than 18000 of the x characters remain.
  EXPECT_EQ(shown.size(), 18000);
  EXPECT_TRUE(shown.startsWith("# Document Metadata\n"));

  open({QStringLiteral("Emoji ") + QStringLiteral("😀").repeated(20)});
  const QString whole = context("cells");
  const qsizetype emoji = whole.indexOf(QStringLiteral("😀"));
  // indexOf gives -1 when nothing is found, which would turn the budget below into 0 and make the
  // comparison meaningless.
  ASSERT_GT(emoji, 0);
  // The emoji takes two UTF-16 units, and a budget of emoji + 1 ends between them. The cut moves
  // forward to keep the pair whole, so the result may be one unit longer than the budget.
  EXPECT_EQ(context("cells", int(emoji) + 1), whole.left(emoji + 2)) << "a cut never splits a character";
}

}  // namespace
