/*
 * Plays the store's units one at a time. A repeating tick moves index_ on when the current delay
 * has run out or, with voice sync on, derives it from how far the narration has come. The units
 * are built on demand from the store and cached, grouped into phrases in auto mode. A new load
 * count in the store restarts the session, which is also how page changes arrive: loadPage asks
 * for them through runtime callbacks, and resumeAfterPageChange_ carries playback over the
 * restart. Ticks run between appear and disappear.
 */
#include "speed_reader/SpeedReaderSession.h"

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "base/Graphemes.h"
#include "documents/tabs/DocumentStore.h"
#include "persistence/SettingsStore.h"
#include "speed_reader/PhraseGrouping.h"
#include "speed_reader/SpeedReaderStore.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// Rounds to the nearest whole clock duration; a plain cast would cut the fraction off.
Clock::Duration sessionSeconds(double seconds) {
  return std::chrono::round<Clock::Duration>(std::chrono::duration<double>(seconds));
}

// Source tokens a unit stands for: a phrase counts each of its tokens.
int unitTokenCount(const SpeedReadWord& unit) { return std::max(unit.sourceEndIndex - unit.sourceStartIndex + 1, 1); }

// Minutes are not folded into hours: 3725 seconds read "62:05".
QString sessionClockText(long seconds) { return QString::asprintf("%02ld:%02ld", seconds / 60, seconds % 60); }

}  // namespace

// The load count is noted before connecting, so a session already in the store does not count as a
// new range at its next change.
SpeedReaderSession::SpeedReaderSession(SpeedReaderSessionRuntime runtime, Clock& clock, const PhraseTagger* tagger,
                                       QObject* parent)
    : Store(parent), runtime_(std::move(runtime)), clock_(clock), tagger_(tagger), nextTickAt_(clock.now()) {
  if (SpeedReaderStore* store = runtime_.speedReader) {
    sessionLoad_ = store->loadCount();
    connect(store, &Store::changed, this, &SpeedReaderSession::storeChanged);
  }
}

SpeedReaderSession::~SpeedReaderSession() = default;

void SpeedReaderSession::appear() {
  SpeedReaderStore* store = runtime_.speedReader;
  // The saved mode is applied before the restart, so the first unit shown already has the right
  // grouping. Taking the load count next marks whatever was loaded while the reader was hidden as
  // seen.
  if (store && runtime_.settings) store->setAutoMode(runtime_.settings->orpAutoModeEnabled());
  if (store) sessionLoad_ = store->loadCount();
  restartSession();
  startTicking();
}

void SpeedReaderSession::startTicking() {
  // A second appear keeps the running ticker, so the index is not driven by two at once.
  if (ticker_) return;
  ticker_ = clock_.startRepeating(sessionSeconds(tickInterval), this, [this] { handleTick(clock_.now()); });
}

void SpeedReaderSession::disappear() { ticker_.reset(); }

// Grouping tags the whole text, so the units are rebuilt only for a new load or a changed mode.
// The result refers into the cache: references and the pointer from currentUnit must not be kept
// across a rebuild.
const SpeedReaderSession::UnitsCache& SpeedReaderSession::units() const {
  static const UnitsCache none;
  const SpeedReaderStore* store = runtime_.speedReader;
  if (!store) return none;
  UnitsCache& cache = unitsCache_;
  if (!cache.valid || cache.load != store->loadCount() || cache.autoMode != store->autoMode()) {
    cache.load = store->loadCount();
    cache.autoMode = store->autoMode();
    cache.units = cache.autoMode ? phraseUnits(store->words(), tagger_ ? *tagger_ : LanguagePhraseTagger::shared())
                                 : store->words();
    cache.tokenUnits = 0;
    cache.sourceWords = 0;
    for (const SpeedReadWord& unit : std::as_const(cache.units)) {
      // Markers stand for no source words. A phrase of three tokens adds one to tokenUnits and
      // three to sourceWords, the ratio remainingTimeText needs.
      if (unit.pageBoundary) continue;
      ++cache.tokenUnits;
      cache.sourceWords += unitTokenCount(unit);
    }
    cache.valid = true;
  }
  return cache;
}

const QList<SpeedReadWord>& SpeedReaderSession::displayUnits() const { return units().units; }

const SpeedReadWord* SpeedReaderSession::currentUnit() const {
  const QList<SpeedReadWord>& shown = displayUnits();
  if (shown.isEmpty()) return nullptr;
  // Turning auto mode on can shrink the list under an unchanged index_: with index 90 and 40 units
  // left, the last unit is shown.
  return &shown[std::clamp<qsizetype>(index_, 0, shown.size() - 1)];
}

