/*
 * Plays the sound server from memory: sources, defaults, open streams and listeners sit in
 * containers behind one mutex. Opening a stream stores its callbacks under a new id and returns a
 * handle whose destruction removes that entry. Pushing a buffer, ending streams and firing an
 * event copy the callbacks under the lock and run them after it is released, so a callback may
 * call back into the backend without deadlock.
 */
#include "support/FakeCaptureBackend.h"

class FakeCaptureBackend::Handle final : public CaptureStream {
 public:
  Handle(FakeCaptureBackend* backend, int id) : backend_(backend), id_(id) {}
  // Goes through a raw pointer and takes the backend's mutex, so the backend must outlive its
  // streams, and no stream may be destroyed while that mutex is held.
  ~Handle() override { backend_->close(id_); }

 private:
  FakeCaptureBackend* backend_;
  int id_;
};

void FakeCaptureBackend::setSource(const QString& name, CaptureFormat format) {
  std::lock_guard lock(mutex_);
  sources_.insert(name, format);
}

void FakeCaptureBackend::removeSource(const QString& name) {
  std::lock_guard lock(mutex_);
  sources_.remove(name);
}

void FakeCaptureBackend::setDefaultSource(std::optional<QString> name) {
  std::lock_guard lock(mutex_);
  defaultSource_ = std::move(name);
}

void FakeCaptureBackend::setDefaultSink(std::optional<QString> name) {
  std::lock_guard lock(mutex_);
  defaultSink_ = std::move(name);
}

void FakeCaptureBackend::failNextOpen(CaptureStreamFailure failure) {
  std::lock_guard lock(mutex_);
  nextFailure_ = failure;
}

void FakeCaptureBackend::deliverDuringNextOpen(qint64 frames) {
  std::lock_guard lock(mutex_);
  deliverDuringOpen_ = frames;
}

std::vector<QString> FakeCaptureBackend::openStreams() const {
  std::lock_guard lock(mutex_);
  std::vector<QString> names;
  // Ids only grow and the map is ordered by id, which gives the order of opening.
  for (const auto& [id, stream] : streams_) names.push_back(stream.source);
  return names;
}

void FakeCaptureBackend::push(const QString& sourceName, qint64 frames, float value) {
  std::vector<Stream> targets;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, stream] : streams_) {
      if (stream.source == sourceName) targets.push_back(stream);
    }
  }
  // Works on copies, so a stream closed after the lock was released still gets this buffer.
  for (const Stream& stream : targets) {
    // Interleaved samples: 480 frames of 2 channels make 960 floats.
    std::vector<float> samples(size_t(frames * stream.format.channels), value);
    stream.onBuffer(planarFromInterleaved(samples.data(), frames, stream.format));
  }
}

void FakeCaptureBackend::endStreams(const QString& sourceName) {
  std::vector<EndedHandler> ended;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, stream] : streams_) {
      // An empty handler is skipped here, since calling one would throw. The stream itself stays
      // listed until its handle goes.
      if (stream.source == sourceName && stream.ended) ended.push_back(stream.ended);
    }
  }
  for (const auto& handler : ended) handler();
}

void FakeCaptureBackend::fire(CaptureEvent event) {
  std::vector<EventHandler> handlers;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, handler] : listeners_) handlers.push_back(handler);
  }
  for (const auto& handler : handlers) handler(event);
}

std::optional<CaptureSource> FakeCaptureBackend::defaultSource() {
  std::optional<QString> name;
  {
    std::lock_guard lock(mutex_);
    name = defaultSource_;
  }
  if (!name) return std::nullopt;
  // source() takes the same non-recursive mutex, hence the narrow scope above. A default that
  // names no known source also gives nothing.
  return source(*name);
}

std::optional<QString> FakeCaptureBackend::defaultSinkName() {
  std::lock_guard lock(mutex_);
  return defaultSink_;
}

std::optional<CaptureSource> FakeCaptureBackend::source(const QString& name) {
  std::lock_guard lock(mutex_);
  const auto found = sources_.constFind(name);
  if (found == sources_.constEnd()) return std::nullopt;
  return CaptureSource{name, *found};
}

std::expected<std::unique_ptr<CaptureStream>, CaptureStreamFailure> FakeCaptureBackend::openRecord(
    const QString& sourceName, CaptureFormat format, BufferHandler onBuffer, EndedHandler ended) {
  int id = 0;
  qint64 early = 0;
  {
    std::lock_guard lock(mutex_);
    // Tested before the name, so a planned failure is used up even for an unknown source. Neither
    // failure touches deliverDuringOpen_, which waits for an open that succeeds.
    if (nextFailure_) {
      const CaptureStreamFailure failure = *nextFailure_;
      nextFailure_.reset();
      return std::unexpected(failure);
    }
    if (!sources_.contains(sourceName)) {
      return std::unexpected(CaptureStreamFailure{CaptureStreamFailure::Stage::connect, 5});  // no such entity
    }
    id = nextId_++;
    // onBuffer is copied, not moved, because the early delivery below still calls it.
    streams_.emplace(id, Stream{sourceName, format, onBuffer, std::move(ended)});
    early = std::exchange(deliverDuringOpen_, 0);
  }
  if (early > 0) {
    std::vector<float> samples(size_t(early * format.channels), 0.5f);
    onBuffer(planarFromInterleaved(samples.data(), early, format));
  }
  return std::make_unique<Handle>(this, id);
}

int FakeCaptureBackend::addEventListener(EventHandler handler) {
  std::lock_guard lock(mutex_);
  const int id = nextId_++;
  listeners_.emplace(id, std::move(handler));
  return id;
}

void FakeCaptureBackend::removeEventListener(int id) {
  std::lock_guard lock(mutex_);
  listeners_.erase(id);
}

void FakeCaptureBackend::close(int id) {
  std::lock_guard lock(mutex_);
  streams_.erase(id);
}
