#pragma once

#include "base/Error.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
#include <sys/types.h>

// Files written whole, in one rename, with the system's own reason when that fails ("No space left
// on device", "Permission denied"). Every byte goes through one write call, which a test can
// replace to make the disk full. Callable from any thread.
namespace FileWriting {

using WriteCall = ssize_t (*)(int fd, const void* data, size_t size);
// Puts `call` in place of write(2) for every write of this namespace (none puts write(2) back) and
// returns the one it replaces.
WriteCall exchangeWriteCall(WriteCall call);

// Writes every byte, resuming after interruptions and short writes: 0, or the errno of the failure.
// Holds nothing that needs destroying, so that a caller may unwind past it (the PDF engine's
// output does).
int writeAll(int fd, const void* data, size_t size);

// The system's sentence for an errno value.
QString errorText(int error);

enum class Permissions {
  // The old file's mode; a new file gets 0666 less the umask.
  asBefore,
  // 0600 at most (a stricter mode of the old file is kept): for files that hold secrets.
  ownerOnly,
};

struct Options {
  Permissions permissions = Permissions::asBefore;
  // The old file is kept beside the new one as "<path>.bak", mode 0600, before it is replaced.
  bool keepBackup = false;
};

// Fills a hidden temporary file in the folder of `path` (of its target, for a link), flushes it to
// disk and renames it over `path`. On failure the old file is untouched, the temporary is gone,
// and the message is the cause alone: the errno sentence, or what `fill` gave. The temporary,
// ".NAME.tmp-" and 16 hexadecimal digits, is locked while it is written; a temporary a killed
// process left of the same file is removed first (removeLeftTemporaries).
Result<void> replaceFile(const QString& path, const std::function<Result<void>(int fd)>& fill, Options options = {});
Result<void> replaceFile(const QString& path, const QByteArray& bytes, Options options = {});

// Removes the temporaries of replaceFile that a killed process left: beside `path` (a link's
// target), those of its own name; in `folder`, those of any name. Only a regular file of this
// user in that naming, last written before this process started and locked by no writer, is
// removed, so a write still going on in this or another process keeps its own. Gives how many
// went.
int removeLeftTemporaries(const QString& path);
int removeLeftTemporariesIn(const QString& folder);
// Removes the working folders a killed process left in `folder`: those named `prefix` and six
// letters or digits (a QTemporaryDir's "XXXXXX"), of this user, not links, last changed before
// this process started. Gives how many went.
int removeLeftFoldersIn(const QString& folder, const QString& prefix);

}  // namespace FileWriting