// Needs loaded audio besides the store's flag. Without audio the playback controls keep driving
// the timer although sync is enabled.
bool SpeedReaderSession::voiceSyncActive() const {
  const SpeedReaderStore* store = runtime_.speedReader;
  return store && store->voiceSyncEnabled() && runtime_.narrationHasLoadedAudio && runtime_.narrationHasLoadedAudio();
}

bool SpeedReaderSession::isPlaybackActive() const {
  if (voiceSyncActive()) return runtime_.narrationPlaying && runtime_.narrationPlaying();
  return playing_;
}

bool SpeedReaderSession::isSpeedReaderActive() const {
  return runtime_.ui && runtime_.ui->activeModal() == ActiveModal::speedReader;
}

void SpeedReaderSession::restartSession() {
  const TimePoint now = clock_.now();
  assign(index_, 0);
  assign(completed_, false);
  assign(playing_, false);
  assign(completedAt_, std::nullopt);
  assign(sessionStartAt_, now);
  assign(pausedAt_, std::nullopt);
  assign(pausedTotal_, 0.0);
  assign(nextTickAt_, after(restartDelay));
  // Emptied because the sync code rebuilds the table when its size differs from the unit count,
  // and a new passage with equally many units would otherwise keep the old weights.
  assign(syncCumWeights_, QList<double>());
}

void SpeedReaderSession::storeChanged() {
  const SpeedReaderStore* store = runtime_.speedReader;
  // Changes that leave the load count alone, such as a new rate, keep place and playback.
  if (!store || store->loadCount() == sessionLoad_) return;
  sessionLoad_ = store->loadCount();
  newRange();
}

void SpeedReaderSession::newRange() {
  restartSession();
  if (!resumeAfterPageChange_) return;
  // Used up at once, so a later load that the reader picks by hand starts paused.
  resumeAfterPageChange_ = false;
  assign(playing_, true);
  assign(nextTickAt_, after(pageChangeResumeDelay));
}

void SpeedReaderSession::handleTick(TimePoint date) {
  const SpeedReaderStore* store = runtime_.speedReader;
  // When the narration gives no position, syncWithNarration returns false and the timer reads on.
  if (store && store->voiceSyncEnabled() && syncWithNarration()) return;
  if (playing_ && !completed_ && date >= nextTickAt_) advance();
}

bool SpeedReaderSession::syncWithNarration() {
  const SpeedReaderStore* store = runtime_.speedReader;
  if (!store) return false;
  const int n = unitCount();
  if (store->sourceIsPageRange() && runtime_.narrationPagePosition) {
    if (const std::optional<SpeedReaderNarrationPosition> position = runtime_.narrationPagePosition()) {
      const int page = position->page;
      // The narrated fraction covers a single page, so it can be mapped only when the range is
      // exactly that page. A range of 3 to 5 is replaced by the narrated page alone.
      if (page == store->rangeStart() && page == store->rangeEnd()) {
        assign(pendingVoicePage_, std::nullopt);
        if (syncCumWeights_.size() != n) rebuildSyncWeights();
        assign(completed_, false);
        assign(index_, unitIndexForNarrationFraction(position->fraction));
        return true;
      }
      // Narration is on another page: ask for it once, on the next turn, until it is handed over.
      if (pendingVoicePage_ != page) {
        assign(pendingVoicePage_, page);
        clock_.schedule(Clock::Duration::zero(), this, [this, page] {
          if (runtime_.followNarratedPage) runtime_.followNarratedPage(page);
          // Another page may have become pending in the meantime; that newer request is left in
          // place.
          if (pendingVoicePage_ == page) assign(pendingVoicePage_, std::nullopt);
        });
      }
      return true;
    }
  }
  if (syncCumWeights_.size() != n) rebuildSyncWeights();
  const std::optional<double> share = runtime_.spokenFraction ? runtime_.spokenFraction() : std::nullopt;
  // No spoken share yet: the caller falls back to the timer.
  if (!share) return false;
  const bool narrationPlaying = runtime_.narrationPlaying && runtime_.narrationPlaying();
  // Both conditions are needed, because near the end the last words may still be being spoken.
  if (*share >= narrationFinishedShare && !narrationPlaying) {
    // Later ticks arrive here again; setting the time once keeps the elapsed time from growing
    // after the end.
    if (!completed_) {
      assign(completed_, true);
      assign(completedAt_, clock_.now());
    }
    assign(index_, std::max(n - 1, 0));
    return true;
  }
  assign(completed_, false);
  assign(index_, unitIndexForNarrationFraction(*share));
  return true;
}

