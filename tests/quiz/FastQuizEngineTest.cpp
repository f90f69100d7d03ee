/*
 * Checks how the quiz engine finds the key terms of a text. A tagger splits a sentence into tagged
 * tokens, the engine joins runs of naming words into phrases, and each phrase is scored, tallied
 * and ranked. Most tests use a scripted tagger with a small fixed vocabulary, so that a result
 * depends on the engine's rules and not on a language model. The last test runs the engine with
 * its default tagger on real prose, where it checks general properties and a few scores worked out
 * by hand.
 */
#include "base/Graphemes.h"
#include "quiz/FastQuizEngine.h"
#include "quiz/KeyTermTagger.h"

#include <QHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <ostream>
#include <utility>

namespace {

using Tags = std::pair<std::optional<LexicalClass>, std::optional<NameType>>;
using Term = FastQuizEngine::CandidateTerm;

constexpr auto noun = LexicalClass::noun;
constexpr auto verb = LexicalClass::verb;
constexpr auto adjective = LexicalClass::adjective;

// A tagger that knows only the words it is given (compared in lower case). Words are the pieces
// between spaces without their closing punctuation; a listed name of two words is one token.
class ScriptedKeyTermTagger final : public KeyTermTagger {
 public:
  ScriptedKeyTermTagger(QHash<QString, Tags> tags, QStringList names)
      : tags_(std::move(tags)), names_(std::move(names)) {}

  QList<KeyTermToken> tokens(const QString& sentence) const override {
    // The hyphen is among the separators, so "steam-engine" arrives as two tokens. The engine has
    // to look at the text between their ranges to tell a hyphen, which keeps a phrase going, from
    // a comma, which closes it.
    static const QRegularExpression piecePattern(QStringLiteral("[^ .,;:()\\-]+"));
    QList<TextRange> pieces;
    for (const QRegularExpressionMatch& match : piecePattern.globalMatch(sentence)) {
      pieces.append(TextRange{match.capturedStart(), match.capturedLength()});
    }
    QList<KeyTermToken> tokens;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
      if (i + 1 < pieces.size()) {
        // The range runs from the start of one piece to the end of the next and includes what lies
        // between. "Marie Curie" therefore matches with a single space only, and the comparison
        // keeps letter case, unlike the lookup of single words.
        const TextRange joined{pieces[i].start, pieces[i + 1].end() - pieces[i].start};
        if (names_.contains(joined.in(sentence))) {
          tokens.append({joined, joined.in(sentence).toString(), noun, NameType::personalName});
          // Skips the second word of the name, which would otherwise come back again as a token of
          // its own.
          ++i;
          continue;
        }
      }
      const QString text = pieces[i].in(sentence).toString();
      // An unlisted word gets neither a class nor a name type. "NASA" and "1901" reach the engine
      // this way, and it still has to accept them in a phrase.
      const Tags tags = tags_.value(text.toLower());
      tokens.append({pieces[i], text, tags.first, tags.second});
    }
    return tokens;
  }

 private:
  QHash<QString, Tags> tags_;
  QStringList names_;
};

const ScriptedKeyTermTagger& scriptedTagger() {
  // Built on first use and kept until the program ends, so an engine may refer to it for as long
  // as it lives.
  static const ScriptedKeyTermTagger tagger(
      {
          {"the", {LexicalClass::determiner, {}}},
          {"these", {LexicalClass::determiner, {}}},
          {"of", {LexicalClass::preposition, {}}},
          {"in", {LexicalClass::preposition, {}}},
          {"is", {verb, {}}},
          {"was", {verb, {}}},
          {"rises", {verb, {}}},
          {"grows", {verb, {}}},
          {"falls", {verb, {}}},
          {"carry", {verb, {}}},
          {"covers", {verb, {}}},
          {"sequenced", {verb, {}}},
          {"survive", {verb, {}}},
          {"never", {LexicalClass::adverb, {}}},
          {"constant", {adjective, {}}},
          {"closed", {adjective, {}}},
          {"hot", {adjective, {}}},
          {"short", {adjective, {}}},
          {"uses", {noun, {}}},  // a plural noun as a tagger may read it, and a stop word
          {"speed", {noun, {}}},
          {"light", {noun, {}}},
          {"engine", {noun, {}}},
          {"steam", {noun, {}}},
          {"census", {noun, {}}},
          {"records", {noun, {}}},
          {"photons", {noun, {}}},
          {"energy", {noun, {}}},
          {"entropy", {noun, {}}},
          {"universe", {noun, {}}},
          {"systems", {noun, {}}},
          {"moss", {noun, {}}},
          {"seaweed", {noun, {}}},
          {"rocks", {noun, {}}},
          {"gas", {noun, {}}},
          {"note", {noun, {}}},
          {"magnets", {noun, {}}},
          {"iron", {noun, {}}},
      },
      {"These Days", "Marie Curie"});
  return tagger;
}

