#include "base/FileWriting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<FileWriting::WriteCall> installedWriteCall{nullptr};

ssize_t systemWrite(int fd, const void* data, size_t size) { return ::write(fd, data, size); }

class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int get() const { return fd_; }
  // 0, or the errno of a failed close (which is where some file systems say they are full).
  int close() {
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

Result<void> failWith(int error) { return fail(FileWriting::errorText(error)); }

// When this process started, near enough: taken as its libraries are set up, before main. A
// temporary last written before then is no write of this process's.
const timespec processStart = [] {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}();
// A file's times lag the clock by up to a timer tick: one written this close before the start is
// left for the next start to remove.
constexpr time_t startMarginSeconds = 2;

const QString temporaryMark = QStringLiteral(".tmp-");
const QString temporaryDigits = QStringLiteral("[0-9a-f]{16}");

// Removes one temporary if a killed process left it: a regular file of this user, older than this
// process, that no writer holds locked, and still the file of that name when it goes.
bool removeIfLeft(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  OpenFile file(fd);
  struct stat held {};
  if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid()) return false;
  if (held.st_mtim.tv_sec >= processStart.tv_sec - startMarginSeconds) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  struct stat named {};
  if (::lstat(name.constData(), &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
    return false;
  }
  return ::unlink(name.constData()) == 0;
}

int removeLeftMatching(const QString& folder, const QRegularExpression& naming) {
  const QDir dir(folder);
  int removed = 0;
  const QStringList names = dir.entryList({QStringLiteral(".*") + temporaryMark + QLatin1Char('*')},
                                          QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : names) {
    if (naming.match(name).hasMatch() && removeIfLeft(dir.filePath(name))) ++removed;
  }
  return removed;
}

// Removes one working folder a killed process left: a folder of this user (not a link to one), last
// changed before this process started.
bool removeFolderIfLeft(const QString& path) {
  struct stat named {};
  if (::lstat(QFile::encodeName(path).constData(), &named) != 0 || !S_ISDIR(named.st_mode) ||
      named.st_uid != ::geteuid()) {
    return false;
  }
  if (named.st_mtim.tv_sec >= processStart.tv_sec - startMarginSeconds) return false;
  return QDir(path).removeRecursively();
}

// The file a write replaces: the target of a link, so the link stays a link.
QString destinationOf(const QString& path) {
  const QFileInfo given(path);
  if (!given.isSymLink()) return given.absoluteFilePath();
  const QString target = given.symLinkTarget();
  return target.isEmpty() ? given.absoluteFilePath() : target;
}

}  // namespace

FileWriting::WriteCall FileWriting::exchangeWriteCall(WriteCall call) {
  WriteCall previous = installedWriteCall.exchange(call);
  return previous ? previous : systemWrite;
}

int FileWriting::writeAll(int fd, const void* data, size_t size) {
  const WriteCall installed = installedWriteCall.load();
  const WriteCall call = installed ? installed : systemWrite;
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = call(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that takes nothing and says nothing would loop for ever.
    if (written == 0) return EIO;
    bytes += written;
    size -= size_t(written);
  }
  return 0;
}

QString FileWriting::errorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

Result<void> FileWriting::replaceFile(const QString& path, const std::function<Result<void>(int fd)>& fill,
                                      Options options) {
  const QString destination = destinationOf(path);
  const QByteArray target = QFile::encodeName(destination);
  struct stat old {};
  const bool exists = ::stat(target.constData(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) return failWith(EISDIR);

  mode_t mode = 0666;  // less the umask, by open(2)
  if (exists) mode = old.st_mode & 07777;
  if (options.permissions == Permissions::ownerOnly) mode = exists ? (mode & 0600) : 0600;

  if (options.keepBackup && exists) {
    QFile previous(destination);
    if (!previous.open(QIODevice::ReadOnly)) return fail(previous.errorString());
    const QByteArray bytes = previous.readAll();
    if (previous.error() != QFileDevice::NoError) return fail(previous.errorString());
    if (auto kept = replaceFile(destination + QStringLiteral(".bak"), bytes, {Permissions::ownerOnly, false}); !kept) {
      return kept;
    }
    ::chmod(QFile::encodeName(destination + QStringLiteral(".bak")).constData(), 0600);
  }

  removeLeftTemporaries(destination);
  const QFileInfo info(destination);
  const QString temporary =
      info.absolutePath() + QStringLiteral("/.") + info.fileName() + temporaryMark +
      QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
  const QByteArray temporaryName = QFile::encodeName(temporary);
  OpenFile file(::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (file.get() < 0) return failWith(errno);
  // Held until the file is renamed or removed: the mark of a write still going on.
  ::flock(file.get(), LOCK_EX | LOCK_NB);
  const auto abandon = [&](Result<void> failure) {
    ::unlink(temporaryName.constData());
    return failure;
  };
  // The exact mode, whatever the umask: a stricter file stays strict, a shared one stays shared.
  if (exists || options.permissions == Permissions::ownerOnly) ::fchmod(file.get(), mode);

  if (Result<void> filled = fill(file.get()); !filled) return abandon(std::move(filled));
  // Flushed before the rename, so that a crash right after it cannot leave an empty file.
  if (::fsync(file.get()) != 0) return abandon(failWith(errno));
  if (const int closed = file.close(); closed != 0) return abandon(failWith(closed));
  if (std::rename(temporaryName.constData(), target.constData()) != 0) return abandon(failWith(errno));
  return {};
}

Result<void> FileWriting::replaceFile(const QString& path, const QByteArray& bytes, Options options) {
  return replaceFile(
      path,
      [&bytes](int fd) -> Result<void> {
        if (const int error = writeAll(fd, bytes.constData(), size_t(bytes.size())); error != 0) {
          return failWith(error);
        }
        return {};
      },
      options);
}

int FileWriting::removeLeftTemporaries(const QString& path) {
  // Beside the file a write would replace: a link's target.
  const QFileInfo file(destinationOf(path));
  const QRegularExpression naming(QStringLiteral("^\\.") + QRegularExpression::escape(file.fileName()) +
                                  QRegularExpression::escape(temporaryMark) + temporaryDigits + QLatin1Char('$'));
  return removeLeftMatching(file.absolutePath(), naming);
}

int FileWriting::removeLeftTemporariesIn(const QString& folder) {
  static const QRegularExpression naming(QStringLiteral("^\\..+") + QRegularExpression::escape(temporaryMark) +
                                         temporaryDigits + QLatin1Char('$'));
  return removeLeftMatching(folder, naming);
}

int FileWriting::removeLeftFoldersIn(const QString& folder, const QString& prefix) {
  // A temporary folder's name: the prefix and the six letters or digits that follow it.
  const QRegularExpression naming(QLatin1Char('^') + QRegularExpression::escape(prefix) +
                                  QStringLiteral("[A-Za-z0-9]{6}$"));
  const QDir dir(folder);
  int removed = 0;
  for (const QString& name :
       dir.entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
    if (naming.match(name).hasMatch() && removeFolderIfLeft(dir.filePath(name))) ++removed;
  }
  return removed;
}
