/*
 * Checks how explanation text with ==marked== words is split into runs, and how the card shows a
 * model that changes under it. A run pairs a piece of text with an optional highlight index, and
 * plain text has none. The model is the single source of state: the tests set its streaming flag,
 * raw text and done flag in the order a reply would arrive and read the result from the card's
 * widgets. Clicks on the card come back through two callbacks that share one list.
 */
#include "app/views/controls/TarnwickPlainButton.h"
#include "shell/InlineExplanationViewModel.h"
#include "shell/views/InlineExplanationView.h"

#include <QLabel>

#include <gtest/gtest.h>

using InlineExplanation::highlightedText;

TEST(InlineExplanation, HighlightsTakeThePairsInTurn) {
  const QList<ExplanationRun> runs =
      highlightedText(QStringLiteral("A ==cell== has a ==nucleus==, a ==membrane== and a ==wall==."));
  // Highlights are numbered in order of appearance and start over after three: cell 0, nucleus 1,
  // membrane 2, wall 0 again.
  const QList<ExplanationRun> expected{
      {QStringLiteral("A "), {}},      {QStringLiteral("cell"), 0},  {QStringLiteral(" has a "), {}},
      {QStringLiteral("nucleus"), 1},  {QStringLiteral(", a "), {}}, {QStringLiteral("membrane"), 2},
      {QStringLiteral(" and a "), {}}, {QStringLiteral("wall"), 0},  {QStringLiteral("."), {}},
  };
  EXPECT_EQ(runs, expected);
  EXPECT_EQ(InlineExplanation::highlightColors(3).foreground, QColor(254, 215, 170));
  EXPECT_EQ(InlineExplanation::highlightColors(1).foreground, QColor(167, 243, 208));
}

TEST(InlineExplanation, IncompleteOrEmptyMarksStayLiteral) {
  // In turn: a lone mark, an opening mark never closed, a pair with nothing inside, a pair with an
  // equals sign inside, and no text.
  for (const QString& text : {QStringLiteral("a == b"), QStringLiteral("x ==y"), QStringLiteral("===="),
                              QStringLiteral("==a=b=="), QStringLiteral("")}) {
    // Empty text gives no runs at all, not one run that is empty.
    const QList<ExplanationRun> expected =
        text.isEmpty() ? QList<ExplanationRun>{} : QList<ExplanationRun>{{text, std::nullopt}};
    EXPECT_EQ(highlightedText(text), expected) << text.toStdString();
  }
}

TEST(InlineExplanation, CursorFollowsTheTextWhileStreaming) {
  InlineExplanationViewModel model;
  model.setStreaming(true);
  // The cursor is a run of its own without a highlight, and it appears even before any text has
  // arrived.
  EXPECT_EQ(InlineExplanation::displayText(model), (QList<ExplanationRun>{{QStringLiteral(" ▌"), {}}}));
  model.setRawText(QStringLiteral("a ==b=="));
  EXPECT_EQ(InlineExplanation::displayText(model).last(), (ExplanationRun{QStringLiteral(" ▌"), {}}));
  model.setStreaming(false);
  EXPECT_EQ(InlineExplanation::displayText(model).last(), (ExplanationRun{QStringLiteral("b"), 0}));
}

TEST(InlineExplanation, CardFollowsItsModelAndChipsPassTheirPromptThenDismiss) {
  // Model and list are declared before the card, so they outlive it and the references it works
  // with stay valid.
  InlineExplanationViewModel model;
  QStringList calls;
  InlineExplanationView card(
      model, [&] { calls.append(QStringLiteral("dismiss")); }, [&](const QString& prompt) { calls.append(prompt); });
  model.setStreaming(true);
  EXPECT_EQ(card.statusLabel()->text(), QStringLiteral("Thinking…"));
  // The card is never shown here, so isVisible would be false in any case; isHidden reports
  // whether the row itself was hidden.
  EXPECT_TRUE(card.chipRow()->isHidden());
  model.setRawText(QStringLiteral("Cells are ==small=="));
  EXPECT_TRUE(card.textLabel()->text().contains(QStringLiteral("▌")));
  EXPECT_FALSE(card.textLabel()->text().contains(QStringLiteral("==")));

  model.setStreaming(false);
  model.setDone(true);
  EXPECT_EQ(card.statusLabel()->text(), QStringLiteral("Done"));
  EXPECT_FALSE(card.chipRow()->isHidden());
  EXPECT_EQ(card.width(), InlineExplanationView::cardWidth);

  ASSERT_TRUE(card.chip(QStringLiteral("Quiz me")));
  card.chip(QStringLiteral("Quiz me"))->click();
  // The chip passes on a full prompt, not its label, and dismisses only afterwards.
  EXPECT_EQ(calls, (QStringList{QStringLiteral("Create a quick quiz question to test understanding of this."),
                                QStringLiteral("dismiss")}));
  card.closeButton()->click();
  EXPECT_EQ(calls.last(), QStringLiteral("dismiss"));
  // Two entries from the chip and one from the close button.
  EXPECT_EQ(calls.size(), 3);
}
