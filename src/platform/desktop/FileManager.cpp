/*
 * Shows a file through a D-Bus call to the file manager and falls back to opening its folder.
 * reveal() builds both the file's URI and the folder's URL up front and passes the second step
 * along as a callback, which runs when the bus is not connected or the call ends in an error.
 */
#include "platform/desktop/FileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace {
void showItemsOverSessionBus(const QStringList& uris, std::function<void()> unanswered) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    unanswered();
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << uris << QString();  // no startup id
  // Asynchronous: starting a file manager can take a while, and the window must not stall meanwhile.
  const QDBusPendingCall pending = bus.asyncCall(call);
  auto* watcher = new QDBusPendingCallWatcher(pending);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [unanswered = std::move(unanswered)](QDBusPendingCallWatcher* finished) {
                     // A reply without an error counts as shown. The watcher has no parent, so it
                     // deletes itself either way.
                     if (finished->isError()) unanswered();
                     finished->deleteLater();
                   });
}

void openWithDesktopServices(const QUrl& folder) { QDesktopServices::openUrl(folder); }

std::optional<FileManager::Desktop>& installed() {
  static std::optional<FileManager::Desktop> desktop;
  return desktop;
}
}  // namespace

namespace FileManager {
QUrl fileUrl(const QString& path) {
  // Made absolute first, because a file URL has no notion of the current folder.
  return QUrl::fromLocalFile(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

void reveal(const QString& path) {
  if (path.isEmpty()) return;
  const Desktop desktop = installed().value_or(Desktop{showItemsOverSessionBus, openWithDesktopServices});
  const QUrl file = fileUrl(path);
  // For /tmp/a.wav this is /tmp.
  const QUrl folder = QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath());
  desktop.showItems({QString::fromUtf8(file.toEncoded())},
                    [openFolder = desktop.openFolder, folder] { openFolder(folder); });
}

void setDesktop(std::optional<Desktop> desktop) { installed() = std::move(desktop); }
}  // namespace FileManager
