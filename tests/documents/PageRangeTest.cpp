#include "documents/text/PageRange.h"

#include <gtest/gtest.h>

TEST(PageRangeTest, ReadsRangesTheWayUsersTypeThem) {
  const struct {
    const char* text;
    int current;
    int pageCount;
    std::optional<PageRange> expected;
  } cases[] = {
      {"3-1", 4, 10, PageRange{1, 3}},
      {" 2 - 5 ", 4, 10, PageRange{2, 5}},
      {"-5", 4, 10, std::nullopt},
      {"5-", 4, 10, std::nullopt},
      {"1-2-3", 4, 10, std::nullopt},
      {"all", 4, 10, PageRange{1, 10}},
      {"A", 4, 10, PageRange{1, 10}},
      {"", 4, 10, PageRange{4, 4}},
      {"  ", 4, 10, PageRange{4, 4}},
      {"p", 7, 10, PageRange{7, 7}},
      {"Page", 7, 10, PageRange{7, 7}},
      {"CurrentPage", 2, 10, PageRange{2, 2}},
      {"current", 0, 10, PageRange{1, 1}},
      {"12", 4, 10, PageRange{10, 10}},
      {"0", 4, 10, PageRange{1, 1}},
      {"8-40", 4, 10, PageRange{8, 10}},
      {"99999999999999999999", 1, 10, PageRange{10, 10}},
      {"3", 1, 0, PageRange{1, 1}},
      {"all", 1, 0, PageRange{1, 1}},
      {"three", 4, 10, std::nullopt},
      {"3,4", 4, 10, std::nullopt},
      {"+3", 4, 10, std::nullopt},
      {"1.5", 4, 10, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parsePageRange(QString::fromUtf8(c.text), c.current, c.pageCount), c.expected) << c.text;
  }
}

TEST(PageRangeTest, ReadsSelectionsAsSortedDistinctPages) {
  using Pages = QList<int>;
  const struct {
    const char* text;
    int pageCount;
    std::optional<Pages> expected;
  } cases[] = {
      {"1,3,5-7", 10, Pages{1, 3, 5, 6, 7}},
      {"7-5, 2 ,2", 10, Pages{2, 5, 6, 7}},
      {"9-12,50", 10, Pages{9, 10}},
      {"all", 4, Pages{1, 2, 3, 4}},
      {"ALL", 0, Pages{1}},
      {"1,,3,", 10, Pages{1, 3}},
      {"p", 10, std::nullopt},
      {"current", 10, std::nullopt},
      {"", 10, std::nullopt},
      {" , ", 10, std::nullopt},
      {"1,x", 10, std::nullopt},
      {"1,-5", 10, std::nullopt},
      {"0", 10, Pages{1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parsePageSelection(QString::fromUtf8(c.text), c.pageCount), c.expected) << c.text;
    EXPECT_EQ(parsePageSelection(QString::fromUtf8(c.text), 3, c.pageCount), c.expected)
        << c.text << " (the current page plays no part)";
  }
}
