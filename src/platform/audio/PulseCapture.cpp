/*
 * Records from PulseAudio sources, looks up the default source and sink, and passes on the
 * server's change events. One loop thread and one shared context serve it all; the context is
 * connected on first need and replaced once it is no longer ready. Requests are asynchronous
 * underneath: the caller sends one with the loop locked, then waits until a callback on the loop's
 * thread has filled in the answer and signalled. Each open record stream turns the server's
 * fragments into planar buffers on that same thread. Streams keep a plain pointer to the loop, so
 * they must be destroyed before the PulseCapture that opened them.
 */
#include "platform/audio/PulseCapture.h"

#include <pulse/pulseaudio.h>

#include <vector>

namespace {

// Holds the threaded main loop's lock for one scope.
class CaptureLoopLock {
 public:
  // The loop must not be null here; the public methods test loop_ before they lock.
  explicit CaptureLoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~CaptureLoopLock() { pa_threaded_mainloop_unlock(loop_); }
  CaptureLoopLock(const CaptureLoopLock&) = delete;
  CaptureLoopLock& operator=(const CaptureLoopLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

// About 85 ms at 48000 Hz (4096 / 48000). A larger value means fewer but later buffers.
constexpr uint32_t framesPerFragment = 4096;

// Waits, with the loop locked, until the operation has run its callback.
void waitFor(pa_threaded_mainloop* loop, pa_operation* operation) {
  // A request that could not be sent has no operation, so the caller's result stays empty.
  if (!operation) return;
  while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop);
  // Reached when the operation is done or was cancelled by a lost connection. In the second case
  // its callback may not have run, and the result stays empty as well.
  pa_operation_unref(operation);
}

}  // namespace

// Copies each channel into a plane of its own, so the result does not depend on the interleaved
// memory, which libpulse takes back after the read. frames counts samples per channel, not in
// total.
CapturedAudio planarFromInterleaved(const float* interleaved, qint64 frames, CaptureFormat format) {
  CapturedAudio buffer;
  buffer.sampleRate = format.sampleRate;
  buffer.channelCount = format.channels;
  buffer.frameLength = frames;
  for (int c = 0; c < format.channels; ++c) {
    QByteArray plane(qsizetype(frames * qint64(sizeof(float))), Qt::Uninitialized);
    auto* out = reinterpret_cast<float*>(plane.data());
    // In stereo, frame 2 of channel 1 is read from index 2 * 2 + 1 = 5. The loop writes every
    // sample, which is why the plane can start uninitialised.
    for (qint64 f = 0; f < frames; ++f) out[f] = interleaved[f * format.channels + c];
    buffer.planes.append(std::move(plane));
  }
  return buffer;
}

// One record stream. Its callbacks run on the loop's thread; everything here is touched only
// with the loop locked.
class PulseCapture::Record final : public CaptureStream {
 public:
  Record(pa_threaded_mainloop* loop, CaptureFormat format, BufferHandler onBuffer, EndedHandler ended)
      : loop_(loop), format_(format), onBuffer_(std::move(onBuffer)), ended_(std::move(ended)) {}

  // Takes the loop's lock, so a callback in progress finishes first and none runs afterwards. It
  // must therefore not run on the loop's own thread, where libpulse forbids locking.
  ~Record() override {
    CaptureLoopLock lock(loop_);
    detachLocked();
  }

