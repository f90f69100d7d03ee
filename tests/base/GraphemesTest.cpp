#include "base/Graphemes.h"

#include <gtest/gtest.h>

TEST(GraphemesTest, EndsAreCutBetweenUserPerceivedCharacters) {
  const QString word = QString::fromUtf8("cafe\u0301s");  // the accent is a mark of its own
  const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
  EXPECT_EQ(graphemeCount(word), 5);
  EXPECT_EQ(graphemeCount(family + "ab"), 3);
  EXPECT_EQ(graphemeCount(""), 0);
  EXPECT_EQ(graphemePrefix(word, 4), QString::fromUtf8("cafe\u0301"));
  EXPECT_EQ(graphemePrefix(family + "ab", 2), family + "a");
  EXPECT_EQ(graphemePrefix(word, 9), word);
  EXPECT_EQ(graphemePrefix(word, 0), "");
  EXPECT_EQ(graphemeSuffix(word, 2), QString::fromUtf8("e\u0301s"));
}
