#pragma once

#include "base/Error.h"

#include <QString>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

// FFmpeg's libraries, with about 150 others they pull in, cost every process that links them
// some 60 ms at start. Most starts never touch an audio file, so the libraries are opened the
// first time one is read, written or resampled, and their functions are called through this table.

// The functions used, each with the library it comes from.
#define TARNWICK_FFMPEG_FUNCTIONS(X) \
  X(avutil, av_channel_layout_check) \
  X(avutil, av_channel_layout_copy) \
  X(avutil, av_channel_layout_default) \
  X(avutil, av_channel_layout_uninit) \
  X(avutil, av_frame_alloc) \
  X(avutil, av_frame_free) \
  X(avutil, av_frame_get_buffer) \
  X(avutil, av_frame_unref) \
  X(avutil, av_free) \
  X(avutil, av_freep) \
  X(avutil, av_malloc) \
  X(avutil, av_log_set_level) \
  X(avutil, av_strerror) \
  X(swresample, swr_alloc_set_opts2) \
  X(swresample, swr_convert) \
  X(swresample, swr_free) \
  X(swresample, swr_get_out_samples) \
  X(swresample, swr_init) \
  X(avcodec, av_packet_alloc) \
  X(avcodec, av_packet_free) \
  X(avcodec, av_packet_rescale_ts) \
  X(avcodec, av_packet_unref) \
  X(avcodec, avcodec_alloc_context3) \
  X(avcodec, avcodec_find_encoder_by_name) \
  X(avcodec, avcodec_free_context) \
  X(avcodec, avcodec_open2) \
  X(avcodec, avcodec_parameters_from_context) \
  X(avcodec, avcodec_parameters_to_context) \
  X(avcodec, avcodec_receive_frame) \
  X(avcodec, avcodec_receive_packet) \
  X(avcodec, avcodec_send_frame) \
  X(avcodec, avcodec_send_packet) \
  X(avformat, av_find_best_stream) \
  X(avformat, av_interleaved_write_frame) \
  X(avformat, av_read_frame) \
  X(avformat, av_write_trailer) \
  X(avformat, avformat_alloc_context) \
  X(avformat, avformat_alloc_output_context2) \
  X(avformat, avformat_close_input) \
  X(avformat, avformat_find_stream_info) \
  X(avformat, avformat_free_context) \
  X(avformat, avformat_new_stream) \
  X(avformat, avformat_open_input) \
  X(avformat, avformat_write_header) \
  X(avformat, avio_alloc_context) \
  X(avformat, avio_closep) \
  X(avformat, avio_context_free) \
  X(avformat, avio_open)

struct FfmpegLibrary {
#define TARNWICK_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
  TARNWICK_FFMPEG_FUNCTIONS(TARNWICK_FFMPEG_POINTER)
#undef TARNWICK_FFMPEG_POINTER
};

// Opens what resampling needs (libavutil, libswresample), once; safe from any thread. The error
// names the library that could not be opened.
Result<void> loadFfmpegResampling();
// Opens all four libraries (files are read and written too), once; safe from any thread.
Result<void> loadFfmpegCodecs();

// The table; only the functions of libraries loaded above are set.
const FfmpegLibrary& ffmpeg();

// FFmpeg's text for one of its error codes (libavutil loaded).
QString describeFfmpegError(int error);
