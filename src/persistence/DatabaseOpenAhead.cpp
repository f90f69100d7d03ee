/*
 * Runs the default database's opening on another thread and keeps the result, with the sentences
 * it reported, in a future that can be emptied once. The static take finds the live object through
 * a pointer guarded by a mutex.
 */
#include "persistence/DatabaseOpenAhead.h"

#include "persistence/Database.h"

#include <mutex>

namespace {
std::mutex databaseAheadMutex;
DatabaseOpenAhead* liveDatabaseAhead = nullptr;
}  // namespace

DatabaseOpenAhead::DatabaseOpenAhead(Clock& clock) : clock_(clock) {
  opened_ = std::async(std::launch::async, [&clock] {
    auto reports = std::make_shared<QList<StatusSentence>>();
    // Kept, not reported from this thread: the taker reports them where it wants them.
    std::unique_ptr<Database> database =
        Database::openDefaultNow([reports](const StatusSentence& sentence) { reports->append(sentence); }, clock);
    return Opened{std::move(database), *reports};
  });
  // Published only once opened_ is set, so take never meets a half-built object.
  std::lock_guard lock(databaseAheadMutex);
  liveDatabaseAhead = this;
}

DatabaseOpenAhead::~DatabaseOpenAhead() {
  {
    std::lock_guard lock(databaseAheadMutex);
    if (liveDatabaseAhead == this) liveDatabaseAhead = nullptr;
  }
  // Not valid once taken, and waiting on such a future is undefined.
  if (opened_.valid()) opened_.wait();
}

std::unique_ptr<Database> DatabaseOpenAhead::take(const FailureReporter& report, Clock& clock) {
  std::future<Opened> opened;
  {
    std::lock_guard lock(databaseAheadMutex);
    if (!liveDatabaseAhead || &liveDatabaseAhead->clock_ != &clock || !liveDatabaseAhead->opened_.valid())
      return nullptr;
    // Moving the future out under the lock lets one caller win; the wait below then holds no lock.
    opened = std::move(liveDatabaseAhead->opened_);
  }
  Opened result = opened.get();
  if (report) {
    for (const StatusSentence& sentence : result.reports) report(sentence);
  }
  // What goes wrong from here on is said to the taker too.
  if (result.database) result.database->setFailureReporter(report);
  return std::move(result.database);
}
