/*
 * Checks how the cues found on a page are turned into suggestion chips, and what pressing a chip
 * does. The tests fill a PageSignals by hand, pass it to templateChips with a document id and a
 * page number, and compare the order, texts, quotes and ids of the chips that come back. Specific
 * cues such as a figure or a definition give their own chips, and weaker cues lead to a question
 * about significance or a summary. The last test runs the chip actions against recording
 * callbacks, where the order of the calls matters.
 */
#include "progress/ProactiveChips.h"

#include <gtest/gtest.h>

namespace {

using ProactiveChips::templateChips;

// Cuts each id down to its kind, so that order can be compared without the document, page and
// hash: "chip-fig-doc-4-" plus a hash becomes "chip-fig", its first two parts between hyphens.
QStringList ids(const QList<ChipItem>& chips) {
  QStringList result;
  for (const ChipItem& chip : chips) result << chip.id.section('-', 0, 1);
  return result;
}

// A page with every cue and an anchor for each.
PageSignals everyCue() {
  PageSignals cues;
  cues.keyNouns = {"membrane", "cell"};
  cues.definitionTerms = {"osmosis"};
  // Only the first reference gets a chip: the expected list asks about Figure 3.2 and has nothing
  // for Figure 3.3.
  cues.figureRefs = {"Figure 3.2", "Figure 3.3"};
  cues.namedEntities = {"Robert Brown"};
  cues.hasCausalLanguage = true;
  cues.hasComparison = true;
  cues.hasProcess = true;
  // The figure and person chips have no sentence of their own, so they quote this general anchor.
  cues.anchorSentence = "Water crosses the membrane.";
  cues.causalAnchor = "Because solutes pull water, cells swell.";
  cues.comparisonAnchor = "Unlike diffusion, osmosis needs a membrane.";
  cues.definitionAnchor = "Osmosis is the movement of water across a membrane.";
  cues.statisticalAnchor = "About 70% of a cell is water.";
  cues.processAnchor = "First water enters, then the cell swells.";
  return cues;
}

}  // namespace

// Pins the full output for a page with all the cues. The prompts are compared character by
// character, so a change of wording in templateChips has to be made here too.
TEST(ProactiveChips, EveryCueGivesSevenChipsInOrderWithTheirExactPrompts) {
  const QList<ChipItem> chips = templateChips(everyCue(), "doc", 4);
  EXPECT_EQ(ids(chips),
            (QStringList{"chip-fig", "chip-ner", "chip-def", "chip-proc", "chip-mech", "chip-cmp", "chip-stat"}))
      << "no significance chip once three or more exist";
  const struct {
    const char* icon;
    QString title;
    QString prompt;
    std::optional<QString> quote;
  } expected[] = {
      {"photo", "Connect to Figure 3.2",
       "Connect the text on p.4 to Figure 3.2. Highlight relevant sentences and explain how the figure illustrates "
       "the concept.",
       "Water crosses the membrane."},
      {"person.text.rectangle", "Role of Robert Brown",
       "What role does \"Robert Brown\" play in p.4? Quote the relevant passage and explain its significance.",
       "Water crosses the membrane."},
      {"text.magnifyingglass", "Define osmosis",
       "Based on p.4: \"Osmosis is the movement of water across a membrane.\" \u2014 define \"osmosis\" in your own "
       "words and give one real-world example.",
       "Osmosis is the movement of water across a membrane."},
      {"list.number", "Walk through the steps",
       "Walk me through the sequence described on p.4: \"First water enters, then the cell swells.\". List each "
       "step and explain what happens at each stage.",
       "First water enters, then the cell swells."},
      {"arrow.triangle.branch", "What causes this?",
       "Explain the cause-and-effect relationship on p.4: \"Because solutes pull water, cells swell.\". Use source "
       "highlights.",
       "Because solutes pull water, cells swell."},
      {"arrow.left.arrow.right", "Compare these",
       "Explain what is being compared on p.4: \"Unlike diffusion, osmosis needs a membrane.\". What are the key "
       "differences?",
       "Unlike diffusion, osmosis needs a membrane."},
      {"chart.bar", "What does this data show?",
       "Interpret the data on p.4: \"About 70% of a cell is water.\". What does this number/statistic reveal about "
       "the topic?",
       "About 70% of a cell is water."},
  };
  // An ASSERT, because the loop below indexes both lists by the same i and would run past the
  // shorter one if the sizes differed.
  ASSERT_EQ(chips.size(), std::size(expected));
  for (qsizetype i = 0; i < chips.size(); ++i) {
    EXPECT_EQ(chips[i].icon, expected[i].icon) << i;
    EXPECT_EQ(chips[i].title, expected[i].title) << i;
    EXPECT_EQ(chips[i].prompt, expected[i].prompt) << i;
    EXPECT_EQ(chips[i].quote, expected[i].quote) << i;
  }
  // An id is the kind, the document, the page and a hash of the text the chip is about. For the
  // figure chip that text is the reference, for the definition chip the whole defining sentence
  // and not the term "osmosis".
  EXPECT_EQ(chips[0].id, "chip-fig-doc-4-" + ProactiveChips::idHash("Figure 3.2"));
  EXPECT_EQ(chips[2].id, "chip-def-doc-4-" + ProactiveChips::idHash(*everyCue().definitionAnchor));
}

