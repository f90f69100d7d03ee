#include "documents/EPUBDriver.h"
#include "documents/EPUBFixedLayout.h"
#include "documents/EPUBPackage.h"
#include "platform/html/HtmlDocument.h"
#include "progress/ProgressFigures.h"
#include "support/SampleBooks.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

struct FixedBook {
  DocumentDriverPtr driver;
  HtmlDocument page;
};

FixedBook openFixed(const SampleBooks::Book& book, const QString& name) {
  const QString path = TestEnvironment::home() + "/" + name + ".epub";
  EXPECT_TRUE(SampleBooks::write(path, book));
  const auto driver = EPUBDriver::openFile(path);
  EXPECT_TRUE(driver) << (driver ? std::string() : driver.error().message.toStdString());
  if (!driver) return {nullptr, HtmlDocument::parse({})};
  return {*driver, HtmlDocument::parse((*driver)->webDocument()->html)};
}

// Each frame of the page as "first page:width x height:landscape role/portrait role".
QStringList frameList(const HtmlDocument& page) {
  QStringList out;
  for (const HtmlElement& frame : page.root().select(".tw-fixed-frame")) {
    out << QStringLiteral("%1:%2x%3:%4/%5")
               .arg(frame.attribute("data-tw-first-page"), frame.attribute("data-tw-width"),
                    frame.attribute("data-tw-height"), frame.attribute("data-tw-landscape"),
                    frame.attribute("data-tw-portrait"));
  }
  return out;
}

EPUBFixedPage sidePage(const QString& side = {}, const QString& spread = QStringLiteral("auto")) {
  return {QSizeF(600, 800), side, spread};
}

}  // namespace

