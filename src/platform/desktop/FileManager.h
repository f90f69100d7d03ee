#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// The one way the application shows a file in the desktop's file manager. The path goes out as
// one file URI over D-Bus (org.freedesktop.FileManager1.ShowItems), never through a shell; when
// no file manager answers, the file's folder is opened instead. The path is used as given (not
// trimmed, not checked): a file that does not exist is the file manager's to report. Main thread.
namespace FileManager {
// Shows `path` selected in its folder. A relative path is taken from the current folder. An
// empty path does nothing.
void reveal(const QString& path);

// The file URL a reveal sends for `path`.
QUrl fileUrl(const QString& path);

// How a reveal reaches the desktop; tests put a fake in place of the session bus.
struct Desktop {
  // Asks the file manager to show these URIs; calls `unanswered` when none did.
  std::function<void(const QStringList& uris, std::function<void()> unanswered)> showItems;
  // Opens a folder with the desktop's default handler.
  std::function<void(const QUrl& folder)> openFolder;
};
// Replaces the real desktop until called again with nothing.
void setDesktop(std::optional<Desktop> desktop);
}  // namespace FileManager
