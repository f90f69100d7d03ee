/*
 * Checks the text and HTML behind two views that show code: the recall prompt with its missing
 * line, and a syntax-coloured text. Token colours are looked up through CodeHighlighter instead of
 * being written out, so the expected HTML follows the palette.
 */
#include "app/style/Palette.h"
#include "documents/CodeDriver.h"
#include "documents/CodeHighlighter.h"
#include "documents/views/CodeRecallPromptView.h"
#include "documents/views/CodeSyntaxText.h"

#include <QFontInfo>

#include <gtest/gtest.h>

namespace {

TEST(CodeViewsTest, PromptLinesFollowTheQuestion) {
  const QString marker = CodeDriver::missingLineMarker();
  // The question text is dropped when the prompt has it, and a prompt without it is split as it
  // stands. A question with nothing after it gives no lines, not one empty line.
  const struct {
    QString prompt;
    QStringList lines;
  } cases[] = {
      {CodeRecallPromptView::questionText() + "a = 1\n    " + marker + "\nb = 2", {"a = 1", "    " + marker, "b = 2"}},
      {"x\r\n" + marker, {"x", marker}},
      {CodeRecallPromptView::questionText(), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(CodeRecallPromptView::promptLines(c.prompt), c.lines) << c.prompt.toStdString();
}

TEST(CodeViewsTest, MissingLineIsTheOnlyHighlightedRow) {
  const QString marker = CodeDriver::missingLineMarker();
  const QString html = CodeRecallPromptView::richText({"total = 0", "    " + marker, "return total"});
  // Stops before the alpha value, so the match does not depend on how opaque the highlight is.
  const QString highlight = QStringLiteral("background-color: rgba(245, 166, 35");
  EXPECT_EQ(html.count(highlight), 1);
  const qsizetype row = html.indexOf(highlight);
  // A marker that is absent gives -1 and fails here; the next check then keeps it before the end
  // of the same row.
  EXPECT_GT(html.indexOf(marker, row), row) << "the marker sits in the highlighted row";
  EXPECT_LT(html.indexOf(marker, row), html.indexOf(QStringLiteral("</tr>"), row));
  const QString keyword = CodeHighlighter::color(CodeHighlighter::Role::keyword).current().name();
  EXPECT_TRUE(html.contains(QStringLiteral("<span style=\"color: %1;\">return</span> total").arg(keyword)))
      << "the other lines are coloured like code";

  const CodeRecallPromptView compact(CodeRecallPromptView::questionText() + "x = 1", true);
  const CodeRecallPromptView full(CodeRecallPromptView::questionText() + "x = 1", false);
  EXPECT_LT(compact.font().pixelSize(), full.font().pixelSize());
  EXPECT_LT(compact.contentsMargins().left(), full.contentsMargins().left());
  // QFontInfo describes the font the system really matched, not the one that was asked for.
  EXPECT_TRUE(QFontInfo(full.font()).fixedPitch());
}

TEST(CodeViewsTest, SyntaxTextColoursTokensForTheAppearance) {
  for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
    // Must come before richText, because the colours are written into the HTML as fixed values.
    Palette::setAppearance(appearance);
    const QString html = CodeSyntaxText::richText(QStringLiteral("return \"<x>\""), QString());
    const QString keyword = CodeHighlighter::color(CodeHighlighter::Role::keyword).resolve(appearance).name();
    const QString string = CodeHighlighter::color(CodeHighlighter::Role::string).resolve(appearance).name();
    EXPECT_TRUE(html.contains(QStringLiteral("color: %1;\">return</span>").arg(keyword)));
    EXPECT_TRUE(html.contains(QStringLiteral("color: %1;\">&quot;&lt;x&gt;&quot;</span>").arg(string)));
  }
  Palette::setAppearance(Appearance::dark);
  const CodeSyntaxText text(QStringLiteral("let x = 1"), 13.5);
  // A pixel size is a whole number in QFont, so 13.5 has to be rounded to 14 and not cut to 13.
  EXPECT_EQ(text.font().pixelSize(), 14);
  EXPECT_TRUE(text.wordWrap());
  EXPECT_EQ(text.source(), "let x = 1");
}

}  // namespace
