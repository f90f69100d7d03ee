#pragma once

#include <QString>

// A session time as users read it, "m:ss": whole minutes without leading zeros (never wrapped into
// hours), then two-digit seconds.
inline QString liveClockText(qint64 ms) {
  const qint64 minutes = ms / 60000;
  const qint64 seconds = ms / 1000 - minutes * 60;
  return QStringLiteral("%1:%2").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
}
