#pragma once

#include <QString>

#include <functional>

class StatusStore;

// Where persistence says what the user must know (a lost database, a temporary data folder):
// one plain sentence per call. Persistence never depends on the application state; the
// application hands it a reporter, usually statusReporter() of its status channel.
using FailureReporter = std::function<void(const QString& sentence)>;

// Reports a failure on the status channel (the status line, the history and the failure's toast),
// on the store's own thread; does nothing once the store is gone.
FailureReporter statusReporter(StatusStore* status);
