/*
 * Checks how plain text files become pages and HTML: decoding, line ends, paragraphs, escaping and
 * paging. The helpers write exact bytes to a file in the test home and open it through
 * PlainTextDriver::openFile, as a caller would. The same text is then read back in several ways,
 * as page text, through the page text reader and as HTML, and the ways must agree word for word.
 */
#include "documents/PlainTextDriver.h"

#include "documents/ReaderPage.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Takes raw bytes, since the encoding is what several tests are about. The file is closed when the
// function returns, before any driver opens it.
QString writeTextFile(const QString& name, const QByteArray& bytes) {
  const QString path = TestEnvironment::home() + "/" + name;
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
  return path;
}

// A failed opening is recorded with its message and gives null, so each test has to assert the
// driver before using it.
DocumentDriverPtr opened(const QString& path) {
  Result<DocumentDriverPtr> driver = PlainTextDriver::openFile(path);
  EXPECT_TRUE(driver) << (driver ? "" : driver.error().message.toStdString());
  return driver.value_or(nullptr);
}

// The page range includes both ends, hence the last index and not the count.
QString allPages(const DocumentDriver& driver) { return driver.text(0, driver.pageCount() - 1); }

TEST(PlainTextDriverTest, KeepsMarkupCharactersAsTextAndParagraphsAsBlocks) {
  // The text mixes CR LF and lone CR line ends, and the line between the paragraphs holds a space
  // and a tab. It must still count as blank and part them.
  const DocumentDriverPtr driver = opened(
      writeTextFile("log.txt", "# not a heading\r\n*still* text & <b>\r\n\r\n \t\r\nsecond \"para\"\rthird line"));
  ASSERT_TRUE(driver);
  EXPECT_EQ(driver->docType(), "txt");
  EXPECT_EQ(driver->title(), "log");
  EXPECT_TRUE(driver->outlineSections().isEmpty());
  EXPECT_EQ(driver->text(0, 0), "# not a heading\n*still* text & <b>\n\nsecond \"para\"\nthird line");
  // pageHTML() is called through the concrete class, so the cast relies on openFile() having made
  // a PlainTextDriver.
  const QString html = QString::fromUtf8(static_cast<const PlainTextDriver&>(*driver).pageHTML());
  EXPECT_TRUE(html.startsWith(ReaderPage::pageStart()));
  EXPECT_TRUE(html.endsWith(ReaderPage::pageEnd()));
  EXPECT_TRUE(html.contains("<p># not a heading<br>\n*still* text &amp; &lt;b&gt;</p>\n")) << html.toStdString();
  EXPECT_TRUE(html.contains("<p>second &quot;para&quot;<br>\nthird line</p>"));
  EXPECT_TRUE(driver->webDocument()->html.isEmpty()) << "the page is only ever made in pieces";
  const std::shared_ptr<const WebPageStream> stream = driver->webDocument()->stream;
  // The size a piece announces must equal the bytes it then delivers.
  for (int i = 0; i < stream->pieceCount(); ++i) EXPECT_EQ(stream->pieceSize(i), stream->piece(i).size()) << i;
}

TEST(PlainTextDriverTest, ReadsEveryEncodingAsItsCharacters) {
  // A lone E9 byte is not valid UTF-8, so that file is read as Latin-1. Byte order marks select
  // the encoding and do not appear in the text. The UTF-16 row gives its length, 2 bytes of mark
  // and 8 of text, because its zero bytes would otherwise end the string early.
  const struct {
    const char* name;
    QByteArray bytes;
    QString text;
  } cases[] = {
      {"latin1.txt", "caf\xe9 notes", QString::fromUtf8("caf\xc3\xa9 notes")},
      {"marked.txt",
       "\xEF\xBB\xBF"
       "caf\xc3\xa9",
       QString::fromUtf8("caf\xc3\xa9")},
      {"utf16.txt",
       QByteArray("\xFF\xFE"
                  "c\0a\0f\0\xe9\0",
                  10),
       QString::fromUtf8("caf\xc3\xa9")},
      {"cut.txt", "caf\xc3", QString::fromUtf8("caf\xc3\x83")},  // a sequence cut short: Latin-1
      {"empty.txt", "", QString()},
  };
  for (const auto& c : cases) {
    const DocumentDriverPtr driver = opened(writeTextFile(c.name, c.bytes));
    ASSERT_TRUE(driver) << c.name;
    // An empty file still has one page, with empty text.
    EXPECT_EQ(driver->pageCount(), 1) << c.name;
    EXPECT_EQ(driver->text(0, 0), c.text) << c.name;
  }
  EXPECT_FALSE(PlainTextDriver::openFile(TestEnvironment::home() + "/missing.txt"));
}

