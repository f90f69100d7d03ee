/*
 * Checks how text search behaves, from splitting a query into terms to the highlights painted on a
 * page. The PDF tests write small fixture files, attach a PdfView to a controller that searches a
 * set number of pages per step, and collect its reports in lists. A manual clock moves only when a
 * test advances it, so report times can be compared with exact values. Searches run on after the
 * starting call returns, so tests wait for the end before they read the matches. The web tests run
 * the same controller interface against a real page and a fake one that records scripts. The last
 * test goes from the find bar to tinted pixels on an installed manual.
 */
#include "ViewerTestSupport.h"
#include "WebViewHarness.h"
#include "app/UIController.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "documents/text/PDFDriver.h"
#include "documents/text/PageTextExtractor.h"
#include "platform/pdf/views/PdfView.h"
#include "support/ManualClockFixture.h"
#include "support/Waiting.h"
#include "viewer/PdfFindQuery.h"
#include "viewer/PdfTextRanges.h"

#include <QCoroTask>
#include <QFileInfo>
#include <QScreen>
#include <QVariantMap>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {
using namespace std::chrono_literals;

// Pins the splitting rules by example. A quoted phrase stays one term with its inner spaces, blank
// phrases vanish, and a quote that is never closed acts as a plain separator. Words split at
// spaces, commas, semicolons and hyphens. Repeats are dropped without regard to case and the first
// spelling wins, even between a phrase and a word. A single digit is kept where a single letter is
// not.
TEST(PdfFindQuery, QueriesBreakIntoPhrasesAndWords) {
  const struct {
    const char* query;
    QStringList terms;
  } cases[] = {
      {"\"machine learning\" of the model", {"machine learning", "model"}},
      {"to be or not", {"be", "not"}},
      {"a an the", {"an", "the"}},  // "a" is too short; the stop words are all that is left
      {"x 7", {"7"}},
      {"e.g.", {"e.g."}},  // nothing survives: the whole query
      {"Model model MODEL", {"Model"}},
      {"\"deep  nets\" \"\" \"  \" nets", {"deep  nets", "nets"}},
      {"\"Nets\" nets gradient-descent", {"Nets", "gradient", "descent"}},
      {"café,naïve;résumé", {"café", "naïve", "résumé"}},
      {"\"unclosed phrase", {"unclosed", "phrase"}},
  };
  for (const auto& c : cases) EXPECT_EQ(PdfFindQuery::terms(QString::fromUtf8(c.query)), c.terms) << c.query;
}

// A controller whose PDF searches go one page per step, with a hook after each step.
class SteppingController : public DocumentViewportController {
 public:
  SteppingController() { findPagesPerStep_ = 1; }
  void setPagesPerStep(int pages) { findPagesPerStep_ = pages; }
  std::function<void()> afterStep;

 protected:
  void findStepDelivered() override {
    // The hook is optional: tests that only need the final result leave it empty.
    if (afterStep) afterStep();
  }
};

// Ten pages "Page N: alpha and beta"; "gamma" on pages 1, 5 and 9; "cafe" on pages 2 and 3.
QString stepsPdf() {
  PdfFixtureWriter writer;
  for (int i = 0; i < 10; ++i) {
    PdfFixtureWriter::Page page;
    page.texts = {{72, 700, 14, QStringLiteral("Page %1: alpha and beta").arg(i + 1)}};
    // Indexes 0, 4 and 8 pass, so a search for "gamma" meets its first match in its first step and
    // then has to cross pages without any.
    if (i % 4 == 0) page.texts.append({72, 400, 14, QStringLiteral("the gamma line")});
    if (i == 1 || i == 2) page.texts.append({72, 300, 14, QStringLiteral("a cafe here")});
    writer.pages.append(page);
  }
  const QString path = QDir(TestEnvironment::home()).filePath(QStringLiteral("steps.pdf"));
  // The path is the same on each call, in the test home directory, so the document is written anew
  // for the test that opens it.
  writer.write(path);
  return path;
}

