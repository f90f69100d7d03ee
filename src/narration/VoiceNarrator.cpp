#include "narration/VoiceNarrator.h"

#include "base/NextTurn.h"
#include "narration/speech/NarrationTextChunker.h"
#include "platform/PerformanceProbe.h"
#include "platform/audio/AudioOutput.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

VoiceNarrator::VoiceNarrator(std::unique_ptr<AudioOutput> output, Clock* clock,
                             std::unique_ptr<ContinuousNarrationLeases> leases, QObject* parent)
    : QObject(parent),
      clock_(clock),
      leases_(leases ? std::move(leases) : ContinuousNarrationLeases::modelService()),
      generatedTransport_(std::make_unique<VoiceAudioEngineTransport>(std::move(output), clock)) {
  generatedTransport_->onDrained = [weak = QPointer<VoiceNarrator>(this)] {
    if (weak) weak->handleDrained();
  };
}

VoiceNarrator::~VoiceNarrator() {
  // A flow still running ends at its next check instead of reaching a narrator that is gone.
  if (narrationTask_) narrationTask_->cancel();
}

Clock& VoiceNarrator::clock() const { return clock_ ? *clock_ : Clock::shared(); }

// Task control.

void VoiceNarrator::registerTask(NarrationTask task, const QString& key) {
  if (narrationTask_ && narrationTaskKey_ == key) {
    std::printf("[Speech] ignoring duplicate narration task key=%s\n", qUtf8Printable(key));
    std::fflush(stdout);
    if (task.cancellation) task.cancellation->cancel();
    return;
  }
  cancelNarrationTask();
  narrationTaskToken_ = QUuid::createUuid();
  narrationTaskKey_ = key;
  narrationTask_ = task.cancellation ? task.cancellation : std::make_shared<NarrationCancellation>();
  watchNarrationTask(std::move(task.task), narrationTaskToken_);
}

QCoro::Task<> VoiceNarrator::watchNarrationTask(QCoro::Task<> task, QUuid token) {
  QPointer<VoiceNarrator> self(this);
  if (!task.isReady()) co_await task;
  // Only this registration's own end clears it: a superseded flow ending late leaves its successor.
  if (!self || self->narrationTaskToken_ != token) co_return;
  self->narrationTask_.reset();
  self->narrationTaskKey_.reset();
}

void VoiceNarrator::cancelNarrationTask() {
  if (narrationTask_) narrationTask_->cancel();
  narrationTask_.reset();
}

void VoiceNarrator::stop() {
  cancelNarrationTask();
  narrationTaskKey_.reset();
  narrationTaskToken_ = QUuid::createUuid();
  publishStopped();
}

void VoiceNarrator::clearLoadedAudio() {
  stopProgressTimer();
  generatedTransport_->reset();
  chunkDurations_.clear();
  playerIndex_ = 0;
  syncChunkChars_.clear();
  syncChunkPages_.clear();
  syncChunkRawRanges_.clear();
  syncChunkRawTexts_.clear();
  syncPageTotalChars_.clear();
  syncTotalChars_ = 0;
  waitingForContinuousBuffer_ = false;
}

void VoiceNarrator::publishStopped() {
  generationID_ = QUuid::createUuid();
  clearLoadedAudio();
  continuousStopAfterPage_.reset();
  lastContinuousPlaybackPage_.reset();
  snapshot_ = VoicePlaybackSnapshot{};
  // A reset is no moment to append a next page: there is nothing left to append to.
  lastEmittedGenerating_ = false;
  publishSnapshot();
}

