#pragma once

#include "base/Error.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

class QIODevice;

// A zip archive (EPUB, DOCX) read in process. Opening refuses an archive holding a member
// whose name is absolute or climbs out with "..", so nothing read from it can land outside
// the folder it is extracted to.
class ZipArchive {
 public:
  // Largest member read into memory; a bigger one is refused rather than exhausting memory.
  static constexpr qint64 kMaxMemberSize = 512LL * 1024 * 1024;

  static Result<ZipArchive> open(const QString& path);

  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();

  QStringList memberNames() const;
  bool contains(const QString& name) const;
  Result<QByteArray> read(const QString& name) const;
  // The member as a stream decompressed while it is read, for readers that never need all of
  // it at once; the same size limit holds, and a member that ends short of, or runs past, the
  // size its entry claims fails its read. Valid while the archive lives.
  Result<std::unique_ptr<QIODevice>> openMember(const QString& name) const;
  // Writes the member to folder/name, creating folders as needed.
  Result<QString> extract(const QString& name, const QString& folder) const;

  // Whether a member name stays inside its folder: relative, no ".." component, no
  // backslash, no drive letter, no NUL.
  static bool isSafeMemberName(const QString& name);

 private:
  struct Impl;
  explicit ZipArchive(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};