// Ten pages of fifty lines "alpha alpha": a thousand matches.
QString thousandPdf() {
  PdfFixtureWriter writer;
  for (int i = 0; i < 10; ++i) {
    PdfFixtureWriter::Page page;
    for (int line = 0; line < 50; ++line) page.texts.append({72, 760 - line * 14.0, 10, QStringLiteral("alpha alpha")});
    writer.pages.append(page);
  }
  const QString path = QDir(TestEnvironment::home()).filePath(QStringLiteral("thousand.pdf"));
  writer.write(path);
  return path;
}

class PdfFindTest : public ManualClockTest {
 protected:
  struct Report {
    int count;
    // Counts from 1, and is 0 when there is no match. The controller's findIndex() counts from 0.
    int ordinal;
    double at;  // seconds since the find started
  };

  void SetUp() override {
    ManualClockTest::SetUp();
    window = std::make_unique<QWidget>();
    window->resize(820, 640);
    view = new PdfView(window.get());
    view->setGeometry(10, 20, 800, 600);
    window->show();
  }
  void TearDown() override {
    // The window owns the view, so the controller lets go of it before the reset deletes it. The
    // clock is torn down last because the search and the status store use it.
    controller.setPdfView(nullptr);
    window.reset();
    ManualClockTest::TearDown();
  }

  void open(const QString& path) {
    auto document = PdfDocument::open(path);
    ASSERT_TRUE(document) << document.error().message.toStdString();
    view->setDocument(*document);
    // At scale 1 a page point is one view unit, which lets tests compare distances in the view
    // with page sizes directly.
    view->setScaleFactor(1.0);
    controller.setPdfView(view);
  }

  // Starts a find whose reports go to `into`.
  void find(const QString& query, bool reveal, QList<Report>& into) {
    const Clock::TimePoint start = clock.now();
    controller.findNext(query, reveal, ui, status,
                        [this, start, &into](int count, int ordinal, UIStore&, StatusStore&) {
                          into.append({count, ordinal, Clock::millisecondsBetween(start, clock.now()) / 1000});
                        });
  }
  // Waits until the running search is over, its final report out with it, then runs what it may
  // have left queued: a report after the final one would show in the list.
  void waitForTheSearchToEnd() {
    ASSERT_TRUE(waitUntil([this] { return !controller.isFinding(); }));
    // isFinding() turning false says nothing about events already posted. One more pass through
    // the queue delivers them, so that a stray late report would make the count lists differ.
    QCoreApplication::processEvents();
  }
  QList<int> counts(const QList<Report>& reports) {
    QList<int> list;
    for (const Report& report : reports) list.append(report.count);
    return list;
  }

  SteppingController controller;
  std::unique_ptr<QWidget> window;
  PdfView* view = nullptr;
  UIStore ui;
  // Reads the fixture's clock, which is a member of the base class and therefore built before this
  // one.
  StatusStore status{clock};
};

// One page per step and two terms over ten pages give twenty steps with one match each. Match k,
// counted from 0, is found at k * 0.05 s, which fixes both the order of the matches and the
// moments at which reports may go out.
TEST_F(PdfFindTest, ALiveFindReportsItsFirstMatchAtOnceThenAtMostEveryIntervalAndFinallyTheCount) {
  open(stepsPdf());
  // Each step of one page takes 50 ms.
  controller.afterStep = [this] { advance(0.05); };
  QList<Report> reports;
  find(QStringLiteral("beta alpha"), false, reports);
  EXPECT_TRUE(reports.isEmpty()) << "nothing is reported before the search has looked";
  waitForTheSearchToEnd();

  // Term by term: all of beta's matches, then alpha's, page after page.
  ASSERT_EQ(controller.findMatches().size(), 20);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(controller.findMatches()[i].page, i);
    EXPECT_EQ(controller.findMatches()[10 + i].page, i);
    const PdfPageText* text = view->pageText(i);
    const PdfTextSpan beta = controller.findMatches()[i];
    const PdfTextSpan alpha = controller.findMatches()[10 + i];
    EXPECT_EQ(text->text.mid(beta.start, beta.end - beta.start), "beta");
    EXPECT_EQ(text->text.mid(alpha.start, alpha.end - alpha.start), "alpha");
  }
  // Matches at 0, 0.05, 0.10, ...: reported at 0, then once 0.12 s have passed, and at the end.
  EXPECT_EQ(counts(reports), (QList<int>{1, 4, 7, 10, 13, 16, 19, 20}));
  // The last report is left out because the end of the search may come sooner than the interval
  // allows, here after 0.05 s. The small tolerance absorbs rounding in the division to seconds.
  for (int i = 1; i + 1 < reports.size(); ++i) EXPECT_GE(reports[i].at - reports[i - 1].at, 0.12 - 1e-9) << i;
  for (const Report& report : reports) EXPECT_EQ(report.ordinal, 1);
  EXPECT_TRUE(view->selection().isEmpty()) << "a live find leaves the view alone";
  EXPECT_EQ(controller.findHighlights().size(), 20);
  EXPECT_EQ(view->highlights().size(), 20);
}

