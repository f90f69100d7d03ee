/*
 * Turns instants into one fixed UTC text form and reads that form back, first by its shape and
 * then by its calendar and clock values.
 */
#include "base/InternetDateTime.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace InternetDateTime {

QString toText(const QDateTime& instant) {
  if (!instant.isValid()) return {};
  const QDateTime utc = instant.toUTC();
  const QTime time = utc.time();
  // Rebuilding the time from hour, minute and second drops the milliseconds: 09:15:02.900 becomes
  // 09:15:02, never rounded up.
  const QDateTime whole(utc.date(), QTime(time.hour(), time.minute(), time.second()), QTimeZone::utc());
  return whole.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<QDateTime> fromText(const QString& text) {
  static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})Z$"));
  const QRegularExpressionMatch match = form.match(text);
  if (!match.hasMatch()) return std::nullopt;
  auto part = [&](int index) { return match.capturedView(index).toInt(); };
  const QDate date(part(1), part(2), part(3));
  // QTime refuses hour 24 and second 60 on its own.
  const QTime time(part(4), part(5), part(6));
  // The pattern checks digits only, so 2026-02-30 matches it and is refused here.
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  return QDateTime(date, time, QTimeZone::utc());
}

}  // namespace InternetDateTime
