/*
 * Checks that text is counted and cut by what a reader sees as one character, however many UTF-16
 * units it takes.
 */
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
  // Asking for more characters than there are gives the whole text.
  EXPECT_EQ(graphemePrefix(word, 9), word);
  EXPECT_EQ(graphemePrefix(word, 0), "");
  EXPECT_EQ(graphemeSuffix(word, 2), QString::fromUtf8("e\u0301s"));
}

TEST(GraphemesTest, BoundariesFallBetweenUserPerceivedCharacters) {
  struct Case {
    const char* name;
    QString text;
    QList<qsizetype> bounds;
  };
  const Case cases[] = {
      {"empty", QString(), {0}},
      {"ASCII", QStringLiteral("ab"), {0, 1, 2}},
      {"combining accent", QStringLiteral("e\u0301x"), {0, 2, 3}},
      {"surrogate pair", QStringLiteral("\U0001F600a"), {0, 2, 3}},
      {"joined family", QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467!"), {0, 8, 9}},
      {"line break pair", QStringLiteral("a\r\n"), {0, 1, 3}},
  };
  // Boundaries are UTF-16 offsets and include both 0 and the length, hence one more than the
  // count. The family takes 8 units: three surrogate pairs and two joiners. Empty text has the
  // single boundary 0 and a count of 0.
  for (const Case& c : cases) {
    EXPECT_EQ(graphemeBoundaries(c.text), c.bounds) << c.name;
    EXPECT_EQ(graphemeCount(c.text), c.bounds.size() - 1) << c.name;
  }
}