// The checks sit in the step hook because after the search the result would look the same if the
// first match had been shown only at the end. The upper-case query also shows that case is
// ignored.
TEST_F(PdfFindTest, WithRevealTheFirstMatchIsShownTheMomentItIsFound) {
  open(stepsPdf());
  QList<Report> reports;
  bool checked = false;
  controller.afterStep = [&] {
    // Steps without a match are passed over, and `checked` limits the checks to the first step
    // that has one. Later steps may add reports, so the expected size of 1 holds only there.
    if (checked || controller.findMatches().isEmpty()) return;
    checked = true;
    EXPECT_EQ(view->selectedText(), "gamma");
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].count, 1);
  };
  find(QStringLiteral("GAMMA"), true, reports);
  waitForTheSearchToEnd();
  // `checked` belongs to the condition: had the hook never seen a match, its checks would not have
  // run and the test would prove nothing.
  ASSERT_TRUE(!reports.isEmpty() && reports.last().count == 3 && checked);
  EXPECT_EQ(controller.findIndex(), 0);
}

TEST_F(PdfFindTest, ANewQueryOrClearingDropsTheRunningSearch) {
  open(stepsPdf());
  QList<Report> alpha;
  QList<Report> gamma;
  int steps = 0;
  controller.afterStep = [&] {
    // The counter is not reset, so it passes 2 once and the new search's own steps do not start it
    // again.
    if (++steps == 2) find(QStringLiteral("gamma"), false, gamma);
  };
  find(QStringLiteral("alpha"), false, alpha);
  waitForTheSearchToEnd();
  ASSERT_TRUE(!gamma.isEmpty() && gamma.last().count == 3 && gamma.size() >= 2);
  // The first step reported 1. The clock stands still in this test, so the second match was held
  // back by the interval, and the final report that would have carried it never comes because the
  // search was replaced.
  EXPECT_EQ(counts(alpha), QList<int>{1}) << "the old query's later matches are ignored";
  EXPECT_EQ(controller.lastFindQuery(), "gamma");
  ASSERT_EQ(controller.findMatches().size(), 3);
  // The matches of gamma are on page indexes 0, 4 and 8, so the middle one shows that no alpha
  // match was left in the list.
  EXPECT_EQ(controller.findMatches()[1].page, 4);

  QList<Report> beta;
  steps = 0;
  controller.afterStep = [&] {
    if (++steps == 3) controller.clearFind();
  };
  find(QStringLiteral("beta"), false, beta);
  waitForTheSearchToEnd();
  // A search over ten pages would take ten steps. Staying at 3 proves that clearing inside the
  // hook stops the work and does not merely silence the reports.
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(counts(beta), QList<int>{1});
  EXPECT_TRUE(controller.findMatches().isEmpty());
  EXPECT_TRUE(view->highlights().isEmpty());
  EXPECT_FALSE(controller.isFinding());

  // The view goes away mid-search: the search ends there, unreported.
  QList<Report> orphaned;
  steps = 0;
  controller.afterStep = [&] {
    if (++steps == 2) controller.setPdfView(nullptr);
  };
  find(QStringLiteral("beta"), false, orphaned);
  // The search is under way but has not stepped yet: the steps need the event loop, which runs in
  // the wait below.
  EXPECT_TRUE(controller.isFinding());
  waitForTheSearchToEnd();
  EXPECT_EQ(counts(orphaned), QList<int>{1});
  EXPECT_EQ(steps, 2);
}