void VoiceNarrator::cancelGeneration() {
  cancelNarrationTask();
  narrationTaskKey_.reset();
  narrationTaskToken_ = QUuid::createUuid();
  generationID_ = QUuid::createUuid();
  continuousMode_ = false;
  if (kokoroContinuousLeaseActive_) {
    kokoroContinuousLeaseActive_ = false;
    leases_->setKokoroActive(false);
  }
  if (supertonicContinuousLeaseActive_) {
    supertonicContinuousLeaseActive_ = false;
    leases_->setSupertonicActive(false);
  }
  continuousStopAfterPage_ =
      playerIndex_ < syncChunkPages_.size() ? syncChunkPages_[playerIndex_] : std::optional<int>();
  snapshot_.loading = false;
  snapshot_.generating = false;
  snapshot_.generationStatus.clear();
  snapshot_.generationProgress.reset();
  if (chunkDurations_.empty()) snapshot_.playing = false;
  publishSnapshot();
}

void VoiceNarrator::finishGeneration() {
  snapshot_.loading = false;
  snapshot_.generating = false;
  snapshot_.generationStatus.clear();
  snapshot_.generationProgress.reset();
  if (chunkDurations_.empty()) snapshot_.playing = false;
  publishSnapshot();
}

void VoiceNarrator::fail(const std::optional<QString>& selectionID, const std::optional<QString>& error) {
  clearLoadedAudio();
  snapshot_.loading = false;
  snapshot_.generating = false;
  snapshot_.generationStatus.clear();
  snapshot_.generationProgress.reset();
  snapshot_.playing = false;
  snapshot_.selectionID = selectionID;
  snapshot_.error = error;
  publishSnapshot();
}

void VoiceNarrator::publishSnapshot() {
  if (onUpdate) onUpdate(snapshot_);
  const bool busy = snapshot_.loading || snapshot_.generating;
  const bool wasBusy = std::exchange(lastEmittedGenerating_, busy);
  if (continuousMode_ && wasBusy && !busy && onContinuousBufferNeeded) onContinuousBufferNeeded();
}

// Progress.

void VoiceNarrator::startProgressTimer() {
  progressTimer_.reset();
  lastProgressTickAt_.reset();
  progressTimer_ = clock().startRepeating(progressInterval, this, [this] { progressTick(); });
}

void VoiceNarrator::stopProgressTimer() { progressTimer_.reset(); }

int VoiceNarrator::chunkIndexAt(double time) const {
  double sum = 0;
  for (size_t index = 0; index < chunkDurations_.size(); ++index) {
    sum += chunkDurations_[index];
    if (sum >= time) return int(index);
  }
  return int(chunkDurations_.size()) - 1;
}

double VoiceNarrator::durationBefore(int index) const {
  return std::accumulate(chunkDurations_.begin(), chunkDurations_.begin() + index, 0.0);
}

void VoiceNarrator::progressTick() {
  const auto interval = PerformanceProbe::begin("AudioProgressTick");
  const Clock::TimePoint now = clock().now();
  std::optional<double> gapMs;
  if (lastProgressTickAt_) gapMs = Clock::millisecondsBetween(*lastProgressTickAt_, now);
  lastProgressTickAt_ = now;

  if (!chunkDurations_.empty()) {
    const double time = generatedTransport_->currentTime();
    playerIndex_ = chunkIndexAt(time);
    snapshot_.currentTime = std::max(std::min(time, snapshot_.duration), 0.0);
    publishSnapshot();
    if (continuousMode_ && playerIndex_ < syncChunkPages_.size()) {
      if (const std::optional<int> page = syncChunkPages_[playerIndex_]; page && lastContinuousPlaybackPage_ != page) {
        lastContinuousPlaybackPage_ = page;
        if (onContinuousBufferNeeded) onContinuousBufferNeeded();
      }
    }
  }

  const double workMs = PerformanceProbe::end(interval);
  if (PerformanceProbe::isEnabled()) PerformanceProbe::recordAudioTick(gapMs, workMs);
}

// Playback.

