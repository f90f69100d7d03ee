/*
 * Extracts the text of an installed PDF book, builds the X-Ray index from it and checks rules that
 * hold for every entry, then a few names known to be in the book. It is skipped where the book is
 * absent.
 */
#include "documents/text/PDFDriver.h"
#include "documents/text/PageTextExtractor.h"
#include "platform/language/Characters.h"
#include "support/TestEnvironment.h"
#include "xray/XRayIndex.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

const QString bookPath = QStringLiteral("/usr/share/doc/debian-history/docs/project-history.en.pdf");

}  // namespace

// A real book about a software project, which names its people, places and organizations
// across its 27 pages.
TEST(XRayRealBookTest, IndexesThePeopleOfARealBookUnderEveryRule) {
  if (!QFileInfo::exists(bookPath)) GTEST_SKIP() << "the book is not installed (Debian package debian-history)";
  auto driver = PDFDriver::open(bookPath);
  ASSERT_TRUE(driver.has_value()) << driver.error().message.toStdString();
  PageTextExtractor extractor;
  PageTextExtractor::Options options;
  options.cacheFolder = QDir(TestEnvironment::cacheHome()).filePath("PageText");
  // Runs the event loop until the extraction coroutine has finished, so the test can go on in a
  // straight line.
  const auto pages = QCoro::waitFor(extractor.extractPageTexts("history", *driver, options));
  ASSERT_TRUE(pages);
  ASSERT_EQ(pages->size(), 27);

  const QList<XRayEntry> entries = XRayIndex::build(*pages);
  const XRayEntry* murdock = nullptr;
  int previousIntroPage = 0;
  for (const XRayEntry& entry : entries) {
    SCOPED_TRACE(entry.name.toStdString());
    if (entry.id == "ian murdock") murdock = &entry;
    EXPECT_EQ(entry.id, entry.name.toLower());
    EXPECT_GE(entry.frequency, 2);
    // Frequency counts pages, not mentions: a name found five times on one page adds 1.
    EXPECT_EQ(entry.frequency, entry.allPages.size());
    ASSERT_FALSE(entry.allPages.isEmpty());
    EXPECT_EQ(entry.allPages.front(), entry.introPage);
    // Sorted with no equal neighbours means strictly ascending, so no page is listed twice.
    EXPECT_TRUE(std::ranges::is_sorted(entry.allPages) &&
                std::ranges::adjacent_find(entry.allPages) == entry.allPages.end());
    EXPECT_LE(entry.allPages.back(), 27);
    EXPECT_LE(Characters::count(entry.introPassage), 300);
    // Entries come in the order of their first page; equal pages are allowed.
    EXPECT_GE(entry.introPage, previousIntroPage);
    previousIntroPage = entry.introPage;
  }
  // An id that is not in the index gives nullopt, which fails the comparisons below instead of
  // passing as some type.
  auto typeOf = [&](const QString& id) -> std::optional<XRayEntityType> {
    for (const XRayEntry& entry : entries) {
      if (entry.id == id) return entry.entityType;
    }
    return std::nullopt;
  };
  EXPECT_EQ(typeOf("debian project"), XRayEntityType::organization);
  EXPECT_EQ(typeOf("bordeaux"), XRayEntityType::place);
  ASSERT_NE(murdock, nullptr);
  EXPECT_EQ(murdock->entityType, XRayEntityType::person);
  for (int page : {7, 8, 9}) EXPECT_TRUE(murdock->allPages.contains(page)) << page;
}