FastQuizEngine scriptedEngine() { return FastQuizEngine(scriptedTagger()); }

}  // namespace

// GoogleTest finds this printer by argument-dependent lookup. That lookup would miss it inside the
// unnamed namespace above, and a failed comparison would then show the term's raw bytes.
void PrintTo(const FastQuizEngine::CandidateTerm& term, std::ostream* out) {
  *out << '{' << term.text.toStdString() << ", " << term.score << '}';
}

TEST(FastQuizEngineTest, PhrasesAreRunsOfNamingWordsBrokenByOtherWordsAndStopWords) {
  struct Case {
    const char* name;
    const char* sentence;
    QStringList phrases;
  };
  // Each case isolates one rule for where a phrase begins, continues or ends. "These Days" is
  // listed as a name and so arrives as a single noun token; the phrase is still dropped whole, and
  // "Days" does not come back alone.
  const Case cases[] = {
      {"a preposition between two nouns splits them",
       "The speed of light is constant.",
       {"speed", "light", "constant"}},
      {"a stop word the tagger reads as a noun still splits", "The engine uses steam.", {"engine", "steam"}},
      {"a lone three-letter acronym is no term", "The DNA was sequenced.", {}},
      {"an acronym of four letters is one", "NASA was sequenced.", {"NASA"}},
      {"a phrase starting with these is dropped whole", "These Days covers hot rocks.", {"hot rocks"}},
      {"a year joins the phrase around it", "The census 1901 records survive.", {"census 1901 records"}},
      {"a lower-case verb closes a phrase", "Photons carry energy.", {"Photons", "energy"}},
      {"a name of two words is one token of the phrase",
       "Marie Curie iron magnets was hot.",
       {"Marie Curie iron magnets"}},
      {"a comma, a semicolon or a bracket between two words closes the phrase",
       "Photons, energy; iron (NASA) magnets.",
       {"Photons", "energy", "iron", "NASA", "magnets"}},
      {"a hyphen inside a word does not", "The steam-engine records survive.", {"steam engine records"}},
      {"an empty sentence has none", "", {}},
  };
  const FastQuizEngine engine = scriptedEngine();
  for (const Case& c : cases) {
    EXPECT_EQ(engine.nounPhrases(c.sentence, FastQuizEngine::keyTermStopWords()), c.phrases) << c.name;
  }
}

TEST(FastQuizEngineTest, TermScoresCountCharactersCapitalsAndExtraWords) {
  struct Case {
    const char* phrase;
    int score;
  };
  // The score is the number of characters, plus 3 if there is a capital, plus 4 for each word
  // after the first. "census 1901 records" gives 19 + 2 × 4 = 27. "NASA" gives 4 + 3 = 7, so
  // several capitals earn the bonus once. "speed  of" has two spaces: both count as characters,
  // but they separate only one extra word, so it is 9 + 4 = 13.
  for (const Case& c : {Case{"light", 5}, Case{"Entropy", 10}, Case{"closed systems", 18},
                        Case{"census 1901 records", 27}, Case{"NASA", 7}, Case{"speed  of", 13}}) {
    EXPECT_EQ(FastQuizEngine::termScore(c.phrase), c.score) << c.phrase;
  }
}

TEST(FastQuizEngineTest, KeyTermsTallyEveryOccurrenceAndRankByScoreThenLength) {
  const FastQuizEngine engine = scriptedEngine();
  // Entropy twice, its best occurrence capitalised: 5 × 2 + 7 + 3. Moss and seaweed tie at 12:
  // the longer goes first although Moss came first.
  const QString text = QStringLiteral(
      "Entropy rises in closed systems. The entropy of the universe grows. Moss covers rocks; seaweed covers rocks.");
  // Each occurrence adds 5 to the term's best single score. "closed systems" occurs once, 5 + 14 +
  // 4 = 23, and "rocks" twice, 5 × 2 + 5 = 15. "seaweed" gets 5 + 7 and "Moss" 5 + 4 + 3, which is
  // the tie at 12.
  EXPECT_EQ(
      engine.keyTerms(text),
      (QList<Term>{
          {"closed systems", 23}, {"Entropy", 20}, {"rocks", 15}, {"universe", 13}, {"seaweed", 12}, {"Moss", 12}}));

  // Written in lower case first, the term takes that letter case but keeps the capital's bonus.
  EXPECT_EQ(engine.keyTerms("The entropy of gas rises. Entropy never falls."), (QList<Term>{{"entropy", 20}}));
  EXPECT_TRUE(engine.keyTerms("").isEmpty());
}

