/*
 * Checks how the text typed after a quiz command becomes a page range, a question count, a mode,
 * sources, a purpose and a generator. Most tests walk a table of inputs, hand each to a
 * QuizController function and compare the whole result, where an empty optional means the command
 * was refused. What the text leaves out comes from the runtime: the recent pages, the viewer's
 * page and the settings, so a test must set those before it parses. The last tests cover the
 * choice of generator and the titles, which need no runtime at all.
 */
#include "QuizRuntimeFixture.h"

#include <gtest/gtest.h>

namespace {
using QuizOptionSources = QSet<QuizContentSource>;

// The defaults describe a command that gives options but leaves these out: six mixed questions and
// no sources. In the tables an empty pair of braces stands for the enum's zero value in the mode's
// place and for nothing given in the others.
QuizCommandOptions commandOptions(int first, int last, int count = 6,
                                  DeepQuizQuestionMode mode = DeepQuizQuestionMode::mixed,
                                  std::optional<QuizOptionSources> sources = std::nullopt, QString purpose = QString(),
                                  std::optional<QString> generator = std::nullopt) {
  // The struct holds the mode before the count, the reverse of the parameters.
  return {first, last, mode, count, std::move(purpose), std::move(sources), std::move(generator)};
}
}  // namespace

class QuizCommandOptionsTest : public QuizRuntimeTest {
 protected:
  // A 40-page document read at page 10; recent pages 20, 21 make the default range 20-21.
  void SetUp() override {
    // The base prepares the fixture first; the pages set below would be at risk if it ran after
    // them.
    QuizRuntimeTest::SetUp();
    viewerPage = 10;
    progress.recentPageHistory = {20, 21};
  }
  std::optional<QuizCommandOptions> parse(const QString& text) {
    // The runtime is asked for at each call. 40 is the page count and 10 the current page, which
    // is what "p" selects.
    return QuizController::parseQuizOptions(text, 40, 10, runtime());
  }
};

TEST_F(QuizCommandOptionsTest, QuizOptionsReadEveryCaseOfTheGrammar) {
  struct Case {
    const char* text;
    std::optional<QuizCommandOptions> expected;
  };
  const std::optional<QuizCommandOptions> fails;
  // Counts are clamped to 1 to 12: -3 gives 1, and 99999999999, too big for 32 bits, still gives
  // 12, but twenty nines overflow 64 bits and are refused. Option names are matched exactly, their
  // values in any case. A repeated option takes its last value, and "auto" clears an earlier
  // generator. Empty source names are skipped, yet one unknown name or an empty list fails. A
  // purpose runs up to the next option; it may be empty there, but not at the end of the text.
  const Case cases[] = {
      {"--count 0", commandOptions(20, 21, 1)},
      {"--count +7", commandOptions(20, 21, 7)},
      {"--count -3", commandOptions(20, 21, 1)},
      {"--count 99", commandOptions(20, 21, 12)},
      {"--count 99999999999", commandOptions(20, 21, 12)},
      {"--count 99999999999999999999", fails},
      {"--count 7a", fails},
      {"--count +", fails},
      {"--count ７", fails},
      {"--count", fails},
      {"--type CLOZE", commandOptions(20, 21, 6, DeepQuizQuestionMode::cloze)},
      {"--type multiple", fails},
      {"--Type cloze", fails},
      {"--source pages,,live",
       commandOptions(20, 21, 6, {}, QuizOptionSources{QuizContentSource::pages, QuizContentSource::live})},
      {"--sources Pages", commandOptions(20, 21, 6, {}, QuizOptionSources{QuizContentSource::pages})},
      {"--source LIVE,Pages",
       commandOptions(20, 21, 6, {}, QuizOptionSources{QuizContentSource::pages, QuizContentSource::live})},
      {"--source pages,books", fails},
      {"--source ,", fails},
      {"--source", fails},
      {"--generator Auto", commandOptions(20, 21)},
      {"--generator LLM", commandOptions(20, 21, 6, {}, {}, {}, QString("llm"))},
      {"--generator local --generator auto", commandOptions(20, 21)},
      {"--generator cloud", fails},
      {"--focus key dates --count 3", commandOptions(20, 21, 3, {}, {}, "key dates")},
      {"--purpose  spaced   out", commandOptions(20, 21, 6, {}, {}, "spaced out")},
      {"--focus --count 3", commandOptions(20, 21, 3)},
      {"--count 3 --focus", fails},
      {"5-9", commandOptions(5, 9)},
      {"9-5", commandOptions(5, 9)},
      {"5-9 12", fails},
      {"3 --pages 7", commandOptions(7, 7)},
      {"--pages 3-5 --pages 6", commandOptions(6, 6)},
      {"--pages 7 3", fails},
      {"--level 2", fails},
      {"--pages", fails},
      {"--pages seven", fails},
      {"p", commandOptions(10, 10)},
      {"all", commandOptions(1, 40)},
      {"live --count 3", fails},
      {"  --count\t3  ", fails},  // only U+0020 separates: the tab stays inside the token
      {"--pages 12-18 --source pages,live --generator llm",
       commandOptions(12, 18, 6, {}, QuizOptionSources{QuizContentSource::pages, QuizContentSource::live}, {},
                      QString("llm"))},
  };
  for (const Case& c : cases) {
    // The table is read as UTF-8 because it holds a full-width digit, which must be refused rather
    // than taken for a 7.
    EXPECT_EQ(parse(QString::fromUtf8(c.text)), c.expected) << c.text;
  }
}

