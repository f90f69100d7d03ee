#pragma once

#include <QString>
#include <QUrl>

// The user's standard folders as this application uses them on Linux. Only cacheFolder creates a
// folder; every result is an absolute, cleaned path.
namespace StandardFolders {
// $HOME.
QString home();
// The per-user data folder of the application: $XDG_DATA_HOME/Tarnwick (usually ~/.local/share/Tarnwick).
QString applicationData();
// The per-user cache folder of the application: $XDG_CACHE_HOME/Tarnwick (usually ~/.cache/Tarnwick).
QString applicationCache();
// A named cache under applicationCache(), or under the temporary folder when the user's cache
// folder cannot be created.
QString cacheFolder(const QString& name);
// The XDG download folder, or the home folder when none is configured.
QString downloads();
// The XDG documents folder (usually ~/Documents); empty when the platform names none.
QString documents();

// A path a user typed, as a standardized file URL: trimmed, a leading "~" expanded to the home
// folder, made absolute against the current folder and cleaned of "." and ".." components.
// Empty text gives an empty URL.
QUrl fileUrlForTypedPath(const QString& typed);
// The path of a file URL, cleaned (no trailing slash, no "." or ".."); empty for an empty URL.
QString standardizedPath(const QUrl& url);
// Whether the path lies in one of the kernel's virtual file systems (/proc, /sys, /dev and the
// like), where no folder of the user's is: judged by the file system of its nearest existing
// folder, and by its place for a path under /proc, /sys or /dev that does not exist.
bool isKernelFolder(const QString& path);
}  // namespace StandardFolders
