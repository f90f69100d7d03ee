#include "documents/ZipArchive.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>

#include <zip.h>

#include <algorithm>

struct ZipArchive::Impl {
  zip_t* archive = nullptr;
  QString fileName;
  QHash<QString, zip_uint64_t> index;
  QStringList names;
  ~Impl() {
    if (archive) zip_discard(archive);
  }
};

ZipArchive::ZipArchive(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

bool ZipArchive::isSafeMemberName(const QString& name) {
  if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
      name.contains(QChar(0))) {
    return false;
  }
  if (name.size() >= 2 && name.at(1) == QLatin1Char(':')) return false;
  for (const QString& part : name.split(QLatin1Char('/'))) {
    if (part == QLatin1String("..")) return false;
  }
  return true;
}

Result<ZipArchive> ZipArchive::open(const QString& path) {
  const QString fileName = QFileInfo(path).fileName();
  int code = 0;
  zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString reason = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return fail(QStringLiteral("Could not open %1 as an archive: %2").arg(fileName, reason));
  }
  auto impl = std::make_unique<Impl>();
  impl->archive = archive;
  impl->fileName = fileName;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (!raw) continue;
    const QString name = QString::fromUtf8(raw);
    if (!isSafeMemberName(name)) {
      return fail(QStringLiteral("%1 holds a file named \"%2\" that would land outside its folder; it was not opened")
                      .arg(fileName, name));
    }
    impl->index.insert(name, static_cast<zip_uint64_t>(i));
    impl->names << name;
  }
  return ZipArchive(std::move(impl));
}

QStringList ZipArchive::memberNames() const { return impl_->names; }

bool ZipArchive::contains(const QString& name) const { return impl_->index.contains(name); }

namespace {

// Reads one member as libzip decompresses it, never past the size its entry claims.
class ZipMemberDevice : public QIODevice {
 public:
  ZipMemberDevice(zip_file_t* file, zip_uint64_t size, QString damaged)
      : file_(file), size_(size), damaged_(std::move(damaged)) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  ~ZipMemberDevice() override { zip_fclose(file_); }

  bool isSequential() const override { return true; }
  bool atEnd() const override { return done_ >= size_; }

 protected:
  qint64 readData(char* data, qint64 wanted) override {
    if (done_ >= size_ || wanted <= 0) return 0;
    const zip_uint64_t asked = std::min<zip_uint64_t>(static_cast<zip_uint64_t>(wanted), size_ - done_);
    const zip_int64_t got = zip_fread(file_, data, asked);
    if (got <= 0) {
      // Short of its claimed size, or refused by its checksum: the archive is damaged.
      setErrorString(damaged_);
      done_ = size_;
      return -1;
    }
    done_ += static_cast<zip_uint64_t>(got);
    return got;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  zip_file_t* file_;
  zip_uint64_t size_;
  zip_uint64_t done_ = 0;
  QString damaged_;
};

}  // namespace

Result<std::unique_ptr<QIODevice>> ZipArchive::openMember(const QString& name) const {
  const auto found = impl_->index.constFind(name);
  if (found == impl_->index.constEnd()) return fail(QStringLiteral("%1 has no %2").arg(impl_->fileName, name));
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(impl_->archive, *found, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
    return fail(QStringLiteral("Could not read %1 in %2").arg(name, impl_->fileName));
  }
  if (stat.size > static_cast<zip_uint64_t>(kMaxMemberSize)) {
    return fail(QStringLiteral("%1 in %2 is too large to read").arg(name, impl_->fileName));
  }
  zip_file_t* file = zip_fopen_index(impl_->archive, *found, 0);
  if (!file) return fail(QStringLiteral("Could not read %1 in %2").arg(name, impl_->fileName));
  return std::unique_ptr<QIODevice>(std::make_unique<ZipMemberDevice>(
      file, stat.size, QStringLiteral("Could not read %1 in %2: the archive is damaged").arg(name, impl_->fileName)));
}

Result<QByteArray> ZipArchive::read(const QString& name) const {
  const auto member = openMember(name);
  if (!member) return std::unexpected(member.error());
  QIODevice& device = **member;
  // The size is the archive's own claim: a few hundred bytes can claim hundreds of megabytes, so
  // the buffer grows with what is actually read instead of being set aside up front.
  QByteArray data;
  char chunk[64 * 1024];
  while (!device.atEnd()) {
    const qint64 got = device.read(chunk, sizeof chunk);
    if (got < 0) return fail(device.errorString());
    data.append(chunk, static_cast<qsizetype>(got));
  }
  return data;
}

Result<QString> ZipArchive::extract(const QString& name, const QString& folder) const {
  if (!isSafeMemberName(name)) return fail(QStringLiteral("Refused to extract \"%1\"").arg(name));
  const QString root = QDir::cleanPath(folder);
  const QString target = QDir::cleanPath(root + QLatin1Char('/') + name);
  if (!target.startsWith(root + QLatin1Char('/'))) return fail(QStringLiteral("Refused to extract \"%1\"").arg(name));
  const auto data = read(name);
  if (!data) return std::unexpected(data.error());
  if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
    return fail(QStringLiteral("Could not create the folder for %1").arg(name));
  }
  QSaveFile file(target);
  if (!file.open(QIODevice::WriteOnly) || file.write(*data) != data->size() || !file.commit()) {
    return fail(QStringLiteral("Could not write %1: %2").arg(name, file.errorString()));
  }
  return target;
}
