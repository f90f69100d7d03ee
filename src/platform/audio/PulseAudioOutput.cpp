/*
 * Plays audio from a render source through a PulseAudio stream. start() makes the loop's thread,
 * then connects a context and a stream while the caller waits. From then on the server's requests
 * arrive in streamWantsData on that thread, which reports the position and pulls new samples from
 * the source. The loop's lock guards the source, the context and the stream; libpulse holds it
 * during callbacks, and the methods ending in Locked expect their caller to hold it.
 */
#include "platform/audio/PulseAudioOutput.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace {
constexpr size_t bytesPerFrame = sizeof(float);

// Holds the threaded main loop's lock for one scope.
class OutputLoopLock {
 public:
  // A null loop is allowed because setSource can come before start() has made one; no thread
  // renders then, so there is nothing to lock out.
  explicit OutputLoopLock(pa_threaded_mainloop* loop) : loop_(loop) {
    if (loop_) pa_threaded_mainloop_lock(loop_);
  }
  ~OutputLoopLock() {
    if (loop_) pa_threaded_mainloop_unlock(loop_);
  }
  OutputLoopLock(const OutputLoopLock&) = delete;
  OutputLoopLock& operator=(const OutputLoopLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};
}  // namespace

PulseAudioOutput::PulseAudioOutput(QString clientName) : clientName_(std::move(clientName)) {}

PulseAudioOutput::~PulseAudioOutput() {
  if (!loop_) return;
  {
    // The inner scope gives the lock back before the stop, which waits for the loop's thread and
    // must not be called with the lock held.
    OutputLoopLock lock(loop_);
    disconnectLocked();
  }
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
}

// Once this returns, the previous source is not called again. A null source plays silence.
void PulseAudioOutput::setSource(AudioRenderSource* source) {
  // Under the loop's lock: a render in progress finishes before the source changes.
  OutputLoopLock lock(loop_);
  source_ = source;
}

bool PulseAudioOutput::isRunning() const {
  if (!loop_) return false;
  OutputLoopLock lock(loop_);
  return stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY;
}

// Can be called again after a failure or a lost server: a running loop is kept, a ready stream is
// left alone with its position, and anything else is torn down and built anew.
Result<void> PulseAudioOutput::start() {
  if (!loop_) {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return fail(QStringLiteral("Could not set up audio playback"));
    if (pa_threaded_mainloop_start(loop_) < 0) {
      pa_threaded_mainloop_free(loop_);
      loop_ = nullptr;
      return fail(QStringLiteral("Could not start the audio playback thread"));
    }
  }
  OutputLoopLock lock(loop_);
  if (stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY) return {};
  disconnectLocked();
  auto connected = connectLocked();
  // The error text is already built by now; it has to be, because contextError reads the context
  // that is released here.
  if (!connected) disconnectLocked();
  return connected;
}

