#pragma once

#include "base/Error.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

// One playable file for a session folder whose inputs were recorded apart: the parts are laid at
// their start offsets and mixed once, mono, into "session-mix.caf" beside them. Blocking file I/O
// on the calling thread; no state, so any thread may call it.
namespace VeskLiveAudioMixdown {

inline const QString fileName = QStringLiteral("session-mix.caf");

struct Part {
  QUrl url;
  qint64 startMs = 0;

  bool operator==(const Part&) const = default;
};

// The manifest's "parts" when it lists any usable entry, else the default part files that exist.
// An entry whose file would lie outside the folder (absolute, or climbing out with "..") is skipped:
// a copied-in folder must not make the mix read arbitrary files.
QList<Part> parts(const QString& folder);

// The file to play: nothing without parts, the one part as it is, else the existing mix, else a new
// mix; a mix that fails falls back to the first part.
std::optional<QUrl> playbackURL(const QString& folder);

// Replaces the old file by the new one in one step (rename); a seam for tests.
using ReplaceFile = std::function<Result<void>(const QString& from, const QString& to)>;
Result<void> replaceFile(const QString& from, const QString& to);

// Mixes the parts into a 32-bit float mono file at the highest rate among them: other rates repeat
// their nearest earlier sample, channels are averaged, overlaps are the mean of the parts present,
// gaps are silent. Written beside `destination` under a hidden temporary name and moved over it
// only when whole, so a failure leaves an existing destination as it was.
Result<QUrl> render(const QList<Part>& parts, const QUrl& destination, const ReplaceFile& replace = replaceFile);

}  // namespace VeskLiveAudioMixdown