// Ten pages of fifty lines with two matches each give 1000. The full count is reported while
// drawing is limited to the first 300 matches, with the current match added as one more highlight
// when it lies past them.
TEST_F(PdfFindTest, AThousandMatchesDrawThreeHundredAndTheCurrentOneBeyondThem) {
  open(thousandPdf());
  // More pages per step than the document has, so the search does not need a step for each page.
  controller.setPagesPerStep(32);
  QList<Report> reports;
  find(QStringLiteral("alpha"), false, reports);
  waitForTheSearchToEnd();
  ASSERT_TRUE(!reports.isEmpty() && reports.last().count == 1000);
  EXPECT_EQ(view->highlights().size(), 300);
  EXPECT_EQ(controller.revealFindMatch(), (FindMatchPosition{1000, 1}));
  // The reveal stands on match 1, and 448 steps lead to 449. The checked call after the loop then
  // reaches 450, which is index 449 in the list of matches.
  for (int i = 0; i < 448; ++i) controller.findNextMatch();
  EXPECT_EQ(controller.findNextMatch(), (FindMatchPosition{1000, 450}));
  ASSERT_EQ(view->highlights().size(), 301);
  EXPECT_EQ(view->highlights().last().spans, QList<PdfTextSpan>{controller.findMatches()[449]});
  EXPECT_EQ(view->selection(), controller.selection(controller.findMatches()[449]));
  EXPECT_EQ(controller.findPreviousMatch(), (FindMatchPosition{1000, 449}));
  EXPECT_EQ(view->highlights().size(), 301) << "match 449 is beyond the first 300 too";
  // From match 449, 148 steps back lead to match 301, index 300, the first one past the drawn 300.
  // One step more reaches index 299, which is among them, so the extra highlight goes away.
  for (int i = 0; i < 148; ++i) controller.findPreviousMatch();
  EXPECT_EQ(controller.findIndex(), 300);
  controller.findPreviousMatch();
  EXPECT_EQ(view->highlights().size(), 300);
}

// The first reveal after a live find shows the match the search already stands on; the following
// ones step. With 3 matches the positions run 1, 2, 3 and back to 1, and a step back from 1 leads
// to 3.
TEST_F(PdfFindTest, EnterShowsTheFirstMatchThenStepsAndWraps) {
  open(stepsPdf());
  controller.setPagesPerStep(32);
  QList<Report> reports;
  find(QStringLiteral("gamma"), false, reports);
  waitForTheSearchToEnd();
  ASSERT_TRUE(!reports.isEmpty() && reports.last().count == 3);
  // The query is compared as a whole after trimming: spaces around it do not matter, but a prefix
  // such as "gam" is a different query, and a blank one has no results.
  EXPECT_TRUE(controller.hasFindResults(QStringLiteral(" gamma ")));
  EXPECT_FALSE(controller.hasFindResults(QStringLiteral("gam")));
  EXPECT_FALSE(controller.hasFindResults(QStringLiteral(" ")));

  EXPECT_EQ(controller.revealFindMatch(), (FindMatchPosition{3, 1}));
  EXPECT_EQ(controller.revealFindMatch(), (FindMatchPosition{3, 2}));
  // The match sits a third of the way down the view.
  const PdfSelectionRange shown = view->selection().ranges.value(0);
  EXPECT_EQ(shown.page, 4);
  const QRectF box = PdfTextRanges::bounds(*view->pageText(4), shown.start, shown.end, 792);
  // The view is 600 high, so the centre of the match should be at 200. Page index 4 lies in the
  // middle of the document, with pages on both sides to scroll over.
  EXPECT_NEAR(view->convertRectFromPage(box, 4).center().y(), 600.0 / 3, 1.0);
  EXPECT_EQ(controller.revealFindMatch(), (FindMatchPosition{3, 3}));
  EXPECT_EQ(controller.revealFindMatch(), (FindMatchPosition{3, 1}));
  EXPECT_EQ(controller.findPreviousMatch(), (FindMatchPosition{3, 3}));

  // The same query again reports where it stands and searches nothing.
  QList<Report> again;
  find(QStringLiteral("gamma"), false, again);
  // There is no wait before this check: the stored result has to be reported within the call
  // itself. The ordinal is 3 because the step back above wrapped to the last match.
  ASSERT_EQ(again.size(), 1);
  EXPECT_EQ(again[0].count, 3);
  EXPECT_EQ(again[0].ordinal, 3);

  controller.clearFind();
  EXPECT_EQ(controller.revealFindMatch(), FindMatchPosition{});
  EXPECT_FALSE(controller.hasFindResults(QStringLiteral("gamma")));
}

