#include "narration/VoiceAudioEngineTransport.h"

#include "model_service/PrivateWorkFolders.h"
#include "platform/audio/AudioFileReader.h"
#include "platform/audio/PulseAudioOutput.h"
#include "platform/audio/SegmentPlayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {
constexpr float minimumRate = 0.5f;
constexpr float maximumRate = 2.0f;
// The player takes at most this many frames in one segment.
constexpr qint64 maximumSegmentFrames = 4294967295;
// A position this close to the end counts as the end, so that playing a finished narration restarts it.
constexpr double endTolerance = 0.001;
}  // namespace

VoiceAudioEngineTransport::VoiceAudioEngineTransport(std::unique_ptr<AudioOutput> output, Clock* clock, QObject* parent)
    : QObject(parent),
      output_(output ? std::move(output) : std::make_unique<PulseAudioOutput>()),
      player_(std::make_unique<SegmentPlayer>(*output_)),
      clock_(clock) {}

VoiceAudioEngineTransport::~VoiceAudioEngineTransport() {
  player_.reset();  // no render or completion runs from here on
  // The copies are the user's narration: they do not outlive the transport.
  if (storageDirectory_) QDir(*storageDirectory_).removeRecursively();
}

Clock& VoiceAudioEngineTransport::clock() const { return clock_ ? *clock_ : Clock::shared(); }

double VoiceAudioEngineTransport::totalDuration() const {
  return std::accumulate(durations_.begin(), durations_.end(), 0.0);
}

double VoiceAudioEngineTransport::currentTime() const {
  const double total = totalDuration();
  if (isPlaying_ && startedAt_) {
    const double elapsed = std::chrono::duration<double>(clock().now() - *startedAt_).count();
    return std::min(positionWhenStarted_ + elapsed * double(rate_), total);
  }
  return std::min(positionWhenStarted_, total);
}

Result<double> VoiceAudioEngineTransport::append(const QString& chunkFile) {
  auto reader = AudioFileReader::open(chunkFile);
  if (!reader) return std::unexpected(reader.error());
  const double duration = (*reader)->duration();
  reader->reset();

  auto folder = ensureStorageDirectory();
  if (!folder) return std::unexpected(folder.error());
  const QString name = QString::asprintf("%04d-", int(audioFiles_.size())) +
                       QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.') +
                       QFileInfo(chunkFile).suffix();
  const QString copy = *folder + QLatin1Char('/') + name;
  if (!QFile::copy(chunkFile, copy)) {
    QFile::remove(copy);  // a partial copy
    return fail(QStringLiteral("Could not copy the narration audio %1 into %2").arg(chunkFile, *folder));
  }
  // Playing with nothing left to play (an empty transport that was told to play): the clock ran
  // while nothing sounded, so the new chunk starts the position afresh where the audio was.
  const bool starved = isPlaying_ && player_->pendingCount() == 0;
  const double position = currentTime();
  audioFiles_.append(copy);
  durations_.push_back(duration);

  if (isPlaying_) {
    schedulePending();
    if (!player_->isPlaying()) player_->play();
    if (starved) {
      positionWhenStarted_ = position;
      startedAt_ = clock().now();
    }
    drainIfNothingQueued();
  }
  return duration;
}

Result<void> VoiceAudioEngineTransport::play() {
  // Already playing: taking a new start time here would move the position back to the anchor.
  if (isPlaying_) return {};
  bool restart = false;
  if (currentTime() >= totalDuration() - endTolerance) {
    positionWhenStarted_ = 0;
    restart = true;
  }
  // A restart rebuilds the queue: what is still queued then lies at the end, and nothing of it
  // would play from the beginning.
  if (scheduledCount_ == 0 || restart) reschedule(positionWhenStarted_);
  schedulePending();
  if (auto started = startEngineIfNeeded(); !started) return started;
  startPlayerNow();
  drainIfNothingQueued();
  return {};
}

void VoiceAudioEngineTransport::pause() {
  positionWhenStarted_ = currentTime();
  startedAt_.reset();
  player_->pause();
  isPlaying_ = false;
}

Result<void> VoiceAudioEngineTransport::seek(double seconds) {
  if (!std::isfinite(seconds))
    return fail(QStringLiteral("The narration cannot seek to a position that is not a number"));
  const bool wasPlaying = isPlaying_;
  const double target = std::max(std::min(seconds, totalDuration()), 0.0);
  positionWhenStarted_ = target;
  startedAt_.reset();
  reschedule(target);
  if (!wasPlaying) return {};
  if (auto started = startEngineIfNeeded(); !started) {
    isPlaying_ = false;  // paused at the new position, the queue ready
    return started;
  }
  startPlayerNow();
  drainIfNothingQueued();
  return {};
}

void VoiceAudioEngineTransport::setRate(float rate) {
  if (!std::isfinite(rate)) return;
  const double position = currentTime();
  rate_ = std::clamp(rate, minimumRate, maximumRate);
  player_->setRate(rate_);
  positionWhenStarted_ = position;
  if (isPlaying_) startedAt_ = clock().now();
}

