#pragma once

#include "base/Error.h"
#include "live_core/RecordedAudioPart.h"

#include <QList>
#include <QUrl>

// The error of a join whose encoder cannot be created.
inline QString sessionAudioErrorDomain() { return QStringLiteral("LiveMode"); }
inline constexpr int sessionAudioExporterUnavailable = 3;

// Joins a session's part files into one M4A file at `output`. Each part lies at its startMs;
// where parts overlap (the microphone and device audio) they are mixed as the mean of the parts
// present, and gaps are silent. The result has the highest rate and channel count of the parts.
//
// A part that holds no audio only leaves silence; a part that cannot be read fails the whole join
// with its error. The file is written beside `output` and renamed over it when complete, so an
// existing file is replaced only by a whole new one. Works in blocks, so memory does not grow with
// the session's length. Blocking: run it off the main thread.
Result<void> exportSessionAudio(const QList<RecordedAudioPart>& parts, const QUrl& output);