// Without merging, the two terms would give 2 + 2 = 4 matches, and stepping would stop at each
// place twice. The wrap from 2 to 1 shows that the list holds each place once.
TEST_F(PdfFindTest, AStretchTwoTermsFindIsCountedOnce) {
  open(stepsPdf());
  controller.setPagesPerStep(32);
  QList<Report> reports;
  // Two terms that fold alike: each finds both "cafe".
  find(QString::fromUtf8("café cafe"), false, reports);
  waitForTheSearchToEnd();
  ASSERT_TRUE(reports.size() >= 2 && controller.findMatches().size() == 2);
  EXPECT_EQ(reports.last().count, 2);
  EXPECT_EQ(controller.findNextMatch(), (FindMatchPosition{2, 2}));
  EXPECT_EQ(controller.findNextMatch(), (FindMatchPosition{2, 1}));
}

// Two ways of finding nothing are told apart. With no document or a blank query, the result texts
// are set directly and the callback is not called. A real search without a match does report, with
// count 0 and ordinal 0.
TEST_F(PdfFindTest, AnEmptyQueryOrNoDocumentReportsNoMatch) {
  QList<Report> reports;
  find(QStringLiteral("alpha"), false, reports);  // nothing attached
  EXPECT_EQ(ui.findResultText(), "0/0");
  EXPECT_EQ(status.current(), "No match");
  open(stepsPdf());
  // Replaces the "0/0" left by the first find, so that the next check can pass only if the blank
  // query writes it again.
  ui.setFindResultText(QStringLiteral("…"));
  find(QStringLiteral(" \n "), false, reports);
  EXPECT_EQ(ui.findResultText(), "0/0");
  EXPECT_TRUE(reports.isEmpty());
  // The fixture has ten pages, so index 99 names none of them and the answer is 0.
  EXPECT_TRUE(controller.highlightTerms(QStringList{QStringLiteral("alpha")}, 99) == 0);
  QList<Report> none;
  controller.setPagesPerStep(32);
  find(QStringLiteral("zebra"), false, none);
  waitForTheSearchToEnd();
  ASSERT_FALSE(none.isEmpty());
  EXPECT_EQ(none.last().count, 0);
  EXPECT_EQ(none.last().ordinal, 0);
}