  // Blocks until the stream is ready or has failed. Each failure carries the stage it happened in
  // and the context's error code; once a stream exists, it is detached before returning.
  std::expected<void, CaptureStreamFailure> openLocked(pa_context* context, const QString& sourceName) {
    const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE, uint32_t(format_.sampleRate), uint8_t(format_.channels)};
    stream_ = pa_stream_new(context, "Live capture", &sampleFormat, nullptr);
    if (!stream_)
      return std::unexpected(CaptureStreamFailure{CaptureStreamFailure::Stage::create, pa_context_errno(context)});
    // Both callbacks are set before connecting, so that no state change or first fragment is
    // missed.
    pa_stream_set_state_callback(stream_, &Record::stateChanged, this);
    pa_stream_set_read_callback(stream_, &Record::readable, this);
    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(-1);
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(-1);
    // In bytes: a stereo float frame has 8, so a fragment is 4096 * 8 = 32768. Of the other
    // fields, only maxlength matters for recording, and the server chooses it.
    attributes.fragsize = uint32_t(framesPerFragment * pa_frame_size(&sampleFormat));
    const QByteArray device = sourceName.toUtf8();
    if (pa_stream_connect_record(stream_, device.constData(), &attributes, PA_STREAM_ADJUST_LATENCY) < 0) {
      // Read before detaching, because the libpulse calls made there can replace the context's
      // last error.
      const int code = pa_context_errno(context);
      detachLocked();
      return std::unexpected(CaptureStreamFailure{CaptureStreamFailure::Stage::connect, code});
    }
    for (;;) {
      const pa_stream_state_t state = pa_stream_get_state(stream_);
      if (state == PA_STREAM_READY) break;
      if (!PA_STREAM_IS_GOOD(state)) {
        const int code = pa_context_errno(context);
        detachLocked();
        return std::unexpected(CaptureStreamFailure{CaptureStreamFailure::Stage::ready, code});
      }
      pa_threaded_mainloop_wait(loop_);
    }
    // From here on a failing stream is reported through the ended handler; until now it was this
    // method's return value. The lock is held since the state was read, so no change slips in
    // between.
    ready_ = true;
    return {};
  }

 private:
  // Clears the callbacks before disconnecting, so that closing the stream ourselves is not
  // reported as an unexpected end.
  void detachLocked() {
    if (!stream_) return;
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }

  static void stateChanged(pa_stream* stream, void* self) {
    auto* record = static_cast<Record*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (record->ready_ && !PA_STREAM_IS_GOOD(state) && record->ended_) {
      // Moved out and nulled before the call, so the handler runs at most once. The record is
      // still used after it returns, so the handler must not destroy the stream.
      auto ended = std::move(record->ended_);
      record->ended_ = nullptr;
      ended();
    }
    pa_threaded_mainloop_signal(record->loop_, 0);
  }

  static void readable(pa_stream* stream, size_t, void* self) {
    auto* record = static_cast<Record*>(self);
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(stream) > 0) {
      // Zero bytes means the buffer is empty, and then there is nothing to drop. A hole has a size
      // but no data and must be dropped like a fragment, or the loop would meet it again.
      if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
      // A hole (no data) is skipped; only whole frames are handed on.
      const size_t frameBytes = sizeof(float) * size_t(record->format_.channels);
      if (data && record->onBuffer_ && frameBytes > 0) {
        // The division rounds down: 4100 bytes of stereo at 8 bytes a frame give 512 frames, and
        // the last 4 bytes go with the drop.
        const qint64 frames = qint64(bytes / frameBytes);
        if (frames > 0) {
          // Runs on the loop's thread with its lock held, so a slow handler delays every stream
          // and event on this loop, and the handler must not call methods that lock the loop.
          record->onBuffer_(planarFromInterleaved(static_cast<const float*>(data), frames, record->format_));
        }
      }
      pa_stream_drop(stream);
    }
  }

  pa_threaded_mainloop* loop_;
  CaptureFormat format_;
  BufferHandler onBuffer_;
  EndedHandler ended_;
  pa_stream* stream_ = nullptr;
  bool ready_ = false;
};

// If the loop cannot be made or started, loop_ stays null and the object still works as an empty
// one: lookups find nothing and openRecord fails.
PulseCapture::PulseCapture(QString clientName) : clientName_(std::move(clientName)) {
  loop_ = pa_threaded_mainloop_new();
  if (loop_ && pa_threaded_mainloop_start(loop_) < 0) {
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
  }
}

PulseCapture::~PulseCapture() {
  if (!loop_) return;
  {
    CaptureLoopLock lock(loop_);
    disconnectLocked();
  }
  // The lock has been given back by the scope above; stopping waits for the loop's thread, which
  // may need the lock to finish.
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
}