void SpeedReaderSession::advance() {
  const SpeedReaderStore* store = runtime_.speedReader;
  const SpeedReadWord* unit = currentUnit();
  if (!store || !unit) return;
  const int n = unitCount();
  // At 300 words per minute a token takes 0.2 seconds. A short word ending a sentence takes 0.2 +
  // 0.2 * 0.8 = 0.36, and a three-token phrase without a mark and with len below 14 takes 0.6.
  if (index_ < n - 1) {
    // The unit being left sets the delay: a pause earned at a sentence end is spent on the next.
    const double delay = store->autoMode() ? chunkDuration(*unit, store->wpm()) : wordDuration(*unit, store->wpm());
    // The next due time counts from now, not from the previous due time, so a late tick is not
    // followed by a burst of catching up.
    assign(index_, index_ + 1);
    assign(nextTickAt_, after(delay));
    return;
  }
  const DocumentDriverPtr driver = runtime_.documents ? runtime_.documents->driver() : nullptr;
  // With voice sync on, the narration decides which page is shown, so the timer does not turn it.
  if (store->continuousEnabled() && !store->voiceSyncEnabled() && driver &&
      store->rangeEnd() < std::max(driver->pageCount(), 1)) {
    continueAfterRange();
    return;
  }
  complete();
}

void SpeedReaderSession::complete() {
  assign(playing_, false);
  assign(completed_, true);
  assign(completedAt_, clock_.now());
}

void SpeedReaderSession::continueAfterRange() {
  const SpeedReaderStore* store = runtime_.speedReader;
  const DocumentDriverPtr driver = runtime_.documents ? runtime_.documents->driver() : nullptr;
  if (!store || !driver) return complete();
  // On from the range's last page, over pages without words: a start on one would fail and leave
  // the session waiting on its last unit for ever.
  const int pageCount = std::max(driver->pageCount(), 1);
  std::optional<int> next;
  for (int page = store->rangeEnd() + 1; page <= pageCount && !next; ++page) {
    if (!speedReadTokens(driver->text(page - 1, page - 1)).isEmpty()) next = page;
  }
  if (!next) return complete();
  // Raised before the load because the store's change can reach newRange while loadPage is still
  // running. It is lowered again on failure, or some later load would start playing by itself.
  resumeAfterPageChange_ = true;
  if (loadPage(*next)) return;
  resumeAfterPageChange_ = false;
  complete();
}

bool SpeedReaderSession::loadPage(int page) {
  SpeedReaderStore* store = runtime_.speedReader;
  if (!store) return false;
  // startOnPages returns no result, so success is read from the load count: unchanged means that
  // the start failed.
  const quint64 before = store->loadCount();
  const bool synced = store->voiceSyncEnabled();
  // The rate travels in the argument text, as "7 --wpm 400", because a start without one falls
  // back to the default rate.
  const int wpm = store->wpm();
  if (runtime_.goToPage) runtime_.goToPage(page);
  if (runtime_.startOnPages) runtime_.startOnPages(QStringLiteral("%1 --wpm %2").arg(page).arg(wpm));
  if (!runtime_.speedReader || store->loadCount() == before) return false;
  // Every start turns voice sync off; a synced reader keeps it, and narration follows the page.
  if (synced) {
    store->setVoiceSyncEnabled(true);
    if (runtime_.resumeVoiceSync) runtime_.resumeVoiceSync();
  }
  return true;
}

void SpeedReaderSession::togglePlayback() {
  // With the voice active, the narration holds the playing state and playing_ stays untouched.
  if (voiceSyncActive()) {
    if (runtime_.toggleNarration) runtime_.toggleNarration();
    return;
  }
  // After the end, the first toggle only rewinds and leaves the session paused; the next one
  // plays.
  if (completed_) return restartSession();
  const TimePoint now = clock_.now();
  if (playing_) {
    assign(playing_, false);
    assign(pausedAt_, now);
    return;
  }
  // A pause is added to the total when it ends. Paused at 10 seconds and resumed at 25, it adds
  // 15, so at 30 seconds the active time is 15.
  if (pausedAt_) {
    assign(pausedTotal_, pausedTotal_ + secondsSince(*pausedAt_));
    assign(pausedAt_, std::nullopt);
  }
  assign(playing_, true);
  assign(nextTickAt_, after(resumeDelay));
}

