/*
 * Checks the one text form used for instants, UTC with whole seconds and a Z, in both directions.
 */
#include "base/InternetDateTime.h"

#include <QTimeZone>

#include <gtest/gtest.h>

TEST(InternetDateTimeTest, WritesUtcWithWholeSeconds) {
  const QDateTime fraction(QDate(2026, 3, 1), QTime(10, 0, 0, 900), QTimeZone::utc());
  // The 900 ms are cut off, not rounded up to the next second.
  EXPECT_EQ(InternetDateTime::toText(fraction), "2026-03-01T10:00:00Z");
  // Another zone is written as the same instant in UTC.
  const QDateTime berlin(QDate(2026, 3, 1), QTime(0, 30, 5), QTimeZone(3600));
  // One hour east of UTC, so 00:30:05 falls on the evening before, the last day of February.
  EXPECT_EQ(InternetDateTime::toText(berlin), "2026-02-28T23:30:05Z");
  EXPECT_EQ(InternetDateTime::toText(QDateTime()), "");
}

TEST(InternetDateTimeTest, ReadsOnlyItsOwnForm) {
  EXPECT_EQ(InternetDateTime::fromText("2026-03-01T10:00:00Z"),
            QDateTime(QDate(2026, 3, 1), QTime(10, 0), QTimeZone::utc()));
  EXPECT_EQ(InternetDateTime::fromText("2024-02-29T23:59:59Z"),
            QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59), QTimeZone::utc()));
  // Refused for a fraction, an offset, lower-case letters, missing padding or a leading space, and
  // also for well-formed text that names no real date or time, such as 30 February.
  for (const char* text :
       {"2026-03-01T10:00:00.900Z", "2026-03-01T10:00:00+01:00", "2026-03-01T10:00:00", "2026-03-01 10:00:00Z",
        "2026-03-01t10:00:00z", "2026-02-30T10:00:00Z", "2026-03-01T24:00:00Z", "2026-03-01T10:60:00Z",
        "2026-3-1T10:00:00Z", " 2026-03-01T10:00:00Z", "", "814186800"}) {
    EXPECT_FALSE(InternetDateTime::fromText(QString::fromLatin1(text))) << text;
  }
}