TEST_F(PdfFindTest, TermsAreHighlightedInTheWholeDocumentOrOnOnePage) {
  open(stepsPdf());
  // The type of the second argument picks the overload. A bool searches the whole document and
  // returns a count for each term, while an int is a page index and returns one total. Terms are
  // trimmed and blank ones dropped before they are counted or joined into the query.
  const auto pairs = controller.highlightTerms(QStringList{" ", "alpha", " beta "}, false);
  EXPECT_EQ(pairs, (QList<std::pair<QString, int>>{{"alpha", 10}, {"beta", 10}}));
  EXPECT_EQ(controller.lastFindQuery(), "alpha | beta");
  EXPECT_EQ(view->highlights().size(), 20);
  EXPECT_TRUE(view->selection().isEmpty());

  // Page index 4 has one gamma and one beta. "BETA" finds the same stretch as "beta", so the total
  // is 2 and not 3, though the joined query keeps all three spellings.
  EXPECT_EQ(controller.highlightTerms(QStringList{"gamma", "beta", "BETA"}, 4), 2);
  EXPECT_EQ(controller.lastFindQuery(), "gamma | beta | BETA");
  EXPECT_EQ(view->selectedText(), "gamma");
  EXPECT_EQ(controller.highlightTerms(QStringList{"  "}, 4), 0);
  EXPECT_EQ(controller.lastFindQuery(), "gamma | beta | BETA") << "no term changes nothing";
  EXPECT_EQ(controller.highlightTerms(QStringList{"zebra"}, 6), 0);
  EXPECT_EQ(view->currentPageIndex(), 6) << "without a match the page is shown";

  // Beta occurs once on each of the ten pages, so the match on page index 6 is number 7. An index
  // with no such page, as 42 below, falls back to the first match.
  EXPECT_EQ(controller.revealSearchResult(QStringLiteral(" beta "), 6), (FindMatchPosition{10, 7}));
  EXPECT_EQ(view->selection().ranges.value(0).page, 6);
  EXPECT_EQ(controller.revealSearchResult(QStringLiteral("beta"), 42), (FindMatchPosition{10, 1}));
  EXPECT_EQ(controller.revealSearchResult(QStringLiteral("zebra"), 0), FindMatchPosition{});
  EXPECT_TRUE(view->highlights().isEmpty());

  controller.setPdfView(nullptr);
  // With no view attached the terms still come back, each with count 0, but the stored query is
  // empty, unlike the blank-term case above, which leaves it as it was.
  EXPECT_EQ(controller.highlightTerms(QStringList{"alpha", ""}, true), (QList<std::pair<QString, int>>{{"alpha", 0}}));
  EXPECT_EQ(controller.lastFindQuery(), "");
  EXPECT_EQ(controller.revealSearchResult(QStringLiteral("alpha"), 0), FindMatchPosition{});
}

// Web documents find through the reader page's own functions.
class WebFindTest : public ::testing::Test {
 protected:
  void TearDown() override { controller.setWebView(nullptr); }

  RecordingViewport viewport;
  TestViewportController controller;
  UIStore ui;
  StatusStore status;
};

TEST_F(WebFindTest, ThePageCountsAndShowsItsMatches) {
  using namespace WebViewHarness;
  const auto view = show(viewport, content("<p>alpha beta</p><p>gamma alpha</p><p>alpha</p>"));
  ASSERT_TRUE(view);
  controller.setWebView(view.get());
  std::optional<FindMatchPosition> result;
  // The page answers asynchronously, so this clears the last result and waits for a new one.
  // Otherwise a check could pass on the answer to the previous query.
  auto find = [&](const QString& query) {
    result.reset();
    controller.findNext(query, false, ui, status, [&](int count, int ordinal, UIStore&, StatusStore&) {
      result = FindMatchPosition{count, ordinal};
    });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); })) << query.toStdString();
  };
  // Gives the position of the current mark among all marks, counted from 0, or -1 when none is
  // current. This reads the page's own state, apart from what the controller believes.
  const QString currentMark = QStringLiteral(
      "Array.from(document.querySelectorAll('mark.tarnwick-find-match'))"
      ".findIndex(m => m.classList.contains('tarnwick-find-current'))");

  find(QStringLiteral("zebra"));
  EXPECT_EQ(result, FindMatchPosition{});
  EXPECT_FALSE(controller.hasFindResults(QStringLiteral("zebra")));
  find(QStringLiteral("alpha"));
  EXPECT_EQ(result, (FindMatchPosition{3, 1}));
  EXPECT_TRUE(controller.hasFindResults(QStringLiteral("alpha")));

  // Changes the current match in the page without telling the controller. The reveal that follows
  // must therefore send its own position to the page for the mark to be at 0.
  run(*view, QStringLiteral("window.tarnwickRevealFind(2)"), false);
  EXPECT_EQ(controller.revealFindMatch(), (FindMatchPosition{3, 1}));
  EXPECT_EQ(run(*view, currentMark, false).toInt(), 0);
  EXPECT_EQ(controller.findPreviousMatch(), (FindMatchPosition{3, 3}));
  EXPECT_EQ(run(*view, currentMark, false).toInt(), 2);

  // The same query again answers at once from what the page reported.
  find(QStringLiteral("alpha"));
  EXPECT_EQ(result, (FindMatchPosition{3, 3}));

  // The context picks the match: "gamma" stands in the second paragraph, beside the second of the
  // three alphas, so the index becomes 1. The call returns before the page has answered, hence the
  // wait.
  EXPECT_TRUE(controller.revealWebSearchResult(QStringLiteral("alpha"), QStringLiteral("gamma")));
  ASSERT_TRUE(waitUntil([&] { return controller.findIndex() == 1; }));
  EXPECT_EQ(controller.webFindCount(), 3);
  EXPECT_EQ(run(*view, currentMark, false).toInt(), 1);

  controller.clearFind();
  EXPECT_EQ(run(*view, "document.querySelectorAll('mark.tarnwick-find-match').length", false).toInt(), 0);
}

