#include "platform/pdf/PdfSelection.h"

#include <gtest/gtest.h>

namespace {
// "Hello world\nnext" laid out as two lines of 10-point wide characters, the way the engine
// reports a page's text: every non-separator character has a box and a text offset.
PdfPageText sampleText() {
  PdfPageText page;
  page.text = QStringLiteral("Hello world\nnext");
  const QStringList lines = {QStringLiteral("Hello world"), QStringLiteral("next")};
  int offset = 0;
  for (int line = 0; line < lines.size(); ++line) {
    const double top = 100 + line * 20;
    page.lines.append(
        PdfTextLine{int(page.chars.size()), int(lines[line].size()), 0, QRectF(50, top, 10 * lines[line].size(), 12)});
    for (int i = 0; i < lines[line].size(); ++i) {
      page.chars.append(PdfTextChar{lines[line][i].unicode(), offset + i, line, QRectF(50 + 10 * i, top, 10, 12)});
    }
    offset += int(lines[line].size()) + 1;
  }
  return page;
}
}  // namespace

TEST(PdfSelection, SpansPagesBetweenCaretsInEitherOrder) {
  const auto counts = [](int page) { return page == 1 ? 5 : 15; };
  const PdfSelection expected{{{0, 12, 15}, {1, 0, 5}, {2, 0, 3}}};
  EXPECT_EQ(PdfSelection::between({0, 12}, {2, 3}, counts), expected);
  EXPECT_EQ(PdfSelection::between({2, 3}, {0, 12}, counts), expected);
  EXPECT_TRUE(PdfSelection::between({1, 2}, {1, 2}, counts).isEmpty());
  // Carets past a page's end are held to it.
  EXPECT_EQ(PdfSelection::between({1, 3}, {1, 99}, counts), (PdfSelection{{{1, 3, 5}}}));
}

TEST(PdfSelection, TextKeepsLineBreaksAndJoinsPagesWithABlankLine) {
  const PdfPageText page = sampleText();
  const auto lookup = [&](int index) { return index == 3 ? nullptr : &page; };
  EXPECT_EQ((PdfSelection{{{0, 6, 13}}}).text(lookup), QStringLiteral("world\nne"));
  EXPECT_EQ((PdfSelection{{{0, 0, 5}, {1, 11, 15}}}).text(lookup), QStringLiteral("Hello\n\nnext"));
  // An unreadable page or a range outside the text adds nothing.
  EXPECT_EQ((PdfSelection{{{3, 0, 2}, {0, 0, 99}, {0, 11, 13}}}).text(lookup), QStringLiteral("ne"));
}

TEST(PdfTextGeometry, BoxesCaretsAndWords) {
  const PdfPageText page = sampleText();
  EXPECT_EQ(PdfTextGeometry::boxes(page, 6, 13), (QList<QRectF>{QRectF(110, 100, 50, 12), QRectF(50, 120, 20, 12)}));
  EXPECT_TRUE(PdfTextGeometry::boxes(page, 5, 5).isEmpty());

  struct CaretCase {
    QPointF point;
    int caret;
  };
  const CaretCase carets[] = {
      {QPointF(52, 105), 0},    // left half of "H"
      {QPointF(58, 105), 1},    // right half of "H"
      {QPointF(400, 105), 11},  // past the end of the first line
      {QPointF(10, 300), 11},   // far below: the last line's start
      {QPointF(68, 119), 13},   // between the lines, nearer the second
  };
  for (const CaretCase& c : carets) EXPECT_EQ(PdfTextGeometry::caretAt(page, c.point), c.caret) << c.point.x();
  EXPECT_EQ(PdfTextGeometry::caretAt(PdfPageText{}, QPointF(1, 1)), 0);

  EXPECT_EQ(PdfTextGeometry::wordAt(page, 4, QPointF(125, 105)), (PdfSelectionRange{4, 6, 11}));
  EXPECT_EQ(PdfTextGeometry::wordAt(page, 4, QPointF(65, 125)), (PdfSelectionRange{4, 11, 15}));
  // The space between the words and empty paper select nothing.
  EXPECT_EQ(PdfTextGeometry::wordAt(page, 4, QPointF(105, 105)), (PdfSelectionRange{4, 0, 0}));
  EXPECT_EQ(PdfTextGeometry::wordAt(page, 4, QPointF(400, 400)), (PdfSelectionRange{4, 0, 0}));
}
