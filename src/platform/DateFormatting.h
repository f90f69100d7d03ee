#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace DateFormatting {

// The date of `instant` in `zone`, in the abbreviated style of `locale` and without a time: an
// abbreviated month name, the day and the year ("Jan 5, 2025" in American English). The C locale
// reads as American English.
QString abbreviatedDate(const QDateTime& instant, const QLocale& locale = QLocale(),
                        const QTimeZone& zone = QTimeZone::systemTimeZone());

// The same date followed by the time in the locale's short style, joined as the locale joins
// them ("Jan 5, 2025, 9:00 AM" in American English).
QString abbreviatedDateShortTime(const QDateTime& instant, const QLocale& locale = QLocale(),
                                 const QTimeZone& zone = QTimeZone::systemTimeZone());

// How long before `now` the instant lies, as a comment's time reads: "now" under a minute (or
// for an instant after `now`), else the locale's short relative form of the largest whole unit
// ("5 min. ago", "3 hr. ago", "2 days ago" in American English).
QString relativeTimestamp(const QDateTime& instant, const QDateTime& now, const QLocale& locale = QLocale());

}  // namespace DateFormatting
