/*
 * Checks that a JSON-lines file loses only the record whose write was cut short, with a later
 * record starting on a fresh line, and that a run of failures logs one warning.
 */
#include "live/records/LiveJsonLinesFile.h"

#include <QBuffer>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// A device that takes only part of a write while `full` is set, as a disk that fills up does.
class FillingDevice : public QBuffer {
 public:
  bool full = false;

 protected:
  qint64 writeData(const char* data, qint64 length) override {
    if (!full) return QBuffer::writeData(data, length);
    // Half the bytes do land, so a torn record is left behind, and the short count tells the
    // caller that the write failed.
    const qint64 taken = QBuffer::writeData(data, length / 2);
    setErrorString(QStringLiteral("No space left on device"));
    return taken;
  }
};

int warnings = 0;
void countWarnings(QtMsgType type, const QMessageLogContext& context, const QString&) {
  if (type == QtWarningMsg && QByteArray(context.category) == "tarnwick.live.sessions") ++warnings;
}

}  // namespace

TEST(LiveJsonLinesFileTest, AFailedWriteCostsOnlyItsOwnRecordAndIsLoggedOnce) {
  auto owned = std::make_unique<FillingDevice>();
  // The file owns the device, yet this pointer is read even after close(), so closing must not
  // destroy it.
  FillingDevice* device = owned.get();
  ASSERT_TRUE(device->open(QIODevice::WriteOnly | QIODevice::Unbuffered));
  LiveJsonLinesFile file(std::move(owned), QStringLiteral("transcript.jsonl"));

  warnings = 0;
  const QtMessageHandler previous = qInstallMessageHandler(countWarnings);
  EXPECT_TRUE(file.append({{"n", 1}}));
  device->full = true;
  EXPECT_FALSE(file.append({{"n", 2}, {"text", "a record long enough to be cut in half"}}));
  EXPECT_FALSE(file.append({{"n", 3}}));
  device->full = false;
  EXPECT_TRUE(file.append({{"n", 4}}));
  EXPECT_TRUE(file.append({{"n", 5}}));
  qInstallMessageHandler(previous);
  EXPECT_EQ(warnings, 1);

  QList<int> readable;
  // The torn half of record 2 does not parse and is passed over, as is the empty piece after the
  // last newline.
  for (const QByteArray& line : device->data().split('\n')) {
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (document.isObject()) readable << document.object().value("n").toInt();
  }
  EXPECT_EQ(readable, (QList<int>{1, 4, 5}));
  EXPECT_TRUE(device->data().endsWith("{\"n\":4}\n{\"n\":5}\n"));

  file.close();
  EXPECT_FALSE(device->isOpen());
  EXPECT_FALSE(file.append({{"n", 6}}));
}