TEST(FastQuizEngineTest, SentencesAreTrimmedAndShortOnesLeftOutThoughTheyStillGiveTerms) {
  const QString longSentence = QStringLiteral("Magnets hold iron filings across a wide gap.");
  const QString exactly35 = QStringLiteral("Hot rocks keep warm for many hours.");
  ASSERT_EQ(graphemeCount(exactly35), 35);
  // The sentence of exactly 35 characters is kept, while the one of 30 and the note of 22 are left
  // out. The spaces and line breaks around them must not reach the results or help a short
  // sentence over the limit.
  const QString text = QStringLiteral("  Short note on magnets. \n") + exactly35 +
                       QStringLiteral(" Hot rocks keep warm for hours.\n") + longSentence + QStringLiteral("  \n");
  EXPECT_EQ(FastQuizEngine::sentences(text), (QStringList{exactly35, longSentence}));
  EXPECT_TRUE(FastQuizEngine::sentences("").isEmpty());
  EXPECT_TRUE(FastQuizEngine::sentences("Too short. Also short.").isEmpty());

  const QList<Term> terms = scriptedEngine().keyTerms(text);
  // The sum is one occurrence, ten characters, a capital and one extra word. Its sentence is
  // missing from sentences(), so key terms are taken from the full text and not from that filtered
  // list.
  EXPECT_TRUE(terms.contains(Term{"Short note", 5 + 10 + 3 + 4})) << "the short sentence's phrase is counted";
}

// The first two paragraphs of the manual's introduction, through the language layer's own tagger.
TEST(FastQuizEngineTest, TheTermsOfARealParagraphAreItsNounPhrasesRankedByTheFormula) {
  const QString paragraph = QStringLiteral(
      "GNU Octave is a high-level language primarily intended for numerical computations. It is typically used "
      "for such problems as solving linear and nonlinear equations, numerical linear algebra, statistical "
      "analysis, and for performing other numerical experiments. It may also be used as a batch-oriented "
      "language for automated data processing. The current version of Octave executes in a graphical user "
      "interface (GUI). The GUI hosts an Integrated Development Environment (IDE) which includes a code editor "
      "with syntax highlighting, built-in debugger, documentation browser, as well as the interpreter for the "
      "language itself. A command-line interface for Octave is also available.");
  const QList<Term> terms = FastQuizEngine().keyTerms(paragraph);
  // Without this stop an empty list would pass the loop below with nothing checked.
  ASSERT_FALSE(terms.isEmpty());
  // Words of a phrase are joined by spaces, so "high-level language" comes back as such.
  const QString spaced = QString(paragraph).replace(u'-', u' ');
  for (qsizetype i = 0; i < terms.size(); ++i) {
    const Term& term = terms[i];
    // Letter case is ignored here, so the check is about the words and their order and not about
    // which spelling a repeated term has kept.
    EXPECT_TRUE(spaced.contains(term.text, Qt::CaseInsensitive)) << term.text.toStdString();
    for (const QString& word : term.text.split(u' ')) {
      EXPECT_FALSE(FastQuizEngine::keyTermStopWords().contains(word.toLower())) << term.text.toStdString();
    }
    // A term was seen at least once, so 5 plus the score of its own text is the lowest total
    // possible. Repeats raise it, and so does a capitalised occurrence of a term that is stored in
    // lower case.
    EXPECT_GE(term.score, 5 + FastQuizEngine::termScore(term.text)) << term.text.toStdString();
    if (i > 0) {
      const Term& previous = terms[i - 1];
      EXPECT_TRUE(previous.score > term.score ||
                  (previous.score == term.score && graphemeCount(previous.text) >= graphemeCount(term.text)))
          << previous.text.toStdString() << " before " << term.text.toStdString();
    }
  }
  // Counted by hand: Octave stands alone twice (5 × 2 + 6 + 3), language twice, the name once
  // (5 + 10 + 3 + 4); "GUI" and "IDE" in brackets are three letters and no terms.
  for (const Term& expected : {Term{"Integrated Development Environment", 50}, Term{"GNU Octave", 22},
                               Term{"Octave", 19}, Term{"language", 18}, Term{"linear", 11}}) {
    EXPECT_TRUE(terms.contains(expected)) << expected.text.toStdString();
  }
  for (const Term& term : terms) EXPECT_FALSE(term.text == "GUI" || term.text == "IDE");
  // A gerund or a quantifier at a phrase's head starts a clause: its term is what follows.
  QStringList texts;
  for (const Term& term : terms) texts << term.text.toLower();
  // The text says "performing other numerical experiments", so both leading words have to be
  // stripped while the rest of the phrase survives.
  EXPECT_TRUE(texts.contains("numerical experiments")) << texts.join(" | ").toStdString();
  for (const QString& text : texts) {
    EXPECT_FALSE(text.startsWith("performing") || text.startsWith("solving") || text.startsWith("other ") ||
                 text.startsWith("such "))
        << text.toStdString();
  }
}
