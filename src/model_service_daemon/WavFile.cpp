#include "WavFile.h"

#include "model_service/ModelServiceFrame.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {
void put32(QByteArray& out, quint32 value) {
  const quint32 le = qToLittleEndian(value);
  out.append(reinterpret_cast<const char*>(&le), 4);
}
void put16(QByteArray& out, quint16 value) {
  const quint16 le = qToLittleEndian(value);
  out.append(reinterpret_cast<const char*>(&le), 2);
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}
}  // namespace

Result<void> writeWavFile(const QString& path, const std::vector<std::int16_t>& samples, int sampleRate) {
  const quint32 dataBytes = static_cast<quint32>(samples.size() * sizeof(std::int16_t));
  QByteArray header;
  header.append("RIFF");
  put32(header, 36 + dataBytes);
  header.append("WAVEfmt ");
  put32(header, 16);
  put16(header, 1);  // PCM
  put16(header, 1);  // mono
  put32(header, static_cast<quint32>(sampleRate));
  put32(header, static_cast<quint32>(sampleRate) * 2);
  put16(header, 2);
  put16(header, 16);
  header.append("data");
  put32(header, dataBytes);

  QByteArray body(reinterpret_cast<const char*>(samples.data()), dataBytes);
  if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
    for (qsizetype i = 0; i + 1 < body.size(); i += 2) std::swap(body[i], body[i + 1]);
  }

  const QFileInfo target(path);
  QByteArray temporary =
      QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return fail(QStringLiteral("Could not write %1: %2").arg(path, errnoText(errno)));
  const bool written = writeAll(fd, header.constData(), static_cast<size_t>(header.size())) &&
                       writeAll(fd, body.constData(), static_cast<size_t>(body.size()));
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
