#include "platform/DateFormatting.h"

#include <unicode/udat.h>

#include <memory>

namespace DateFormatting {

namespace {
QString formatInstant(const QDateTime& instant, UDateFormatStyle timeStyle, const QLocale& locale,
                      const QTimeZone& zone) {
  if (!instant.isValid()) return QString();
  const QByteArray localeName = locale.language() == QLocale::C ? QByteArray("en_US_POSIX") : locale.name().toUtf8();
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

}  // namespace DateFormatting