// The fake view records each script and the callback for its result, so the test plays the page
// and decides what it answers.
TEST_F(WebFindTest, ASearchResultTakesTheCountAndTheSelectedMatchThePageAnswers) {
  FakeWebView web;
  controller.setWebView(&web);
  EXPECT_FALSE(controller.revealWebSearchResult(QStringLiteral("  "), QStringLiteral("x")));
  ASSERT_TRUE(controller.revealWebSearchResult(QStringLiteral(" ion \"channel\" "), QStringLiteral(" membrane\n")));
  // The query is trimmed and the context is not, and both go in as escaped string literals, so
  // quotes and line breaks cannot end the string early. The script answers 0 where the page lacks
  // the functions.
  EXPECT_EQ(web.scripts.last(),
            "(() => {\n  const count = window.tarnwickFind\n    ? window.tarnwickFind(\"ion \\\"channel\\\"\") : 0;\n"
            "  const selected = count && window.tarnwickRevealFindContext\n"
            "    ? window.tarnwickRevealFindContext(\" membrane\\n\") : 0;\n"
            "  return { count: count || 0, selected: selected || 0 };\n})();");
  web.results.last()(QVariantMap{{"count", 5}, {"selected", 3}});
  EXPECT_EQ(controller.webFindCount(), 5);
  // The page counts the selected match from 1 and the index starts at 0, so 3 becomes 2.
  EXPECT_EQ(controller.findIndex(), 2);
  EXPECT_EQ(controller.lastFindQuery(), "ion \"channel\"");
  // A first Enter after a search result steps on: the result was revealed already.
  EXPECT_EQ(controller.revealFindMatch(), (FindMatchPosition{5, 4}));

  controller.revealWebSearchResult(QStringLiteral("ion"), QString());
  web.results.last()(QVariantMap{{"count", 5}, {"selected", 0}});
  // A selected value of 0 means the context matched nothing. The index then stays at the first
  // match and does not become -1.
  EXPECT_EQ(controller.findIndex(), 0);
  controller.revealWebSearchResult(QStringLiteral("ion"), QString());
  web.results.last()(QStringLiteral("not an answer"));
  EXPECT_EQ(controller.webFindCount(), 5) << "anything but a dictionary changes nothing";
}

}  // namespace