void SpeedReaderSession::closeReader() {
  if (runtime_.ui) runtime_.ui->setActiveModal(std::nullopt);
  if (runtime_.status) runtime_.status->setCurrent(QStringLiteral("Closed speed reader"));
}

void SpeedReaderSession::quizThisPassage() {
  const SpeedReaderStore* store = runtime_.speedReader;
  if (!store) return;
  const QString text = store->sourceText().trimmed();
  if (text.isEmpty() || !runtime_.startPassageQuiz) return;
  runtime_.startPassageQuiz(text, store->rangeStart(), store->rangeEnd(), store->rangeLabel());
}

QString SpeedReaderSession::remainingTimeText() const {
  const SpeedReaderStore* store = runtime_.speedReader;
  if (!store) return sessionClockText(0);
  const UnitsCache& cache = units();
  // In auto mode a unit stands for the average phrase: 300 source words in 120 units make 2.5
  // each, so 40 units left at 300 words per minute give 20 seconds. Pauses at punctuation are not
  // included.
  double wordsPerUnit = 1;
  if (store->autoMode() && cache.tokenUnits > 0) {
    wordsPerUnit = std::max(double(cache.sourceWords) / cache.tokenUnits, 1.0);
  }
  // Counts the current unit as still to be read, and stays at 0 if index_ lies beyond a list that
  // has shrunk.
  const int left = std::max(int(cache.units.size()) - index_, 0);
  const double seconds = wordsPerUnit * left * 60.0 / std::max(store->wpm(), SpeedReaderStore::minimumWpm);
  return sessionClockText(std::lround(seconds));
}

int SpeedReaderSession::completedWordCount() const { return units().sourceWords; }

QString SpeedReaderSession::elapsedText() const { return sessionClockText(std::lround(activeElapsedSeconds())); }

int SpeedReaderSession::effectiveWordsPerMinute() const {
  const SpeedReaderStore* store = runtime_.speedReader;
  if (!store) return 0;
  // At least one second, which keeps the division defined right after a restart. The store's
  // ungrouped list is counted, so auto mode does not change the result: 250 units in 50 seconds
  // give 300.
  const double seconds = double(std::max(std::lround(activeElapsedSeconds()), 1L));
  return int(double(store->words().size()) / seconds * 60.0);
}

double SpeedReaderSession::activeElapsedSeconds() const {
  if (!sessionStartAt_) return 0;
  // A pause still running is not yet in pausedTotal_, so time is measured up to its start instead;
  // completion freezes it in the same way.
  const TimePoint end = completedAt_ ? *completedAt_ : pausedAt_ ? *pausedAt_ : clock_.now();
  const double seconds = std::chrono::duration<double>(end - *sessionStartAt_).count() - pausedTotal_;
  return std::max(seconds, 0.0);
}

// Builds the share of the text spoken by the end of each unit. A unit weighs its graphemes plus
// one for the space after it: "The", "old" and "house" weigh 4, 4 and 6, which gives about 0.29,
// 0.57 and 1.
void SpeedReaderSession::rebuildSyncWeights() {
  const QList<SpeedReadWord>& shown = displayUnits();
  QList<double> table;
  table.reserve(shown.size());
  double total = 0;
  for (const SpeedReadWord& unit : shown) {
    total += std::max(graphemeCount(unit.raw) + 1, 2);
    table.append(total);
  }
  for (double& entry : table) entry /= total;
  assign(syncCumWeights_, table);
}

int SpeedReaderSession::unitIndexForNarrationFraction(double fraction) const {
  const qsizetype n = syncCumWeights_.size();
  if (n <= 1) return 0;
  // Finds the first unit whose end is not before the fraction: with ends 0.29, 0.57 and 1, a
  // fraction of 0.5 gives index 1. Anything beyond the table gives the last unit.
  const auto found = std::lower_bound(syncCumWeights_.cbegin(), syncCumWeights_.cend(), fraction);
  return found == syncCumWeights_.cend() ? int(n - 1) : int(found - syncCumWeights_.cbegin());
}

double SpeedReaderSession::narrationFractionForUnit(int unitIndex) const {
  if (syncCumWeights_.isEmpty()) return 0;
  const qsizetype clamped = std::clamp<qsizetype>(unitIndex, 0, syncCumWeights_.size() - 1);
  // A unit starts where the one before it ends, so the third unit of that example starts at 0.57.
  return clamped == 0 ? 0.0 : syncCumWeights_[clamped - 1];
}

void SpeedReaderSession::seekNarration(int unitIndex) {
  if (syncCumWeights_.size() != unitCount()) rebuildSyncWeights();
  if (runtime_.seekNarration) runtime_.seekNarration(narrationFractionForUnit(unitIndex));
  assign(completed_, false);
}

