#pragma once

#include "base/Error.h"

#include <QDateTime>
#include <QString>

// The reading-activity log: one compact JSON line per page read for a while, appended to a file
// shared with other programs of the desktop, and never read back here.

// $HOME/.local/share/activity/events.jsonl. Follows HOME as it is now.
QString readingActivityLogURL();

// Appends {"app","at","bookTitle","documentId","kind":"page-read","page","seconds"} (keys sorted,
// "/" escaped) and a line feed. An empty id, a page below 1 or no time writes nothing. The file
// is created when missing and only ever appended to.
Result<void> appendReadingActivity(const QString& documentId, const QString& bookTitle, int page, double seconds,
                                   const QString& to, const QDateTime& at);