TEST_F(QuizCommandOptionsTest, OnlyTheBareCommandTakesTheSettings) {
  settings.setQuizSourcePagesEnabled(true);
  settings.setQuizSourceLiveEnabled(true);
  settings.setQuizQuestionType(" Cloze ");
  // White space alone still counts as the bare command, and the stored type is trimmed and matched
  // in any case.
  EXPECT_EQ(parse("  \n"), commandOptions(20, 21, 6, DeepQuizQuestionMode::cloze,
                                          QuizOptionSources{QuizContentSource::pages, QuizContentSource::live}));
  EXPECT_EQ(parse("--count 3"), commandOptions(20, 21, 3)) << "no sources and a mixed quiz once options are given";

  settings.setQuizSourcePagesEnabled(false);
  settings.setQuizSourceLiveEnabled(false);
  settings.setQuizQuestionType("riddles");
  // With both sources off the quiz falls back to pages, and an unknown type becomes mixed.
  EXPECT_EQ(parse(""),
            commandOptions(20, 21, 6, DeepQuizQuestionMode::mixed, QuizOptionSources{QuizContentSource::pages}));
}

TEST_F(QuizCommandOptionsTest, FastQuizOptionsTakeACountAndPagesOnly) {
  struct Case {
    const char* text;
    std::optional<FastQuizOptions> expected;
  };
  // The default is 4 questions with the same upper limit of 12, so 40 becomes 12. Options of the
  // full quiz are refused, not ignored.
  const Case cases[] = {
      {"", FastQuizOptions{20, 21, 4}},
      {"--count 3 --pages 2", FastQuizOptions{2, 2, 3}},
      {"3-5 --count 40", FastQuizOptions{3, 5, 12}},
      {"--type cloze", std::nullopt},
      {"--source pages", std::nullopt},
      {"--count", std::nullopt},
      {"--count x", std::nullopt},
      {"--pages", std::nullopt},
      {"2 3", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuizController::parseFastQuizOptions(c.text, 40, 10, runtime()), c.expected) << c.text;
  }
}