// Returns at once if the context is ready; otherwise it drops the old one and connects anew, so a
// server that went away is tried again at the next request. The event subscription belongs to the
// context and is therefore renewed here too.
bool PulseCapture::connectLocked() {
  if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY) return true;
  disconnectLocked();
  const QByteArray name = clientName_.toUtf8();
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), name.constData());
  if (!context_) return false;
  pa_context_set_state_callback(
      context_,
      [](pa_context*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); }, loop_);
  // Without autospawn, a server that is not running is a failure instead of being started.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    disconnectLocked();
    return false;
  }
  for (;;) {
    const pa_context_state_t state = pa_context_get_state(context_);
    if (state == PA_CONTEXT_READY) break;
    if (!PA_CONTEXT_IS_GOOD(state)) {
      disconnectLocked();
      return false;
    }
    // The wait releases the lock, so the loop's thread can advance the connection; the state
    // callback above wakes it at each change.
    pa_threaded_mainloop_wait(loop_);
  }
  pa_context_set_subscribe_callback(
      context_,
      [](pa_context*, pa_subscription_event_type_t type, uint32_t, void* self) {
        // The type also tells whether the object is new, changed or removed; the mask leaves just
        // the kind of object, so listeners learn what to look up again but not what happened to
        // it.
        switch (type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) {
          case PA_SUBSCRIPTION_EVENT_SERVER:
            static_cast<PulseCapture*>(self)->dispatchEvent(CaptureEvent::server);
            break;
          case PA_SUBSCRIPTION_EVENT_SOURCE:
            static_cast<PulseCapture*>(self)->dispatchEvent(CaptureEvent::source);
            break;
          case PA_SUBSCRIPTION_EVENT_SINK: static_cast<PulseCapture*>(self)->dispatchEvent(CaptureEvent::sink); break;
          default: break;
        }
      },
      this);
  const auto mask =
      pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK);
  pa_operation* subscribing = pa_context_subscribe(
      context_, mask,
      [](pa_context*, int, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); },
      loop_);
  // Waits for the server's answer, so the subscription is settled before the caller goes on.
  waitFor(loop_, subscribing);
  return true;
}

void PulseCapture::disconnectLocked() {
  if (!context_) return;
  pa_context_set_state_callback(context_, nullptr, nullptr);
  pa_context_set_subscribe_callback(context_, nullptr, nullptr);
  pa_context_disconnect(context_);
  pa_context_unref(context_);
  context_ = nullptr;
}

// The handlers are copied under the mutex and called without it, so a handler may remove a
// listener, itself included, without a deadlock. They run on the loop's thread with the loop
// locked.
void PulseCapture::dispatchEvent(CaptureEvent event) {
  std::vector<EventHandler> handlers;
  {
    std::lock_guard lock(listenersMutex_);
    for (const auto& [id, handler] : listeners_) handlers.push_back(handler);
  }
  for (const auto& handler : handlers) handler(event);
}

std::optional<PulseCapture::ServerNames> PulseCapture::serverNamesLocked() {
  if (!connectLocked()) return std::nullopt;
  struct Query {
    pa_threaded_mainloop* loop;
    std::optional<ServerNames> names;
  } query{loop_, std::nullopt};
  pa_operation* operation = pa_context_get_server_info(
      context_,
      [](pa_context*, const pa_server_info* info, void* data) {
        auto* q = static_cast<Query*>(data);
        if (info) {
          // A missing name becomes an empty string, which defaultSinkName and sourceLocked turn
          // into no result.
          q->names = ServerNames{QString::fromUtf8(info->default_source_name ? info->default_source_name : ""),
                                 QString::fromUtf8(info->default_sink_name ? info->default_sink_name : "")};
        }
        pa_threaded_mainloop_signal(q->loop, 0);
      },
      &query);
  // query lives on this stack frame and the callback writes to it, so this must not return while
  // the operation is still running.
  waitFor(loop_, operation);
  return query.names;
}

