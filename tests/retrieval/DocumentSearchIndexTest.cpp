#include "retrieval/DocumentSearchIndex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

QList<int> pagesOf(const QList<DocumentSearchResult>& results) {
  QList<int> pages;
  for (const DocumentSearchResult& r : results) pages.append(r.pageIndex);
  return pages;
}

// Filler prose that shares no word with the queries below.
QString filler(int words) {
  static const QStringList vocabulary = {"river", "stone", "garden", "lantern", "meadow", "harbor", "window", "copper"};
  QStringList out;
  for (int i = 0; i < words; ++i) out.append(vocabulary[i % vocabulary.size()]);
  return out.join(u' ');
}

}  // namespace

TEST(DocumentSearchIndexTest, NothingToSearchGivesNoResults) {
  const DocumentSearchIndex index = DocumentSearchIndex::build({"Matrix inverse and more", "Other page"}, {});
  const struct {
    DocumentSearchIndex index;
    QString query;
    int limit;
    const char* why;
  } cases[] = {
      {DocumentSearchIndex::empty(), "matrix", 10, "the empty index"},
      {DocumentSearchIndex(), "matrix", 10, "a default index"},
      {DocumentSearchIndex::build({}, {}), "matrix", 10, "an index of no pages"},
      {index, "", 10, "an empty query"},
      {index, "  ,.;!  ", 10, "a query without words"},
      {index, "a b c", 10, "a query of one-letter words only"},
      {index, "matrix", 0, "limit 0"},
      {index, "matrix", -3, "a negative limit"},
      {index, "zebra", 10, "a word on no page"},
  };
  for (const auto& c : cases) EXPECT_TRUE(c.index.search(c.query, c.limit).isEmpty()) << c.why;
  EXPECT_EQ(index.pageCount(), 2);
  EXPECT_TRUE(DocumentSearchIndex::empty().isEmpty());
}

TEST(DocumentSearchIndexTest, PhrasePageRanksAboveScatteredWords) {
  const QStringList pages = {
      filler(20) + " the inverse of a " + filler(30) + " matrix " + filler(20),
      // Longer than page 0, so only the phrase lifts it above.
      filler(20) + " Compute the Matrix Inverse with inv. " + filler(60),
      filler(60),
  };
  const auto results = DocumentSearchIndex::build(pages, {}).search("matrix inverse", 10);
  ASSERT_EQ(pagesOf(results), (QList<int>{1, 0}));
  EXPECT_GT(results[0].score, results[1].score);
  EXPECT_EQ(results[0].highlightTerm, "Matrix Inverse") << "the phrase as written on the page";
  EXPECT_TRUE(results[1].highlightTerm == "matrix" || results[1].highlightTerm == "inverse")
      << results[1].highlightTerm.toStdString();
}

TEST(DocumentSearchIndexTest, RankingFollowsTermRarityCoverageAndTies) {
  // "common" is on every page, "rare" on one; page 3 holds both.
  const QStringList pages = {
      "common common common " + filler(10), "rare " + filler(12),  "common " + filler(12),
      "common rare " + filler(11),          filler(8) + " common",
  };
  const DocumentSearchIndex index = DocumentSearchIndex::build(pages, {});
  const auto results = index.search("rare common", 10);
  ASSERT_EQ(results.size(), 5);
  EXPECT_EQ(results[0].pageIndex, 3) << "the page with both terms";
  EXPECT_EQ(results[1].pageIndex, 1) << "the rare term outweighs the common one";
  for (qsizetype i = 1; i < results.size(); ++i) EXPECT_GE(results[i - 1].score, results[i].score);

  EXPECT_EQ(pagesOf(index.search("rare common", 2)), (QList<int>{3, 1})) << "at most limit results";

  const auto ties =
      DocumentSearchIndex::build({"same words here", "other text", "same words here"}, {}).search("same words", 10);
  ASSERT_EQ(pagesOf(ties), (QList<int>{0, 2}));
  EXPECT_EQ(ties[0].score, ties[1].score);
}