TEST_F(QuizCommandOptionsTest, TheDefaultRangeSpansTheRecentPagesWhenTheyLieClose) {
  struct Case {
    const char* name;
    QList<int> recent;  // oldest first
    std::optional<int> viewer;
    PageRange expected;
  };
  // Takes the four newest distinct pages inside the document and spans them if they lie at most 8
  // apart: 3 and 11 do, 2 and 11 do not. Otherwise the viewer's page is used, held to the last
  // page (90 becomes 30), or page 1 without a viewer. In the last case the old page 1 drops out;
  // kept, it would stretch the span to 22.
  const Case cases[] = {
      {"four recent pages", {3, 4, 5, 4}, 7, {3, 5}},
      {"too far apart", {2, 20}, 7, {7, 7}},
      {"nine apart", {2, 11}, 7, {7, 7}},
      {"eight apart", {3, 11}, 7, {3, 11}},
      {"no recent page", {}, 7, {7, 7}},
      {"no viewer", {}, std::nullopt, {1, 1}},
      {"viewer past the end", {}, 90, {30, 30}},
      {"pages outside the document ignored", {0, 31, 12, 14}, 7, {12, 14}},
      {"only the four newest distinct pages", {1, 20, 21, 22, 23}, 7, {20, 23}},
  };
  for (const Case& c : cases) {
    progress.recentPageHistory = c.recent;
    viewerPage = c.viewer;
    EXPECT_EQ(QuizController::defaultQuizPageRange(30, runtime()), c.expected) << c.name;
  }
}

TEST_F(QuizCommandOptionsTest, TheGeneratorChosenForTheQuizWinsOverTheSettings) {
  settings.setQuizGenerationProvider(" All_Cloud ");
  // The setting is trimmed, matched in any case, and "all_cloud" is another name for "cloud".
  EXPECT_EQ(QuizController::effectiveGenerationProvider(runtime()), "cloud");
  quiz.continuousGenerationProvider = "local";
  EXPECT_EQ(QuizController::effectiveGenerationProvider(runtime()), "local");
  // Unlike the setting, the quiz's own choice is not normalised, so the capitals make it count as
  // absent and the setting decides.
  quiz.continuousGenerationProvider = "LLM";
  EXPECT_EQ(QuizController::effectiveGenerationProvider(runtime()), "cloud") << "only the exact words count";
  settings.setQuizGenerationProvider("");
  EXPECT_EQ(QuizController::effectiveGenerationProvider(runtime()), "hybrid");
}

TEST(QuizTitleTest, TitlesNameTheModeOrTakeTheModelsFirst80Characters) {
  EXPECT_EQ(QuizController::quizTitle(DeepQuizQuestionMode::cloze, "p.3-5"), "Cloze Review · p.3-5");
  EXPECT_EQ(QuizController::quizTitle(DeepQuizQuestionMode::mixed, "p.3"), "Comprehension Quiz · p.3");
  EXPECT_EQ(QuizController::quizTitle(DeepQuizQuestionMode::supported, "p.3"), "Supported Claims · p.3");
  EXPECT_EQ(QuizController::quizTitle(DeepQuizQuestionMode::definition, "p.3"), "Term Check · p.3");
  EXPECT_EQ(QuizController::quizTitle(DeepQuizQuestionMode::fact, "p.3"), "Fact Check · p.3");

  EXPECT_EQ(QuizController::generatedQuizTitle(std::nullopt, "Fallback"), "Fallback");
  EXPECT_EQ(QuizController::generatedQuizTitle(QString(" \n "), "Fallback"), "Fallback");
  EXPECT_EQ(QuizController::generatedQuizTitle(QString("  Cell energy \n"), "Fallback"), "Cell energy");
  // Each character is a letter and a combining accent. A cut after 80 code units would keep 40 of
  // them; the title must keep 80, which is 160 units.
  const QString accented = QString("e\u0301").repeated(90);  // 90 characters of two code units each
  EXPECT_EQ(QuizController::generatedQuizTitle(accented, "Fallback"), QString("e\u0301").repeated(80));
}
