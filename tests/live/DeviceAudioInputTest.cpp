/*
 * Runs device audio recording against a fake sound server, to pin down which thread waits for the
 * server and what a stop leaves behind. The input opens its stream through ThreadNotingBackend,
 * which notes the calling thread, raises a flag and may block on a gate before it passes the call
 * to the fake. One test lets a start run through; the other stops it at the gate. The gate must be
 * set before the start, since openRecord reads it without a lock.
 */
#include "live/LiveCaptureInputs.h"
#include "support/FakeCaptureBackend.h"
#include "support/Waiting.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

namespace {

// The fake sound server, noting the thread each stream is opened on; a gate holds the next open
// until the test lets it go, as a slow server would.
class ThreadNotingBackend final : public CaptureBackend {
 public:
  explicit ThreadNotingBackend(std::shared_ptr<FakeCaptureBackend> server) : server_(std::move(server)) {}

  std::optional<CaptureSource> defaultSource() override { return server_->defaultSource(); }
  std::optional<QString> defaultSinkName() override { return server_->defaultSinkName(); }
  std::optional<CaptureSource> source(const QString& name) override { return server_->source(name); }
  std::expected<std::unique_ptr<CaptureStream>, CaptureStreamFailure> openRecord(const QString& sourceName,
                                                                                 CaptureFormat format,
                                                                                 BufferHandler onBuffer,
                                                                                 EndedHandler ended) override {
    {
      // The lock ends before the gate wait, so threads() does not block while an open is held.
      const std::lock_guard lock(mutex_);
      openThreads.push_back(QThread::currentThread());
    }
    // Raised before the wait, so a test that sees it knows the open has been entered.
    opening = true;
    if (gate) gate->wait();
    return server_->openRecord(sourceName, format, std::move(onBuffer), std::move(ended));
  }
  int addEventListener(EventHandler handler) override { return server_->addEventListener(std::move(handler)); }
  void removeEventListener(int id) override { server_->removeEventListener(id); }

  // Hands out a copy made under the lock, so callers can loop over it without holding the mutex.
  std::vector<QThread*> threads() {
    const std::lock_guard lock(mutex_);
    return openThreads;
  }

  std::atomic<bool> opening = false;
  // When empty, opens go straight through.
  std::optional<std::shared_future<void>> gate;

 private:
  std::shared_ptr<FakeCaptureBackend> server_;
  std::mutex mutex_;
  std::vector<QThread*> openThreads;
};

class DeviceAudioInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server->setSource(QStringLiteral("speakers.monitor"), {48000, 2});
    server->setDefaultSink(QStringLiteral("speakers"));
  }
  QUrl part() const { return QUrl::fromLocalFile(folder.filePath(QStringLiteral("device-audio.m4a"))); }

  QTemporaryDir folder;
  // The order matters: backend is built from server and input from backend, and they are destroyed
  // in reverse.
  std::shared_ptr<FakeCaptureBackend> server = std::make_shared<FakeCaptureBackend>();
  std::shared_ptr<ThreadNotingBackend> backend = std::make_shared<ThreadNotingBackend>(server);
  std::unique_ptr<LiveDeviceAudioInput> input = makeDeviceAudioInput(backend, [] { return 1.0; });
};

}  // namespace

// Starting device audio waits on the sound server; the window must not wait with it.
TEST_F(DeviceAudioInputTest, StartingWaitsOnTheSoundServerOffTheMainThread) {
  const Result<void> started = QCoro::waitFor(input->start(part()));
  ASSERT_TRUE(started) << started.error().message.toStdString();
  EXPECT_TRUE(input->isRecording());
  // With an empty list the loop below would pass without checking anything.
  ASSERT_FALSE(backend->threads().empty());
  for (QThread* thread : backend->threads()) EXPECT_NE(thread, QThread::currentThread());
  input->stop();
  EXPECT_FALSE(input->isRecording());
  EXPECT_TRUE(server->openStreams().empty());
}

// A stop while the server is still answering neither waits for it nor leaves a stream behind.
TEST_F(DeviceAudioInputTest, AStopWhileTheStartWaitsEndsWhatTheStartOpens) {
  std::promise<void> release;
  backend->gate = release.get_future().share();
  // Not waited for here, because the open cannot finish until release is set further down.
  auto starting = input->start(part());
  ASSERT_TRUE(waitUntil([this] { return backend->opening.load(); }));
  // The gate is still shut, so a stop that waited for the open would hang the test.
  input->stop();
  EXPECT_FALSE(input->isRecording());
  release.set_value();
  const Result<void> started = QCoro::waitFor(std::move(starting));
  EXPECT_FALSE(started) << "the start reports that it was stopped";
  EXPECT_FALSE(input->isRecording());
  EXPECT_TRUE(server->openStreams().empty());
}
