/*
 * Checks the tools that the assistant calls by name: searching and extracting pages, looking
 * within the current page, and starting quizzes. Calls go through AgentController::runTool or the
 * narrower runThreadTool with string arguments and a runtime bundle, and the answer is text, also
 * when a call is refused. Quiz callbacks record the command string they receive and return a
 * preset outcome, so a test can check both what was started and what was reported. Some tests call
 * the helpers for ranking, excerpts and folded matching directly.
 */
#include "assistant/AgentController.h"

#include "AgentDocumentFixture.h"

#include <gtest/gtest.h>

namespace {

using Input = QMap<QString, QString>;

class AgentDocumentToolsTest : public AgentDocumentTest {
 protected:
  // Adds recording quiz callbacks to a fresh runtime. They read quizOutcome when called, so a test
  // sets the outcome before run(), while the recorded commands pile up over the whole test.
  QString run(const QString& name, const Input& input = {}) {
    AgentRuntime bundle = runtime();
    bundle.quizController.runQuizCommand = [this](const QString& arguments) {
      quizCommands << arguments;
      return quizOutcome;
    };
    bundle.quizController.runFastQuizCommand = [this](const QString& arguments) {
      fastQuizCommands << arguments;
      return quizOutcome;
    };
    return AgentController::runTool(name, input, bundle);
  }
  // The 1-based pages of a page-excerpt block, in order.
  static QList<int> excerptPages(const QString& result) {
    QList<int> pages;
    for (const QString& line : result.split(u'\n')) {
      // The prefix "### Page " is nine characters long, so mid(9) leaves the number. Page text
      // that itself had such a line would be counted as well.
      if (line.startsWith("### Page ")) pages << line.mid(9).toInt();
    }
    return pages;
  }