Result<void> VoiceAudioEngineTransport::truncate(qint64 keepingFirst) {
  const auto count = qint64(audioFiles_.size());
  const qint64 keep = std::clamp<qint64>(keepingFirst, 0, count);
  if (keep >= count) return {};
  const bool wasPlaying = isPlaying_;
  const double position = currentTime();
  const double kept = std::accumulate(durations_.begin(), durations_.begin() + keep, 0.0);
  for (qint64 index = keep; index < count; ++index) QFile::remove(audioFiles_[index]);  // failures ignored
  audioFiles_.remove(keep, count - keep);
  durations_.resize(size_t(keep));
  positionWhenStarted_ = std::min(kept, position);
  reschedule(positionWhenStarted_);
  if (wasPlaying && positionWhenStarted_ < totalDuration()) {
    if (auto started = startEngineIfNeeded(); !started) {
      isPlaying_ = false;
      startedAt_.reset();
      return started;
    }
    startPlayerNow();
    drainIfNothingQueued();
    return {};
  }
  isPlaying_ = false;
  startedAt_.reset();
  // Playback has reached the end of what is left: say so, as the end of the last chunk would.
  if (wasPlaying) postDrainCheck();
  return {};
}

void VoiceAudioEngineTransport::reset() {
  player_->stop();
  ++scheduleGeneration_;
  audioFiles_.clear();
  if (storageDirectory_) {
    QDir(*storageDirectory_).removeRecursively();  // failures ignored
    storageDirectory_.reset();
  }
  durations_.clear();
  scheduledCount_ = 0;
  lastQueuedIndex_ = -1;
  positionWhenStarted_ = 0;
  startedAt_.reset();
  isPlaying_ = false;
}

Result<QString> VoiceAudioEngineTransport::ensureStorageDirectory() {
  if (storageDirectory_) return *storageDirectory_;
  auto made = PrivateWorkFolders::create(QStringLiteral("tarnwick-narration-"));
  if (!made) return made;
  storageDirectory_ = *made;
  return *made;
}

Result<void> VoiceAudioEngineTransport::startEngineIfNeeded() {
  if (output_->isRunning()) return {};
  return output_->start();
}

void VoiceAudioEngineTransport::startPlayerNow() {
  player_->play();
  startedAt_ = clock().now();
  isPlaying_ = true;
}

void VoiceAudioEngineTransport::schedulePending() {
  // A copy that cannot be opened still counts as scheduled, so the chunks after it play.
  for (; scheduledCount_ < qint64(audioFiles_.size()); ++scheduledCount_) {
    schedule(audioFiles_[scheduledCount_], scheduledCount_, 0);
  }
}

void VoiceAudioEngineTransport::reschedule(double position) {
  player_->stop();
  ++scheduleGeneration_;
  scheduledCount_ = 0;
  lastQueuedIndex_ = -1;
  if (!audioFiles_.isEmpty()) {
    // The first chunk that ends after the position, or the last one.
    auto index = qint64(audioFiles_.size()) - 1;
    double begin = totalDuration() - durations_.back();
    double start = 0;
    for (qint64 i = 0; i < qint64(durations_.size()); ++i) {
      if (position < start + durations_[size_t(i)]) {
        index = i;
        begin = start;
        break;
      }
      start += durations_[size_t(i)];
    }
    schedule(audioFiles_[index], index, std::max(position - begin, 0.0));
    scheduledCount_ = index + 1;
  }
  schedulePending();
}

void VoiceAudioEngineTransport::schedule(const QString& file, qint64 index, double offset) {
  const qint64 generation = scheduleGeneration_;
  auto reader = AudioFileReader::open(file);
  if (!reader) return;  // skipped in silence; the chunks after it still play
  const qint64 length = (*reader)->frames();
  const qint64 start = std::clamp<qint64>(qint64(offset * (*reader)->sampleRate()), 0, length);
  const qint64 frames = std::min(length - start, maximumSegmentFrames);
  if (frames < 1) return;
  // Runs on the audio thread: it only queues a call to the main thread, which finds the transport
  // through a weak pointer there.
  auto completion = [weak = QPointer<VoiceAudioEngineTransport>(this), generation, index] {
    if (auto* application = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(
          application,
          [weak, generation, index] {
            if (weak) weak->handleSegmentCompletion(generation, index);
          },
          Qt::QueuedConnection);
    }
  };
  player_->schedule(SegmentPlayer::Segment{std::move(*reader), start, frames, std::move(completion)});
  lastQueuedIndex_ = std::max(lastQueuedIndex_, index);
}

void VoiceAudioEngineTransport::handleSegmentCompletion(qint64 generation, qint64 index) {
  if (generation != scheduleGeneration_) return;  // a queue thrown away since
  // Drained only when that was the last chunk queued and every chunk has been scheduled: a chunk
  // appended meanwhile moves the drain to itself.
  if (audioFiles_.isEmpty() || scheduledCount_ != qint64(audioFiles_.size()) || index != lastQueuedIndex_) return;
  positionWhenStarted_ = totalDuration();
  startedAt_.reset();
  isPlaying_ = false;
  scheduledCount_ = 0;
  if (onDrained) onDrained();
}

void VoiceAudioEngineTransport::drainIfNothingQueued() {
  if (isPlaying_ && player_->pendingCount() == 0) postDrainCheck();
}

void VoiceAudioEngineTransport::postDrainCheck() {
  QMetaObject::invokeMethod(
      this,
      [this, generation = scheduleGeneration_, index = lastQueuedIndex_] {
        handleSegmentCompletion(generation, index);
      },
      Qt::QueuedConnection);
}
