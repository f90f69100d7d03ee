/*
 * Opens FFmpeg's shared libraries at run time and fills one process-wide table with the addresses
 * of their functions. A load call walks the parts it needs in dependency order; each part is
 * opened and resolved a single time, and its outcome is kept beside its once flag. Callers must
 * load successfully before they call through the table.
 */
#include "platform/audio/FfmpegSupport.h"

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
}

#include "base/RuntimeLibrary.h"

#include <array>
#include <mutex>
#include <vector>

namespace {

// Two steps are needed: # alone would quote the macro's name, while the outer macro expands it
// first, so a major version of 59 would end up as "59" in the file name.
#define TARNWICK_FFMPEG_TEXT_(value) #value
#define TARNWICK_FFMPEG_TEXT(value) TARNWICK_FFMPEG_TEXT_(value)

// In the order they depend on one another.
enum Part { avutil, swresample, avcodec, avformat, partCount };

// The library the headers were built against: its major version is its file's.
constexpr std::array<const char*, partCount> fileNames{
    "libavutil.so." TARNWICK_FFMPEG_TEXT(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." TARNWICK_FFMPEG_TEXT(LIBSWRESAMPLE_VERSION_MAJOR),
    "libavcodec.so." TARNWICK_FFMPEG_TEXT(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." TARNWICK_FFMPEG_TEXT(LIBAVFORMAT_VERSION_MAJOR)};

struct Opened {
  std::once_flag once;
  QString error;  // empty once the library and every function of it are there
};

FfmpegLibrary& table() {
  static FfmpegLibrary instance;
  return instance;
}

std::array<Opened, partCount>& opened() {
  static std::array<Opened, partCount> instance;
  return instance;
}

// A failure is as final as a success: call_once counts a normal return as done, so later calls
// find the stored error instead of trying again.
void openOnce(Part part) {
  Opened& state = opened()[part];
  std::call_once(state.once, [part, &state] {
    const Result<void*> handle = RuntimeLibrary::open(fileNames[part]);
    if (!handle) {
      state.error = handle.error().message;
      return;
    }
    FfmpegLibrary& functions = table();
    std::vector<RuntimeLibrary::Entry> entries;
// Expands to one test per listed function and keeps those of this part, each with the name to look
// up and the table slot to fill.
#define TARNWICK_FFMPEG_ENTRY(library, name) \
  if (part == library) entries.push_back({#name, RuntimeLibrary::slot(functions.name)});
    TARNWICK_FFMPEG_FUNCTIONS(TARNWICK_FFMPEG_ENTRY)
#undef TARNWICK_FFMPEG_ENTRY
    if (Result<void> resolved = RuntimeLibrary::resolve(*handle, fileNames[part], entries); !resolved) {
      state.error = resolved.error().message;
      return;
    }
    // FFmpeg reports warnings and statistics on the terminal by default; ours reports errors only.
    if (part == avutil) functions.av_log_set_level(AV_LOG_ERROR);
  });
}

// Stops at the first part that fails, so no library is opened after one it depends on turned out
// to be missing.
Result<void> openParts(std::initializer_list<Part> parts) {
  for (Part part : parts) {
    openOnce(part);
    if (const QString& error = opened()[part].error; !error.isEmpty()) {
      return fail(QStringLiteral("Audio cannot be handled: FFmpeg's %1.").arg(error));
    }
  }
  return {};
}

}  // namespace

Result<void> loadFfmpegResampling() { return openParts({avutil, swresample}); }

Result<void> loadFfmpegCodecs() { return openParts({avutil, swresample, avcodec, avformat}); }

const FfmpegLibrary& ffmpeg() { return table(); }

QString describeFfmpegError(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  ffmpeg().av_strerror(error, text, sizeof text);
  return QString::fromUtf8(text);
}