// Each case leaves out cues to show which chip takes over. A case with an empty prompts list
// checks titles only, since the inner loop runs over the prompts given.
TEST(ProactiveChips, TheFewCueRulesPickTheirChip) {
  PageSignals anchorOnly;
  anchorOnly.anchorSentence = "Mitochondria make most of the cell's energy.";
  PageSignals shortNouns;
  // Nouns of four characters are too short to ask about, so a page with nothing else gets the
  // summary chip.
  shortNouns.keyNouns = {"cell", "atom"};
  PageSignals definitionWithoutTerms;
  definitionWithoutTerms.definitionAnchor = "A gene is a unit of heredity.";
  PageSignals terms;
  terms.definitionTerms = {"cell", "osmosis"};
  // The flag alone gives no causal chip: there is neither a causal sentence nor a general anchor
  // to quote. With only the short noun "cell" left, the summary is what remains. The process case
  // below works the same way.
  PageSignals causalWithoutAnchor;
  causalWithoutAnchor.hasCausalLanguage = true;
  causalWithoutAnchor.keyNouns = {"cell"};
  PageSignals processWithoutAnchor;
  processWithoutAnchor.hasProcess = true;
  processWithoutAnchor.keyNouns = {"cell"};
  PageSignals comparisonOnAnchor;
  comparisonOnAnchor.hasComparison = true;
  comparisonOnAnchor.anchorSentence = "Plants differ from fungi.";

  const struct {
    const char* name;
    PageSignals cues;
    QStringList titles;
    QStringList prompts;
  } cases[] = {
      {"nothing", PageSignals::empty(), {}, {}},
      {"only an anchor",
       anchorOnly,
       {"Why does this matter?"},
       {"Explain the significance of this key idea on p.7: \"Mitochondria make most of the cell's energy.\". Why is "
        "it important for understanding the broader topic?"}},
      {"only short key nouns",
       shortNouns,
       {"Summarize this page"},
       {"Summarize the key ideas on p.7. Use highlights to ground your explanation."}},
      {"a definition without terms",
       definitionWithoutTerms,
       {"Define this concept"},
       {"Based on p.7: \"A gene is a unit of heredity.\" \u2014 define \"this concept\" in your own words and give one "
        "real-world example."}},
      {"terms of four characters are skipped; a lone common noun is asked about as the page uses it",
       terms,
       {"What does \u201Cosmosis\u201D mean here?"},
       {"What is \"osmosis\" as used on p.7? Quote the exact passage, then explain in one sentence."}},
      {"causal language without anchors", causalWithoutAnchor, {"Summarize this page"}, {}},
      {"a process without its anchor", processWithoutAnchor, {"Summarize this page"}, {}},
      // A comparison chip quotes the comparing sentence; another sentence would ask about a
      // comparison it does not make.
      {"comparison without its own sentence", comparisonOnAnchor, {"Why does this matter?"}, {}},
  };
  for (const auto& c : cases) {
    const QList<ChipItem> chips = templateChips(c.cues, "doc", 7);
    QStringList titles;
    for (const ChipItem& chip : chips) titles << chip.title;
    EXPECT_EQ(titles, c.titles) << c.name;
    // Bounded by both lists, so a case that gives too few chips fails on its titles instead of
    // reading past the end.
    for (qsizetype i = 0; i < c.prompts.size() && i < chips.size(); ++i)
      EXPECT_EQ(chips[i].prompt, c.prompts[i]) << c.name;
  }
  const QList<ChipItem> summary = templateChips(shortNouns, "doc", 7);
  ASSERT_EQ(summary.size(), 1);
  // The summary is about the page as a whole, so its id ends at the page number with no hash, and
  // it carries no quote.
  EXPECT_EQ(summary[0].id, "chip-summary-doc-7");
  EXPECT_EQ(summary[0].quote, std::nullopt);
  // The significance chip that stands in for the comparison quotes the general anchor.
  EXPECT_EQ(templateChips(comparisonOnAnchor, "doc", 7)[0].quote, "Plants differ from fungi.");
  PageSignals singleName = anchorOnly;
  singleName.namedEntities = {"Octave", "Ian Murdock"};
  EXPECT_EQ(templateChips(singleName, "doc", 7)[0].title, "Role of Ian Murdock") << "a full name, not a lone word";
}

