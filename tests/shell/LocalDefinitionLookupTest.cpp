/*
 * Tests the lookup of a selected term without an agent, first in WordNet and then in the text of
 * the document. Both routes begin by turning the selection into an ordered list of candidate
 * forms, and the first form that matches supplies the term that is reported. The order of the
 * forms is therefore part of the behaviour. The dictionary tests read the installed WordNet
 * database, while the document tests use short texts of their own.
 */
#include "platform/language/WordNet.h"
#include "shell/LocalDefinitionLookup.h"

#include <gtest/gtest.h>

// The tests sit in the namespace they test, so its names read unqualified without a using-directive
// that would reach the other sources of a unity batch.
namespace LocalDefinitionLookup {

// Symbols are trimmed at both ends but kept inside, as in co-op and e.g. Then come the term as
// selected, in lower case and capitalised, without duplicates, and after them the forms with a
// plural ending removed. For "studies" these are "study" from ies, "studi" from es and "studie"
// from s. A lone "s" is too short to lose its ending, and a term made only of symbols has no
// forms.
TEST(LocalDefinitionLookup, CandidateFormsTrimSymbolsAndTryPluralEndings) {
  const struct {
    QString term;
    QStringList forms;
  } cases[] = {
      {QStringLiteral("Mitochondria,"), {"Mitochondria", "mitochondria"}},
      {QStringLiteral("“entropy”"), {"entropy", "Entropy"}},
      {QStringLiteral("studies"), {"studies", "Studies", "study", "studi", "studie"}},
      {QStringLiteral("s"), {"s", "S"}},
      {QStringLiteral("co-op!"), {"co-op", "Co-op"}},
      {QStringLiteral("e.g."), {"e.g", "E.g"}},
      {QStringLiteral("  ?!  "), {}},
      {QStringLiteral("new species"), {"new species", "New Species", "new specy", "new speci", "new specie"}},
  };
  for (const auto& c : cases) EXPECT_EQ(candidateTerms(c.term), c.forms) << c.term.toStdString();
}

TEST(LocalDefinitionLookup, EndingRulesCountUserPerceivedCharacters) {
  // "é" written as e + combining accent is one character: "és" has two, so the "s" rule applies
  // and the accent stays whole.
  const QString term = QStringLiteral("e\u0301s");
  EXPECT_EQ(candidateTerms(term).last(), QStringLiteral("e\u0301"));
  // "ies" alone has three characters, not more: no "y" form.
  EXPECT_FALSE(candidateTerms(QStringLiteral("ies")).contains(QStringLiteral("y")));
}

TEST(LocalDefinitionLookup, DictionaryMatchesTheFirstFormWordNetHasExactly) {
  const auto wordNet = WordNet::shared();
  // Stops the test when the database is absent, since the lines below dereference the pointer.
  ASSERT_TRUE(wordNet) << "wordnet-base is installed by scripts/setup";
  // Establishes the ground for the next check: the plural has no entry of its own and the singular
  // has one, so a result can only come from a later candidate form.
  EXPECT_TRUE(wordNet->senses(QStringLiteral("studies")).isEmpty());
  ASSERT_FALSE(wordNet->senses(QStringLiteral("study")).isEmpty());

  const auto result = dictionaryDefinition(QStringLiteral("studies"), *wordNet);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->term, QStringLiteral("study"));
  EXPECT_EQ(result->source, QStringLiteral("Dictionary"));
  // The definition has one line per sense, each led by its part of speech, with nouns ahead of
  // verbs for this word.
  const QStringList lines = result->definition.split(u'\n');
  EXPECT_TRUE(lines.first().startsWith(QStringLiteral("noun. "))) << lines.first().toStdString();
  EXPECT_TRUE(lines.last().startsWith(QStringLiteral("verb. "))) << lines.last().toStdString();
  EXPECT_TRUE(result->definition.contains(QStringLiteral("a detailed critical inspection")));

  // Multi-word lemmas are stored with underscores.
  EXPECT_TRUE(dictionaryDefinition(QStringLiteral("ice cream"), *wordNet));
  EXPECT_FALSE(dictionaryDefinition(QStringLiteral("qzxv"), *wordNet));
  // Trimming leaves no forms here, so there is nothing to look up, unlike the made-up word before
  // it, which is looked up and not found.
  EXPECT_FALSE(dictionaryDefinition(QStringLiteral("…"), *wordNet));
}

TEST(LocalDefinitionLookup, DocumentPatterns) {
  // Long enough to exceed the upper limit on a definition's length.
  const QString longTail(430, u'x');
  // Each case gives one form, a text and the definition expected, where nullopt means that the
  // text must not count as a definition. A colon, a hyphen, an en dash or "is a" can introduce
  // one, and a heading mark or spaces may stand before the term. "a measure" is turned down for
  // its length alone, since the same opening is accepted when more text follows.
  const struct {
    const char* name;
    QString form;
    QString text;
    std::optional<QString> definition;
  } cases[] = {
      {"line, case-blind", QStringLiteral("photosynthesis"),
       QStringLiteral("Intro\nPhotosynthesis: the process by which plants make sugar from light\nMore"),
       QStringLiteral("the process by which plants make sugar from light")},
      {"heading form", QStringLiteral("osmosis"), QStringLiteral("  #Osmosis – movement of water across a membrane"),
       QStringLiteral("movement of water across a membrane")},
      {"too short", QStringLiteral("Entropy"), QStringLiteral("Entropy - a measure"), std::nullopt},
      {"too long", QStringLiteral("Entropy"), QStringLiteral("Entropy: ") + longTail, std::nullopt},
      {"sentence to end of line", QStringLiteral("entropy"),
       QStringLiteral("Recall. Entropy is a measure of disorder in a closed system.\nNext line"),
       QStringLiteral("a measure of disorder in a closed system.")},
      {"whitespace collapsed", QStringLiteral("flux"),
       QStringLiteral("Flux:  the rate   of\tflow through a surface area"),
       QStringLiteral("the rate of flow through a surface area")},
      {"dot escaped", QStringLiteral("e.g"), QStringLiteral("eXg: this must not match as a definition"), std::nullopt},
      {"not inside a word", QStringLiteral("tropy"), QStringLiteral("entropy is a measure of disorder in a system"),
       std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(firstDocumentMatch(c.form, c.text), c.definition) << c.name;
}

TEST(LocalDefinitionLookup, DocumentDefinitionReportsTheMatchingForm) {
  const QString text = QStringLiteral("Study: a detailed investigation of a subject over time\n");
  // The text is matched without regard to case, and the result carries the candidate form "study",
  // not the spelling "Study" found in the document.
  EXPECT_EQ(documentDefinition(QStringLiteral("studies"), text),
            (LocalDefinitionLookup::Result{QStringLiteral("study"),
                                           QStringLiteral("a detailed investigation of a subject over time"),
                                           QStringLiteral("Document")}));
  // The earlier forms "study" and "studi" do not match, the second because it would end inside the
  // word "Studie", so the search goes on to the last form.
  EXPECT_EQ(
      documentDefinition(QStringLiteral("studies"), QStringLiteral("Studie is no word at all but it is long"))->term,
      QStringLiteral("studie"));
  EXPECT_FALSE(documentDefinition(QStringLiteral("!!"), text));
}

}  // namespace LocalDefinitionLookup
