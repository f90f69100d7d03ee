#pragma once

#include "base/Store.h"

#include <QString>

// Auto-scroll as the window shows it: whether its control is open, whether the page is moving
// now and the pace in pages per minute. `playing` and the pace follow what the viewport really
// does (its state handler writes them); the open and close actions set `visible`. The pace
// survives closing, so the next opening starts where the last one left off. Main thread only.
class AutoScrollStore : public Store {
  Q_OBJECT
 public:
  static constexpr double minimumPagesPerMinute = 0.1;
  static constexpr double maximumPagesPerMinute = 10;
  // One step slower or faster.
  static constexpr double stepPagesPerMinute = 0.1;

  explicit AutoScrollStore(QObject* parent = nullptr) : Store(parent) {}

  bool visible() const { return visible_; }
  void setVisible(bool value) { assign(visible_, value); }
  bool playing() const { return playing_; }
  void setPlaying(bool value) { assign(playing_, value); }
  double pagesPerMinute() const { return pagesPerMinute_; }
  void setPagesPerMinute(double value) { assign(pagesPerMinute_, value); }

  // How a pace is written everywhere: rounded to tenths (halves away from zero), a whole
  // number without its decimal point ("2"), anything else with one decimal ("0.3").
  static QString rateText(double pagesPerMinute);

 private:
  bool visible_ = false;
  bool playing_ = false;
  double pagesPerMinute_ = 1.0;
};
