#pragma once

#include "base/Error.h"

#include <QDateTime>
#include <QString>

// A data file that could not be decoded is never written over: before the first save it is moved
// aside in its folder as "<name>.unreadable-<yyyyMMdd-HHmmss>", so what the reader had stays on
// disk for them to recover. Returns the new path. Callable from any thread.
Result<QString> moveUnreadableFileAside(const QString& path, const QDateTime& at);