void VoiceNarrator::togglePlayPause() {
  if (chunkDurations_.empty() || playerIndex_ >= int(chunkDurations_.size())) return;
  if (generatedTransport_->isPlaying()) {
    generatedTransport_->pause();
    waitingForContinuousBuffer_ = false;
    stopProgressTimer();
    snapshot_.playing = false;
  } else {
    waitingForContinuousBuffer_ = false;
    (void)generatedTransport_->play();  // the bookkeeping goes on even when the engine did not start
    startProgressTimer();
    snapshot_.playing = true;
  }
  publishSnapshot();
}

void VoiceNarrator::seekToFraction(double fraction) {
  if (chunkDurations_.empty()) return;
  const double share = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
  const double time = share * std::max(snapshot_.duration, 0.0);
  waitingForContinuousBuffer_ = false;
  (void)generatedTransport_->seek(time);
  playerIndex_ = chunkIndexAt(time);
  if (generatedTransport_->isPlaying() && !progressTimer_) startProgressTimer();
  progressTick();
}

bool VoiceNarrator::seekToPage(int page, double fraction) {
  if (chunkDurations_.empty() || syncChunkPages_.size() != qsizetype(chunkDurations_.size())) return false;
  const qsizetype pageTotal = syncPageTotalChars_.value(page, 0);
  if (pageTotal < 1) return false;
  const double share = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
  const double target = share * double(pageTotal);
  const int last = int(chunkDurations_.size()) - 1;
  double before = 0;
  std::optional<int> taken;
  int characters = 0;
  for (int index = 0; index <= last; ++index) {
    if (syncChunkPages_[index] != page) continue;
    characters = index < syncChunkChars_.size() ? syncChunkChars_[index] : 0;
    if (target <= before + characters || index == last) {
      taken = index;
      break;
    }
    before += characters;
  }
  if (!taken) return false;
  const double within = characters >= 1 ? std::clamp((target - before) / characters, 0.0, 1.0) : 0.0;
  const double time = durationBefore(*taken) + within * chunkDurations_[size_t(*taken)];
  seekToFraction(snapshot_.duration > 0 ? time / snapshot_.duration : 0.0);
  return true;
}

float VoiceNarrator::snappedRate(float rate) {
  if (!(rate < 3.0f)) return 3.0f;  // a rate that is not a number lands here too
  return std::round(std::max(rate, 0.5f) * 4.0f) / 4.0f;
}

void VoiceNarrator::setRate(float rate) {
  const float snapped = snappedRate(rate);
  snapshot_.rate = snapped;
  generatedTransport_->setRate(snapped);
  publishSnapshot();
}

// Position queries.

double VoiceNarrator::chunkFractionAt(int index, double into) const {
  const double duration = chunkDurations_[size_t(index)];
  double fraction = duration > 0 ? std::clamp((into + highlightLead) / duration, 0.0, 1.0) : 0.0;
  if (index == int(chunkDurations_.size()) - 1 && fraction >= lastChunkSnap) fraction = 1;
  return fraction;
}

std::optional<NarrationPagePosition> VoiceNarrator::currentPagePosition() const {
  const int index = playerIndex_;
  if (chunkDurations_.empty() || index >= int(chunkDurations_.size()) ||
      syncChunkPages_.size() != qsizetype(chunkDurations_.size())) {
    return std::nullopt;
  }
  const std::optional<int> page = syncChunkPages_[index];
  if (!page) return std::nullopt;
  const qsizetype pageTotal = syncPageTotalChars_.value(*page, 0);
  if (pageTotal <= 0) return std::nullopt;

  const double into = std::max(generatedTransport_->currentTime() - durationBefore(index), 0.0);
  const double chunkFraction = chunkFractionAt(index, into);
  auto characters = [this](int i) { return i < syncChunkChars_.size() ? syncChunkChars_[i] : 0; };
  double before = 0;
  for (int i = 0; i < index; ++i) {
    if (syncChunkPages_[i] == page) before += characters(i);
  }
  NarrationPagePosition position;
  position.page = *page;
  position.fraction = std::clamp((before + chunkFraction * characters(index)) / double(pageTotal), 0.0, 1.0);
  if (index < syncChunkRawRanges_.size()) position.chunkRawRange = syncChunkRawRanges_[index];
  if (index < syncChunkRawTexts_.size()) position.chunkText = syncChunkRawTexts_[index];
  position.chunkFraction = chunkFraction;
  return position;
}