TEST(DocumentSearchIndexTest, StopWordsAndPluralsInQueries) {
  const QStringList pages = {
      "To be or not to be, that is the question.",
      "The values of the table are read here.",
      "Two case studies of one class and several classes.",
      "The the the of of and and.",
  };
  const DocumentSearchIndex index = DocumentSearchIndex::build(pages, {});
  const struct {
    QString query;
    QList<int> pages;
  } cases[] = {
      {"the value", {1}},             // "the" is dropped; "value" finds "values"
      {"study", {2}},                 // "studies"
      {"class", {2}},                 // "class" and "classes"
      {"QUESTION", {0}},              // case folded
      {"to be or not to be", {0}},    // only stop words: they are searched
  };
  for (const auto& c : cases) EXPECT_EQ(pagesOf(index.search(c.query, 10)), c.pages) << c.query.toStdString();
  EXPECT_EQ(index.search("to be or not to be", 10).first().highlightTerm, "To be or not to be");
}

TEST(DocumentSearchIndexTest, HighlightTermIsThePageTextAsWritten) {
  // A word longer than the index packs beside its place on the page (an encoded blob, a long
  // identifier) is kept whole, as are the words after it.
  const QString blob = QString(1500, u'q') + QStringLiteral("z");
  const struct {
    QString page;
    QString query;
    QString highlight;
  } cases[] = {
      {"Le Café Crème est servi chaud.", "cafe creme", "Café Crème"},
      {QStringLiteral("Un cafe\u0301 noir."), "CAFÉ", QStringLiteral("cafe\u0301")},
      {"Naïve Bayes classifiers are simple.", "naive bayes", "Naïve Bayes"},
      {"Sorting: the QuickSort algorithm.", "quicksort", "QuickSort"},
      // Across a line break the words still form the phrase, written as they are.
      {"fast Fourier\ntransform", "fourier transform", "Fourier\ntransform"},
      // The rarer term is highlighted when the phrase is not on the page.
      {"Zygote cells divide; cells grow.", "cells zygote", "Zygote"},
      {"key: " + blob + " ends Here", blob, blob},
      {"key: " + blob + " ends Here", "here", "Here"},
      {"key: " + blob + " Ends here", blob + " ends", blob + " Ends"},
  };
  for (const auto& c : cases) {
    const auto results = DocumentSearchIndex::build({c.page, "unrelated cells of another page"}, {}).search(c.query, 5);
    ASSERT_FALSE(results.isEmpty()) << c.query.toStdString();
    EXPECT_EQ(results[0].pageIndex, 0);
    EXPECT_EQ(results[0].highlightTerm, c.highlight) << c.query.toStdString();
    EXPECT_TRUE(c.page.contains(results[0].highlightTerm));
  }
}

