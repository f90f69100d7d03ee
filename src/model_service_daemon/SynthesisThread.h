#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

// One long-lived thread that runs the service's syntheses one after another, whichever connection
// asks. Flite runs one synthesis at a time in any case, and a voice's first synthesis on a thread
// costs it about twice the processor time of the next ones: a thread per request paid that every
// time.
class SynthesisThread {
 public:
  SynthesisThread();
  ~SynthesisThread();
  SynthesisThread(const SynthesisThread&) = delete;
  SynthesisThread& operator=(const SynthesisThread&) = delete;

  // Runs `work` on the thread after what is queued before it and returns its value.
  template <typename Work>
  auto run(Work work) -> decltype(work()) {
    std::packaged_task<decltype(work())()> task(std::move(work));
    auto result = task.get_future();
    post([&task] { task(); });
    return result.get();
  }

  // Queues `job` without waiting for it.
  void post(std::function<void()> job);

 private:
  void loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};