std::optional<double> VoiceNarrator::spokenFraction() const {
  const int index = playerIndex_;
  const int count = int(chunkDurations_.size());
  if (count == 0 || index >= count) return std::nullopt;
  if (!snapshot_.playing && snapshot_.duration > 0 && snapshot_.currentTime >= snapshot_.duration - 0.05) return 1.0;

  const double before = durationBefore(index);
  const double into = std::max(generatedTransport_->currentTime() - before, 0.0);
  if (syncChunkChars_.size() >= count && syncTotalChars_ > 0) {
    const double chunkFraction = chunkFractionAt(index, into);
    const double spoken = std::accumulate(syncChunkChars_.begin(), syncChunkChars_.begin() + index, 0.0) +
                          chunkFraction * syncChunkChars_[index];
    const double all = std::accumulate(syncChunkChars_.begin(), syncChunkChars_.end(), 0.0);
    return std::clamp(spoken / std::max(double(syncTotalChars_), all), 0.0, 1.0);
  }
  const double total = std::accumulate(chunkDurations_.begin(), chunkDurations_.end(), 0.0);
  if (!(total > 0)) return std::nullopt;
  return std::clamp((into + before) / total, 0.0, 1.0);
}

std::optional<int> VoiceNarrator::lastNarratedPage() const {
  std::optional<int> last;
  for (const std::optional<int>& page : syncChunkPages_) {
    if (page && (!last || *page > *last)) last = page;
  }
  return last ? last : snapshot_.pageEnd;
}

// Continuous narration.

void VoiceNarrator::setContinuousMode(bool on, bool kokoroLease, bool supertonicLease) {
  continuousMode_ = on;
  if (const bool want = on && kokoroLease; want != kokoroContinuousLeaseActive_) {
    kokoroContinuousLeaseActive_ = want;
    leases_->setKokoroActive(want);
  }
  if (const bool want = on && supertonicLease; want != supertonicContinuousLeaseActive_) {
    supertonicContinuousLeaseActive_ = want;
    leases_->setSupertonicActive(want);
  }
  if (on) {
    continuousStopAfterPage_.reset();
    return;
  }
  onContinuousBufferNeeded = nullptr;
  lastContinuousPlaybackPage_.reset();
  waitingForContinuousBuffer_ = false;
  if (playerIndex_ >= syncChunkPages_.size()) {
    continuousStopAfterPage_.reset();
    return;
  }
  const std::optional<int> page = syncChunkPages_[playerIndex_];
  continuousStopAfterPage_ = page;
  if (!page) return;

  // The page that plays is finished; the pages made ahead of it go.
  qsizetype keep = 0;
  for (qsizetype index = syncChunkPages_.size() - 1; index >= 0; --index) {
    if (syncChunkPages_[index] == page) {
      keep = index + 1;
      break;
    }
  }
  if (keep >= qsizetype(chunkDurations_.size())) return;
  chunkDurations_.resize(size_t(keep));
  syncChunkChars_.resize(std::min(keep, syncChunkChars_.size()));
  syncChunkPages_.resize(std::min(keep, syncChunkPages_.size()));
  syncChunkRawRanges_.resize(std::min(keep, syncChunkRawRanges_.size()));
  syncChunkRawTexts_.resize(std::min(keep, syncChunkRawTexts_.size()));
  rebuildSyncTotals();
  snapshot_.duration = std::accumulate(chunkDurations_.begin(), chunkDurations_.end(), 0.0);
  (void)generatedTransport_->truncate(keep);
  publishSnapshot();
}

