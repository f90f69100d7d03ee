#include "platform/DateFormatting.h"

#include <unicode/udat.h>
#include <unicode/ureldatefmt.h>

#include <memory>

namespace DateFormatting {

namespace {
QByteArray icuLocaleName(const QLocale& locale) {
  return locale.language() == QLocale::C ? QByteArray("en_US_POSIX") : locale.name().toUtf8();
}

QString formatInstant(const QDateTime& instant, UDateFormatStyle timeStyle, const QLocale& locale,
                      const QTimeZone& zone) {
  if (!instant.isValid()) return QString();
  const QByteArray localeName = icuLocaleName(locale);
  const QString zoneId = zone.isValid() ? QString::fromUtf8(zone.id()) : QString();
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UDateFormat, decltype(&udat_close)> format(
      udat_open(timeStyle, UDAT_MEDIUM, localeName.constData(),
                zoneId.isEmpty() ? nullptr : reinterpret_cast<const UChar*>(zoneId.utf16()),
                zoneId.isEmpty() ? 0 : int32_t(zoneId.size()), nullptr, 0, &status),
      &udat_close);
  if (U_FAILURE(status) || !format) return instant.toTimeZone(zone).date().toString(Qt::ISODate);

  const UDate when = UDate(instant.toMSecsSinceEpoch());
  UChar buffer[128];
  status = U_ZERO_ERROR;
  const int32_t length = udat_format(format.get(), when, buffer, int32_t(std::size(buffer)), nullptr, &status);
  if (U_FAILURE(status) || length <= 0) return instant.toTimeZone(zone).date().toString(Qt::ISODate);
  return QString(reinterpret_cast<const QChar*>(buffer), length);
}
}  // namespace

QString abbreviatedDate(const QDateTime& instant, const QLocale& locale, const QTimeZone& zone) {
  return formatInstant(instant, UDAT_NONE, locale, zone);
}

QString abbreviatedDateShortTime(const QDateTime& instant, const QLocale& locale, const QTimeZone& zone) {
  return formatInstant(instant, UDAT_SHORT, locale, zone);
}

QString relativeTimestamp(const QDateTime& instant, const QDateTime& now, const QLocale& locale) {
  const qint64 seconds = instant.isValid() && now.isValid() ? instant.secsTo(now) : 0;
  if (seconds < 60) return QStringLiteral("now");
  constexpr qint64 minute = 60, hour = 60 * minute, day = 24 * hour, week = 7 * day, month = 30 * day, year = 365 * day;
  const struct {
    qint64 length;
    URelativeDateTimeUnit unit;
  } units[] = {{year, UDAT_REL_UNIT_YEAR}, {month, UDAT_REL_UNIT_MONTH}, {week, UDAT_REL_UNIT_WEEK},
               {day, UDAT_REL_UNIT_DAY},   {hour, UDAT_REL_UNIT_HOUR},   {minute, UDAT_REL_UNIT_MINUTE}};
  qint64 count = seconds / minute;
  URelativeDateTimeUnit unit = UDAT_REL_UNIT_MINUTE;
  for (const auto& candidate : units) {
    if (seconds >= candidate.length) {
      count = seconds / candidate.length;
      unit = candidate.unit;
      break;
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<URelativeDateTimeFormatter, decltype(&ureldatefmt_close)> format(
      ureldatefmt_open(icuLocaleName(locale).constData(), nullptr, UDAT_STYLE_SHORT, UDISPCTX_CAPITALIZATION_NONE,
                       &status),
      &ureldatefmt_close);
  if (U_FAILURE(status) || !format) return abbreviatedDate(instant, locale);
  UChar buffer[128];
  status = U_ZERO_ERROR;
  const int32_t length =
      ureldatefmt_formatNumeric(format.get(), -double(count), unit, buffer, int32_t(std::size(buffer)), &status);
  if (U_FAILURE(status) || length <= 0) return abbreviatedDate(instant, locale);
  return QString(reinterpret_cast<const QChar*>(buffer), length);
}

}  // namespace DateFormatting
