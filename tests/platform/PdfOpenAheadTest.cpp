/*
 * Checks how a PDF opened ahead of need is handed over. Each case writes a fixture into the test
 * home, constructs a PdfOpenAhead on its path and asks the static take() for the document. As
 * take() is given only a path, the object must still be in scope when it is called, which is why
 * the cases sit in blocks of their own.
 */
#include "platform/pdf/PdfOpenAhead.h"
#include "support/PdfFixtureWriter.h"
#include "support/TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {
// Writing to a name already used replaces that file, which the changed-file case relies on.
QString writePages(const QString& name, int count) {
  PdfFixtureWriter writer;
  for (int i = 0; i < count; ++i) {
    PdfFixtureWriter::Page page{300, 400};
    page.texts = {{40, 360, 12, QStringLiteral("Page %1").arg(i + 1)}};
    page.images = {{QRectF(40, 40, 100, 100), Qt::blue, 300}};
    writer.pages.append(page);
  }
  const QString path = QDir(TestEnvironment::home()).filePath(name);
  writer.write(path);
  return path;
}
}  // namespace

TEST(PdfOpenAhead, HandsItsDocumentToTheFirstOpenOfThatFileOnly) {
  const QString path = writePages(QStringLiteral("ahead.pdf"), 2);
  const QString other = writePages(QStringLiteral("other.pdf"), 1);
  PdfOpenAhead ahead(path);
  ahead.setWidestDrawing(1200);
  // Asking for another file must not use up the document: the next take() still has to get it.
  EXPECT_FALSE(PdfOpenAhead::take(other));
  // The same file by another spelling of its path.
  const std::optional<PdfDocument> taken = PdfOpenAhead::take(QDir(TestEnvironment::home()).filePath("./ahead.pdf"));
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->pageCount(), 2);
  EXPECT_EQ(taken->filePath(), path);
  EXPECT_FALSE(PdfOpenAhead::take(path)) << "a second open of the file gets a document of its own";
}

TEST(PdfOpenAhead, GivesNothingForAFileChangedSinceReleasedOrUnreadable) {
  {
    const QString path = writePages(QStringLiteral("changed.pdf"), 2);
    PdfOpenAhead ahead(path);
    // Without this wait the opening could read the three-page file written next, and the case
    // would prove nothing.
    ahead.waitForOpening();
    writePages(QStringLiteral("changed.pdf"), 3);
    EXPECT_FALSE(PdfOpenAhead::take(path)) << "the document opened ahead is of the file as it was";
  }
  {
    const QString path = writePages(QStringLiteral("released.pdf"), 1);
    PdfOpenAhead ahead(path);
    ahead.waitForOpening();
    ahead.release();
    EXPECT_FALSE(PdfOpenAhead::take(path));
  }
  {
    const QString path = QDir(TestEnvironment::home()).filePath("damaged.pdf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A header with no objects or trailer, so there is no page tree to open.
    file.write("%PDF-1.7\nnothing else");
    // Closing flushes the bytes to disk before the opening reads them.
    file.close();
    PdfOpenAhead ahead(path);
    EXPECT_FALSE(PdfOpenAhead::take(path)) << "the viewer's own open says what is wrong";
  }
}

TEST(PdfOpenAhead, EndsWhetherOrNotTheScreenWasGiven) {
  const QString path = writePages(QStringLiteral("early-end.pdf"), 1);
  {
    PdfOpenAhead ahead(path);
    ahead.waitForOpening();
  }  // waits for its thread, which was still waiting for the screen
  PdfOpenAhead again(path);
  again.setWidestDrawing(800);
  EXPECT_TRUE(PdfOpenAhead::take(path)) << "a new one is live once the last has gone";
}