// A long text comes in pages of about 3000 bytes; together they hold every word once, in order,
// and a paragraph longer than a page is cut at a line break.
TEST(PlainTextDriverTest, ALongTextIsPagedWithoutLosingAWord) {
  QByteArray text;
  QStringList words;
  for (int paragraph = 0; paragraph < 400; ++paragraph) {
    for (int word = 0; word < 40; ++word) {
      // Each token occurs once, as in "w3x17", so a word that is lost, doubled or out of place
      // changes the list.
      const QString token = QStringLiteral("w%1x%2").arg(paragraph).arg(word);
      words << token;
      text += token.toUtf8() + (word % 10 == 9 ? "\n" : " ");
    }
    text += "\n\n";
  }
  // One paragraph of 6000 bytes of lines: cut at its line breaks.
  for (int line = 0; line < 100; ++line) {
    const QString token = QStringLiteral("long%1").arg(line);
    words << token;
    // Most of these lines have 60 bytes and no blank line parts them, so the paragraph is about
    // twice the size of a page.
    text += token.toUtf8() + " " + QByteArray(52, 'z') + "\n";
    words << QString(52, QLatin1Char('z'));
  }
  const DocumentDriverPtr driver = opened(writeTextFile("long.txt", text));
  ASSERT_TRUE(driver);
  const auto& plain = static_cast<const PlainTextDriver&>(*driver);
  // Pages no larger than the target mean at least as many pages as the target fits into the file.
  EXPECT_GT(driver->pageCount(), int(text.size() / PlainTextDriver::pageTarget) - 1);
  EXPECT_EQ(driver->webDocument()->logicalPageCount, driver->pageCount());
  // The pages as the index and the other readers of every page read them, without the driver.
  const std::optional<PageTexts> read = driver->pageTextReader();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size(), driver->pageCount());
  for (int page = 0; page < driver->pageCount(); ++page) {
    // The limit counts UTF-8 bytes and not characters.
    EXPECT_LE(driver->text(page, page).toUtf8().size(), PlainTextDriver::pageTarget) << page;
    EXPECT_FALSE(driver->text(page, page).isEmpty()) << page;
    EXPECT_EQ(read->at(page), driver->text(page, page)) << page;
  }
  static const QRegularExpression space(QStringLiteral("\\s+"));
  // Splitting at any white space ignores how pages and lines are joined, which leaves only the
  // words and their order to compare.
  EXPECT_EQ(allPages(*driver).split(space, Qt::SkipEmptyParts), words);
  EXPECT_TRUE(driver->text(driver->pageCount() - 1, driver->pageCount() - 1).endsWith(QString(52, 'z')));

  QString shown = QString::fromUtf8(plain.pageHTML());
  // The head goes first, as its styles and scripts would count as words. Tags then become spaces,
  // so that words parted only by a tag do not run together.
  shown = shown.mid(ReaderPage::pageStart().size());
  shown.replace(QRegularExpression(QStringLiteral("<[^>]+>")), QStringLiteral(" "));
  EXPECT_EQ(shown.split(space, Qt::SkipEmptyParts), words);
}

}  // namespace
