/*
 * Turns queued file ranges into one stream of mono samples: render() pulls, feedLocked() pushes
 * decoded pieces into the stretcher until it holds enough, and played() retires finished entries.
 * Ends are tracked in two counts: stretched frames, which stand still during a pause, and output
 * frames, which include silence. An entry gets its outputEnd in the first when its last piece is
 * fed, and its playedEnd in the second when render() passes that point. One mutex guards the
 * queue, the counters and the stretcher; methods ending in Locked expect it to be held.
 */
#include "platform/audio/SegmentPlayer.h"

#include <QDebug>

#include "platform/audio/FfmpegSupport.h"

#include <SoundTouch.h>

#include <algorithm>
#include <cmath>

namespace {
// Source frames decoded per step: small enough to keep each render short.
constexpr qint64 decodeStep = 1024;
}  // namespace

SegmentPlayer::SegmentPlayer(AudioOutput& output)
    : output_(output), stretcher_(std::make_unique<soundtouch::SoundTouch>()) {
  stretcher_->setSampleRate(AudioOutput::sampleRate);
  // One channel, matching the mixdown in feedEntryLocked(), so a sample count and a frame count
  // are the same number throughout.
  stretcher_->setChannels(1);
  stretcher_->setTempo(rate_);
  // Shorter windows than the music defaults suit speech: fewer echoes at high tempo.
  stretcher_->setSetting(SETTING_SEQUENCE_MS, 40);
  stretcher_->setSetting(SETTING_SEEKWINDOW_MS, 15);
  stretcher_->setSetting(SETTING_OVERLAP_MS, 8);
  stretcher_->setSetting(SETTING_USE_QUICKSEEK, 0);
  // Comes last, since the output may ask for audio from here on and the stretcher must be set up
  // by then.
  output_.setSource(this);
}

SegmentPlayer::~SegmentPlayer() {
  // Detached before the mutex is taken: render() and played() need that mutex, so a callback still
  // running could not finish if it were held here.
  output_.setSource(nullptr);
  std::lock_guard lock(mutex_);
  for (Entry& entry : queue_) release(entry);
}

void SegmentPlayer::schedule(Segment segment) {
  if (!segment.file) return;
  // A segment to be resampled opens the resampler's libraries here, on the caller's thread, rather
  // than in the output's render, where opening them would hold up the sound; a failure is reported
  // there, when the segment is reached.
  if (segment.file->sampleRate() != AudioOutput::sampleRate) static_cast<void>(loadFfmpegResampling());
  Entry entry;
  // The range is cut to the file while the segment still owns it. With 1000 frames, start 900 and
  // count 300 give 900 to 1000. An empty range is queued too and completes in its turn.
  const qint64 length = segment.file->frames();
  entry.nextFrame = std::clamp<qint64>(segment.startFrame, 0, length);
  entry.endFrame = entry.nextFrame + std::clamp<qint64>(segment.frameCount, 0, length - entry.nextFrame);
  entry.segment = std::move(segment);
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(entry));
}

void SegmentPlayer::play() {
  std::lock_guard lock(mutex_);
  playing_ = true;
}

void SegmentPlayer::pause() {
  std::lock_guard lock(mutex_);
  playing_ = false;
}

void SegmentPlayer::stop() {
  std::lock_guard lock(mutex_);
  for (Entry& entry : queue_) release(entry);
  queue_.clear();
  playing_ = false;
  // The output counters run on; only the estimate is pulled back, so the dropped audio does not
  // shift the ends of later segments.
  resetStretcherLocked();
}

void SegmentPlayer::setRate(float rate) {
  if (!std::isfinite(rate) || rate <= 0) return;
  std::lock_guard lock(mutex_);
  // Goes with the tempo, because putLocked() divides by it; what earlier frames added to the
  // estimate stays.
  rate_ = rate;
  stretcher_->setTempo(rate);
}

bool SegmentPlayer::isPlaying() const {
  std::lock_guard lock(mutex_);
  return playing_;
}

int SegmentPlayer::pendingCount() const {
  std::lock_guard lock(mutex_);
  return int(queue_.size());
}

void SegmentPlayer::render(std::span<float> samples) {
  std::lock_guard lock(mutex_);
  const auto wanted = qint64(samples.size());
  qint64 taken = 0;
  if (playing_) {
    // Ends when enough is ready or when feedLocked() has nothing left to give, in which case the
    // rest of the buffer becomes silence.
    while (qint64(stretcher_->numSamples()) < wanted && feedLocked()) {
    }
    taken = stretcher_->receiveSamples(samples.data(), uint(wanted));
    // Segments whose last stretched frame goes out now learn which output frame ends them.
    for (Entry& entry : queue_) {
      if (entry.outputEnd && !entry.playedEnd && *entry.outputEnd <= outputTaken_ + taken) {
        // Translates a stretched position into an output position. With outputTaken_ 1000, taken
        // 1024 and an end at 1500, the segment ends 500 frames into this buffer. An end already
        // passed counts as the buffer's start.
        entry.playedEnd = written_ + std::max<qint64>(0, *entry.outputEnd - outputTaken_);
      }
    }
    outputTaken_ += taken;
    if (flushed_ && stretcher_->numSamples() == 0) {
      // All that went in has come out, whatever rounding says.
      for (Entry& entry : queue_) {
        if (entry.fed && !entry.playedEnd) entry.playedEnd = written_ + taken;
      }
      // Must follow the update of outputTaken_, from which the estimate restarts.
      resetStretcherLocked();
    }
  }
  std::fill(samples.begin() + taken, samples.end(), 0.0f);
  // Advances while paused as well, and only after the ends above were computed from the buffer's
  // start.
  written_ += wanted;
}

