/*
 * Finds the audio parts of a session folder and mixes them into one mono file. The parts come from
 * the manifest or, failing that, from fixed file names; playbackURL drops those missing on disk
 * and calls render only when two or more remain and no mix exists yet. render converts offsets and
 * lengths to frames at the output rate, fills the output chunk by chunk into a temporary file, and
 * renames it into place at the end.
 */
#include "live_core/VeskLiveAudioMixdown.h"

#include "base/JsonFields.h"
#include "platform/audio/AudioFileReader.h"
#include "platform/audio/FloatAudioFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace VeskLiveAudioMixdown {

namespace {

// Output frames mixed per pass, so the buffers don't grow with the session's length.
constexpr qint64 chunkFrames = 65536;

Error partsUnreadable() { return Error{QStringLiteral("Couldn't read the session's audio parts")}; }
Error mixUnwritable(const Error& cause) {
  return Error{QStringLiteral("Couldn't write the session mix: %1").arg(cause.message)};
}

// A manifest path that stays inside the folder, cleaned; nothing for one that would leave it.
std::optional<QString> containedPath(const QString& file) {
  if (file.isEmpty() || QDir::isAbsolutePath(file)) return std::nullopt;
  // Cleaning resolves inner "..", so the check sees where the path ends up: "a/../b.caf" becomes
  // "b.caf" and passes, "a/../../b.caf" becomes "../b.caf" and is refused.
  const QString cleaned = QDir::cleanPath(file);
  if (cleaned == QStringLiteral(".") || cleaned == QStringLiteral("..") || cleaned.startsWith(QStringLiteral("../"))) {
    return std::nullopt;
  }
  return cleaned;
}

// A manifest that can't be read, has no "parts" array or holds an entry that is not an object
// gives nothing at all, while an object without a usable file name is only skipped. The list may
// therefore be empty, which parts treats like no manifest.
std::optional<QList<Part>> manifestParts(const QDir& folder) {
  QFile file(folder.filePath(QStringLiteral("manifest.json")));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
  if (!document.isObject()) return std::nullopt;
  const QJsonValue entries = document.object().value(QStringLiteral("parts"));
  if (!entries.isArray()) return std::nullopt;
  const QJsonArray array = entries.toArray();
  if (!std::ranges::all_of(array, [](const QJsonValue& entry) { return entry.isObject(); })) return std::nullopt;
  QList<Part> parts;
  for (const QJsonValue& entry : array) {
    const QJsonObject object = entry.toObject();
    const auto name = JsonFields::string(object, QStringLiteral("file"));
    if (!name) continue;
    const auto path = containedPath(*name);
    if (!path) continue;
    // A missing offset counts as 0 and a negative one is raised to 0, so no part starts before the
    // mix does.
    const qint64 startMs = std::max(0, JsonFields::integer(object, QStringLiteral("startMs")).value_or(0));
    parts.append(Part{QUrl::fromLocalFile(folder.filePath(*path)), startMs});
  }
  return parts;
}

// Both counts end up in frames at the mix's rate, not the part's own. They can only be worked out
// once all parts are open, because that rate is the highest among them.
struct OpenedMixPart {
  std::unique_ptr<AudioFileReader> reader;
  qint64 startFrame = 0;
  qint64 length = 0;
};

}  // namespace

QList<Part> parts(const QString& folder) {
  const QDir dir(folder);
  if (auto listed = manifestParts(dir); listed && !listed->isEmpty()) return *listed;
  QList<Part> found;
  for (const char* name : {"microphone.caf", "device-audio.caf", "device-audio.m4a"}) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    if (QFileInfo::exists(path)) found.append(Part{QUrl::fromLocalFile(path), 0});
  }
  return found;
}

std::optional<QUrl> playbackURL(const QString& folder) {
  QList<Part> existing;
  for (const Part& part : parts(folder)) {
    // Manifest entries are not checked for existence before this, and render gives up on the first
    // part it can't open, so one missing file would cost the whole mix.
    if (QFileInfo(part.url.toLocalFile()).isFile()) existing.append(part);
  }
  if (existing.isEmpty()) return std::nullopt;
  if (existing.size() == 1) return existing.first().url;
  const QString mix = QDir(folder).filePath(fileName);
  if (QFileInfo::exists(mix)) return QUrl::fromLocalFile(mix);
  auto rendered = render(existing, QUrl::fromLocalFile(mix));
  return rendered ? *rendered : existing.first().url;
}

Result<void> replaceFile(const QString& from, const QString& to) {
  // POSIX rename replaces an existing target, which QFile::rename refuses to do.
  if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
    return fail(QStringLiteral("Couldn't save %1: %2").arg(to, QString::fromLocal8Bit(std::strerror(errno))));
  }
  return {};
}

