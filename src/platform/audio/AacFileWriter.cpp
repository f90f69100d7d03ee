/*
 * Encodes float audio to AAC and muxes it into an M4A file through FFmpeg's C interface. Samples
 * pass from write() into one list per channel, through the resampler first when the input rate is
 * above the encoder's limit, and leave those lists in encoder-sized frames whose packets go
 * straight to the muxer. Creation goes as far as writing the container header, so a constructed
 * writer starts with an open encoder and file. One mutex guards the encoder state, and a null
 * state marks the writer closed.
 */
#include "platform/audio/AacFileWriter.h"

#include "platform/audio/AudioResampler.h"
#include "platform/audio/FfmpegSupport.h"

#include <QFile>

#include <algorithm>
#include <vector>

// Owns the FFmpeg objects of one file, so an early return from create() or the end of close()
// releases whatever exists by then. The pointers start null, which the free calls accept.
struct AacEncoderState {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  bool headerWritten = false;
  // The lists keep equal lengths: encodeGathered() takes the length of the first as that of all.
  std::vector<std::vector<float>> gathered;  // one list per channel, frames not encoded yet
  qint64 framesEncoded = 0;
  // Input faster than the encoder takes is brought down to the rate written first.
  std::unique_ptr<AudioResampler> resampler;
  std::vector<float> resampled;

  ~AacEncoderState() {
    ffmpeg().av_packet_free(&packet);
    ffmpeg().av_frame_free(&frame);
    ffmpeg().avcodec_free_context(&codec);
    if (format) {
      if (format->pb) ffmpeg().avio_closep(&format->pb);
      ffmpeg().avformat_free_context(format);
    }
  }

  // Hands every packet the encoder has ready to the muxer.
  Result<void> writePackets() {
    for (;;) {
      const int received = ffmpeg().avcodec_receive_packet(codec, packet);
      // EAGAIN means that the encoder wants more input, EOF that it is drained after the final
      // null frame; both end the loop normally.
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return {};
      if (received < 0)
        return fail(QStringLiteral("Could not encode the audio: %1").arg(describeFfmpegError(received)));
      // The muxer may have replaced the stream's time base while writing the header, so timestamps
      // counted in encoder units are converted.
      ffmpeg().av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      const int written = ffmpeg().av_interleaved_write_frame(format, packet);
      ffmpeg().av_packet_unref(packet);
      if (written < 0)
        return fail(QStringLiteral("Could not write the audio file: %1").arg(describeFfmpegError(written)));
    }
  }
};

// For example 96000 stays, 176400 becomes 44100 and 192000 becomes 48000, the last two a quarter
// of the input.
int AacFileWriter::encodedRateFor(int sampleRate) {
  if (sampleRate <= maximumEncodedRate) return sampleRate;
  // Devices run at multiples of these two; the quotient stays whole.
  return sampleRate % 44100 == 0 ? 44100 : 48000;
}

