#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The one date form of the live session files (and of other files whose readers expect it):
// ISO 8601 internet date-time in UTC with whole seconds and the zone written as "Z",
// "2026-03-01T09:15:02Z". Writing drops any fraction of a second; reading takes that form and no
// other, so a date written in any other way makes its record unreadable.
namespace InternetDateTime {

// An invalid instant gives empty text, which no reader takes back.
QString toText(const QDateTime& instant);
std::optional<QDateTime> fromText(const QString& text);

}  // namespace InternetDateTime