TEST(DocumentSearchIndexTest, SnippetShowsTheDensestMatchesAsCollapsedText) {
  // The lone early match and the later cluster: the snippet goes to the cluster.
  const QString page =
      "Kernel here. " + filler(150) + "\n\nThe  kernel\tloads a kernel module;\n kernel code. " + filler(150);
  const auto results = DocumentSearchIndex::build({page}, {}).search("kernel", 5);
  ASSERT_EQ(results.size(), 1);
  const QString snippet = results[0].snippet;
  EXPECT_TRUE(snippet.contains("The kernel loads a kernel module; kernel code.")) << snippet.toStdString();
  EXPECT_TRUE(snippet.startsWith(u'…'));
  EXPECT_TRUE(snippet.endsWith(u'…'));
  EXPECT_FALSE(snippet.contains(u'\n'));
  EXPECT_FALSE(snippet.contains("  "));
  EXPECT_LE(snippet.size(), 240 + 2 * 40 + 2);
  // Whole words at both cut ends.
  const QString inner = snippet.mid(1, snippet.size() - 2);
  EXPECT_TRUE(page.simplified().contains(inner));
  const QStringList words = filler(8).split(u' ');
  EXPECT_TRUE(words.contains(inner.section(u' ', 0, 0))) << inner.section(u' ', 0, 0).toStdString();
  EXPECT_TRUE(words.contains(inner.section(u' ', -1, -1))) << inner.section(u' ', -1, -1).toStdString();

  // Where the page holds the phrase, the snippet shows it even if the terms cluster elsewhere.
  const QString phrasePage = "A matrix of matrix, an inverse or inverse matrix. " + filler(150) +
                             " Take the Matrix Inverse here. " + filler(100);
  const auto phraseHit = DocumentSearchIndex::build({phrasePage}, {}).search("matrix inverse", 1);
  ASSERT_EQ(phraseHit.size(), 1);
  EXPECT_EQ(phraseHit[0].highlightTerm, "Matrix Inverse");
  EXPECT_TRUE(phraseHit[0].snippet.contains("Take the Matrix Inverse here.")) << phraseHit[0].snippet.toStdString();

  const auto shortPage = DocumentSearchIndex::build({"  A short\npage about kernels.  "}, {}).search("kernel", 1);
  ASSERT_EQ(shortPage.size(), 1);
  EXPECT_EQ(shortPage[0].snippet, "A short page about kernels.") << "no ellipsis where nothing was cut";
}

TEST(DocumentSearchIndexTest, HeadingIsTheLastSectionStartedByThePage) {
  const QStringList pages = {"alpha", "alpha", "alpha", "alpha", "alpha"};
  const QList<DocumentSearchIndex::Section> sections = {
      {"Methods", 2}, {"Introduction", 1}, {"  ", 3}, {"Results", 4}, {"Results in detail", 4}};
  const auto results = DocumentSearchIndex::build(pages, sections).search("alpha", 10);
  ASSERT_EQ(results.size(), 5);
  EXPECT_EQ(results[0].heading, std::nullopt) << "no section starts on or before page 0";
  EXPECT_EQ(results[1].heading, "Introduction");
  EXPECT_EQ(results[2].heading, "Methods");
  EXPECT_EQ(results[3].heading, "Methods") << "a blank title is no heading";
  EXPECT_EQ(results[4].heading, "Results in detail") << "the later of two sections on one page";
}

TEST(DocumentSearchIndexTest, BuildReportsProgressAndCopiesShareTheIndex) {
  QList<int> progress;
  const DocumentSearchIndex index =
      DocumentSearchIndex::build({"one page", "", "third page"}, {}, [&](int done) { progress.append(done); });
  EXPECT_EQ(progress, (QList<int>{1, 2, 3}));
  EXPECT_EQ(index.pageCount(), 3);

  DocumentSearchIndex copy = index;
  QList<DocumentSearchResult> fromThread;
  std::thread([&] { fromThread = copy.search("page", 10); }).join();
  EXPECT_EQ(fromThread, index.search("page", 10));
  EXPECT_EQ(pagesOf(fromThread), (QList<int>{0, 2}));
  copy = DocumentSearchIndex::empty();
  EXPECT_EQ(index.pageCount(), 3) << "replacing a copy leaves the original";
}

TEST(DocumentSearchIndexTest, StopRequestedDuringBuildGivesTheEmptyIndex) {
  std::stop_source stop;
  QList<int> progress;
  // The stop arrives after the second page, as from another thread while the build runs.
  const DocumentSearchIndex stopped = DocumentSearchIndex::build(
      {"alpha page", "beta page", "gamma page", "delta page"}, {},
      [&](int done) {
        progress.append(done);
        if (done == 2) stop.request_stop();
      },
      stop.get_token());
  EXPECT_TRUE(stopped.isEmpty());
  EXPECT_TRUE(stopped.search("page", 10).isEmpty());
  EXPECT_EQ(progress, (QList<int>{1, 2})) << "no page is read after the stop";

  const std::stop_source untouched;
  EXPECT_EQ(DocumentSearchIndex::build({"alpha page"}, {}, {}, untouched.get_token()).pageCount(), 1);
}

