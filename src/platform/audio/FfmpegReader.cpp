/*
 * Decodes audio through FFmpeg into interleaved floats. Opening a source runs one Decoder over the
 * whole stream to count its frames, then builds a reader with that count, rate and channel number.
 * The reader opens a second Decoder at its first read and keeps decoded frames that were not asked
 * for yet, so sequential reads continue where the last one ended. Going forward discards frames,
 * while going back before the kept ones starts again from the beginning.
 */
#include "platform/audio/FfmpegReader.h"

#include "platform/audio/FfmpegSupport.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Where the bytes come from: a path, or a whole file in memory.
struct Source {
  QString path;
  QByteArray bytes;
  // Tells which of the two fields above holds the source; the other stays empty.
  bool inMemory = false;
};

// One pass over the stream: demuxer, decoder and a converter to interleaved float. Reopened to go
// back, which is simpler and more exact than seeking in compressed audio.
class Decoder {
 public:
  // Also runs for a decoder whose opening failed halfway: the free functions accept pointers that
  // are still null. The demuxer is closed before the I/O context it reads through. The buffer is
  // freed by way of io_ because libavformat may have replaced the one it was given.
  ~Decoder() {
    ffmpeg().swr_free(&convert_);
    ffmpeg().av_frame_free(&frame_);
    ffmpeg().av_packet_free(&packet_);
    ffmpeg().avcodec_free_context(&codec_);
    ffmpeg().avformat_close_input(&format_);
    if (io_) {
      ffmpeg().av_freep(&io_->buffer);
      ffmpeg().avio_context_free(&io_);
    }
  }

  static Result<std::unique_ptr<Decoder>> open(const Source& source) {
    // Placed on the heap before opening, because the I/O callbacks keep its address and it must
    // not move afterwards.
    auto decoder = std::unique_ptr<Decoder>(new Decoder(source));
    if (auto opened = decoder->openStream(); !opened) return std::unexpected(opened.error());
    return decoder;
  }