Result<QUrl> render(const QList<Part>& parts, const QUrl& destination, const ReplaceFile& replace) {
  if (parts.isEmpty()) return std::unexpected(partsUnreadable());
  std::vector<OpenedMixPart> opened;
  for (const Part& part : parts) {
    auto reader = AudioFileReader::open(part.url.toLocalFile());
    if (!reader) return std::unexpected(reader.error());
    opened.push_back(OpenedMixPart{std::move(*reader), part.startMs, 0});
  }
  qint64 target = 0;
  for (const OpenedMixPart& part : opened) target = std::max<qint64>(target, part.reader->sampleRate());
  qint64 total = 0;
  for (OpenedMixPart& part : opened) {
    // Multiplying before dividing keeps the fraction of a second: 1500 ms at 48000 Hz is 72000
    // frames.
    part.startFrame = part.startFrame * target / 1000;  // startMs until here
    part.length = target * part.reader->frames() / part.reader->sampleRate();
    total = std::max(total, part.startFrame + part.length);
  }
  // Zero means that no part holds audio and none starts later than frame 0.
  if (total < 1) return std::unexpected(partsUnreadable());

  const QString destinationPath = destination.toLocalFile();
  const QFileInfo destinationInfo(destinationPath);
  // The same folder keeps the final rename within one file system, and the random name keeps two
  // renders from writing to one file.
  const QString temporaryPath = destinationInfo.dir().filePath(
      QStringLiteral(".%1.%2").arg(destinationInfo.fileName(), QUuid::createUuid().toString(QUuid::WithoutBraces)));
  auto created = FloatAudioFileWriter::create(temporaryPath, int(target), 1);
  if (!created) return std::unexpected(mixUnwritable(created.error()));
  std::unique_ptr<FloatAudioFileWriter> writer = std::move(*created);
  // Whatever ends the render early, the half-written temporary file goes with it.
  const auto abandon = [&](const Error& error) {
    // The writer is destroyed before its file is removed.
    writer.reset();
    QFile::remove(temporaryPath);
    return std::unexpected(error);
  };

  std::vector<float> output(static_cast<size_t>(chunkFrames));
  // Counts, for each output frame, how many parts gave it a sample.
  std::vector<float> weights(static_cast<size_t>(chunkFrames));
  std::vector<float> source;
  for (qint64 position = 0; position < total;) {
    const qint64 n = std::min(chunkFrames, total - position);
    std::fill_n(output.begin(), n, 0.0f);
    std::fill_n(weights.begin(), n, 0.0f);
    for (OpenedMixPart& part : opened) {
      const qint64 rate = part.reader->sampleRate();
      const qint64 length = part.reader->frames();
      const qint64 offset = position - part.startFrame;
      if (offset + n <= 0) continue;  // begins after this chunk
      const qint64 sourcePosition = rate * std::max<qint64>(offset, 0) / target;
      if (sourcePosition >= length) continue;  // already ended
      const qint64 destinationOffset = std::max<qint64>(-offset, 0);
      const qint64 fill = n - destinationOffset;
      if (fill <= 0) continue;
      // Rounded up so the last output frame has its sample: a 24000 Hz part in a 48000 Hz mix
      // needs samples 0, 0 and 1 for three frames, so two samples, where rounding down would read
      // one.
      const qint64 wanted = std::min(length - sourcePosition, (rate * fill + target - 1) / target);
      if (wanted == 0) continue;
      const int channels = part.reader->channels();
      source.resize(size_t(wanted) * size_t(channels));
      auto read = part.reader->read(sourcePosition, source.data(), wanted);
      if (!read) return abandon(read.error());
      const qint64 got = *read;
      for (qint64 k = 0; k < fill; ++k) {
        const qint64 i = rate * k / target;  // the nearest earlier source sample
        // After a short read, the remaining frames get neither sound nor weight from this part.
        if (i >= got) break;
        float sum = 0;
        for (int c = 0; c < channels; ++c) sum += source[size_t(i * channels + c)];
        output[size_t(destinationOffset + k)] += sum / float(channels);
        weights[size_t(destinationOffset + k)] += 1;
      }
    }
    for (qint64 f = 0; f < n; ++f) {
      // Frames with one part stay as they are, and silent ones, with weight 0, are never divided.
      // Two parts at 0.5 and 0.25 give 0.375.
      if (weights[size_t(f)] > 1) output[size_t(f)] /= weights[size_t(f)];
    }
    if (auto written = writer->write(output.data(), n); !written) return abandon(written.error());
    position += n;
  }
  // Closing can still fail, so it comes before the rename, while the old mix is untouched.
  if (auto closed = writer->close(); !closed) return abandon(closed.error());
  writer.reset();
  // One rename replaces the old mix: a failed move leaves it where it was.
  if (auto moved = replace(temporaryPath, destinationPath); !moved) {
    QFile::remove(temporaryPath);
    return std::unexpected(moved.error());
  }
  return destination;
}

}  // namespace VeskLiveAudioMixdown