TEST(DocumentSearchIndexTest, LongDocumentKeepsEveryPageWhereItWas) {
  // Enough pages for the folding to be shared out in blocks; every page has a word of its own.
  QStringList pages;
  for (int i = 0; i < 301; ++i) pages.append(QStringLiteral("Common text, marker%1 here").arg(i));
  const DocumentSearchIndex index = DocumentSearchIndex::build(pages, {});
  ASSERT_EQ(index.pageCount(), 301);
  for (int i = 0; i < 301; ++i) {
    const QString marker = QStringLiteral("marker%1").arg(i);
    const QList<DocumentSearchResult> results = index.search(marker, 5);
    ASSERT_EQ(pagesOf(results), QList<int>{i}) << marker.toStdString();
    EXPECT_EQ(results.first().highlightTerm, marker);
  }
  EXPECT_EQ(index.search("common", 400).size(), 301);
}

// Pages made by a reader when asked index as the same pages held whole; a search reads again
// only the pages it answers with, for their snippets.
TEST(DocumentSearchIndexTest, PagesReadWhenAskedAnswerAsPagesHeldWhole) {
  QStringList held;
  for (int i = 0; i < 300; ++i) {
    held.append(QStringLiteral("Page %1: we plan a trip to the café, %2. ").arg(i).arg(filler(i % 7 + 1)) +
                (i % 50 == 0 ? QStringLiteral("Classes of matrices; the Matrix Inverse.") : QString()));
  }
  std::atomic<int> reads = 0;
  const PageTexts read(int(held.size()), [&](int page) {
    ++reads;
    return held.at(page);
  });
  const DocumentSearchIndex fromList = DocumentSearchIndex::build(held, {});
  const DocumentSearchIndex fromReader = DocumentSearchIndex::build(read, {});
  EXPECT_EQ(reads, 300) << "each page is read once to build the index";
  for (const QString query : {"plan a trip", "cafe", "CAFÉ", "matrix inverse", "class matrix", "garden lantern",
                              "the of", "page 250", "a", "zebra"}) {
    reads = 0;
    const QList<DocumentSearchResult> results = fromReader.search(query, 12);
    EXPECT_EQ(results, fromList.search(query, 12)) << query.toStdString();
    EXPECT_EQ(reads, results.size()) << query.toStdString();
  }
}

// A page's words are kept as numbers of one or more bytes: a phrase is found only where its
// first word starts, never inside a longer number that ends with the same byte.
TEST(DocumentSearchIndexTest, APhraseIsFoundOnlyWhereItsFirstWordStarts) {
  // "alpha" and "beta" are the first two words; "omega" the 129th, which takes two bytes and
  // ends with the byte "beta" is. Its page and the "delta" page hold the same words otherwise.
  QString first = QStringLiteral("alpha beta");
  for (int i = 0; i < 126; ++i) first += QStringLiteral(" f%1").arg(i);
  const DocumentSearchIndex index =
      DocumentSearchIndex::build({first, "omega alpha beta", "alpha beta delta", "beta alpha"}, {});
  const QList<DocumentSearchResult> results = index.search("beta alpha", 10);
  ASSERT_EQ(pagesOf(results).first(), 3) << "the one page that holds the phrase comes first";
  const auto scoreOf = [&results](int page) {
    return std::find_if(results.begin(), results.end(), [page](const auto& r) { return r.pageIndex == page; })->score;
  };
  EXPECT_DOUBLE_EQ(scoreOf(1), scoreOf(2));
  EXPECT_EQ(results.first().highlightTerm, "beta alpha");
}
