#include "../EditingTestSupport.h"
#include "GridTestSupport.h"
#include "editing/NativePassageSelection.h"
#include "editing/views/NativeCSVGridCanvas.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace EditingTest {
namespace {

// A table of `rows` rows and `columns` columns whose cells name themselves ("r5c2").
QByteArray namedCells(int rows, int columns) {
  QByteArray text;
  for (int r = 0; r < rows; ++r) {
    QByteArrayList cells;
    for (int c = 0; c < columns; ++c) cells << "r" + QByteArray::number(r) + "c" + QByteArray::number(c);
    text += cells.join(',') + '\n';
  }
  return text;
}

// A grid shown in a window of its own, at the window's top left unless placed.
struct ShownGrid {
  ShownGrid(std::shared_ptr<DocumentEditingSession> session, QSize size, QPoint at = {}) {
    window.resize(size + QSize(at.x(), at.y()));
    grid = new NativeCSVGridCanvas(std::move(session), &window);
    grid->setGeometry(QRect(at, size));
    window.show();
    // The scroll bars come and go on the next turn of the event loop.
    QCoreApplication::processEvents();
  }
  QWidget window;
  NativeCSVGridCanvas* grid = nullptr;
};

}  // namespace

TEST(NativeCSVGrid, AnEmptyTableDrawsOnlyItsInvitationAndOneEmptyCellItsHeaders) {
  auto empty = openCSV("");
  ASSERT_TRUE(empty);
  ASSERT_EQ(empty->columnCount(), 0);
  ShownGrid none(empty, {600, 400});
  EXPECT_EQ(GridTest::textsOf(GridTest::drawnTexts(*none.grid)), QStringList{"Add a column to begin editing"});

  auto one = openCSV("\"\"\n");
  ASSERT_TRUE(one);
  ASSERT_EQ(one->rows(), QList<QStringList>{QStringList{""}});
  ShownGrid single(one, {600, 400});
  QStringList texts = GridTest::textsOf(GridTest::drawnTexts(*single.grid));
  texts.sort();
  EXPECT_EQ(texts, (QStringList{"1", "A", "▦"}));
  EXPECT_GE(single.grid->columnWidth(), 170);
}

TEST(NativeCSVGrid, ColumnsShareTheVisibleWidthButNeverGetNarrowerThan170) {
  ShownGrid three(openCSV("a,b,c\n"), {900, 400});
  EXPECT_NEAR(three.grid->columnWidth(), (900.0 - 52) / 3, 0.005);
  EXPECT_NEAR(three.grid->columnWidth(), 282.67, 0.005);
  EXPECT_EQ(three.grid->horizontalScrollBar()->maximum(), 0);

  ShownGrid twenty(openCSV(namedCells(2, 20)), {900, 400});
  EXPECT_EQ(twenty.grid->columnWidth(), 170);
  EXPECT_EQ(twenty.grid->contentSize().width(), 52 + 3400);
  EXPECT_EQ(twenty.grid->horizontalScrollBar()->maximum(), 52 + 3400 - 900) << "scrolls sideways over the rest";

  // A column added later widens the table without a new grid.
  twenty.grid->session().addColumn();
  EXPECT_EQ(twenty.grid->contentSize().width(), 52 + 21 * 170);
}

TEST(NativeCSVGrid, ScrollingKeepsTheHeadersPinnedAndAnnouncesTheGeometry) {
  ShownGrid shown(openCSV(namedCells(300, 12)), {800, 500});
  NativeCSVGridCanvas& grid = *shown.grid;
  QSignalSpy geometry(&NativePassageSelection::shared(), &NativePassageSelection::viewportGeometryChanged);
  grid.verticalScrollBar()->setValue(38 * 120);
  grid.horizontalScrollBar()->setValue(170 * 4);
  EXPECT_GE(geometry.count(), 2) << "each scroll moves passage marks";

  const QList<GridTest::DrawnText> drawn = GridTest::drawnTexts(grid);
  const QPointF corner = GridTest::whereDrawn(drawn, QStringLiteral("▦"));
  EXPECT_TRUE(QRectF(0, 0, 52, 32).contains(corner)) << corner.x() << "," << corner.y();
  // Row 121 is the first one under the header, its number in the gutter at the left edge.
  const QPointF rowNumber = GridTest::whereDrawn(drawn, QStringLiteral("121"));
  EXPECT_LT(rowNumber.x(), 52);
  EXPECT_GT(rowNumber.y(), 32);
  const QPointF letter = GridTest::whereDrawn(drawn, QStringLiteral("E"));
  EXPECT_LT(letter.y(), 32) << "the column letters stay at the top";
  EXPECT_GT(letter.x(), 52);
  const QStringList texts = GridTest::textsOf(drawn);
  EXPECT_FALSE(texts.contains("A")) << "columns scrolled away are not drawn";
  EXPECT_FALSE(texts.contains("r0c4")) << "nor rows";
  EXPECT_TRUE(texts.contains("r120c4"));
  EXPECT_LT(texts.size(), 200) << "only the visible cells are drawn";
}

