/*
 * Checks the line number ruler beside a code text view: which lines it numbers, what it paints,
 * which line it marks as current, and what a click on it selects. Most checks read
 * visibleNumbers(), whose entries carry a line counted from 1, a rectangle and a current flag,
 * whereas Qt's text blocks count from 0. One test also renders the ruler into a recording device
 * to see the painted texts.
 */
#include "GridTestSupport.h"
#include "editing/views/CodeLineNumberRuler.h"
#include "editing/views/CodeTextView.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace {
// There is no line feed after the last line, so the text has exactly count lines and no empty one
// at the end.
QString labelledLines(int count) {
  QStringList lines;
  for (int i = 1; i <= count; ++i) lines << QStringLiteral("line %1").arg(i);
  return lines.join(QLatin1Char('\n'));
}

QList<int> linesOf(const QList<CodeLineNumberRuler::Number>& numbers) {
  QList<int> lines;
  for (const auto& number : numbers) lines << number.line;
  return lines;
}

class CodeLineNumberRulerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view = std::make_unique<CodeTextView>();
    // Without wrapping, a line of text is one row on screen, which the scroll values below rely
    // on.
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->resize(600, 300);
    view->show();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), hangBoundMs));
  }
  CodeLineNumberRuler& ruler() const { return *view->ruler(); }

  std::unique_ptr<CodeTextView> view;
};
}  // namespace

TEST_F(CodeLineNumberRulerTest, NumbersTheVisibleLinesButNotTheEmptyLineAfterTheLast) {
  view->setPlainText(QString());
  EXPECT_TRUE(ruler().visibleNumbers().isEmpty()) << "an empty text has no line to number";
  view->setPlainText(QStringLiteral("a\nb\n"));
  // The text has four characters, so position 4 is the empty third line.
  view->setSelectionSpan({4, 0});
  EXPECT_EQ(linesOf(ruler().visibleNumbers()), (QList<int>{1, 2})) << "even with the caret on that last line";

  // What the paint draws: the numbers, right-aligned 10 before the ruler's edge.
  view->setPlainText(labelledLines(12));
  QApplication::processEvents();
  // The recorded texts are copied out before the device that holds them is destroyed.
  const QList<GridTest::DrawnText> drawn = [&] {
    GridTest::TextRecordingDevice device(ruler().width(), ruler().height());
    ruler().render(&device);
    return device.engine.drawn;
  }();
  ASSERT_GE(drawn.size(), 12);
  EXPECT_EQ(drawn.front().text, "1");
  EXPECT_EQ(drawn.at(11).text, "12");
  for (const auto& number : ruler().visibleNumbers()) {
    EXPECT_NEAR(number.rect.right(), CodeLineNumberRuler::thickness - CodeLineNumberRuler::numberTrailingGap, 0.01)
        << number.line;
  }
  EXPECT_EQ(ruler().width(), CodeLineNumberRuler::thickness);
}

TEST_F(CodeLineNumberRulerTest, ScrolledNumbersStartAtTheFirstVisibleLineAndOnlyTheSelectionsFirstLineIsCurrent) {
  view->setPlainText(labelledLines(300));
  view->verticalScrollBar()->setValue(119);
  QApplication::processEvents();
  const QList<CodeLineNumberRuler::Number> numbers = ruler().visibleNumbers();
  ASSERT_FALSE(numbers.isEmpty());
  EXPECT_EQ(numbers.front().line, 120);
  EXPECT_EQ(view->firstVisibleBlock().blockNumber(), 119);

  // A selection from line 121 into line 123 marks line 121 alone.
  const QTextBlock from = view->document()->findBlockByNumber(120);
  const QTextBlock to = view->document()->findBlockByNumber(122);
  view->setSelectionSpan({from.position() + 2, to.position() + 3 - from.position() - 2});
  // Set again in case placing the selection scrolled the view.
  view->verticalScrollBar()->setValue(119);
  QList<int> current;
  for (const auto& number : ruler().visibleNumbers()) {
    if (number.current) current << number.line;
  }
  EXPECT_EQ(current, QList<int>{121});
}

TEST_F(CodeLineNumberRulerTest, AClickBesideALineSelectsItWithItsLineBreakAndFocusesTheText) {
  view->setPlainText(labelledLines(20));
  // Without this the focus check at the end could pass even if the click had not moved the focus.
  view->clearFocus();
  QApplication::processEvents();
  const QList<CodeLineNumberRuler::Number> numbers = ruler().visibleNumbers();
  const auto seventh =
      std::find_if(numbers.cbegin(), numbers.cend(), [](const auto& number) { return number.line == 7; });
  ASSERT_NE(seventh, numbers.cend());
  QTest::mouseClick(&ruler(), Qt::LeftButton, {}, QPoint(8, int(seventh->rect.center().y())));
  const QTextBlock line = view->document()->findBlockByNumber(6);
  EXPECT_EQ(view->selectionSpan(), (CodeTextEditing::Span{line.position(), line.length()}));
  EXPECT_EQ(view->text().mid(line.position(), line.length()), "line 7\n");
  EXPECT_TRUE(view->hasFocus());
}
