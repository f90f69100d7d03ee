#pragma once

#include "app/state/StatusStore.h"

#include <functional>

// Where persistence says what the user must know (a lost database, a temporary data folder):
// one plain sentence per call, with its point for a toast's one line when it is long. Persistence
// never depends on the application state; the application hands it a reporter, usually
// statusReporter() of its status channel.
using FailureReporter = std::function<void(const StatusSentence& sentence)>;

// Reports a failure on the status channel (the status line, the history and the failure's toast),
// on the store's own thread; does nothing once the store is gone.
FailureReporter statusReporter(StatusStore* status);
