/*
 * Runs launchTarget over a table of argument lists and environment values, comparing the text it
 * returns, or its absence.
 */
#include "app/LaunchTarget.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

TEST(LaunchTarget, EnvironmentFirstThenTheFirstArgument) {
  struct Case {
    QStringList arguments;
    std::optional<QString> environment;
    std::optional<QString> expected;
  };
  // A blank variable counts as none, so book.pdf wins over it. The value after -platform is
  // skipped with its flag, while the argument after --verbose is taken.
  const QList<Case> cases = {
      {{"book.pdf"}, "other.pdf", "other.pdf"},
      {{"book.pdf", "later.pdf"}, "   ", "book.pdf"},
      {{"--verbose", " ~/Notes.md "}, std::nullopt, "~/Notes.md"},
      {{}, " tarnwick://open?path=/a.pdf&page=2 ", "tarnwick://open?path=/a.pdf&page=2"},
      {{"-x", "  "}, "from-env.md", "from-env.md"},
      {{"-x", "  ", "third.md"}, std::nullopt, "third.md"},
      {{"-platform", "offscreen", "book.pdf"}, std::nullopt, "book.pdf"},
      {{}, "   ", std::nullopt},
      {{}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    ScopedEnvironment environment;
    if (c.environment) {
      environment.set("TARNWICK_LAUNCH_TARGET", *c.environment);
    } else {
      // Removed rather than left alone, so a value inherited from the surrounding shell can't
      // decide the row.
      environment.unset("TARNWICK_LAUNCH_TARGET");
    }
    EXPECT_EQ(launchTarget(c.arguments), c.expected) << c.arguments.join(' ').toStdString();
  }
}