  // Appends the next decoded frames to `out`, interleaved. False at the end of the stream.
  Result<bool> decodeMore(std::vector<float>& out) {
    for (;;) {
      // The decoder is asked for output before it is fed, since one packet may yield several
      // frames. Only when it answers EAGAIN is another packet read.
      const int received = ffmpeg().avcodec_receive_frame(codec_, frame_);
      if (received == 0) {
        auto converted = append(out);
        ffmpeg().av_frame_unref(frame_);
        if (!converted) return std::unexpected(converted.error());
        // The converter may give nothing for a frame; the loop then goes on, so that true always
        // means something was appended.
        if (*converted > 0) return true;
        continue;
      }
      if (received == AVERROR_EOF) return false;
      if (received != AVERROR(EAGAIN))
        return fail(QStringLiteral("Could not decode the audio: %1").arg(describeFfmpegError(received)));
      // With no input left to send, a decoder still asking for some would keep this loop running
      // for ever.
      if (inputDone_) return false;
      const int read = ffmpeg().av_read_frame(format_, packet_);
      if (read < 0) {
        inputDone_ = true;
        ffmpeg().avcodec_send_packet(codec_, nullptr);  // drain what the decoder still holds
        continue;
      }
      if (packet_->stream_index == stream_) {
        // A damaged packet is skipped, as players do; the frames around it still play.
        const int sent = ffmpeg().avcodec_send_packet(codec_, packet_);
        if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN)) {
          ffmpeg().av_packet_unref(packet_);
          return fail(QStringLiteral("Could not decode the audio: %1").arg(describeFfmpegError(sent)));
        }
      }
      // Reached for packets of other streams too, since av_read_frame hands over a reference each
      // time.
      ffmpeg().av_packet_unref(packet_);
    }
  }

  int sampleRate() const { return sampleRate_; }
  int channels() const { return channels_; }

 private:
  explicit Decoder(const Source& source) : source_(source) {}

  static int readMemory(void* opaque, uint8_t* buffer, int size) {
    auto* self = static_cast<Decoder*>(opaque);
    const qint64 left = self->source_.bytes.size() - self->memoryPosition_;
    // The end is reported as AVERROR_EOF, not as 0. With 10 bytes left and 4096 asked for, this
    // call returns 10 and the next one the end.
    if (left <= 0) return AVERROR_EOF;
    const int n = int(std::min<qint64>(size, left));
    std::memcpy(buffer, self->source_.bytes.constData() + self->memoryPosition_, size_t(n));
    self->memoryPosition_ += n;
    return n;
  }

  static int64_t seekMemory(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<Decoder*>(opaque);
    const qint64 size = self->source_.bytes.size();
    // A question about the size, not a move, so the position stays as it is.
    if (whence & AVSEEK_SIZE) return size;
    qint64 target = offset;
    // AVSEEK_FORCE is a flag added to the mode and has to be masked out before comparing. With
    // 1000 bytes and the position at 200, SEEK_CUR with 50 gives 250 and SEEK_END with -100 gives
    // 900.
    switch (whence & ~AVSEEK_FORCE) {
      case SEEK_CUR: target += self->memoryPosition_; break;
      case SEEK_END: target += size; break;
      case SEEK_SET: break;
      default: return -1;
    }
    if (target < 0 || target > size) return -1;
    self->memoryPosition_ = target;
    return target;
  }

  Result<void> openStream() {
    // Allocated here rather than by avformat_open_input, because the I/O context for memory has to
    // be attached before opening.
    format_ = ffmpeg().avformat_alloc_context();
    if (!format_) return fail(QStringLiteral("Out of memory opening the audio"));
    if (source_.inMemory) {
      constexpr int bufferSize = 64 * 1024;
      auto* buffer = static_cast<unsigned char*>(ffmpeg().av_malloc(bufferSize));
      io_ =
          buffer ? ffmpeg().avio_alloc_context(buffer, bufferSize, 0, this, readMemory, nullptr, seekMemory) : nullptr;
      if (!io_) {
        // Without an I/O context nothing else owns the buffer, so the destructor would not find
        // it.
        ffmpeg().av_free(buffer);
        return fail(QStringLiteral("Out of memory opening the audio"));
      }
      format_->pb = io_;
    }
    const QByteArray url = source_.inMemory ? QByteArray() : QFile::encodeName(source_.path);
    if (const int opened =
            ffmpeg().avformat_open_input(&format_, source_.inMemory ? nullptr : url.constData(), nullptr, nullptr);
        opened < 0) {
      return fail(describeFfmpegError(opened));  // avformat_open_input has freed the context
    }
    if (const int found = ffmpeg().avformat_find_stream_info(format_, nullptr); found < 0)
      return fail(describeFfmpegError(found));
    const AVCodec* codec = nullptr;
    // Leaves the choice of audio stream to FFmpeg and also returns the decoder for it. Cover art
    // or video in the same file is passed over.
    stream_ = ffmpeg().av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream_ < 0 || !codec) {
      return fail(AudioFileReader::errorDomain(), AudioFileReader::noAudio,
                  QStringLiteral("It holds no audio stream that can be decoded"));
    }
    codec_ = ffmpeg().avcodec_alloc_context3(codec);
    packet_ = ffmpeg().av_packet_alloc();
    frame_ = ffmpeg().av_frame_alloc();
    if (!codec_ || !packet_ || !frame_) return fail(QStringLiteral("Out of memory opening the audio"));
    if (const int copied = ffmpeg().avcodec_parameters_to_context(codec_, format_->streams[stream_]->codecpar);
        copied < 0) {
      return fail(describeFfmpegError(copied));
    }
    if (const int opened = ffmpeg().avcodec_open2(codec_, codec, nullptr); opened < 0)
      return fail(describeFfmpegError(opened));
    return {};
  }

  // Converts the decoded frame to interleaved float at its own rate and channel count; returns the
  // number of frames appended. The first frame fixes the rate and channels (some streams, such as
  // HE-AAC, decode to other values than their headers announce).
  Result<int> append(std::vector<float>& out) {
    if (!convert_) {
      AVChannelLayout layout{};
      // A frame may give just a channel count or a layout that is not valid. The converter needs a
      // real one, so the default for that count is used instead.
      if (frame_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC ||
          ffmpeg().av_channel_layout_check(&frame_->ch_layout) == 0) {
        ffmpeg().av_channel_layout_default(&layout, std::max(1, frame_->ch_layout.nb_channels));
      } else {
        ffmpeg().av_channel_layout_copy(&layout, &frame_->ch_layout);
      }
      sampleRate_ = frame_->sample_rate;
      channels_ = layout.nb_channels;
      // Layout and rate are the same on both sides, so just the sample format changes, planar to
      // interleaved where needed.
      const int made = ffmpeg().swr_alloc_set_opts2(&convert_, &layout, AV_SAMPLE_FMT_FLT, sampleRate_, &layout,
                                                    AVSampleFormat(frame_->format), sampleRate_, 0, nullptr);
      ffmpeg().av_channel_layout_uninit(&layout);
      if (made < 0 || ffmpeg().swr_init(convert_) < 0 || sampleRate_ < 1 || channels_ < 1) {
        return fail(QStringLiteral("The audio has a sample format that cannot be converted"));
      }
    }
    // The converter was set up for the first frame, and the reader has already published that
    // frame's rate and channel count.
    if (frame_->sample_rate != sampleRate_ || frame_->ch_layout.nb_channels != channels_) {
      return fail(QStringLiteral("The audio changes its sample rate or channels midway, which is not supported"));
    }
    const int capacity = ffmpeg().swr_get_out_samples(convert_, frame_->nb_samples);
    if (capacity <= 0) return 0;
    const size_t start = out.size();
    out.resize(start + size_t(capacity) * size_t(channels_));
    auto* target = reinterpret_cast<uint8_t*>(out.data() + start);
    // extended_data rather than data, since planar audio with more than eight channels has more
    // planes than data can point to.
    const int converted = ffmpeg().swr_convert(convert_, &target, capacity,
                                               const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples);
    if (converted < 0) {
      out.resize(start);
      return fail(QStringLiteral("Could not convert the decoded audio: %1").arg(describeFfmpegError(converted)));
    }
    // Drops the part of the upper bound that was not filled, so that the vector's size alone tells
    // how many frames there are.
    out.resize(start + size_t(converted) * size_t(channels_));
    return converted;
  }

  Source source_;
  qint64 memoryPosition_ = 0;
  AVFormatContext* format_ = nullptr;
  AVIOContext* io_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwrContext* convert_ = nullptr;
  int stream_ = -1;
  bool inputDone_ = false;
  // Both stay 0 until the first frame is decoded, which is how openSource() recognises a stream
  // without one.
  int sampleRate_ = 0;
  int channels_ = 0;
};