Result<void> PulseAudioOutput::connectLocked() {
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), clientName_.toUtf8().constData());
  if (!context_) return fail(QStringLiteral("Could not set up a connection to the sound server"));
  pa_context_set_state_callback(context_, &PulseAudioOutput::contextStateChanged, this);
  // The default server (PULSE_SERVER or the user's own); never spawn one.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    return fail(QStringLiteral("Could not connect to the sound server: %1").arg(contextError()));
  }
  for (;;) {
    const pa_context_state_t state = pa_context_get_state(context_);
    if (state == PA_CONTEXT_READY) break;
    if (!PA_CONTEXT_IS_GOOD(state)) {
      return fail(QStringLiteral("Could not connect to the sound server: %1").arg(contextError()));
    }
    // Waiting gives up the lock, so the loop's thread can make progress until contextStateChanged
    // signals. The state may only have moved one step on, hence the loop.
    pa_threaded_mainloop_wait(loop_);
  }

  const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE, uint32_t(sampleRate), 1};
  stream_ = pa_stream_new(context_, "Playback", &sampleFormat, nullptr);
  if (!stream_) return fail(QStringLiteral("Could not create a playback stream: %1").arg(contextError()));
  pa_stream_set_state_callback(stream_, &PulseAudioOutput::streamStateChanged, this);
  pa_stream_set_write_callback(stream_, &PulseAudioOutput::streamWantsData, this);
  pa_buffer_attr buffer{};
  buffer.maxlength = uint32_t(-1);
  // 100 ms at 24000 Hz are 2400 frames of 4 bytes, so 9600 bytes; the 20 ms of minreq are 1920
  // bytes. The fields set to uint32_t(-1) are left to the server.
  buffer.tlength = uint32_t(pa_usec_to_bytes(100 * PA_USEC_PER_MSEC, &sampleFormat));
  buffer.prebuf = uint32_t(-1);
  buffer.minreq = uint32_t(pa_usec_to_bytes(20 * PA_USEC_PER_MSEC, &sampleFormat));
  buffer.fragsize = uint32_t(-1);
  const auto flags =
      pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING);
  // Reset before connecting, because the write callback can run during the wait below and a new
  // stream's clock starts at zero.
  written_ = 0;
  played_ = 0;
  if (pa_stream_connect_playback(stream_, nullptr, &buffer, flags, nullptr, nullptr) < 0) {
    return fail(QStringLiteral("Could not start the playback stream: %1").arg(contextError()));
  }
  for (;;) {
    const pa_stream_state_t state = pa_stream_get_state(stream_);
    if (state == PA_STREAM_READY) return {};
    if (!PA_STREAM_IS_GOOD(state)) {
      return fail(QStringLiteral("Could not start the playback stream: %1").arg(contextError()));
    }
    pa_threaded_mainloop_wait(loop_);
  }
}

// The callbacks are cleared first, so the disconnects do not report back to this object. Nulling
// the pointers makes a second call do nothing.
void PulseAudioOutput::disconnectLocked() {
  if (stream_) {
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }
  if (context_) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }
}

QString PulseAudioOutput::contextError() const {
  return QString::fromUtf8(pa_strerror(context_ ? pa_context_errno(context_) : PA_ERR_UNKNOWN));
}

void PulseAudioOutput::contextStateChanged(pa_context*, void* self) {
  pa_threaded_mainloop_signal(static_cast<PulseAudioOutput*>(self)->loop_, 0);
}

void PulseAudioOutput::streamStateChanged(pa_stream*, void* self) {
  pa_threaded_mainloop_signal(static_cast<PulseAudioOutput*>(self)->loop_, 0);
}

// On the loop's thread, with its lock held: first tell the source how far playback has come, then
// let it fill what the server asks for.
void PulseAudioOutput::streamWantsData(pa_stream* stream, size_t bytes, void* self) {
  auto* output = static_cast<PulseAudioOutput*>(self);
  pa_usec_t time = 0;
  if (pa_stream_get_time(stream, &time) == 0) {
    // Multiplying before dividing keeps the fraction of a second: 500000 µs * 24000 / 1000000
    // gives 12000 frames.
    const auto frames = qint64(time * uint64_t(sampleRate) / PA_USEC_PER_SEC);
    // The time is interpolated and can be slightly off. With 12000 played and 14400 written, an
    // estimate of 11900 stays at 12000 and one of 15000 becomes 14400, so within a stream the
    // position neither goes back nor passes what was written.
    output->played_ = std::clamp(frames, output->played_.load(), output->written_);
    if (output->source_) output->source_->played(output->played_);
  }
  while (bytes >= bytesPerFrame) {
    void* data = nullptr;
    size_t size = bytes;
    // size goes in as the bytes wanted and comes back as what the buffer holds, which may be less
    // or more; a smaller buffer is why this loops.
    if (pa_stream_begin_write(stream, &data, &size) < 0 || !data) return;
    size -= size % bytesPerFrame;
    if (size == 0) {
      pa_stream_cancel_write(stream);
      return;
    }
    std::span<float> samples(static_cast<float*>(data), size / bytesPerFrame);
    if (output->source_) {
      output->source_->render(samples);
    } else {
      // Silence keeps the stream fed while there is no source, and it counts as written frames
      // too.
      std::fill(samples.begin(), samples.end(), 0.0f);
    }
    if (pa_stream_write(stream, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
    output->written_ += qint64(samples.size());
    // The buffer may have been larger than the rest asked for; without the minimum the unsigned
    // count would wrap round.
    bytes -= std::min(bytes, size);
  }
}