TEST(NativeCSVGrid, OnlyItsOwnSessionsFocusRequestScrollsItAndTakesTheKeys) {
  auto session = openCSV(namedCells(200, 3));
  auto other = openCSV("x\n");
  ShownGrid shown(session, {700, 400});
  QLineEdit elsewhere(&shown.window);
  elsewhere.move(0, 420);
  elsewhere.show();
  QApplication::setActiveWindow(&shown.window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.window, hangBoundMs));
  ASSERT_TRUE(waitUntil([&] { return shown.grid->hasFocus(); })) << "the grid takes the keys once shown";
  elsewhere.setFocus();
  session->setSelectedRange(cells(150, 1));

  emit other->focusGridRequested();
  EXPECT_TRUE(elsewhere.hasFocus());
  EXPECT_EQ(shown.grid->verticalScrollBar()->value(), 0);

  emit session->focusGridRequested();
  EXPECT_TRUE(shown.grid->hasFocus());
  EXPECT_TRUE(shown.grid->visibleRect().contains(shown.grid->cellRect(150, 1))) << "scrolled to the active cell";
}

class NativeCSVGridResolver : public ::testing::Test {
 protected:
  // 160 rows over four reader pages, columns A to F; a two-by-two passage stands in C and D on
  // rows 6 and 7 (indices 5 and 6) and again, and only there, from row index 117.
  void SetUp() override {
    session = openCSV(namedCells(160, 6));
    ASSERT_TRUE(session);
    for (const qint64 row : {5, 117}) {
      session->setCell(row, 2, "north", false);
      session->setCell(row, 3, "12", false);
      session->setCell(row + 1, 2, "south", false);
      session->setCell(row + 1, 3, "7", false);
    }
    // The grid sits 40 right and 60 down in its window.
    shown = std::make_unique<ShownGrid>(session, QSize(1200, 500), QPoint(40, 60));
  }
  std::optional<QRectF> resolve(const QString& quote, int pageIndex) {
    const NativePassageSelection::Resolver& resolver = NativePassageSelection::shared().resolver();
    return resolver ? resolver(quote, pageIndex) : std::nullopt;
  }
  QRectF inWindow(qint64 row, qint64 column) const {
    const double w = shown->grid->columnWidth();
    return QRectF(40 + 52 + column * w, 60 + 32 + row * 38, w, 38);
  }

  const QString quote = QStringLiteral("north\t12\nsouth\t7");
  std::shared_ptr<DocumentEditingSession> session;
  std::unique_ptr<ShownGrid> shown;
};

TEST_F(NativeCSVGridResolver, AQuoteIsFoundOnItsReaderPageAsTheUnionOfItsCornerCells) {
  EXPECT_EQ(NativePassageSelection::shared().resolverKind(), NativePassageSelection::Kind::csv);
  EXPECT_EQ(resolve(quote, 0), inWindow(5, 2).united(inWindow(6, 3))) << "C6 to D7";
  // Page 2 holds rows 100 to 149: the passage there, not the one on page 0.
  EXPECT_EQ(resolve(quote, 2), inWindow(117, 2).united(inWindow(118, 3)));
  EXPECT_EQ(resolve(quote, 1), std::nullopt);
  EXPECT_EQ(resolve(QStringLiteral("r3c0\tr3c1"), 0), inWindow(3, 0).united(inWindow(3, 1)));

  shown->grid->verticalScrollBar()->setValue(38 * 100);
  EXPECT_EQ(resolve(quote, 2), inWindow(117, 2).united(inWindow(118, 3)).translated(0, -38 * 100))
      << "where it is shown now";
}

TEST_F(NativeCSVGridResolver, WhatIsNotThereAnswersNone) {
  const struct {
    const char* name;
    QString quote;
    int pageIndex;
  } cases[] = {
      {"running past the last row", QStringLiteral("r159c0\nr160c0"), 3},
      {"a page past the table", QStringLiteral("r0c0"), 4},
      {"a negative page", QStringLiteral("r0c0"), -1},
      {"cells in another order", QStringLiteral("12\tnorth"), 0},
      {"an empty quote", QString(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve(c.quote, c.pageIndex), std::nullopt) << c.name;
  EXPECT_TRUE(resolve(QStringLiteral("r159c0"), 3)) << "while the last row itself is found";
}

TEST_F(NativeCSVGridResolver, AGoneGridAnswersNoneAndAGridGoneAfterANewerOneLeavesTheNewerResolver) {
  const NativePassageSelection::Resolver kept = NativePassageSelection::shared().resolver();
  ASSERT_TRUE(kept);
  shown.reset();
  EXPECT_EQ(kept(quote, 0), std::nullopt) << "a callback kept past its grid";
  EXPECT_EQ(NativePassageSelection::shared().resolverKind(), std::nullopt);

  auto older = std::make_unique<ShownGrid>(session, QSize(900, 400));
  ShownGrid newer(session, {900, 400});
  older.reset();
  EXPECT_EQ(NativePassageSelection::shared().resolverKind(), NativePassageSelection::Kind::csv);
  EXPECT_TRUE(resolve(quote, 0)) << "the newer grid still answers";
}

}  // namespace EditingTest
