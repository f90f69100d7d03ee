#pragma once

#include "base/Clock.h"
#include "persistence/FailureReporter.h"

#include <QStringList>

#include <future>
#include <memory>

class Database;

// The application's database opened ahead, on a thread of its own, while a launch makes its
// window: the first Database::openDefault with the same clock takes it, and what its opening
// had to report (a temporary data folder, a failed open) is reported then, to that caller's
// reporter. At most one is live at a time.
class DatabaseOpenAhead {
 public:
  explicit DatabaseOpenAhead(Clock& clock = Clock::shared());
  // Waits for the opening; a database nobody took is closed.
  ~DatabaseOpenAhead();
  DatabaseOpenAhead(const DatabaseOpenAhead&) = delete;
  DatabaseOpenAhead& operator=(const DatabaseOpenAhead&) = delete;

  // For Database::openDefault: the database opened ahead with `clock`, once, after reporting to
  // `report` what its opening found; none when there is none (or it was taken). Any thread.
  static std::unique_ptr<Database> take(const FailureReporter& report, Clock& clock);

 private:
  struct Opened {
    std::unique_ptr<Database> database;
    QList<StatusSentence> reports;
  };
  Clock& clock_;
  std::future<Opened> opened_;
};