TEST(EPUBFixedLayoutTest, AViewportDeclarationIsReadOnlyWhenBothSizesAreUsable) {
  const struct {
    const char* content;
    std::optional<QSizeF> size;
  } cases[] = {
      {"width=1200, height=800", QSizeF(1200, 800)},
      {"height=800;width=600", QSizeF(600, 800)},
      {"width = 612.5px height = 792", QSizeF(612.5, 792)},
      // The reading area's size, known only where the page is shown.
      {"width=device-width, height=800", QSizeF(0, 800)},
      {"width=device-width, height=device-height", QSizeF(0, 0)},
      {"width=device-height, height=800", std::nullopt},
      // A dimension given twice keeps its first value.
      {"width=900, height=600, width=1000, height=1000", QSizeF(900, 600)},
      {"width=1200", std::nullopt},
      {"width=0, height=800", std::nullopt},
      {"width=1200, height=90000", std::nullopt},
      {"initial-scale=1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(EPUBPackage::parseViewport(c.content), c.size) << c.content;
}

TEST(EPUBFixedLayoutTest, PagesPairIntoSpreadsAsTheirSidesAndTheWindowAllow) {
  using Role = EPUBFixedLayout::Role;
  const auto run = [](const QStringList& sides, const QString& spread) {
    QList<EPUBFixedPage> pages;
    for (const QString& side : sides) pages << sidePage(side, spread);
    return pages;
  };
  const QStringList unnamed{"", "", "", ""};
  const QList<Role> twoSpreads{Role::first, Role::second, Role::first, Role::second};
  const QList<Role> singles{Role::single, Role::single, Role::single, Role::single};
  const struct {
    const char* what;
    QList<EPUBFixedPage> run;
    bool rightToLeft;
    QStringList sides;
    QList<Role> landscape;
    QList<Role> portrait;
  } cases[] = {
      // A spread starts with the first page: 1|2, 3|4.
      {"both", run(unnamed, "both"), false, {"left", "right", "left", "right"}, twoSpreads, twoSpreads},
      {"landscape", run(unnamed, "landscape"), false, {"left", "right", "left", "right"}, twoSpreads, singles},
      {"auto", run(unnamed, "auto"), false, {"left", "right", "left", "right"}, twoSpreads, singles},
      {"none", run(unnamed, "none"), false, {"left", "right", "left", "right"}, singles, singles},
      // A first page on the right has a blank left; the pairing goes on from it.
      {"first on the right",
       run({"right", "", "", ""}, "both"),
       false,
       {"right", "left", "right", "left"},
       {Role::alone, Role::first, Role::second, Role::alone},
       {Role::alone, Role::first, Role::second, Role::alone}},
      // A page that asks for a side restarts the pairing there: 1 | blank, 2|3, 4 | blank.
      {"combined",
       run({"", "left", "right", ""}, "landscape"),
       false,
       {"left", "left", "right", "left"},
       {Role::alone, Role::first, Role::second, Role::alone},
       singles},
      // Right to left, a spread starts on the right.
      {"right to left", run(unnamed, "both"), true, {"right", "left", "right", "left"}, twoSpreads, twoSpreads},
      // A centred page stands alone and the page after it starts a new spread.
      {"centred",
       run({"left", "right", "center", "", ""}, "both"),
       false,
       {"left", "right", "center", "left", "right"},
       {Role::first, Role::second, Role::single, Role::first, Role::second},
       {Role::first, Role::second, Role::single, Role::first, Role::second}},
      // Two pages on the same side never face each other.
      {"same side",
       run({"left", "left"}, "both"),
       false,
       {"left", "left"},
       {Role::alone, Role::alone},
       {Role::alone, Role::alone}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EPUBFixedLayout::sides(c.run, c.rightToLeft), c.sides) << c.what;
    EXPECT_EQ(EPUBFixedLayout::roles(c.run, true, c.rightToLeft), c.landscape) << c.what;
    EXPECT_EQ(EPUBFixedLayout::roles(c.run, false, c.rightToLeft), c.portrait) << c.what;
  }
  // A page may refuse the spread its neighbour offers; a page as large as the reading area
  // fills the window alone.
  const QList<EPUBFixedPage> refused{sidePage("left"), sidePage("right", "none")};
  EXPECT_EQ(EPUBFixedLayout::roles(refused, true, false), QList<Role>({Role::alone, Role::single}));
  const QList<EPUBFixedPage> device{{QSizeF(0, 0), {}, "both"}, sidePage({}, "both"), sidePage({}, "both")};
  EXPECT_EQ(EPUBFixedLayout::roles(device, true, false), QList<Role>({Role::single, Role::first, Role::second}));
}

TEST(EPUBFixedLayoutTest, APrePaginatedBookIsAPageForEachItemAtItsDeclaredSize) {
  const FixedBook book = openFixed(SampleBooks::fourPageBook(), "four");
  ASSERT_TRUE(book.driver);
  EXPECT_EQ(book.driver->pageCount(), 4);
  const auto web = book.driver->webDocument();
  EXPECT_EQ(web->paging, WebDocumentContent::Paging::marked);
  EXPECT_TRUE(web->fixedPages);
  EXPECT_EQ(ProgressFigures::Units::forDriver(book.driver.get()).plural, "pages")
      << "a fixed page is counted as a page";
  EXPECT_EQ(frameList(book.page), QStringList({"0:600x800:first/single", "1:600x800:second/single",
                                               "2:600x800:first/single", "3:600x800:second/single"}));
  EXPECT_EQ(book.page.root().selectFirst("body").attribute("data-tw-pages"), "4");
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(book.driver->text(i, i), QStringLiteral("Page %1").arg(i + 1)) << "each page keeps its own text";
  }

  const FixedBook none = openFixed(SampleBooks::fourPageBook("none"), "four-none");
  ASSERT_TRUE(none.driver);
  EXPECT_EQ(frameList(none.page), QStringList({"0:600x800:single/single", "1:600x800:single/single",
                                               "2:600x800:single/single", "3:600x800:single/single"}));

  const FixedBook grid = openFixed(SampleBooks::gridBook(), "grid");
  ASSERT_TRUE(grid.driver);
  EXPECT_EQ(frameList(grid.page), QStringList({"0:1000x700:single/single"}));
  // The book's viewport units are the page's: the corner box of a page is a tenth of it.
  const HtmlElement frame = grid.page.root().selectFirst(".tw-fixed-frame");
  EXPECT_TRUE(frame.attribute("style").contains("--tw-vw: 10px")) << frame.attribute("style").toStdString();
}

TEST(EPUBFixedLayoutTest, APageWithoutAUsableViewportTakesThePackagesOrItsNeighbours) {
  SampleBooks::Book book = SampleBooks::fourPageBook("both");
  // The second page's viewport says nothing of its height, the third declares none at all; the
  // fourth is an SVG drawing sized by its viewBox.
  book.items[1].bytes = SampleBooks::fixedPage(2, QSize(600, 800), Qt::green, "width=device-width");
  book.items[2].bytes = SampleBooks::xhtml("<p>No viewport</p>");
  book.items[3] = {"p4", "page4.svg", "image/svg+xml",
                   "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 300 500\"><text x=\"10\" y=\"40\">"
                   "Drawn</text></svg>",
                   true};
  FixedBook opened = openFixed(book, "fallbacks");
  ASSERT_TRUE(opened.driver);
  EXPECT_EQ(frameList(opened.page), QStringList({"0:600x800:first/first", "1:600x800:second/second",
                                                 "2:600x800:first/first", "3:300x500:second/second"}));

  // The package's default counts before a neighbour's size.
  book.metadata += SampleBooks::rendition("viewport", "width=900, height=1200");
  opened = openFixed(book, "package-viewport");
  ASSERT_TRUE(opened.driver);
  EXPECT_EQ(frameList(opened.page).mid(1, 2), QStringList({"1:900x1200:second/second", "2:900x1200:first/first"}));
}

TEST(EPUBFixedLayoutTest, AMixedBookShowsEachItemInItsOwnForm) {
  const FixedBook book = openFixed(SampleBooks::mixedBook(), "mixed");
  ASSERT_TRUE(book.driver);
  const auto web = book.driver->webDocument();
  EXPECT_EQ(web->paging, WebDocumentContent::Paging::marked);
  EXPECT_FALSE(web->fixedPages) << "chapters of reflowed text are chunks";
  const QList<HtmlElement> units = book.page.root().select("body > .tw-unit");
  ASSERT_EQ(units.size(), 3);
  EXPECT_TRUE(units[0].classNames().contains("tw-flow-unit"));
  EXPECT_TRUE(units[1].classNames().contains("tw-fixed-run"));
  EXPECT_FALSE(units[1].selectFirst(".tw-fixed-frame > .tw-fixed-viewport > section#ch-2.tw-fixed-page").isNull());
  EXPECT_TRUE(units[2].classNames().contains("tw-flow-unit"));
  EXPECT_TRUE(units[0].selectFirst(".tw-fixed-page").isNull());

  // The plate is a page between the chapters' own.
  const int plate = units[1].selectFirst(".tw-fixed-frame").attribute("data-tw-first-page").toInt();
  EXPECT_EQ(book.driver->text(plate, plate), "Page 2");
  EXPECT_EQ(units[2].attribute("data-tw-first-page").toInt(), plate + 1);
  EXPECT_TRUE(book.driver->text(plate + 1, plate + 1).startsWith("Two"));
  EXPECT_EQ(book.driver->pageCount(), plate + 2);

  // An itemref's own properties override the package's: a page may take the centre of the window,
  // and a reflowed item among a fixed-layout book's pages takes a page's place in their run.
  SampleBooks::Book four = SampleBooks::fourPageBook("both");
  four.items[1].spineProperties = "rendition:layout-reflowable";
  four.items[3].spineProperties = "rendition:page-spread-center";
  const FixedBook overridden = openFixed(four, "overridden");
  ASSERT_TRUE(overridden.driver);
  ASSERT_EQ(overridden.page.root().select("body > .tw-unit").size(), 1);
  EXPECT_EQ(frameList(overridden.page), QStringList({"0:600x800:first/first", "1:600x800:second/second",
                                                     "2:600x800:alone/alone", "3:600x800:single/single"}));
  EXPECT_TRUE(overridden.page.root().selectFirst("#ch-2").parent().parent().classNames().contains("tw-flow-slot"));
}

// Where a fixed-layout book has a reflowable item between its pages, the item takes a page's place
// (one page, the size of the page before it) and the pages around it go on pairing: no blank half
// beside the page before it, no new row for the page after it.
TEST(EPUBFixedLayoutTest, AReflowableItemBetweenFixedPagesTakesAPagesPlaceInTheirRun) {
  SampleBooks::Book book = SampleBooks::fourPageBook("both");
  book.items[0].spineProperties = "page-spread-right";
  book.items.insert(2, SampleBooks::Item{"between",
                                         "between.xhtml",
                                         "application/xhtml+xml",
                                         SampleBooks::xhtml("<h1>Between</h1><p>Reflowed text.</p>"),
                                         true,
                                         {},
                                         {},
                                         "rendition:layout-reflowable"});
  const FixedBook opened = openFixed(book, "between");
  ASSERT_TRUE(opened.driver);
  // [blank | 1], [2 | the item], [3 | 4].
  EXPECT_EQ(frameList(opened.page),
            QStringList({"0:600x800:alone/alone", "1:600x800:first/first", "2:600x800:second/second",
                         "3:600x800:first/first", "4:600x800:second/second"}));
  EXPECT_EQ(opened.driver->pageCount(), 5);
  EXPECT_TRUE(opened.driver->text(2, 2).contains("Reflowed text."));
  EXPECT_TRUE(opened.driver->webDocument()->fixedPages) << "every logical page is a page of the book";
  const HtmlElement slot = opened.page.root().selectFirst(".tw-flow-slot");
  ASSERT_FALSE(slot.isNull());
  EXPECT_FALSE(slot.selectFirst("section#ch-3.tw-chapter").isNull());
  EXPECT_FALSE(slot.selectFirst("section#ch-3").classNames().contains("tw-fixed-page")) << "its text reflows";

  // An item after the last page, or any item of a reflowable book, keeps its column.
  SampleBooks::Book after = SampleBooks::fourPageBook("both");
  after.items[3].spineProperties = "rendition:layout-reflowable";
  const FixedBook last = openFixed(after, "after");
  ASSERT_TRUE(last.driver);
  EXPECT_TRUE(last.page.root().selectFirst(".tw-flow-slot").isNull());
  EXPECT_EQ(last.page.root().select("body > .tw-flow-unit").size(), 1);
  const FixedBook mixed = openFixed(SampleBooks::mixedBook(), "mixed-column");
  ASSERT_TRUE(mixed.driver);
  EXPECT_TRUE(mixed.page.root().selectFirst(".tw-flow-slot").isNull());
}

// A rendition property reaches its item however the package writes it: as the itemref's own (under
// the reserved prefix or one the package maps to the rendition vocabulary), or as metadata
// refining the itemref or the item; the itemref's own comes first.
TEST(EPUBFixedLayoutTest, AnItemsRenditionHoldsWhereverThePackageWritesIt) {
  SampleBooks::Book book = SampleBooks::fourPageBook("both");
  book.items[0].spineProperties = "rend:spread-none";
  book.metadata +=
      "<meta property=\"rendition:spread\" refines=\"#ref-p2\">none</meta>"
      "<meta property=\"rend:spread\" refines=\"#p3\">none</meta>"
      "<meta property=\"rendition:spread\" refines=\"#ref-p4\">none</meta>";
  book.items[3].spineProperties = "rendition:spread-both";
  // The package declares its own prefix for the vocabulary; the fourth page's own spread holds
  // over the metadata's.
  const auto opened = [&](const QString& prefix) {
    SampleBooks::Book declared = book;
    declared.packageAttributes = prefix;
    return openFixed(declared, "refined");
  };
  const FixedBook withPrefix = opened("prefix=\"rend: http://www.idpf.org/vocab/rendition/#\"");
  ASSERT_TRUE(withPrefix.driver);
  EXPECT_EQ(frameList(withPrefix.page), QStringList({"0:600x800:single/single", "1:600x800:single/single",
                                                     "2:600x800:single/single", "3:600x800:alone/alone"}));
  // Without that declaration "rend:" is another vocabulary's, and its pages pair as the book says.
  const FixedBook without = opened({});
  ASSERT_TRUE(without.driver);
  EXPECT_EQ(frameList(without.page), QStringList({"0:600x800:alone/alone", "1:600x800:single/single",
                                                  "2:600x800:first/first", "3:600x800:second/second"}));
}

TEST(EPUBFixedLayoutTest, ABookReadAnItemAtATimeStartsEachItemOnAPageOfItsOwn) {
  for (const QString flow : {"paginated", "scrolled-doc"}) {
    const FixedBook book = openFixed(SampleBooks::flowBook(flow), "flow-" + flow);
    ASSERT_TRUE(book.driver);
    EXPECT_EQ(book.driver->webDocument()->paging, WebDocumentContent::Paging::marked);
    EXPECT_TRUE(book.page.root().selectFirst("body").classNames().contains("tw-one-at-a-time")) << flow.toStdString();
    EXPECT_EQ(book.page.root().selectFirst("body").classNames().contains("tw-paginated"), flow == "paginated")
        << "a paginated book turns screens of its items; a scrolled one scrolls them";
    const QList<HtmlElement> units = book.page.root().select("body > .tw-unit");
    ASSERT_EQ(units.size(), 3);
    int next = 0;
    for (int c = 0; c < 3; ++c) {
      const int first = units[c].attribute("data-tw-first-page").toInt();
      const int count = units[c].attribute("data-tw-page-count").toInt();
      EXPECT_EQ(first, next) << "the items' pages follow on without a gap";
      EXPECT_GE(count, 1);
      EXPECT_TRUE(book.driver->text(first, first).contains(QStringList({"First", "Second", "Third"})[c]));
      EXPECT_TRUE(
          book.driver->text(first + count - 1, first + count - 1).contains(QStringLiteral("marker%1").arg(c + 1)));
      next = first + count;
    }
    EXPECT_EQ(next, book.driver->pageCount());
  }
  // Scrolled-continuous is the book as one column, as any other.
  const FixedBook continuous = openFixed(SampleBooks::flowBook("scrolled-continuous"), "flow-continuous");
  ASSERT_TRUE(continuous.driver);
  EXPECT_EQ(continuous.driver->webDocument()->paging, WebDocumentContent::Paging::sliced);
  EXPECT_TRUE(continuous.page.root().select("body > .tw-unit").isEmpty());
}

TEST(EPUBFixedLayoutTest, OfTwoValuesTheFirstHolds) {
  // The package names its spread twice, an itemref its layout twice, a page its viewport's size
  // twice and an itemref two spreads.
  SampleBooks::Book book = SampleBooks::fourPageBook("none");
  book.metadata += SampleBooks::rendition("spread", "both");
  book.items[1].spineProperties = "rendition:layout-reflowable rendition:layout-pre-paginated";
  book.items[2].spineProperties = "rendition:spread-unknown rendition:spread-both rendition:spread-none";
  book.items[3].bytes =
      SampleBooks::fixedPage(4, QSize(600, 800), Qt::yellow, "width=500, height=700, width=1000, height=1000");
  const FixedBook opened = openFixed(book, "doubled");
  ASSERT_TRUE(opened.driver);
  EXPECT_TRUE(opened.page.root().selectFirst("#ch-2").parent().parent().classNames().contains("tw-flow-slot"))
      << "the first layout override holds: reflowable";
  EXPECT_EQ(frameList(opened.page), QStringList({"0:600x800:single/single", "1:600x800:single/single",
                                                 "2:600x800:alone/alone", "3:500x700:single/single"}));

  // Pictures as the pages of a book that allows no spreads stand one by one.
  SampleBooks::Book pictures;
  pictures.metadata = SampleBooks::rendition("layout", "pre-paginated") + SampleBooks::rendition("spread", "none");
  for (int i = 1; i <= 4; ++i) {
    pictures.items << SampleBooks::Item{QStringLiteral("p%1").arg(i), QStringLiteral("p%1.png").arg(i), "image/png",
                                        SampleBooks::png({300, 400}, Qt::darkCyan), true};
  }
  const FixedBook images = openFixed(pictures, "image-pages");
  ASSERT_TRUE(images.driver);
  EXPECT_EQ(frameList(images.page), QStringList({"0:300x400:single/single", "1:300x400:single/single",
                                                 "2:300x400:single/single", "3:300x400:single/single"}));
}

TEST(EPUBFixedLayoutTest, PagesAndItemsTakeTheSideTheyAskFor) {
  SampleBooks::Book book = SampleBooks::fourPageBook("landscape");
  book.items[0].spineProperties = "page-spread-right";
  const FixedBook right = openFixed(book, "first-right");
  ASSERT_TRUE(right.driver);
  const HtmlElement first = right.page.root().selectFirst(".tw-fixed-frame");
  EXPECT_EQ(first.attribute("data-tw-side"), "right");
  EXPECT_EQ(frameList(right.page), QStringList({"0:600x800:alone/single", "1:600x800:first/single",
                                                "2:600x800:second/single", "3:600x800:alone/single"}));

  // A reflowable item of a spread book that asks for the left takes it where spreads are shown:
  // in a landscape window, as its book's spread says; one in a page's place takes it as a page
  // would. A page asking to be centred stands alone in the middle.
  SampleBooks::Book mixed = SampleBooks::fourPageBook("landscape");
  mixed.items[1].spineProperties = "rendition:layout-reflowable page-spread-left";
  mixed.items[2].spineProperties = "rendition:align-x-center";
  mixed.items[3].spineProperties = "rendition:layout-reflowable page-spread-left";
  const FixedBook placed = openFixed(mixed, "reflowable-left");
  ASSERT_TRUE(placed.driver);
  const QList<HtmlElement> flows = placed.page.root().select(".tw-flow-unit");
  ASSERT_EQ(flows.size(), 1);
  EXPECT_EQ(flows[0].attribute("data-tw-landscape-side"), "left");
  EXPECT_EQ(flows[0].attribute("data-tw-portrait-side"), "") << "a portrait window shows no spreads of this book";
  EXPECT_EQ(frameList(placed.page),
            QStringList({"0:600x800:alone/single", "1:600x800:alone/single", "2:600x800:single/single"}));
  EXPECT_EQ(placed.page.root().selectFirst("#ch-2").parent().parent().attribute("data-tw-side"), "left");
  EXPECT_TRUE(placed.page.root().selectFirst("#ch-3").classNames().contains("tw-align-x-center"));
  EXPECT_EQ(placed.page.root().selectFirst("#ch-3").parent().parent().attribute("data-tw-side"), "center");

  // A scrolled-continuous book says so to the page, which rolls its items down one column.
  SampleBooks::Book roll = SampleBooks::fourPageBook("both");
  roll.metadata += SampleBooks::rendition("flow", "scrolled-continuous");
  const FixedBook continuous = openFixed(roll, "roll");
  ASSERT_TRUE(continuous.driver);
  EXPECT_TRUE(continuous.page.root().selectFirst("body").classNames().contains("tw-continuous"));
}