// Serves reads at any position from a decoder that only runs forward. The frame at pendingOffset_
// in pending_ has the index pendingStart_, so both have to advance together, one in floats and the
// other in frames.
class FfmpegAudioReader final : public AudioFileReader {
 public:
  FfmpegAudioReader(Source source, qint64 frames, int sampleRate, int channels)
      : AudioFileReader(frames, sampleRate, channels), source_(std::move(source)) {}

  Result<qint64> read(qint64 position, float* out, qint64 count) override {
    if (position < 0 || count < 0) return fail(QStringLiteral("Audio frames were asked for at a negative position"));
    if (position >= frames() || count == 0) return 0;
    const size_t width = size_t(channels());
    // Frames before pendingStart_ are gone, so an earlier position needs a new decoder that starts
    // at frame 0. A later position needs none, as the loop below skips up to it.
    if (!decoder_ || position < pendingStart_) {
      auto reopened = Decoder::open(source_);
      if (!reopened) return std::unexpected(reopened.error());
      decoder_ = std::move(*reopened);
      pending_.clear();
      pendingOffset_ = 0;
      pendingStart_ = 0;
    }
    qint64 done = 0;
    while (done < count) {
      const qint64 available = qint64((pending_.size() - pendingOffset_) / width);
      if (available == 0) {
        // decodeMore() appends, so the used frames are cleared first and the offset returns to the
        // start of the new ones. pendingStart_ keeps its value, as it already names the next frame
        // to come.
        pending_.clear();
        pendingOffset_ = 0;
        auto more = decoder_->decodeMore(pending_);
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
        continue;
      }
      const qint64 at = position + done;
      if (pendingStart_ < at) {  // frames before the position asked for are skipped
        // With 1024 frames pending from 0 and position 1500, the first round skips all 1024, the
        // next batch of 1024 loses 476, and copying starts at frame 1500.
        const qint64 skip = std::min(available, at - pendingStart_);
        pendingOffset_ += size_t(skip) * width;
        pendingStart_ += skip;
        continue;
      }
      const qint64 n = std::min(available, count - done);
      std::copy_n(pending_.begin() + qsizetype(pendingOffset_), size_t(n) * width, out + size_t(done) * width);
      pendingOffset_ += size_t(n) * width;
      pendingStart_ += n;
      done += n;
    }
    return done;
  }

 private:
  Source source_;
  std::unique_ptr<Decoder> decoder_;  // opened by the first read
  std::vector<float> pending_;  // decoded interleaved frames not handed out yet, from pendingOffset_ on
  size_t pendingOffset_ = 0;
  qint64 pendingStart_ = 0;  // the frame index of the first pending frame
};

// Finds the length by decoding everything once, so frames() counts what the decoder really
// delivers instead of what a header claims. Opening therefore takes time in proportion to the
// length of the audio, and an error anywhere in the stream makes it fail.
Result<std::unique_ptr<AudioFileReader>> openSource(Source source) {
  if (Result<void> loaded = loadFfmpegCodecs(); !loaded) return std::unexpected(loaded.error());
  auto counting = Decoder::open(source);
  if (!counting) return std::unexpected(counting.error());
  qint64 frames = 0;
  std::vector<float> scratch;
  for (;;) {
    // Emptied each round, so memory holds one batch rather than the whole decoded file.
    scratch.clear();
    auto more = (*counting)->decodeMore(scratch);
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    frames += qint64(scratch.size()) / (*counting)->channels();
  }
  // The rate is set by the first decoded frame, so 0 here means there was none. It gets the
  // noAudio code, the same as a source without an audio stream.
  if ((*counting)->sampleRate() < 1) {
    return fail(AudioFileReader::errorDomain(), AudioFileReader::noAudio,
                QStringLiteral("No audio could be decoded from it"));
  }
  const int sampleRate = (*counting)->sampleRate();
  const int channels = (*counting)->channels();
  // The counting decoder has reached its end and is dropped on return; the reader takes over the
  // source and opens a decoder of its own.
  return std::make_unique<FfmpegAudioReader>(std::move(source), frames, sampleRate, channels);
}

}  // namespace

namespace FfmpegReader {

Result<std::unique_ptr<AudioFileReader>> open(const QString& path) { return openSource(Source{path, {}, false}); }

Result<std::unique_ptr<AudioFileReader>> open(const QByteArray& bytes) { return openSource(Source{{}, bytes, true}); }

}  // namespace FfmpegReader
