#pragma once

#include "base/Clock.h"
#include "base/Store.h"
#include "speed_reader/SpeedReadWord.h"
#include "speed_reader/SpeedReaderSessionRuntime.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class PhraseTagger;

// One pass of the speed reader over the units in its store, while the reader is shown: which unit
// is on screen, whether the timer plays it on, the session's times for its figures, and how
// narration drives it when voice sync is on. Positions are in the display units: the store's
// units, or their phrases while phrase grouping (auto mode) is on. Main thread only.
class SpeedReaderSession : public Store {
  Q_OBJECT
 public:
  using TimePoint = Clock::TimePoint;

  // Seconds: the ticker's interval; the wait before the first unit may move after a restart,
  // before a resumed session moves on, after a step, and before playback goes on on a new page.
  static constexpr double tickInterval = 0.02;
  static constexpr double restartDelay = 0.15;
  static constexpr double resumeDelay = 0.02;
  static constexpr double stepDelay = 0.03;
  static constexpr double pageChangeResumeDelay = 0.12;
  // A spoken share this close to the whole, with narration stopped, ends the session.
  static constexpr double narrationFinishedShare = 0.9995;

  // `tagger` groups phrases in auto mode (the language tagger when none).
  explicit SpeedReaderSession(SpeedReaderSessionRuntime runtime, Clock& clock = Clock::shared(),
                              const PhraseTagger* tagger = nullptr, QObject* parent = nullptr);
  ~SpeedReaderSession() override;

  // The reader came on screen: auto mode is taken from the setting, the session restarts paused
  // and the ticker runs until disappear().
  void appear();
  void disappear();
  // The ticker alone, for a reader shown again without a new session (its window restored).
  void startTicking();
  bool ticking() const { return ticker_ != nullptr; }

  int index() const { return index_; }
  bool playing() const { return playing_; }
  bool completed() const { return completed_; }
  TimePoint nextTickAt() const { return nextTickAt_; }
  std::optional<TimePoint> sessionStartAt() const { return sessionStartAt_; }
  std::optional<TimePoint> pausedAt() const { return pausedAt_; }
  double pausedTotal() const { return pausedTotal_; }
  std::optional<TimePoint> completedAt() const { return completedAt_; }
  // The narrated page the session has asked the application to load.
  std::optional<int> pendingVoicePage() const { return pendingVoicePage_; }
  // Continuous reading turned the page: play on once its units arrive.
  bool resumeAfterPageChange() const { return resumeAfterPageChange_; }
  // Entry i: the share of the whole text's weight that ends with display unit i.
  const QList<double>& syncCumWeights() const { return syncCumWeights_; }

  // The units shown, derived once per load of the store and auto mode.
  const QList<SpeedReadWord>& displayUnits() const;
  // The unit at the clamped index; none without units.
  const SpeedReadWord* currentUnit() const;
  // Voice sync is on and narration audio is loaded: narration drives the units.
  bool voiceSyncActive() const;
  // What Play/Pause shows: narration playing while voice sync is active, else the timer.
  bool isPlaybackActive() const;
  bool isSpeedReaderActive() const;

  // Back to the first unit, paused, with new session times.
  void restartSession();
  // One tick of the ticker at `date`: narration picks the unit, or the timer moves on when due.
  void handleTick(TimePoint date);
  // The narration part of a tick; true when narration chose the unit and the timer must not run.
  bool syncWithNarration();
  // The next unit after the delay of the one left; at the last, the next page with continuous
  // reading, else the end.
  void advance();
  // Play or pause: narration while voice sync is active; restart once complete.
  void togglePlayback();
  // Closes the reader ("Closed speed reader"); the session and narration stay as they are.
  void closeReader();
  // A quiz of six mixed questions over the session's text; nothing for a blank text.
  void quizThisPassage();

  // "mm:ss" left at the rate, counting the unit shown; minutes are not capped.
  QString remainingTimeText() const;
  // The completion figures: source words read, the active time as "mm:ss", and the store's units
  // per minute of that time (at least one second).
  int completedWordCount() const;
  QString elapsedText() const;
  int effectiveWordsPerMinute() const;
  // Seconds read: from the start to the end, the pause or now, less the time paused; at least 0.
  double activeElapsedSeconds() const;

  // The narration table and its two mappings (over syncCumWeights as it stands).
  void rebuildSyncWeights();
  int unitIndexForNarrationFraction(double fraction) const;
  double narrationFractionForUnit(int unitIndex) const;
  // Narration to the start of a unit (the table rebuilt first when stale); clears completion.
  void seekNarration(int unitIndex);

  // Moves by units, clamped; clears completion. Narration follows while voice sync is active.
  void step(int by);
  // Reloads the reader on the page `by` pages from the range's first page, at the same rate; voice
  // sync, when on, carries over to the new page.
  void stepPage(int by);

  // The rate by `by` words per minute within 120 ... 900; with voice sync on, a quarter step of the
  // narration rate instead (down for a delta below 1).
  void adjustRate(int by);
  void stepNarrationRate(int step);
  // The filled share of the progress track, and a press or drag at `location` on a track `width`
  // wide: the unit there is shown (narration sought to it while voice sync is active), play or
  // pause unchanged.
  double progressFraction() const;
  void seek(double location, double width);
  // Continuous reading: with voice sync on, narration's own (which reports itself) and the reader's
  // flag then copied from it; otherwise the reader's flag. The button's form reports the new state
  // without voice sync; the key's says nothing.
  void toggleContinuous();
  void toggleContinuousReading();
  // What the continuous button shows: narration's flag while voice sync is on.
  bool continuousShown() const;

 private:
  void storeChanged();
  void newRange();
  // Continuous reading at the end of the range: the next page after it that has words.
  void continueAfterRange();
  // Shows and loads one page; whether the store took a new load.
  bool loadPage(int page);
  void complete();
  int unitCount() const { return int(displayUnits().size()); }
  double secondsSince(TimePoint from) const;
  TimePoint after(double seconds) const;

  SpeedReaderSessionRuntime runtime_;
  Clock& clock_;
  const PhraseTagger* tagger_;
  std::unique_ptr<Clock::RepeatingTimer> ticker_;

  int index_ = 0;
  bool playing_ = false;
  bool completed_ = false;
  TimePoint nextTickAt_;
  std::optional<TimePoint> sessionStartAt_;
  std::optional<TimePoint> pausedAt_;
  double pausedTotal_ = 0;
  std::optional<TimePoint> completedAt_;
  std::optional<int> pendingVoicePage_;
  bool resumeAfterPageChange_ = false;
  QList<double> syncCumWeights_;

  // The load of the store this session was started on.
  quint64 sessionLoad_ = 0;
  // The display units and what they were derived from.
  struct UnitsCache {
    quint64 load = 0;
    bool autoMode = false;
    bool valid = false;
    QList<SpeedReadWord> units;
    // Units that are not page markers, and the source tokens they stand for.
    int tokenUnits = 0;
    int sourceWords = 0;
  };
  const UnitsCache& units() const;
  mutable UnitsCache unitsCache_;
};
