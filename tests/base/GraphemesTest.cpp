#include "base/Graphemes.h"

#include <gtest/gtest.h>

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
  for (const Case& c : cases) {
    EXPECT_EQ(graphemeBoundaries(c.text), c.bounds) << c.name;
    EXPECT_EQ(graphemeCount(c.text), c.bounds.size() - 1) << c.name;
  }
}