Result<std::unique_ptr<AacFileWriter>> AacFileWriter::create(const QString& path, int sampleRate, int channels) {
  if (sampleRate < 1 || channels < 1) {
    return fail(QStringLiteral("Cannot write audio at %1 Hz with %2 channels").arg(sampleRate).arg(channels));
  }
  const int encodedRate = encodedRateFor(sampleRate);
  if (Result<void> loaded = loadFfmpegCodecs(); !loaded) return std::unexpected(loaded.error());
  auto state = std::make_unique<AacEncoderState>();
  const QByteArray file = QFile::encodeName(path);
  if (ffmpeg().avformat_alloc_output_context2(&state->format, nullptr, "ipod", file.constData()) < 0 ||
      !state->format) {
    return fail(QStringLiteral("Could not set up the M4A container"));
  }
  const AVCodec* codec = ffmpeg().avcodec_find_encoder_by_name("aac");
  if (!codec) return fail(QStringLiteral("The AAC encoder is not available"));
  state->codec = ffmpeg().avcodec_alloc_context3(codec);
  state->frame = ffmpeg().av_frame_alloc();
  state->packet = ffmpeg().av_packet_alloc();
  if (!state->codec || !state->frame || !state->packet)
    return fail(QStringLiteral("Out of memory creating the encoder"));
  AVCodecContext* context = state->codec;
  context->sample_fmt = AV_SAMPLE_FMT_FLTP;
  context->sample_rate = encodedRate;
  ffmpeg().av_channel_layout_default(&context->ch_layout, channels);
  // 64 kbit/s per channel up to two: 64000 for mono, 128000 for stereo and for more channels.
  context->bit_rate = 64000 * std::min(channels, 2);
  // One tick is one frame at the encoded rate, so the running count of frames serves as the
  // timestamp.
  context->time_base = AVRational{1, encodedRate};
  // Such containers keep the codec's setup data in their header rather than in the packets; the
  // encoder has to know before it is opened.
  if (state->format->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // Opened before the file is, so a refused rate or channel count fails without touching the disk.
  if (const int opened = ffmpeg().avcodec_open2(context, codec, nullptr); opened < 0) {
    return fail(QStringLiteral("Could not encode AAC at %1 Hz with %2 channels: %3")
                    .arg(encodedRate)
                    .arg(channels)
                    .arg(describeFfmpegError(opened)));
  }
  if (encodedRate != sampleRate) {
    auto resampler = AudioResampler::create(channels, sampleRate, encodedRate);
    if (!resampler) return std::unexpected(resampler.error());
    state->resampler = std::move(*resampler);
  }
  state->stream = ffmpeg().avformat_new_stream(state->format, nullptr);
  if (!state->stream) return fail(QStringLiteral("Out of memory creating the encoder"));
  state->stream->time_base = context->time_base;
  // Copies the setup data of the opened encoder, which the header needs, so this stays between
  // avcodec_open2 and avformat_write_header.
  ffmpeg().avcodec_parameters_from_context(state->stream->codecpar, context);
  if (const int opened = ffmpeg().avio_open(&state->format->pb, file.constData(), AVIO_FLAG_WRITE); opened < 0) {
    return fail(QStringLiteral("Could not create the audio file %1: %2").arg(path, describeFfmpegError(opened)));
  }
  if (const int written = ffmpeg().avformat_write_header(state->format, nullptr); written < 0) {
    // Releasing the state closes the file before it is removed.
    state.reset();
    QFile::remove(path);
    return fail(QStringLiteral("Could not write the audio file %1: %2").arg(path, describeFfmpegError(written)));
  }
  state->headerWritten = true;
  state->gathered.resize(size_t(channels));
  return std::unique_ptr<AacFileWriter>(new AacFileWriter(path, sampleRate, channels, std::move(state)));
}

AacFileWriter::AacFileWriter(QString path, int sampleRate, int channels, std::unique_ptr<AacEncoderState> state)
    : path_(std::move(path)),
      sampleRate_(sampleRate),
      encodedSampleRate_(encodedRateFor(sampleRate)),
      channels_(channels),
      state_(std::move(state)) {}

// An error from closing is lost here; a caller that must know whether the file is complete calls
// close() itself.
AacFileWriter::~AacFileWriter() { (void)close(); }

Result<void> AacFileWriter::write(const float* interleaved, qint64 frames) {
  const std::lock_guard lock(mutex_);
  if (!state_) return fail(QStringLiteral("The audio file %1 is already closed").arg(path_));
  if (frames <= 0) return {};
  return gatherInterleaved(interleaved, frames);
}

Result<void> AacFileWriter::write(const CapturedAudio& buffer) {
  if (!buffer.hasFloatSamples()) return fail(QStringLiteral("Only float audio can be written"));
  if (buffer.channelCount != channels_) {
    return fail(QStringLiteral("A buffer with %1 channels cannot go into a file of %2")
                    .arg(buffer.channelCount)
                    .arg(channels_));
  }
  const std::lock_guard lock(mutex_);
  if (!state_) return fail(QStringLiteral("The audio file %1 is already closed").arg(path_));
  if (state_->resampler) {
    // The converter takes interleaved frames.
    std::vector<float> interleaved(size_t(buffer.frameLength) * size_t(channels_));
    for (qint64 f = 0; f < buffer.frameLength; ++f) {
      for (int c = 0; c < channels_; ++c) interleaved[size_t(f * channels_ + c)] = buffer.floatSample(c, f);
    }
    return gatherInterleaved(interleaved.data(), buffer.frameLength);
  }
  for (int c = 0; c < channels_; ++c) {
    auto& plane = state_->gathered[size_t(c)];
    plane.reserve(plane.size() + size_t(buffer.frameLength));
    for (qint64 f = 0; f < buffer.frameLength; ++f) plane.push_back(buffer.floatSample(c, f));
  }
  return encodeGathered(false);
}

// Adds interleaved input frames to what is gathered (converted to the encoded rate first when
// the input is faster), then encodes whole encoder frames.
Result<void> AacFileWriter::gatherInterleaved(const float* interleaved, qint64 frames) {
  AacEncoderState& state = *state_;
  if (state.resampler) {
    state.resampled.clear();
    if (auto converted = state.resampler->convert(interleaved, frames, state.resampled); !converted) return converted;
    interleaved = state.resampled.data();
    // The vector counts floats: 1024 of them in stereo are 512 frames.
    frames = qint64(state.resampled.size()) / channels_;
  }
  for (int c = 0; c < channels_; ++c) {
    auto& plane = state.gathered[size_t(c)];
    plane.reserve(plane.size() + size_t(frames));
    for (qint64 f = 0; f < frames; ++f) plane.push_back(interleaved[f * channels_ + c]);
  }
  return encodeGathered(false);
}

// Encodes whole encoder frames from what is gathered; with `flush`, the short rest too.
Result<void> AacFileWriter::encodeGathered(bool flush) {
  AacEncoderState& state = *state_;
  const qint64 frameSize = state.codec->frame_size > 0 ? state.codec->frame_size : 1024;
  const qint64 available = qint64(state.gathered[0].size());
  qint64 offset = 0;
  // With 2500 frames gathered and a frame size of 1024, two rounds leave 452 behind for the next
  // write; with `flush` a third round encodes those 452.
  while (available - offset >= frameSize || (flush && available > offset)) {
    const qint64 n = std::min(frameSize, available - offset);
    AVFrame* frame = state.frame;
    // Drops the previous round's buffer and resets the fields; av_frame_get_buffer expects a frame
    // without buffers and needs the format, sample count and layout set below.
    ffmpeg().av_frame_unref(frame);
    frame->nb_samples = int(n);
    frame->format = state.codec->sample_fmt;
    frame->sample_rate = encodedSampleRate_;
    ffmpeg().av_channel_layout_copy(&frame->ch_layout, &state.codec->ch_layout);
    if (const int made = ffmpeg().av_frame_get_buffer(frame, 0); made < 0) {
      return fail(QStringLiteral("Out of memory encoding the audio"));
    }
    for (int c = 0; c < channels_; ++c) {
      // The planar format has one plane per channel, matching the gathered lists, and its samples
      // are floats, which makes the cast valid.
      std::copy_n(state.gathered[size_t(c)].begin() + offset, n, reinterpret_cast<float*>(frame->data[c]));
    }
    // The timestamp is the count before this frame: 0, 1024, 2048 at a frame size of 1024.
    frame->pts = state.framesEncoded;
    state.framesEncoded += n;
    offset += n;
    if (const int sent = ffmpeg().avcodec_send_frame(state.codec, frame); sent < 0) {
      return fail(QStringLiteral("Could not encode the audio: %1").arg(describeFfmpegError(sent)));
    }
    // Emptying the encoder after each frame keeps it ready for the next one; otherwise
    // avcodec_send_frame could answer EAGAIN, which counts as a failure above.
    if (auto written = state.writePackets(); !written) return written;
  }
  if (offset > 0) {
    for (auto& plane : state.gathered) plane.erase(plane.begin(), plane.begin() + offset);
  }
  return {};
}

// Keeps the first error but still goes on to the trailer and to closing the file. The order is
// fixed: converter tail, gathered rest, the encoder's delayed packets, trailer, file.
Result<void> AacFileWriter::close() {
  const std::lock_guard lock(mutex_);
  if (!state_) return {};
  AacEncoderState& encoder = *state_;
  Result<void> result;
  if (encoder.resampler) {
    // The converter's tail belongs to the file too.
    encoder.resampled.clear();
    result = encoder.resampler->flush(encoder.resampled);
    const qint64 frames = qint64(encoder.resampled.size()) / channels_;
    for (int c = 0; c < channels_ && result; ++c) {
      auto& plane = encoder.gathered[size_t(c)];
      for (qint64 f = 0; f < frames; ++f) plane.push_back(encoder.resampled[size_t(f * channels_ + c)]);
    }
  }
  if (result) result = encodeGathered(true);
  if (result) {
    // A null frame tells the encoder that no input follows; it then releases the packets it was
    // holding back, until writePackets() meets EOF.
    ffmpeg().avcodec_send_frame(encoder.codec, nullptr);
    result = encoder.writePackets();
  }
  if (const int trailer = ffmpeg().av_write_trailer(encoder.format); trailer < 0 && result) {
    result = fail(QStringLiteral("Could not finish the audio file %1: %2").arg(path_, describeFfmpegError(trailer)));
  }
  // Closing flushes buffered bytes, so a full disk may show only here. The call also nulls the
  // handle, so the state's destructor does not close it again.
  if (const int closed = ffmpeg().avio_closep(&encoder.format->pb); closed < 0 && result) {
    result = fail(QStringLiteral("Could not finish the audio file %1: %2").arg(path_, describeFfmpegError(closed)));
  }
  state_.reset();
  return result;
}
