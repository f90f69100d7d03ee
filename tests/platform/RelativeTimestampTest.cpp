#include "platform/DateFormatting.h"

#include <QTimeZone>

#include <gtest/gtest.h>

// A comment's age as its row reads it: "now" inside a minute, then the largest whole unit in the
// locale's short relative form.
TEST(RelativeTimestamp, NowInsideAMinuteThenTheLargestWholeUnit) {
  const QDateTime now(QDate(2025, 3, 14), QTime(12, 0), Qt::UTC);
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  const struct {
    qint64 secondsBefore;
    const char* text;
  } cases[] = {
      {0, "now"},
      {59, "now"},
      {-300, "now"},
      {60, "1 min. ago"},
      {5 * 60 + 59, "5 min. ago"},
      {3 * 3600, "3 hr. ago"},
      {2 * 86400 + 5, "2 days ago"},
      {8 * 86400, "1 wk. ago"},
      {40 * 86400, "1 mo. ago"},
      {800 * 86400, "2 yr. ago"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateFormatting::relativeTimestamp(now.addSecs(-c.secondsBefore), now, english), QString(c.text))
        << c.secondsBefore;
  }
  EXPECT_EQ(DateFormatting::relativeTimestamp(QDateTime(), now, english), "now") << "no time reads as now";
}