namespace {
// The whole way from typing in the find bar to highlights on the page, on the Octave manual
// (skipped without octave-doc). With TARNWICK_FIND_SCREENSHOT naming a file, the screen is
// saved there once the first match is shown; meant for
// xvfb-run build/bin/test_viewer -platform xcb --gtest_filter=OctaveFind*
class OctaveFindTest : public ManualClockTest {};

TEST_F(OctaveFindTest, TypingAWordFindsEveryOccurrenceAndEnterShowsTheFirst) {
  const QString path = QStringLiteral("/usr/share/doc/octave/octave.pdf");
  if (!QFileInfo::exists(path)) GTEST_SKIP() << "octave.pdf is not installed (Debian package octave-doc)";
  auto document = PdfDocument::open(path);
  ASSERT_TRUE(document);
  // Counted apart from find: every page's text, case-blind, by plain string counting.
  auto driver = std::make_shared<PDFDriver>(*document);
  const std::optional<QStringList> texts =
      QCoro::waitFor(PageTextExtractor::shared().extractPageTexts(QStringLiteral("octave-find-test"), driver));
  ASSERT_TRUE(texts);
  ASSERT_EQ(texts->size(), document->pageCount());
  int expected = 0;
  // Gives the expected number by a route that shares no code with the controller's search, so an
  // error in the search cannot hide in both figures.
  for (const QString& text : *texts) expected += int(text.count(QStringLiteral("eigenvalue"), Qt::CaseInsensitive));
  ASSERT_GT(expected, 10);

  QWidget window;
  window.resize(1000, 800);
  auto* view = new PdfView(&window);
  view->setGeometry(window.rect());
  view->setDocument(*document);
  view->setAutoScales(true);
  window.show();
  TestViewportController viewport;
  viewport.setPdfView(view);
  UIStore ui;
  StatusStore status{clock};
  UIController finder{clock, &viewport};

  // Typing does not search at once. At 0.29 s the result still shows the placeholder, and the last
  // 0.01 s makes 0.30 s, when the search is due. The clock moves only through advance(), so the
  // wait below cannot make up for a delay that is too long.
  finder.updateFindQuery(QStringLiteral("eigenvalue"), ui, status);
  advance(0.29);
  EXPECT_EQ(ui.findResultText(), "…");
  advance(0.01);
  const QString final = QStringLiteral("Find: 1/%1").arg(expected);
  ASSERT_TRUE(waitUntil([&] { return status.current() == final; })) << status.current().toStdString();
  EXPECT_EQ(viewport.findMatches().size(), expected);

  // Enter: the first match is shown, and so are the highlights on its page.
  finder.findNext(ui, status);
  EXPECT_EQ(status.current(), final);
  const PdfTextSpan first = viewport.findMatches().first();
  EXPECT_EQ(view->selection().ranges.value(0).page, first.page);
  EXPECT_TRUE(view->visiblePages().contains(first.page));
  const QImage shown = view->viewport()->grab().toImage();
  int tinted = 0;
  int onMatches = 0;
  for (const PdfTextSpan& match : viewport.findMatches()) {
    // The first is the selection as well, drawn in the selection's colour over the highlight.
    if (match.page != first.page || match == first) continue;
    const PdfSelectionRange range = viewport.selection(match).ranges.value(0);
    const QRectF box = view->convertRectFromPage(
        PdfTextRanges::bounds(*view->pageText(match.page), range.start, range.end, view->pageSize(match.page).height()),
        match.page);
    // A row of pixels through the middle of the match: the paper there is tinted yellow.
    for (int x = int(box.left()) + 1; x < int(box.right()) - 1; ++x) {
      const QColor pixel = shown.pixelColor(x, int(box.center().y()));
      ++onMatches;
      // White paper and black ink have blue about equal to red. Only a yellow tint takes blue more
      // than 60 below red.
      if (pixel.blue() < pixel.red() - 60) ++tinted;
    }
  }
  // Needs a second match on the first match's page, as the first is skipped above. With no pixels
  // read, the ratio below would compare 0 with 0.
  ASSERT_GT(onMatches, 0);
  // The tenth that may fail leaves room for dark glyph strokes crossing the row, which do not show
  // the tint.
  EXPECT_GT(tinted, onMatches * 9 / 10);

  const QString screenshot = qEnvironmentVariable("TARNWICK_FIND_SCREENSHOT");
  if (!screenshot.isEmpty()) {
    // Pages are rendered apart from the search, so the picture waits until the view has finished
    // drawing them.
    EXPECT_TRUE(waitUntil(view, &PdfView::renderingFinished, [view] { return view->isRenderingComplete(); }));
    window.raise();
    window.repaint();
    EXPECT_TRUE(window.screen()->grabWindow(0).save(screenshot)) << screenshot.toStdString();
  }
  // Detached while the window, and the view it owns, still exist.
  viewport.setPdfView(nullptr);
}
}  // namespace
