#include "base/Error.h"
#include "model_service/BlockingWork.h"
#include "support/Waiting.h"

#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

TEST(BlockingWorkTest, HandsBackTheFunctionsValueOrErrorFromAnotherThread) {
  QThread* const main = QThread::currentThread();
  // The value: whether the work ran off the calling thread.
  auto work = [main](bool succeed) -> Result<int> {
    if (!succeed) return fail("disk on fire");
    return QThread::currentThread() != main ? 1 : 0;
  };
  const auto ok = QCoro::waitFor(BlockingWork::run([&] { return work(true); }));
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 1) << "the work must not run on the calling thread";
  const auto failed = QCoro::waitFor(BlockingWork::run([&] { return work(false); }));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "disk on fire");
}

TEST(BlockingWorkTest, BlockedCallsRunSideBySide) {
  // Each call blocks until both are running; on a queue that ran them one at a time, the first
  // would give up waiting for the second and report false.
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
  auto rendezvous = [&] {
    std::unique_lock lock(mutex);
    ++running;
    changed.notify_all();
    return changed.wait_for(lock, std::chrono::milliseconds(hangBoundMs), [&] { return running >= 2; });
  };
  auto first = BlockingWork::run(rendezvous);
  auto second = BlockingWork::run(rendezvous);
  EXPECT_TRUE(QCoro::waitFor(first));
  EXPECT_TRUE(QCoro::waitFor(second));
}
