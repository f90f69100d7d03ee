#include "platform/pdf/PdfWorkBudget.h"

#include "platform/pdf/PdfRenderCookie.h"

#include <algorithm>
#include <condition_variable>
#include <optional>
#include <thread>
#include <utility>

namespace {
// A page of a long manual is recorded in milliseconds, a dense map or a scanned page in a few
// hundred; longer than this under the lock the window shares, and the window would wait for it.
constexpr std::chrono::milliseconds turnTime{300};
// The slowest pages that are still worth the wait (large maps, pages of many pictures) draw in a
// few seconds.
constexpr std::chrono::milliseconds wholeTime{8000};
// A scanned page at 600 dpi decodes to about 100 MB and a detailed drawing records a few tens;
// beyond this a page would take the machine's memory from everything else. The same for a turn:
// memory is no reason to read a page elsewhere.
constexpr std::size_t pageMemory = std::size_t(384) << 20;

struct ShareLimits {
  std::atomic<std::int64_t> milliseconds;
  std::atomic<std::size_t> memoryBytes;
};
ShareLimits& limitsOf(PdfWorkBudget::Share share) {
  static ShareLimits turn{turnTime.count(), pageMemory};
  static ShareLimits whole{wholeTime.count(), pageMemory};
  return share == PdfWorkBudget::Share::turn ? turn : whole;
}
}  // namespace

// Stops the budgets whose time is up: one thread for every budget of the process, asleep until
// the earliest deadline.
struct PdfWorkWatchdog {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<PdfWorkBudget*> running;
  // The deadline the watchdog sleeps until; none while it waits for a budget.
  std::optional<std::chrono::steady_clock::time_point> asleepUntil;
  bool ending = false;
  std::thread thread;

  static PdfWorkWatchdog& shared() {
    static PdfWorkWatchdog watchdog;
    return watchdog;
  }

  ~PdfWorkWatchdog() {
    {
      std::lock_guard lock(mutex);
      ending = true;
    }
    changed.notify_all();
    if (thread.joinable()) thread.join();
  }

  void add(PdfWorkBudget* budget) {
    bool sooner = false;
    {
      std::lock_guard lock(mutex);
      running.push_back(budget);
      if (!thread.joinable()) thread = std::thread([this] { run(); });
      // Budgets of one share end in the order they began: the watchdog is woken only when this one
      // ends before the deadline it sleeps until (a page is read or drawn this way many times a
      // second).
      const auto deadline = budget->start_ + PdfWorkBudget::limits(budget->share_).time;
      sooner = !asleepUntil || deadline < *asleepUntil;
    }
    if (sooner) changed.notify_all();
  }

  // Once it returns, the watchdog no longer touches the budget.
  void remove(PdfWorkBudget* budget) {
    std::lock_guard lock(mutex);
    std::erase(running, budget);
  }

  void limitsChanged() {
    // Through the lock: a watchdog looking at the old limits is then asleep when told.
    { const std::lock_guard lock(mutex); }
    changed.notify_all();
  }

  void run() {
    std::unique_lock lock(mutex);
    while (!ending) {
      const auto now = std::chrono::steady_clock::now();
      std::optional<std::chrono::steady_clock::time_point> next;
      for (PdfWorkBudget* budget : running) {
        if (budget->exceeded()) continue;
        const auto deadline = budget->start_ + PdfWorkBudget::limits(budget->share_).time;
        if (deadline <= now) {
          budget->stop(PdfWorkBudget::Outcome::outOfTime);
        } else if (!next || deadline < *next) {
          next = deadline;
        }
      }
      // Woken early by a budget that ends sooner and by every change of limits.
      asleepUntil = next;
      if (next) {
        changed.wait_until(lock, *next);
      } else {
        changed.wait(lock);
      }
    }
  }
};

PdfWorkBudget::Limits PdfWorkBudget::defaultLimits(Share share) {
  return share == Share::turn ? Limits{turnTime, pageMemory} : Limits{wholeTime, pageMemory};
}

PdfWorkBudget::Limits PdfWorkBudget::limits(Share share) {
  const ShareLimits& of = limitsOf(share);
  return {std::chrono::milliseconds(of.milliseconds.load()), of.memoryBytes.load()};
}

void PdfWorkBudget::setLimits(Share share, Limits limits) {
  ShareLimits& of = limitsOf(share);
  of.milliseconds.store(std::max<std::int64_t>(0, limits.time.count()));
  of.memoryBytes.store(limits.memoryBytes);
  PdfWorkWatchdog::shared().limitsChanged();
}

PdfWorkBudget::PdfWorkBudget(Share share) : share_(share), start_(std::chrono::steady_clock::now()) {
  // No time at all is past at once, not when the watchdog next looks.
  if (limits(share_).time.count() <= 0) stop(Outcome::outOfTime);
  PdfWorkWatchdog::shared().add(this);
}

PdfWorkBudget::~PdfWorkBudget() { PdfWorkWatchdog::shared().remove(this); }

PdfWorkBudget::Watch::Watch(PdfWorkBudget& budget, const PdfRenderCookie& cookie) : budget_(budget), cookie_(cookie) {
  std::lock_guard lock(budget_.cookiesMutex_);
  budget_.cookies_.push_back(&cookie_);
  if (budget_.exceeded()) cookie_.cancel();
}

PdfWorkBudget::Watch::~Watch() {
  std::lock_guard lock(budget_.cookiesMutex_);
  std::erase(budget_.cookies_, &cookie_);
}

void PdfWorkBudget::stop(Outcome why) {
  int expected = int(Outcome::within);
  if (!outcome_.compare_exchange_strong(expected, int(why))) return;
  std::lock_guard lock(cookiesMutex_);
  for (const PdfRenderCookie* cookie : cookies_) cookie->cancel();
}

void PdfWorkBudget::sayCharged() {
  ThreadCharge& charge = charged_;
  if (!charge.budget) return;
  const std::int64_t said = std::exchange(charge.unsaid, 0);
  const std::int64_t used = charge.budget->used_.fetch_add(said) + said;
  const auto limit = std::int64_t(
      std::min<std::size_t>(limitsOf(charge.budget->share_).memoryBytes.load(), std::size_t(INT64_MAX / 2)));
  charge.room = limit - std::max<std::int64_t>(0, used);
}

std::int64_t PdfWorkBudget::usedBytes() const { return used_.load() + (charged_.budget == this ? charged_.unsaid : 0); }

PdfWorkBudget::Charge::Charge(PdfWorkBudget& budget) : previous_(charged_.budget) {
  sayCharged();
  charged_.budget = &budget;
  sayCharged();
}

PdfWorkBudget::Charge::~Charge() {
  sayCharged();
  charged_.budget = previous_;
  sayCharged();
}

bool PdfWorkBudget::admitsAfterSaying(std::size_t bytes) {
  sayCharged();
  const ThreadCharge& charge = charged_;
  if (bytes <= std::size_t(std::max<std::int64_t>(0, charge.room))) return true;
  charge.budget->stop(Outcome::outOfMemory);
  return false;
}