  QStringList quizCommands;
  QStringList fastQuizCommands;
  // Quizzes start successfully unless a test replaces this; the message of a successful start is
  // not part of the expected answers.
  AgentQuizOutcome quizOutcome{true, QStringLiteral("Generating quiz...")};
};

TEST_F(AgentDocumentToolsTest, QueriesAndTheDocumentAreCheckedInThatOrder) {
  // No document is open in this test, so the answer "No query provided." proves that the blank
  // query is caught first. The two progress tools pass on the runtime's string unchanged and need
  // no document.
  EXPECT_EQ(run("find_pages", {{"query", " \n "}}), "No query provided.");
  EXPECT_EQ(run("find_pages", {{"query", "cell"}}), "No document open.");
  EXPECT_EQ(run("find_in_page", {{"query", "cell"}}), "No document open.");
  EXPECT_EQ(run("extract_pages", {{"pages", ""}}), "No pages provided.");
  EXPECT_EQ(run("extract_pages", {{"pages", "1"}}), "No document open.");
  EXPECT_EQ(run("summarise"), "Unsupported tool: summarise");
  EXPECT_EQ(run("get_reading_progress"), R"({"currentPage":4})");
  EXPECT_EQ(run("get_pages_since_last_agent_call"), R"({"pagesSinceLastAgentCall":[2]})");
}

TEST_F(AgentDocumentToolsTest, FindPagesKeepsItsLimitWithinOneToEight) {
  QStringList pages;
  for (int page = 1; page <= 12; ++page) pages << QStringLiteral("The cell of page %1.").arg(page);
  open(pages);
  // All twelve pages contain "cell", so the limit alone decides the count. 0 and -3 are raised to
  // 1 and 20 is lowered to 8; "word", "" and "2.5" are not whole numbers and fall back to 4, while
  // "+2" parses as 2.
  const struct {
    const char* maxPages;
    qsizetype pages;
  } cases[] = {{"0", 1}, {"20", 8}, {"word", 4}, {"", 4}, {"+2", 2}, {"-3", 1}, {"2.5", 4}};
  for (const auto& c : cases) {
    EXPECT_EQ(excerptPages(run("find_pages", {{"query", "cell"}, {"max_pages", c.maxPages}})).size(), c.pages)
        << c.maxPages;
  }
  EXPECT_EQ(excerptPages(run("search_document", {{"query", "cell"}})).size(), 8);
  EXPECT_EQ(run("search_global", {{"query", "nucleolus"}}), "No matches found in the document for 'nucleolus'.");
  EXPECT_EQ(run("find_pages", {{"query", "nucleolus"}}), "No matching pages found for 'nucleolus'.");
  // Marking the index as still being built sends the search to the page scan, whose handling of
  // short words is checked next.
  documents.setSearchIndexing(true);
  EXPECT_EQ(run("find_pages", {{"query", "a of"}}), "No matching pages found for 'a of'.")
      << "words of one or two letters find nothing by the scan";
}

TEST_F(AgentDocumentToolsTest, TheIndexRanksPagesOnceItCoversTheDocumentElseEveryPageIsScored) {
  open({"A membrane only.", "The cell keeps its membrane apart.", "The cell membrane holds.", "Membrane again.",
        "Nothing here."});
  // The expected order is taken from the index itself, with its 0-based page indexes raised by
  // one, so this holds even if the index changes how it ranks.
  const QList<int> ranked = AgentController::findPages("cell membrane", 8, runtime());
  QList<int> indexed;
  for (const DocumentSearchResult& hit : documents.searchIndex().search("cell membrane", 8))
    indexed << hit.pageIndex + 1;
  EXPECT_EQ(ranked, indexed);

  using Scored = AgentController::Scored;
  // Each entry starts with the page, then its score, then how many of the words it has. Page 3
  // gets 26 against 14 for page 2, where the words stand apart; page 5 has neither word and is
  // left out.
  EXPECT_EQ(AgentController::scoredPages("Cell membrane", *documents.driver()),
            (QList<Scored>{{3, 26, 2}, {2, 14, 2}, {1, 4, 1}, {4, 4, 1}}))
      << "both words and the phrase, both words apart, one word; equal scores by page";
  documents.setSearchIndexing(true);
  EXPECT_EQ(AgentController::findPages("cell membrane", 8, runtime()), (QList<int>{3, 2, 1, 4}))
      << "the scan while the index is being built";
  // Indexing is switched off again so that the page count, 4 of 5, is the one remaining reason to
  // scan.
  documents.setSearchIndexing(false);
  documents.setSearchIndexedPageCount(4);
  EXPECT_EQ(AgentController::findPages("cell membrane", 2, runtime()), (QList<int>{3, 2}))
      << "the scan while the index covers too few pages";
  // A limit of 0 gives an empty list here; raising it to 1 is done by the find_pages tool, not by
  // this function.
  EXPECT_EQ(AgentController::findPages("cell membrane", 0, runtime()), QList<int>{});
}

TEST_F(AgentDocumentToolsTest, PageExcerptsAreCutToTheirCap) {
  open({"  short page  ", QString(1900, u'y'), ""});
  const QString result = run("extract_pages", {{"pages", "1-3"}});
  // Page text is trimmed, an empty page keeps its heading, and 1900 characters pass uncut through
  // extract_pages. The cap of 1800 below applies to the text alone, with the three dots added
  // after it.
  EXPECT_EQ(result, "### Page 1\nshort page\n\n### Page 2\n" + QString(1900, u'y') + "\n\n### Page 3\n");
  EXPECT_EQ(AgentController::pageExcerpts({2}, *documents.driver(), 1800),
            "### Page 2\n" + QString(1800, u'y') + "...");
}

TEST_F(AgentDocumentToolsTest, ExtractPagesReadsAtMostTwelvePagesOfASelection) {
  QStringList pages;
  for (int page = 1; page <= 50; ++page) pages << QStringLiteral("Page %1 text.").arg(page);
  open(pages);
  QList<int> twoToThirteen;
  for (int page = 2; page <= 13; ++page) twoToThirteen << page;
  // The range names 39 pages, and the first twelve are read, 2 to 13. In the next call the
  // repeated 3 is dropped and the pages come back in ascending order, not as typed.
  EXPECT_EQ(excerptPages(run("extract_pages", {{"pages", "2-40"}})), twoToThirteen);
  EXPECT_EQ(excerptPages(run("extract_pages", {{"pages", "7,3-4,3"}})), (QList<int>{3, 4, 7}));
  EXPECT_EQ(excerptPages(run("extract_pages", {{"pages", "all"}})).size(), 12);
  // "p" is no page spec for this tool, although create_fast_quiz accepts it as a range.
  EXPECT_EQ(run("extract_pages", {{"pages", "p"}}), "Invalid pages spec 'p'. Use formats like '3' or '1,3-5'.");
  EXPECT_EQ(run("extract_pages", {{"pages", "three"}}), "Invalid pages spec 'three'. Use formats like '3' or '1,3-5'.");
}

TEST_F(AgentDocumentToolsTest, FindInPageMatchesIgnoringCaseAndAccentsAndShowsThreeExcerpts) {
  // Five matches: RÉSUMÉ, resume, the start of résumés, resume and Resume. The count in the answer
  // covers all five even though three excerpts are shown.
  open({"Page one.", "Her RÉSUMÉ lists a resume of résumés: resume, Resume.", "   "});
  currentPage = 2;
  const QString result = run("find_in_page", {{"query", "resume"}});
  EXPECT_TRUE(result.startsWith("Found 'resume' on page 2 with 5 matches. Excerpts:\n\n")) << result.toStdString();
  EXPECT_EQ(result.count("RÉSUMÉ lists"), 3) << "three excerpts of the short page, each the whole page";

  EXPECT_EQ(run("find_in_page", {{"query", "lists"}}),
            "Found 'lists' on page 2 with 1 match. Excerpts:\n\nHer RÉSUMÉ lists a resume of résumés: resume, Resume.");
  EXPECT_EQ(run("find_in_page", {{"query", "nucleus"}}), "No matches found for 'nucleus' on page 2.");
  currentPage = 3;
  EXPECT_EQ(run("find_in_page", {{"query", "resume"}}), "Current page 3 has no extracted text.");
  currentPage = 40;
  EXPECT_EQ(run("find_in_page", {{"query", "resume"}}), "Current page 3 has no extracted text.")
      << "the viewer's page is kept within the document";
}

TEST_F(AgentDocumentToolsTest, MatchesAfterTextThatFoldsLongerStayOnTheirExcerpt) {
  // "ß" folds to two letters and "ﬁ" to two, so folded offsets run ahead of the text's own.
  const QString text = QStringLiteral("Die Straße zum ﬁnalen Ziel: Zellkern und Zellkern.");
  // The ranges refer to the original text, not the folded one. Both matches lie behind the two
  // lengthened letters, so unmapped offsets would be two too far and mid() would begin at
  // "llkern".
  const QList<FoldedString::Range> matches = AgentController::foldedOccurrences("zellkern", text);
  ASSERT_EQ(matches.size(), 2);
  EXPECT_EQ(text.mid(matches[0].start, matches[0].length()), "Zellkern");
  EXPECT_EQ(text.mid(matches[1].start, matches[1].length()), "Zellkern");
  // Five characters are kept on either side and outer spaces trimmed: "iel: " before and " und"
  // after. Dots mark a side where text was left out, so the second excerpt, which reaches the
  // final full stop, has none at its end.
  EXPECT_EQ(AgentController::excerpt(matches[0], text, 5), "...iel: Zellkern und...");
  EXPECT_EQ(AgentController::excerpt(matches[1], text, 5), "...und Zellkern.");
  EXPECT_EQ(AgentController::excerpt(matches[0], text, 500), text);
  EXPECT_TRUE(AgentController::foldedOccurrences("", text).isEmpty());

  open({text});
  // The query is echoed as typed, while the excerpt keeps the spelling of the page.
  EXPECT_EQ(run("find_in_page", {{"query", "STRASSE"}}),
            "Found 'STRASSE' on page 1 with 1 match. Excerpts:\n\n" + text);
}

TEST_F(AgentDocumentToolsTest, CreateQuizHandsOverPagesOfASectionAndAnswersWhatStarted) {
  QStringList pages;
  for (int page = 1; page <= 400; ++page) pages << QStringLiteral("Page %1.").arg(page);
  // The page indexes count from 0. Section 27.4 starts at index 301, page 302, and runs until the
  // next section of its own level, 27.5 on page 310, so it ends on page 309. The deeper 27.4.1
  // does not end it.
  open(pages, {Section::make("27 Learning", 280, 1), Section::make("27.4 Backpropagation", 301, 2),
               Section::make("27.4.1 Chain rule", 303, 3), Section::make("27.5 Regularisation", 309, 2)});

  EXPECT_EQ(run("create_quiz", {{"section", "27.4"}, {"type", "Cloze"}, {"count", "5"}}),
            "Quiz started for section 27.4 (pages 302-309).");
  EXPECT_EQ(run("create_quiz", {}), "Quiz started for recent reading history.");
  EXPECT_EQ(run("create_quiz", {{"range", " 3-5 "}, {"section", "27.4"}}), "Quiz started for section 27.4 (pages 3-5).")
      << "a range wins over the section";
  EXPECT_EQ(run("create_quiz", {{"range", "12"}}), "Quiz started for pages 12.");
  // The parts come in the order pages, type, count, and missing arguments are left out, so a call
  // without any passes an empty string. "Cloze" has become lower case and the spaces around " 3-5
  // " are gone.
  EXPECT_EQ(quizCommands, (QStringList{"--pages 302-309 --type cloze --count 5", "", "--pages 3-5", "--pages 12"}));

  EXPECT_EQ(run("create_quiz", {{"section", "Section 99"}}),
            "Could not resolve section 'Section 99' from the document outline. Use find_pages to locate it, then call "
            "create_quiz with an explicit range.");
  EXPECT_EQ(quizCommands.size(), 4) << "nothing is started for a section that is not there";
}

TEST_F(AgentDocumentToolsTest, QuizArgumentsThatCarryOtherOptionsAreRefused) {
  open({"Page one.", "Page two."});
  const QString refused = QStringLiteral(
      "Invalid quiz arguments: use a page range like 3-5, a type (mixed, supported, cloze, definition, fact) and a "
      "whole-number count.");
  // The values end up in one option string, where a space inside a value would begin another
  // option. Each case sets a single argument, so the refusal can be traced to it. Spaces around a
  // range are trimmed, but those within "3 - 5" are not accepted.
  const Input injected[] = {
      {{"type", "mixed --source workspace"}},
      {{"range", "3-5 --source workspace"}},
      {{"range", "--source"}},
      {{"range", "3 - 5"}},
      {{"count", "6 --generator llm"}},
      {{"count", "six"}},
      {{"type", "essay"}},
  };
  for (const Input& input : injected) EXPECT_EQ(run("create_quiz", input), refused) << input.first().toStdString();
  EXPECT_EQ(run("create_fast_quiz", {{"range", "1 --source workspace"}}), refused);
  EXPECT_EQ(run("create_fast_quiz", {{"count", "4;"}}), refused);
  // The answer alone would not show this: the check has to come before the callbacks run.
  EXPECT_TRUE(quizCommands.isEmpty() && fastQuizCommands.isEmpty()) << "nothing was started";

  // Words such as "all" and "p" are valid ranges, and a signed count is handed on as written, "+3"
  // and not "3".
  EXPECT_EQ(run("create_quiz", {{"range", "all"}, {"type", "fact"}, {"count", "+3"}}), "Quiz started for pages all.");
  EXPECT_EQ(run("create_fast_quiz", {{"range", "p"}, {"count", "4"}}), "Fast local quiz started for p.");
  EXPECT_EQ(run("create_fast_quiz", {}), "Fast local quiz started for recent reading history.");
  EXPECT_EQ(quizCommands, QStringList{"--pages all --type fact --count +3"});
  EXPECT_EQ(fastQuizCommands, (QStringList{"--pages p --count 4", ""}));
}

TEST_F(AgentDocumentToolsTest, AQuizThatDidNotStartIsReportedWithTheEnginesMessage) {
  open({"Page one."});
  // The arguments are valid here, so the refusal comes from the quiz callback. Its message is
  // returned word for word, and an empty message is replaced by a general sentence.
  quizOutcome = {false, QStringLiteral("No content is available from the selected quiz sources")};
  EXPECT_EQ(run("create_quiz", {{"range", "1"}}), "No content is available from the selected quiz sources");
  quizOutcome = {false, QStringLiteral("Usage: :fastquiz [--count N] [--pages p|page|a|all|start-end]")};
  EXPECT_EQ(run("create_fast_quiz", {{"count", "4"}}), "Usage: :fastquiz [--count N] [--pages p|page|a|all|start-end]");
  quizOutcome = {false, QString()};
  EXPECT_EQ(run("create_quiz", {}), "The quiz could not be started.");

  // run() would add the quiz callbacks, so the plain runtime goes straight to runTool to test a
  // bundle where they were never set.
  const AgentRuntime withoutQuizzes = runtime();
  EXPECT_EQ(AgentController::runTool("create_quiz", {}, withoutQuizzes), "The quiz could not be started.")
      << "a bundle without the quiz engine starts nothing and says so";
}

TEST_F(AgentDocumentToolsTest, ThreadRepliesMayOnlyReadTheDocument) {
  open({"The cell membrane holds."});
  AgentRuntime bundle = runtime();
  int started = 0;
  // A working quiz callback is supplied on purpose: a count that stays 0 then shows that the tool
  // was refused, not that the engine was absent.
  bundle.quizController.runQuizCommand = [&](const QString&) {
    ++started;
    return AgentQuizOutcome{true, {}};
  };
  // get_reading_progress is answered by runTool but unknown here, and real tools get the same
  // reply as a made-up name.
  for (const char* name : {"create_quiz", "create_fast_quiz", "get_reading_progress", "tarnwick_response"}) {
    EXPECT_EQ(AgentController::runThreadTool(name, {}, bundle), QStringLiteral("Unknown tool '%1'.").arg(name));
  }
  EXPECT_EQ(started, 0);
  EXPECT_EQ(AgentController::runThreadTool("find_in_page", {{"query", "membrane"}}, bundle),
            "Found 'membrane' on page 1 with 1 match. Excerpts:\n\nThe cell membrane holds.");
  EXPECT_EQ(excerptPages(AgentController::runThreadTool("search_document", {{"query", "membrane"}}, bundle)),
            QList<int>{1});
}

TEST_F(AgentDocumentToolsTest, TheFallbackAnswerRestsOnTheLastToolResult) {
  EXPECT_EQ(AgentController::fallbackAnswer(" \n"), "I could not retrieve enough page text to answer that precisely.");
  EXPECT_EQ(AgentController::fallbackAnswer("No matching pages found for 'x'."), "No matching pages found for 'x'.");
  EXPECT_EQ(AgentController::fallbackAnswer(" No matches found for 'x' on page 2."),
            "No matches found for 'x' on page 2.");
  EXPECT_EQ(AgentController::fallbackAnswer("### Page 3\nCells.\n"), "Here is what I found:\n\n### Page 3\nCells.");
}

}  // namespace