void SegmentPlayer::played(qint64 framesPlayed) {
  std::vector<std::function<void()>> completed;
  {
    std::lock_guard lock(mutex_);
    // Only the front is looked at, so completions run in queue order.
    while (!queue_.empty() && queue_.front().playedEnd && *queue_.front().playedEnd <= framesPlayed) {
      completed.push_back(std::move(queue_.front().segment.completion));
      release(queue_.front());
      queue_.pop_front();
    }
  }
  // Run without the mutex: a completion that calls schedule() or pendingCount() would otherwise
  // lock it a second time on this thread.
  for (const auto& completion : completed) {
    if (completion) completion();
  }
}

// Puts the next piece of the queue into the stretcher. When the queue has nothing left, the
// stretcher gives up the audio it still holds (its look-ahead), once.
bool SegmentPlayer::feedLocked() {
  // A partly fed entry is still the first one not fed, so the next call goes on with it.
  for (Entry& entry : queue_) {
    if (!entry.fed) {
      feedEntryLocked(entry);
      return true;
    }
  }
  if (flushed_) return false;
  stretcher_->flush();
  flushed_ = true;
  return true;
}

void SegmentPlayer::feedEntryLocked(Entry& entry) {
  AudioFileReader& file = *entry.segment.file;
  const int channels = file.channels();
  // At most one step per call: 2500 frames go in as 1024, 1024 and 452.
  const qint64 want = std::min(decodeStep, entry.endFrame - entry.nextFrame);
  if (want > 0) {
    decoded_.resize(size_t(want) * size_t(channels));
    const auto got = file.read(entry.nextFrame, decoded_.data(), want);
    if (!got || *got <= 0) {
      if (!got) qWarning().noquote() << "Audio segment cut short:" << got.error().message;
      // Closes the range here, so the segment still completes with what it has and the queue moves
      // on.
      entry.endFrame = entry.nextFrame;
    } else {
      entry.nextFrame += *got;
      mono_.resize(size_t(*got));
      for (qint64 frame = 0; frame < *got; ++frame) {
        float sum = 0;
        for (int channel = 0; channel < channels; ++channel) sum += decoded_[size_t(frame * channels + channel)];
        // The mean rather than the sum keeps the level in range: 0.8 and 0.4 give 0.6.
        mono_[size_t(frame)] = sum / float(channels);
      }
      if (file.sampleRate() == AudioOutput::sampleRate) {
        putLocked(mono_.data(), *got);
      } else {
        // Made at the first piece and kept for the segment's later ones, since it carries samples
        // over from one call to the next.
        if (!entry.resampler) {
          AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
          if (Result<void> loaded = loadFfmpegResampling(); !loaded) {
            qWarning().noquote() << "Audio segment skipped:" << loaded.error().message;
            entry.endFrame = entry.nextFrame;
          } else if (ffmpeg().swr_alloc_set_opts2(&entry.resampler, &mono, AV_SAMPLE_FMT_FLT, AudioOutput::sampleRate,
                                                  &mono, AV_SAMPLE_FMT_FLT, file.sampleRate(), 0, nullptr) < 0 ||
                     ffmpeg().swr_init(entry.resampler) < 0) {
            qWarning() << "Audio segment skipped: cannot resample from" << file.sampleRate() << "Hz";
            ffmpeg().swr_free(&entry.resampler);
            entry.endFrame = entry.nextFrame;
          }
        }
        if (entry.resampler) {
          // An upper bound for the buffer, negative on error; swr_convert() returns the count
          // really made.
          resampled_.resize(size_t(std::max(0, ffmpeg().swr_get_out_samples(entry.resampler, int(*got)))));
          auto* out = reinterpret_cast<uint8_t*>(resampled_.data());
          const auto* in = reinterpret_cast<const uint8_t*>(mono_.data());
          const int made = ffmpeg().swr_convert(entry.resampler, &out, int(resampled_.size()), &in, int(*got));
          if (made > 0) putLocked(resampled_.data(), made);
        }
      }
    }
  }
  if (entry.nextFrame < entry.endFrame) return;
  if (entry.resampler) {  // the resampler's own look-ahead
    resampled_.resize(size_t(std::max(0, ffmpeg().swr_get_out_samples(entry.resampler, 0))));
    auto* out = reinterpret_cast<uint8_t*>(resampled_.data());
    const int made =
        resampled_.empty() ? 0 : ffmpeg().swr_convert(entry.resampler, &out, int(resampled_.size()), nullptr, 0);
    if (made > 0) putLocked(resampled_.data(), made);
  }
  // The file is no longer needed, but the entry stays queued with its completion until played()
  // retires it.
  release(entry);
  entry.fed = true;
  // Taken after the resampler's tail went in, so the end covers it.
  entry.outputEnd = std::llround(expectedOutput_);
}

void SegmentPlayer::putLocked(const float* samples, qint64 count) {
  stretcher_->putSamples(samples, uint(count));
  // At rate 2.0, 1024 frames add 512. The sum stays fractional so that rounding does not build up
  // over many pieces.
  expectedOutput_ += double(count) / rate_;
  flushed_ = false;
}

void SegmentPlayer::resetStretcherLocked() {
  stretcher_->clear();
  // Drops the estimate's drift: if 1500.4 frames were expected and 1498 came out, the next segment
  // counts from 1498.
  expectedOutput_ = double(outputTaken_);
  flushed_ = true;
}

// Runs twice for a segment played to its end, from feedEntryLocked() and then played(); the second
// time both pointers are already null.
void SegmentPlayer::release(Entry& entry) {
  // Only a segment that was resampled has loaded the resampler's library.
  if (entry.resampler) ffmpeg().swr_free(&entry.resampler);
  entry.segment.file.reset();
}