void SpeedReaderSession::step(int by) {
  const int n = unitCount();
  if (n == 0) return;
  assign(index_, std::clamp(index_ + by, 0, n - 1));
  assign(completed_, false);
  // The narration has to move too, or the next tick would set index_ back to the spoken place.
  // Without the voice, the new unit gets stepDelay before the timer goes on.
  if (voiceSyncActive()) {
    seekNarration(index_);
  } else {
    assign(nextTickAt_, after(stepDelay));
  }
}

void SpeedReaderSession::stepPage(int by) {
  const SpeedReaderStore* store = runtime_.speedReader;
  const DocumentDriverPtr driver = runtime_.documents ? runtime_.documents->driver() : nullptr;
  if (!store || !driver) return;
  // Steps from the start of the range and loads a single page: from pages 3 to 5, one step forward
  // gives page 4.
  const int target = std::clamp(store->rangeStart() + by, 1, std::max(driver->pageCount(), 1));
  // At the document's edge a single page stays as it is, while a longer range still narrows to its
  // first page.
  if (target == store->rangeStart() && store->rangeStart() == store->rangeEnd()) return;
  loadPage(target);
}

void SpeedReaderSession::adjustRate(int by) {
  SpeedReaderStore* store = runtime_.speedReader;
  if (!store) return;
  // The narration takes steps, so just the direction of the amount counts here.
  if (store->voiceSyncEnabled()) return stepNarrationRate(by < 1 ? -1 : 1);
  store->setWpm(std::clamp(store->wpm() + by, SpeedReaderStore::minimumWpm, SpeedReaderStore::maximumWpm));
}

void SpeedReaderSession::stepNarrationRate(int step) {
  if (runtime_.stepNarrationRate) runtime_.stepNarrationRate(step);
}

double SpeedReaderSession::progressFraction() const {
  const int n = unitCount();
  if (n == 0) return 0;
  // Measured over the gaps between units: index 2 of five units is 0.5. A single unit gives 0, and
  // the lower bound of 1 avoids dividing by zero.
  return double(std::clamp(index_, 0, n - 1)) / double(std::max(n - 1, 1));
}

void SpeedReaderSession::seek(double location, double width) {
  const int n = unitCount();
  // Written as a negation so that a width that is not a number is rejected along with zero and
  // negative ones.
  if (!(width > 0) || n == 0) return;
  const double fraction = std::clamp(location / width, 0.0, 1.0);
  // The inverse of progressFraction: 75 of 100 across five units is 0.75 * 4, index 3.
  assign(index_, std::min(int(std::lround(fraction * (n - 1))), n - 1));
  assign(completed_, false);
  if (voiceSyncActive()) {
    seekNarration(index_);
  } else {
    assign(nextTickAt_, after(stepDelay));
  }
}

void SpeedReaderSession::toggleContinuous() {
  SpeedReaderStore* store = runtime_.speedReader;
  if (!store) return;
  if (store->voiceSyncEnabled()) {
    if (runtime_.toggleContinuousNarration) runtime_.toggleContinuousNarration();
    // Timer reading later starts from the flag last chosen with the voice.
    store->setContinuousEnabled(runtime_.narrationContinuous && runtime_.narrationContinuous());
    return;
  }
  store->setContinuousEnabled(!store->continuousEnabled());
}

void SpeedReaderSession::toggleContinuousReading() {
  const SpeedReaderStore* store = runtime_.speedReader;
  if (!store) return;
  // Read before the toggle, so the message depends on the mode in which the toggle was made; with
  // the voice on, no message is set here.
  const bool voice = store->voiceSyncEnabled();
  toggleContinuous();
  if (voice || !runtime_.status) return;
  runtime_.status->setCurrent(store->continuousEnabled() ? QStringLiteral("Continuous speed reading on")
                                                         : QStringLiteral("Continuous speed reading off"));
}

bool SpeedReaderSession::continuousShown() const {
  const SpeedReaderStore* store = runtime_.speedReader;
  if (!store) return false;
  if (store->voiceSyncEnabled()) return runtime_.narrationContinuous && runtime_.narrationContinuous();
  return store->continuousEnabled();
}

double SpeedReaderSession::secondsSince(TimePoint from) const {
  return std::chrono::duration<double>(clock_.now() - from).count();
}

SpeedReaderSession::TimePoint SpeedReaderSession::after(double seconds) const {
  return clock_.now() + sessionSeconds(seconds);
}
