#include "live_core/SessionAudioExport.h"

#include "platform/audio/AacFileWriter.h"
#include "platform/audio/AudioFileReader.h"
#include "platform/audio/AudioResampler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Output frames mixed and encoded per step.
constexpr qint64 blockFrames = 32768;
// Part frames decoded per read.
constexpr qint64 readFrames = 8192;

// One readable part, delivered in order at the output's rate.
class PartSource {
 public:
  PartSource(std::unique_ptr<AudioFileReader> reader, std::unique_ptr<AudioResampler> resampler, qint64 startFrame,
             qint64 length)
      : reader_(std::move(reader)), resampler_(std::move(resampler)), startFrame_(startFrame), length_(length) {}

  qint64 startFrame() const { return startFrame_; }
  qint64 endFrame() const { return startFrame_ + length_; }

  // Adds the part's next `count` frames into `sum` (interleaved, `outChannels` wide). Frames the
  // decoder falls short of (the converter's rounding) stay silent.
  Result<void> addNext(qint64 count, float* sum, int outChannels) {
    const int channels = reader_->channels();
    while (availableFrames() < count && !inputDone_) {
      if (auto more = decodeMore(); !more) return more;
    }
    const qint64 n = std::min(count, availableFrames());
    const float* from = ready_.data() + readyOffset_;
    for (qint64 f = 0; f < n; ++f) {
      for (int c = 0; c < outChannels; ++c) sum[f * outChannels + c] += from[f * channels + c % channels];
    }
    readyOffset_ += size_t(n) * size_t(channels);
    if (readyOffset_ == ready_.size()) {
      ready_.clear();
      readyOffset_ = 0;
    }
    return {};
  }

 private:
  qint64 availableFrames() const { return qint64(ready_.size() - readyOffset_) / reader_->channels(); }

  Result<void> decodeMore() {
    if (readyOffset_ > 0) {  // drop what was handed out before growing the buffer
      ready_.erase(ready_.begin(), ready_.begin() + std::ptrdiff_t(readyOffset_));
      readyOffset_ = 0;
    }
    scratch_.resize(size_t(readFrames) * size_t(reader_->channels()));
    auto read = reader_->read(position_, scratch_.data(), readFrames);
    if (!read) return std::unexpected(read.error());
    position_ += *read;
    if (*read == 0) {
      inputDone_ = true;
      return resampler_ ? resampler_->flush(ready_) : Result<void>{};
    }
    if (resampler_) return resampler_->convert(scratch_.data(), *read, ready_);
    ready_.insert(ready_.end(), scratch_.begin(), scratch_.begin() + std::ptrdiff_t(*read * reader_->channels()));
    return {};
  }

  std::unique_ptr<AudioFileReader> reader_;
  std::unique_ptr<AudioResampler> resampler_;  // null when the part has the output's rate
  qint64 startFrame_;
  qint64 length_;
  qint64 position_ = 0;  // the next frame to read from the file
  bool inputDone_ = false;
  std::vector<float> scratch_;
  std::vector<float> ready_;  // decoded frames at the output's rate, from readyOffset_ on
  size_t readyOffset_ = 0;
};

struct OpenedExportPart {
  std::unique_ptr<AudioFileReader> reader;
  qint64 startMs = 0;
};

}  // namespace

Result<void> exportSessionAudio(const QList<RecordedAudioPart>& parts, const QUrl& output) {
  // Every part is opened before anything is written: one that cannot be read fails the join.
  std::vector<OpenedExportPart> opened;
  for (const RecordedAudioPart& part : parts) {
    auto reader = AudioFileReader::open(part.url.toLocalFile());
    if (!reader) {
      const Error& error = reader.error();
      if (error.domain == AudioFileReader::errorDomain() && error.code == AudioFileReader::noAudio) continue;
      return std::unexpected(error);
    }
    // Part offsets are session times; one before the session's start is taken as its start.
    opened.push_back(OpenedExportPart{std::move(*reader), std::max<qint64>(0, part.startMs)});
  }
  int rate = 0;
  int channels = 0;
  for (const OpenedExportPart& part : opened) {
    rate = std::max(rate, part.reader->sampleRate());
    channels = std::max(channels, part.reader->channels());
  }
  if (opened.empty() || rate < 1) return fail(QStringLiteral("The session recorded no audio to keep"));

  std::vector<PartSource> sources;
  qint64 total = 0;
  for (OpenedExportPart& part : opened) {
    std::unique_ptr<AudioResampler> resampler;
    const int partRate = part.reader->sampleRate();
    if (partRate != rate) {
      auto made = AudioResampler::create(part.reader->channels(), partRate, rate);
      if (!made) return std::unexpected(made.error());
      resampler = std::move(*made);
    }
    const qint64 startFrame = part.startMs * rate / 1000;
    const auto length = qint64(std::llround(double(part.reader->frames()) * rate / partRate));
    sources.emplace_back(std::move(part.reader), std::move(resampler), startFrame, length);
    total = std::max(total, sources.back().endFrame());
  }

  const QString outputPath = output.toLocalFile();
  const QFileInfo outputInfo(outputPath);
  const QString partialPath = outputInfo.dir().filePath(
      QStringLiteral(".%1-%2.partial").arg(outputInfo.fileName(), QUuid::createUuid().toString(QUuid::WithoutBraces)));
  auto created = AacFileWriter::create(partialPath, rate, channels);
  if (!created) {
    return fail(sessionAudioErrorDomain(), sessionAudioExporterUnavailable,
                QStringLiteral("Couldn't create audio exporter"));
  }
  std::unique_ptr<AacFileWriter> writer = std::move(*created);
  const auto abandon = [&](const Error& error) {
    writer.reset();
    QFile::remove(partialPath);
    return std::unexpected(error);
  };

  std::vector<float> sum;
  std::vector<int> present;
  for (qint64 blockStart = 0; blockStart < total; blockStart += blockFrames) {
    const qint64 n = std::min(blockFrames, total - blockStart);
    sum.assign(size_t(n) * size_t(channels), 0.0f);
    present.assign(size_t(n), 0);
    for (PartSource& source : sources) {
      const qint64 from = std::max(blockStart, source.startFrame());
      const qint64 to = std::min(blockStart + n, source.endFrame());
      if (from >= to) continue;
      const qint64 offset = from - blockStart;
      if (auto added = source.addNext(to - from, sum.data() + offset * channels, channels); !added) {
        return abandon(added.error());
      }
      for (qint64 f = offset; f < to - blockStart; ++f) ++present[size_t(f)];
    }
    for (qint64 f = 0; f < n; ++f) {
      if (present[size_t(f)] < 2) continue;
      const float scale = 1.0f / float(present[size_t(f)]);
      for (int c = 0; c < channels; ++c) sum[size_t(f * channels + c)] *= scale;
    }
    if (auto written = writer->write(sum.data(), n); !written) return abandon(written.error());
  }
  if (auto closed = writer->close(); !closed) return abandon(closed.error());
  writer.reset();
  // rename() replaces the old file in one step: a reader sees the old file or the new, never a mix.
  if (std::rename(QFile::encodeName(partialPath).constData(), QFile::encodeName(outputPath).constData()) != 0) {
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    QFile::remove(partialPath);
    return fail(QStringLiteral("Couldn't save the session audio as %1: %2").arg(outputPath, reason));
  }
  return {};
}
