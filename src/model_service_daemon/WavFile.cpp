/*
 * Builds the whole WAV image in memory, writes it to a uniquely named hidden file in the target's
 * folder and renames that over the target, so a failed write leaves an existing file as it was.
 */
#include "WavFile.h"

#include "model_service/ModelServiceFrame.h"
#include "platform/speech/SpokenAudio.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {
bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    // A signal that arrives before a byte is written is no failure; the same range is tried again.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}
}  // namespace

Result<void> writeWavFile(const QString& path, const std::vector<std::int16_t>& samples, int sampleRate) {
  const QByteArray wav = pcm16WavBytes(samples, sampleRate);
  const QFileInfo target(path);
  // The same folder keeps the rename within one directory. mkstemp fills in the X's in place, so
  // this array then holds the real name.
  QByteArray temporary =
      QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return fail(QStringLiteral("Could not write %1: %2").arg(path, errnoText(errno)));
  const bool written = writeAll(fd, wav.constData(), static_cast<size_t>(wav.size()));
  // Kept because close() may overwrite errno.
  const int writeError = errno;
  if (::close(fd) != 0 || !written) {
    ::unlink(temporary.constData());
    return fail(QStringLiteral("Could not write %1: %2").arg(path, errnoText(written ? errno : writeError)));
  }
  if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
    const int renameError = errno;
    ::unlink(temporary.constData());
    return fail(QStringLiteral("Could not write %1: %2").arg(path, errnoText(renameError)));
  }
  return {};
}
