#include "documents/ZipArchive.h"

#include "ZipFixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void setLittleEndian32(QByteArray& bytes, qsizetype at, quint32 value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

// Bytes of data in this process's private writable mappings, as the kernel counts them for
// RLIMIT_DATA.
rlim_t dataSegmentBytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmData:")) return rlim_t(line.mid(7).trimmed().split(' ').value(0).toULongLong()) * 1024;
  }
  return 0;
}

}  // namespace

// A 5-byte member whose headers claim 400 MB (as a fuzzed archive of 253 bytes did): reading it
// fails as damaged, and without first setting aside what the headers claim. The read runs in a
// child whose data segment may grow by 64 MB only.
TEST(ZipArchiveTest, AForgedMemberSizeIsNotAllocatedBeforeTheDataIsRead) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator does not keep to a data-segment limit";
#endif
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("forged.zip"));
  ASSERT_TRUE(writeZip(path, {{QStringLiteral("a.txt"), QByteArray("hello")}}));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  QByteArray bytes = file.readAll();
  constexpr quint32 claimed = 400u * 1024 * 1024;
  ASSERT_TRUE(bytes.startsWith("PK\x03\x04"));
  setLittleEndian32(bytes, 22, claimed);  // local header: uncompressed size
  const qsizetype central = bytes.indexOf("PK\x01\x02");
  ASSERT_GT(central, 0);
  setLittleEndian32(bytes, central + 24, claimed);  // central directory: uncompressed size
  file.seek(0);
  ASSERT_EQ(file.write(bytes), bytes.size());
  file.close();

  const Result<ZipArchive> archive = ZipArchive::open(path);
  ASSERT_TRUE(archive) << archive.error().message.toStdString();
  const rlim_t limit = dataSegmentBytes() + 64 * 1024 * 1024;
  ASSERT_GT(limit, rlim_t(64 * 1024 * 1024));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit data{limit, limit};
    if (setrlimit(RLIMIT_DATA, &data) != 0) _exit(3);
    try {
      const Result<QByteArray> read = archive->read(QStringLiteral("a.txt"));
      _exit(!read && read.error().message.contains(QStringLiteral("damaged")) ? 0 : 2);
    } catch (...) {
      _exit(4);  // the allocation was refused
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the read died (signal " << WTERMSIG(status) << ")";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: read without the damage reported, 3: no limit set, 4: out of memory";
}