std::optional<CaptureSource> PulseCapture::sourceLocked(const QString& name) {
  if (name.isEmpty() || !connectLocked()) return std::nullopt;
  struct Query {
    pa_threaded_mainloop* loop;
    std::optional<CaptureSource> source;
  } query{loop_, std::nullopt};
  const QByteArray bytes = name.toUtf8();
  pa_operation* operation = pa_context_get_source_info_by_name(
      context_, bytes.constData(),
      [](pa_context*, const pa_source_info* info, int, void* data) {
        auto* q = static_cast<Query*>(data);
        // The callback runs once for the source and once more with null info at the end of the
        // list. The test keeps that last call from being read as a source; for an unknown name it
        // is the only call, so the result stays empty.
        if (info) {
          q->source = CaptureSource{QString::fromUtf8(info->name),
                                    CaptureFormat{double(info->sample_spec.rate), int(info->sample_spec.channels)}};
        }
        pa_threaded_mainloop_signal(q->loop, 0);
      },
      &query);
  waitFor(loop_, operation);
  return query.source;
}

std::optional<CaptureSource> PulseCapture::defaultSource() {
  if (!loop_) return std::nullopt;
  CaptureLoopLock lock(loop_);
  const auto names = serverNamesLocked();
  if (!names) return std::nullopt;
  // This is a second request, so a source that disappears after the first one answered gives no
  // result.
  return sourceLocked(names->defaultSource);
}

std::optional<QString> PulseCapture::defaultSinkName() {
  if (!loop_) return std::nullopt;
  CaptureLoopLock lock(loop_);
  const auto names = serverNamesLocked();
  if (!names || names->defaultSink.isEmpty()) return std::nullopt;
  return names->defaultSink;
}

std::optional<CaptureSource> PulseCapture::source(const QString& name) {
  if (!loop_) return std::nullopt;
  CaptureLoopLock lock(loop_);
  return sourceLocked(name);
}

std::expected<std::unique_ptr<CaptureStream>, CaptureStreamFailure> PulseCapture::openRecord(const QString& sourceName,
                                                                                             CaptureFormat format,
                                                                                             BufferHandler onBuffer,
                                                                                             EndedHandler ended) {
  if (!loop_) return std::unexpected(CaptureStreamFailure{CaptureStreamFailure::Stage::create, PA_ERR_INTERNAL});
  // Checked before openLocked narrows the channel count to uint8_t, where 258 would otherwise pass
  // as 2.
  if (format.channels <= 0 || format.channels > int(PA_CHANNELS_MAX) || format.sampleRate <= 0) {
    return std::unexpected(CaptureStreamFailure{CaptureStreamFailure::Stage::create, PA_ERR_INVALID});
  }
  auto record = std::make_unique<Record>(loop_, format, std::move(onBuffer), std::move(ended));
  // Declared after record, so on a failed return the lock is released first and the record's
  // destructor can then take it itself.
  CaptureLoopLock lock(loop_);
  if (!connectLocked())
    return std::unexpected(CaptureStreamFailure{CaptureStreamFailure::Stage::create, PA_ERR_CONNECTIONREFUSED});
  auto opened = record->openLocked(context_, sourceName);
  if (!opened) return std::unexpected(opened.error());
  return record;
}

int PulseCapture::addEventListener(EventHandler handler) {
  int id = 0;
  {
    // This scope ends before the loop is locked below. Events take the two locks the other way
    // round, the loop's and then this mutex, so holding both here could deadlock.
    std::lock_guard lock(listenersMutex_);
    id = nextListener_++;
    listeners_.emplace(id, std::move(handler));
  }
  // Events only arrive over a connection, so one is made for the listener.
  if (loop_) {
    CaptureLoopLock lock(loop_);
    // The result is not needed: if the connection fails, the listener stays registered and gets
    // its events once a later request connects.
    connectLocked();
  }
  return id;
}

// A dispatch that has already copied the handlers can still call this one, so what the handler
// uses must outlive that round.
void PulseCapture::removeEventListener(int id) {
  std::lock_guard lock(listenersMutex_);
  listeners_.erase(id);
}