// The term has two spaces after "active" and four words. The title takes the first three words and
// joins them with single spaces, while the prompt repeats the term exactly, double space and
// fourth word included.
TEST(ProactiveChips, DefinitionTitlesKeepThreeWordsAndThePromptTheWholeTerm) {
  PageSignals cues;
  cues.definitionAnchor = "Active transport moves ions.";
  cues.definitionTerms = {"active  membrane transport pump"};
  const QList<ChipItem> chips = templateChips(cues, "doc", 2);
  ASSERT_EQ(chips.size(), 1);
  EXPECT_EQ(chips[0].title, "Define active membrane transport");
  EXPECT_TRUE(chips[0].prompt.contains("define \"active  membrane transport pump\" in"))
      << chips[0].prompt.toStdString();
}

// A final s does not settle the verb: "nucleus", "analysis" and "process" end in s and still take
// "is", while "enzymes" and "Ribosomes" take "are".
TEST(ProactiveChips, QuestionVerbsFollowTheEndings) {
  const struct {
    const char* term;
    const char* verb;
  } cases[] = {{"glucose", "is"},  {"nucleus", "is"},    {"analysis", "is"}, {"process", "is"},
               {"enzymes", "are"}, {"Ribosomes", "are"}, {"DNA", "is"},      {"STATUS", "is"}};
  for (const auto& c : cases) EXPECT_EQ(ProactiveChips::questionVerb(c.term), c.verb) << c.term;
  PageSignals cues;
  cues.keyNouns = {"Enzymes"};
  EXPECT_EQ(templateChips(cues, "doc", 1)[0].title, "What are Enzymes?") << "the term keeps its case";
}

// Ids must not change between runs over the same page, or a chip could not be recognised by its id
// when the list is built again. Equal input therefore has to give equal ids.
TEST(ProactiveChips, IdsAreTheSameForTheSameTextAndDifferForAnother) {
  const QList<ChipItem> first = templateChips(everyCue(), "doc", 4);
  const QList<ChipItem> again = templateChips(everyCue(), "doc", 4);
  PageSignals other = everyCue();
  // Only the figure differs, so only the figure chip's id may change. The person chip at index 1
  // keeps its id, which shows that the hash covers a chip's own text and not the whole set of
  // cues.
  other.figureRefs = {"Figure 9"};
  const QList<ChipItem> changed = templateChips(other, "doc", 4);
  for (qsizetype i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].id, again[i].id) << i;
  EXPECT_NE(first[0].id, changed[0].id);
  EXPECT_EQ(first[1].id, changed[1].id);
  EXPECT_NE(templateChips(everyCue(), "doc", 5)[0].id, first[0].id) << "the page is part of the id";
}

// Both callbacks write to one list, so the comparison checks their order as well as their
// arguments. They capture the list by reference, so it has to outlive the actions.
TEST(ProactiveChips, PressingClearsTheMarksThenAsksWithTheQuote) {
  QStringList calls;
  ChipActions actions;
  actions.clearAgentHighlights = [&] { calls << "clear"; };
  actions.askAgentAboutPassage = [&](const QString& question, const std::optional<QString>& quote) {
    calls << "ask " + question + " | " + quote.value_or("<none>");
  };
  PageSignals cues;
  cues.statisticalAnchor = "Half the cells died.";
  templateChips(cues, "doc", 3, actions)[0].action();
  EXPECT_EQ(calls, (QStringList{"clear",
                                "ask Interpret the data on p.3: \"Half the cells died.\". What does this "
                                "number/statistic reveal about the topic? | Half the cells died."}));

  calls.clear();
  ProactiveChips::runGeneratedChip("Why do cells swell?", "", actions);
  ProactiveChips::runGeneratedChip("Why do cells swell?", "Cells swell in water.", actions);
  EXPECT_EQ(calls, (QStringList{"clear", "ask Why do cells swell? | <none>", "clear",
                                "ask Why do cells swell? | Cells swell in water."}));
}
