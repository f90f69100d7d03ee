/*
 * Checks how the assistant picks the passages of the current page that probably answer a question,
 * and highlights them while the answer is still being checked. The fixture opens a two-page
 * document and sends a question through markReflexSource; the tests then read what reached the
 * viewer, the agent store and the status store. The later tests call the text helpers behind that
 * path directly. Sentence lengths and hit counts decide the expected order, so changing one sample
 * sentence can upset several tests.
 */
#include "assistant/AgentController.h"

#include "AgentDocumentFixture.h"

#include <gtest/gtest.h>

namespace {

// Three hits each (mitochondria, produce, energy; energy, respiration, mitochondria), of 80 and
// 120 characters; two hits; and a 300- and a 23-character sentence, neither a candidate.
const QString eightyCharacters =
    QStringLiteral("Inside every cell the mitochondria produce energy for the work of the whole body");
const QString hundredTwentyCharacters = QStringLiteral(
    "Most of that energy comes from respiration, which the mitochondria run with oxygen and sugars taken "
    "from food every hour");
// The two hits are energy and through. At 42 characters this is shorter than both three-hit
// sentences and must still come last, because hits outrank length.
const QString twoHits = QStringLiteral("Energy also moves through the blood stream");
const QString tooShort = QStringLiteral("Mitochondria use energy");
// One round is 48 characters, so seven make 336; the cut at 300 falls after six rounds and one
// more "Mitochondria", which leaves no space at the end.
const QString tooLong = QStringLiteral("Mitochondria produce energy through respiration ").repeated(7).left(300);
const QString question = QStringLiteral("How do mitochondria produce energy through respiration?");

class AgentReflexSourceTest : public AgentDocumentTest {
 protected:
  void SetUp() override {
    AgentDocumentTest::SetUp();
    open({"A short first page.", tooLong + ". " + eightyCharacters + ".\n" + hundredTwentyCharacters + "? " + twoHits +
                                     "; " + tooShort + "!"});
    currentPage = 2;
  }
  void mark(const QString& query = question) { AgentController::markReflexSource(query, runtime()); }
};

TEST_F(AgentReflexSourceTest, TheSentencesWithMostTermsAreHighlightedShortestFirst) {
  ASSERT_EQ(eightyCharacters.size(), 80);
  ASSERT_EQ(hundredTwentyCharacters.size(), 120);
  EXPECT_EQ(AgentController::candidatePassages(documents.driver()->text(1, 1)),
            (QStringList{eightyCharacters, hundredTwentyCharacters, twoHits}));

  mark();
  // Compaction has to follow ranking. Cut to twelve words, the 120-character sentence has only 75
  // characters and would otherwise go ahead of the 80-character one, which keeps its fourteen
  // words.
  const QStringList expected{eightyCharacters,
                             "Most of that energy comes from respiration, which the mitochondria run with", twoHits};
  ASSERT_EQ(highlightCalls, QList<QStringList>{expected});
  EXPECT_FALSE(revealed) << "the reader's place stays";
  EXPECT_EQ(agent.activeHighlights(), expected);
  EXPECT_EQ(agent.reflexSourceLabel(), "Likely source on p.2 · checking answer");
  EXPECT_EQ(agent.toolActivity(), "Checking likely source on p.2");
  EXPECT_EQ(status.current(), "Reflex source highlight · p.2");
  ASSERT_FALSE(status.events().isEmpty());
  EXPECT_EQ(status.events().first().message, "Reflex source highlight · p.2");
}

TEST_F(AgentReflexSourceTest, TheSameQuestionAgainKeepsTheHighlightsAndSaysSo) {
  mark();
  // Cleared so that the label checked below can only come from the second call.
  agent.setReflexSourceLabel(std::nullopt);
  mark(question + "  ");
  EXPECT_EQ(highlightCalls.size(), 1) << "nothing highlighted again";
  EXPECT_EQ(agent.reflexSourceLabel(), "Still showing the likely source on p.2");
}

TEST_F(AgentReflexSourceTest, NothingIsMarkedWithoutEnoughToGoOn) {
  // One content word among stop words.
  mark("What does mitochondria mean here?");
  // A page shorter than 80 characters.
  currentPage = 1;
  mark();
  // Candidates the viewer cannot find.
  currentPage = 2;
  findable = [](const QString&) { return false; };
  // Stands for the marks of an earlier question, which a failed search must leave in place.
  agent.setActiveHighlights({"an earlier passage"});
  mark();
  EXPECT_EQ(highlightCalls.size(), 1) << "only the last question got as far as the viewer";
  EXPECT_EQ(agent.activeHighlights(), QStringList{"an earlier passage"});
  EXPECT_EQ(agent.reflexSourceLabel(), std::nullopt);
  EXPECT_EQ(agent.toolActivity(), "");
  EXPECT_EQ(status.current(), "Ready");
}

TEST_F(AgentReflexSourceTest, QueryTermsAreFoldedContentWordsOnceEach) {
  EXPECT_EQ(AgentController::queryTerms("Please explain what the MITOCHONDRIA do, and why mitochondria matter"),
            (QStringList{"mitochondria", "matter"}));
  EXPECT_EQ(AgentController::queryTerms("Café résumé naïve"), (QStringList{"cafe", "resume", "naive"}));
  // Words of three letters or fewer (one, two, six, ten) are dropped, and the list stops at eight
  // terms, so thirteen is left out.
  EXPECT_EQ(AgentController::queryTerms("one two three four five six seven eight nine ten eleven twelve thirteen"),
            (QStringList{"three", "four", "five", "seven", "eight", "nine", "eleven", "twelve"}));
  // A term also counts inside a longer word: resume is found in the folded "resumes".
  EXPECT_EQ(AgentController::termHits("Les RÉSUMÉS du café", {"resume", "cafe", "bistro"}), 2);
}

TEST_F(AgentReflexSourceTest, LongPassagesAreCompactedToTwelveWords) {
  const QString twentyWords = QStringLiteral(
      "Mitochondria were once free living bacteria that entered early cells and stayed on inside them making energy "
      "for their hosts");
  EXPECT_EQ(AgentController::compactPassage(twentyWords),
            "Mitochondria were once free living bacteria that entered early cells and stayed");
  EXPECT_EQ(AgentController::compactPassage("  A  short\tpassage\n stays  "), "A short passage stays");
  // Six words of 16 characters and five spaces make 101 characters.
  const QString sixLongWords = QString(16, u'a').append(' ').repeated(6).trimmed();
  EXPECT_EQ(AgentController::compactPassage(sixLongWords), sixLongWords) << "over 96 characters but only six words";
}

}  // namespace
