/*
 * Reads audio through libsndfile, from a path or from bytes in memory. Both open() functions end
 * in adopt(), which checks the header and hands the handle to a reader that closes it. For bytes,
 * five callbacks present a MemoryFile as a seekable file. The reader tracks the decoder's position
 * in cursor_, so consecutive reads need no seek.
 */
#include "platform/audio/SndFileReader.h"

#include <QFile>

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The bytes of a file in memory, read through libsndfile's virtual I/O.
struct MemoryFile {
  QByteArray bytes;
  sf_count_t position = 0;
};

sf_count_t memoryLength(void* data) { return static_cast<MemoryFile*>(data)->bytes.size(); }

sf_count_t memorySeek(sf_count_t offset, int whence, void* data) {
  auto* file = static_cast<MemoryFile*>(data);
  sf_count_t target = offset;
  if (whence == SEEK_CUR) target += file->position;
  if (whence == SEEK_END) target += file->bytes.size();
  // The end itself is a valid position; beyond it the seek fails and the position stays. In 100
  // bytes, -10 from SEEK_END gives 90.
  if (target < 0 || target > file->bytes.size()) return -1;
  file->position = target;
  return target;
}

sf_count_t memoryRead(void* out, sf_count_t count, void* data) {
  auto* file = static_cast<MemoryFile*>(data);
  // A read over the end is shortened, and one at the end returns 0.
  const sf_count_t available = std::max<sf_count_t>(0, file->bytes.size() - file->position);
  const sf_count_t n = std::clamp<sf_count_t>(count, 0, available);
  std::memcpy(out, file->bytes.constData() + file->position, static_cast<size_t>(n));
  file->position += n;
  return n;
}

// Fills the callback's slot; the file is opened for reading only.
sf_count_t memoryWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t memoryTell(void* data) { return static_cast<MemoryFile*>(data)->position; }

class SndFileAudioReader final : public AudioFileReader {
 public:
  SndFileAudioReader(SNDFILE* file, const SF_INFO& info, std::unique_ptr<MemoryFile> memory)
      : AudioFileReader(info.frames, info.samplerate, info.channels),
        file_(file),
        memory_(std::move(memory)),
        mpeg_((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {}
  // Closes in the destructor's body, before memory_ is destroyed, because libsndfile may still
  // call into those bytes.
  ~SndFileAudioReader() override { sf_close(file_); }

  Result<qint64> read(qint64 position, float* out, qint64 count) override {
    if (position < 0 || count < 0) return fail(QStringLiteral("Audio frames were asked for at a negative position"));
    // At or past the end is not an error: no frames, and the decoder stays where it is.
    if (position >= frames() || count == 0) return 0;
    if (position != cursor_) {
      // libsndfile's MP3 seeks land on the wrong frames; going back to the start and decoding
      // forward is exact. Forward from where the decoder is, it simply reads on.
      if (!mpeg_ || position < cursor_) {
        const qint64 target = mpeg_ ? 0 : position;
        if (sf_seek(file_, target, SEEK_SET) < 0) {
          return fail(
              QStringLiteral("Could not seek in the audio file: %1").arg(QString::fromUtf8(sf_strerror(file_))));
        }
        cursor_ = target;
      }
      // Decodes and discards up to the position, in blocks of at most 4096 frames: from 1000 to
      // 10000 it skips 4096, 4096 and 808. After a direct seek the cursor already matches and
      // nothing is skipped.
      for (std::vector<float> scratch; cursor_ < position;) {
        scratch.resize(size_t(std::min<qint64>(position - cursor_, 4096) * channels()));
        const sf_count_t skipped = sf_readf_float(file_, scratch.data(), qint64(scratch.size()) / channels());
        if (skipped <= 0) return fail(QStringLiteral("Could not read the audio file"));
        cursor_ += skipped;
      }
    }
    const sf_count_t got = sf_readf_float(file_, out, std::min<qint64>(count, frames() - position));
    if (got < 0) return fail(QStringLiteral("Could not read the audio file"));
    // Moves by what was really decoded, so a short read leaves the cursor true for the next call.
    cursor_ += got;
    return qint64(got);
  }

 private:
  SNDFILE* file_;
  std::unique_ptr<MemoryFile> memory_;  // the virtual file's bytes, kept while libsndfile reads them
  bool mpeg_;
  qint64 cursor_ = 0;
};

// Takes over the handle: it is closed here when the header is refused, otherwise by the reader.
// `memory` is null for a file opened by path.
Result<std::unique_ptr<AudioFileReader>> adopt(SNDFILE* file, const SF_INFO& info, std::unique_ptr<MemoryFile> memory) {
  // With no handle, libsndfile reports the error of the last failed open.
  if (!file) return fail(QString::fromUtf8(sf_strerror(nullptr)));
  if (info.channels < 1 || info.samplerate < 1 || info.frames < 0) {
    sf_close(file);
    return fail(QStringLiteral("The audio file has no usable sample rate or channels"));
  }
  return std::make_unique<SndFileAudioReader>(file, info, std::move(memory));
}

}  // namespace

namespace SndFileReader {

Result<std::unique_ptr<AudioFileReader>> open(const QString& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
  return adopt(file, info, nullptr);
}

Result<std::unique_ptr<AudioFileReader>> open(const QByteArray& bytes) {
  auto memory = std::make_unique<MemoryFile>(MemoryFile{bytes, 0});
  static SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
  SF_INFO info{};
  // libsndfile keeps this raw pointer. Moving the unique_ptr into the reader later leaves the
  // MemoryFile at the same address.
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, memory.get());
  return adopt(file, info, std::move(memory));
}

}  // namespace SndFileReader
