#pragma once

#include "app/state/UIStore.h"
#include "persistence/Database.h"
#include "support/ManualClockFixture.h"
#include "threads/PassageThreadController.h"
#include "threads/PassageThreadStore.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <memory>

// An in-memory database under a manual clock, the store showing one document's threads and the
// controller writing to both.
class ThreadsTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    database = std::make_unique<Database>(QStringLiteral(":memory:"), FailureReporter{}, clock);
    controller.setDatabase(database.get());
    controller.loadThreads(documentId, store);
  }

  // A thread written and added as every creator adds one, a second after the one before.
  PassageThread thread(int pageIndex, const QString& quote, const QString& document = QStringLiteral("doc")) {
    advance(1);
    std::optional<PassageThread> made = controller.createThread(document, pageIndex, quote, store);
    EXPECT_TRUE(made) << quote.toStdString();
    return made.value_or(PassageThread{});
  }

  QList<QString> storeIds() const {
    QList<QString> ids;
    for (const PassageThread& t : store.threads()) ids << t.id;
    return ids;
  }

  // Every write of the connection fails from now on, as a full disk would.
  void makeWritesFail() { sqlite3_exec(database->handle(), "PRAGMA query_only = ON;", nullptr, nullptr, nullptr); }

  const QString documentId = QStringLiteral("doc");
  std::unique_ptr<Database> database;
  PassageThreadStore store;
  PassageThreadController controller{clock};
};