void VoiceNarrator::rebuildSyncTotals() {
  syncTotalChars_ = std::accumulate(syncChunkChars_.begin(), syncChunkChars_.end(), qsizetype(0));
  syncPageTotalChars_.clear();
  for (qsizetype index = 0; index < syncChunkChars_.size() && index < syncChunkPages_.size(); ++index) {
    if (const std::optional<int> page = syncChunkPages_[index]) syncPageTotalChars_[*page] += syncChunkChars_[index];
  }
}

// Chunk intake.

Result<double> VoiceNarrator::appendGeneratedChunk(const QString& file) {
  const auto before = int(chunkDurations_.size());
  const bool wasWaiting = waitingForContinuousBuffer_;
  const Result<double> duration = generatedTransport_->append(file);
  if (!duration) return duration;
  chunkDurations_.push_back(*duration);
  snapshot_.duration = generatedTransport_->totalDuration();
  snapshot_.loading = false;
  if (before > 0 && !wasWaiting) {
    publishSnapshot();  // playback, if any, runs on into the new chunk by itself
    return duration;
  }
  if (before > 0) waitingForContinuousBuffer_ = false;
  playerIndex_ = before;
  snapshot_.playing = true;
  if (auto played = generatedTransport_->play(); !played) return std::unexpected(played.error());
  startProgressTimer();
  publishSnapshot();
  return duration;
}

void VoiceNarrator::handleDrained() {
  stopProgressTimer();
  waitingForContinuousBuffer_ = snapshot_.generating || continuousMode_;
  snapshot_.playing = false;
  snapshot_.currentTime = snapshot_.duration;
  publishSnapshot();
  if (continuousMode_ && onContinuousBufferNeeded) onContinuousBufferNeeded();
}

// Text.

QCoro::Task<QList<VoiceNarrator::PageText>> VoiceNarrator::pageTexts(
    DocumentDriverPtr driver, int fromPage, int toPage, std::shared_ptr<NarrationCancellation> cancellation) {
  QList<PageText> pages;
  if (!driver) co_return pages;
  for (int page = fromPage; page <= toPage; ++page) {
    if (cancellation && cancellation->isCancelled()) co_return pages;
    pages.append(PageText{page + 1, driver->readableText(page, page)});
    if (page < toPage) {
      const NextTurn turn;
      co_await turn;
    }
  }
  co_return pages;
}

QList<VoiceNarrator::ChunkDescriptorWithRange> VoiceNarrator::chunkDescriptors(const QString& text,
                                                                               const QList<PageText>& pageTexts,
                                                                               qsizetype maxLength, bool kokoroChunking,
                                                                               const QString& language) {
  QList<ChunkDescriptorWithRange> descriptors;
  if (!pageTexts.isEmpty()) {
    for (const PageText& page : pageTexts) {
      descriptors.append(pageChunkDescriptors(page.page, page.text, maxLength, kokoroChunking, language));
    }
    return descriptors;
  }
  const QStringList chunks = kokoroChunking ? speechChunks(text) : NarrationTextChunker::chunks(text, maxLength);
  for (const QString& chunk : chunks) descriptors.append({std::nullopt, chunk, std::nullopt, chunk});
  return descriptors;
}

QList<VoiceNarrator::ChunkDescriptorWithRange> VoiceNarrator::pageChunkDescriptors(int page, const QString& text,
                                                                                   qsizetype maxLength,
                                                                                   bool kokoroChunking,
                                                                                   const QString& language) {
  QList<ChunkDescriptorWithRange> descriptors;
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return descriptors;
  const qsizetype limit = kokoroChunking ? kokoroChunkLength : maxLength;
  for (const NarrationTextChunker::LocatedChunk& chunk : NarrationTextChunker::locatedChunks(trimmed, limit)) {
    const QString speech = kokoroChunking ? normalizeForSpeech(chunk.text, language) : chunk.text;
    if (speech.isEmpty()) continue;
    descriptors.append({page, speech, chunk.range, chunk.text});
  }
  return descriptors;
}
