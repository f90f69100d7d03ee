#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class PdfRenderCookie;

// What one run of the engine over a page's content (reading its text, recording or drawing it)
// may take: time from its start, and the engine's memory allocated on the threads that do it,
// less what they give back. A file of a few kilobytes can ask for minutes and gigabytes (a
// content stream compressed twice that expands to millions of drawing operations). Past either
// limit the budget stops the run through the engine's own means: the cookies it watches are
// cancelled, which the engine reads between two operations, and the allocator refuses what no
// longer fits, which the engine reports as an error. The caller then reads outcome().
//
// A budget lives as long as the run it measures, on any thread.
class PdfWorkBudget {
 public:
  enum class Share {
    // One turn under a document lock the window shares, or on the window's own thread: a page
    // that needs more is read elsewhere, away from the window.
    turn,
    // A page's whole run, in the background: a page that needs more is too heavy.
    whole,
  };
  struct Limits {
    std::chrono::milliseconds time;
    std::size_t memoryBytes;

    bool operator==(const Limits&) const = default;
  };
  enum class Outcome { within, outOfTime, outOfMemory };

  static Limits defaultLimits(Share share);
  static Limits limits(Share share);
  // Replaces a share's limits, for the runs under way (still counted from their start) and those
  // to come. For tests, which make a page heavy or light at the moment they choose.
  static void setLimits(Share share, Limits limits);

  explicit PdfWorkBudget(Share share);
  ~PdfWorkBudget();
  PdfWorkBudget(const PdfWorkBudget&) = delete;
  PdfWorkBudget& operator=(const PdfWorkBudget&) = delete;

  Share share() const { return share_; }

  // While one lives, `cookie` is cancelled when the budget runs out (at once if it has).
  class Watch {
   public:
    Watch(PdfWorkBudget& budget, const PdfRenderCookie& cookie);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

   private:
    PdfWorkBudget& budget_;
    const PdfRenderCookie& cookie_;
  };
  Outcome outcome() const { return Outcome(outcome_.load()); }
  bool exceeded() const { return outcome() != Outcome::within; }
  // What the threads charging it hold now, net: this thread's exactly, each other's to within the
  // megabyte it counts before it tells the budget.
  std::int64_t usedBytes() const;

  // While one lives, what the engine allocates on this thread counts against the budget. Scopes
  // nest; the innermost counts.
  class Charge {
   public:
    explicit Charge(PdfWorkBudget& budget);
    ~Charge();
    Charge(const Charge&) = delete;
    Charge& operator=(const Charge&) = delete;

   private:
    PdfWorkBudget* previous_;
  };

  // For the engine's allocators, on the allocating thread, at every block: inline, and touching
  // nothing shared until this thread has counted another megabyte. Whether a budget is charged.
  static bool charging() { return charged_.budget != nullptr; }
  // Whether `bytes` more fit the budget charged on this thread (true without one); a refusal
  // stops that budget.
  static bool admits(std::size_t bytes) {
    const ThreadCharge& charge = charged_;
    if (!charge.budget) return true;
    if (bytes <= std::size_t(sayEvery) && std::int64_t(bytes) <= charge.room - charge.unsaid) return true;
    return admitsAfterSaying(bytes);
  }
  // Bytes taken (positive) or given back (negative) on this thread.
  static void count(std::int64_t bytes) {
    ThreadCharge& charge = charged_;
    if (!charge.budget) return;
    charge.unsaid += bytes;
    if (charge.unsaid >= sayEvery || charge.unsaid <= -sayEvery) sayCharged();
  }

 private:
  friend struct PdfWorkWatchdog;
  // The first limit passed counts; later ones change nothing.
  void stop(Outcome why);
  // The budget charged on this thread; what this thread counted for it that the budget has not
  // been told yet (the threads drawing bands of one render share a budget, and a shared count
  // changed at every block would be fought over); and the room the budget had left when this
  // thread last told it.
  struct ThreadCharge {
    PdfWorkBudget* budget;
    std::int64_t unsaid;
    std::int64_t room;
  };
  static inline thread_local ThreadCharge charged_{};
  static constexpr std::int64_t sayEvery = std::int64_t(1) << 20;
  // Tells the budget charged on this thread what this thread counted for it since it last did,
  // and takes the room it has left.
  static void sayCharged();
  static bool admitsAfterSaying(std::size_t bytes);

  const Share share_;
  const std::chrono::steady_clock::time_point start_;
  std::atomic<int> outcome_{int(Outcome::within)};
  std::atomic<std::int64_t> used_{0};
  std::mutex cookiesMutex_;
  std::vector<const PdfRenderCookie*> cookies_;
};
