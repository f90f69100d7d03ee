/*
 * Checks the reading of WordNet's files and the tagger built on them, which splits a text into
 * tokens with a word class, a lemma and a range. The WordNet tests use the installed copy, a
 * folder without entries, and a tiny database written by the test itself so that its senses and
 * counts are known exactly. The tagger tests then go from single lemmas to the classes of words in
 * whole sentences, where the neighbours decide. The last one passes a null WordNet to check the
 * suffix rules used in its place.
 */
#include "platform/language/LexicalTagger.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// "word/Class" for every token of `text` that is not white space.
QStringList tagged(const LexicalTagger& tagger, const QString& text) {
  QStringList result;
  // The options are, in order, omit punctuation, omit white space and join names; here punctuation
  // stays in so that its classes are checked too.
  for (const TaggedToken& token : tagger.tag(text, TagOptions{false, true, false})) {
    // Reads the class without testing for it, so a kept token that has none would be an error
    // here.
    result.append(token.text + u'/' + lexicalClassName(*token.lexicalClass));
  }
  return result;
}

}  // namespace

TEST(WordNetTest, IsInstalledAndReadsTheEntries) {
  const auto wordNet = WordNet::shared();
  ASSERT_NE(wordNet, nullptr) << "wordnet-base is installed by scripts/setup";
  EXPECT_GT(wordNet->lemmaCount(), 100000);
  EXPECT_TRUE(wordNet->contains(u"photosynthesis", PartOfSpeech::noun));
  EXPECT_TRUE(wordNet->contains(u"New York", PartOfSpeech::noun));
  EXPECT_FALSE(wordNet->contains(u"photosynthesis", PartOfSpeech::verb));
  // Names are found whatever their case: "paris" is written small here.
  EXPECT_EQ(wordNet->nameType(u"paris"), NameType::placeName);
  EXPECT_EQ(wordNet->nameType(u"Marie Curie"), NameType::personalName);
  EXPECT_EQ(wordNet->nameType(u"NASA"), NameType::organizationName);
  EXPECT_EQ(wordNet->nameType(u"American"), std::nullopt) << "a nationality is not an instance";
  EXPECT_TRUE(wordNet->isMainlyName(u"Paris"));
  // A word can have a name among its senses and still be mainly an ordinary word.
  EXPECT_FALSE(wordNet->isMainlyName(u"Bush"));
  // A word for someone: its first sense filed among people, instance or not.
  for (const char* noun : {"king", "officers", "Hittite"})
    EXPECT_TRUE(wordNet->isPersonNoun(QString::fromLatin1(noun))) << noun;
  // "Paris" is a name but not of someone, and "run" has noun senses but no person first.
  for (const char* noun : {"bank", "Paris", "river", "run"}) {
    EXPECT_FALSE(wordNet->isPersonNoun(QString::fromLatin1(noun))) << noun;
  }
  // Compares pointers: a second call must hand out the same object instead of reading the files
  // again.
  EXPECT_EQ(WordNet::shared(), wordNet) << "loaded once";
}

TEST(WordNetTest, MissingOrEmptyFolderFailsClearly) {
  const auto missing = WordNet::load(QStringLiteral("/nonexistent/wordnet"));
  ASSERT_FALSE(missing);
  // The error has to carry the path, so that the reader can tell which folder was looked for.
  EXPECT_TRUE(missing.error().message.contains(QStringLiteral("/nonexistent/wordnet")));

  QTemporaryDir dir;
  for (const char* pos : {"noun", "verb", "adj", "adv"}) {
    QFile file(dir.filePath(QStringLiteral("index.") + QLatin1String(pos)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A line starting with spaces is licence text and not an entry. The index files therefore open
    // without trouble but give no lemma, and that must count as a failed load.
    file.write("  1 This software and database is being provided\n");
  }
  EXPECT_FALSE(WordNet::load(dir.path()));
}

// A lemma filed under two parts of speech keeps each part's senses, in order, and its tag counts
// apart; a lemma filed once has none under the other parts.
TEST(WordNetTest, KeepsSensesAndTagCountsByPartOfSpeech) {
  QTemporaryDir dir;
  const auto write = [&](const QString& name, const QByteArray& text) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  };
  // The marks n1, n2 and n3 stand where a real file has the line's own offset. They only let the
  // test find where a line starts.
  const QByteArray nounData =
      "  1 licence header\n"
      "n1 04 n 01 run 0 000 | a score in baseball\n"
      "n2 04 n 01 run 0 000 | a race run on foot\n"
      "n3 04 n 01 bank 0 000 | sloping land\n";
  const QByteArray verbData = "v1 38 v 01 run 0 000 | move fast by using one's feet\n";
  const auto offset = [](const QByteArray& data, const char* line) {
    // The index refers to a data line by its byte position in eight digits. The header takes 19
    // bytes, so n1 is at 00000019, and n2, 43 bytes further on, at 00000062.
    return QByteArray::number(data.indexOf(line)).rightJustified(8, '0');
  };
  write(QStringLiteral("data.noun"), nounData);
  write(QStringLiteral("data.verb"), verbData);
  // The offsets at the end of an entry give its senses in order, so "run" lists n1 before n2.
  // Changing the data text is harmless, as the offsets are computed from it.
  write(QStringLiteral("index.noun"), "bank n 1 0 1 0 " + offset(nounData, "n3") + "\nrun n 2 0 2 1 " +
                                          offset(nounData, "n1") + " " + offset(nounData, "n2") + "\n");
  write(QStringLiteral("index.verb"), "run v 1 0 1 1 " + offset(verbData, "v1") + "\n");
  write(QStringLiteral("index.adj"), "");
  write(QStringLiteral("index.adv"), "");
  // The digit after % is the part of speech, 1 for noun and 2 for verb, and the last number is the
  // count. The verb has two keys, whose counts add up: 7 + 1 = 8.
  write(QStringLiteral("cntlist.rev"), "run%2:38:00:: 1 7\nrun%1:04:00:: 2 3\nrun%2:38:01:: 2 1\n");

  const auto loaded = WordNet::load(dir.path());
  ASSERT_TRUE(loaded);
  // The first star opens the load result, the second the pointer inside it.
  const WordNet& wordNet = **loaded;
  // "run" stands in two index files but counts as one lemma beside "bank".
  EXPECT_EQ(wordNet.lemmaCount(), 2);
  // Without a part of speech the senses of all parts come back in one list, nouns before verbs,
  // and the capital in "Run" makes no difference.
  const QList<WordNet::Sense> run = wordNet.senses(u"Run");
  ASSERT_EQ(run.size(), 3);
  EXPECT_EQ(run[0].pos, PartOfSpeech::noun);
  EXPECT_EQ(run[0].gloss, QStringLiteral("a score in baseball"));
  EXPECT_EQ(run[1].gloss, QStringLiteral("a race run on foot"));
  EXPECT_EQ(run[2].pos, PartOfSpeech::verb);
  EXPECT_EQ(run[2].gloss, QStringLiteral("move fast by using one's feet"));
  EXPECT_EQ(wordNet.taggedCount(u"run", PartOfSpeech::verb), 8u);
  EXPECT_EQ(wordNet.taggedCount(u"run", PartOfSpeech::noun), 3u);
  EXPECT_EQ(wordNet.taggedCount(u"bank", PartOfSpeech::noun), 0u);
  EXPECT_TRUE(wordNet.contains(u"bank", PartOfSpeech::noun));
  EXPECT_FALSE(wordNet.contains(u"bank", PartOfSpeech::verb));
  // contains() looks for the lemma as given and does not reduce a plural to its singular.
  EXPECT_FALSE(wordNet.contains(u"banks", PartOfSpeech::noun));
  EXPECT_EQ(wordNet.senses(u"bank").size(), 1);
  EXPECT_TRUE(wordNet.senses(u"walk").isEmpty());
}

TEST(LexicalTaggerTest, LemmasFollowWordNetMorphology) {
  const LexicalTagger tagger;
  struct Case {
    const char* word;
    LexicalClass lexicalClass;
    const char* lemma;
  };
  // The class picks the way back to the lemma: "better" as an adjective gives "good", "was" as a
  // verb gives "be". An irregular form such as "children" cannot be reached by cutting an ending,
  // while "boxes" can. "Effects" also loses its capital.
  const Case cases[] = {
      {"children", LexicalClass::noun, "child"}, {"ran", LexicalClass::verb, "run"},
      {"studies", LexicalClass::noun, "study"},  {"studies", LexicalClass::verb, "study"},
      {"women", LexicalClass::noun, "woman"},    {"better", LexicalClass::adjective, "good"},
      {"boxes", LexicalClass::noun, "box"},      {"was", LexicalClass::verb, "be"},
      {"Effects", LexicalClass::noun, "effect"}, {"quickly", LexicalClass::adverb, "quickly"},
      {"the", LexicalClass::determiner, "the"},  {"xylophonists", LexicalClass::noun, "xylophonist"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tagger.lemma(QString::fromLatin1(c.word), c.lexicalClass), QString::fromLatin1(c.lemma)) << c.word;
  }
  // With no class given, the tagger has to find one under which the word has a lemma.
  EXPECT_EQ(tagger.lemma(u"children"), QStringLiteral("child"));
  EXPECT_EQ(tagger.lemma(u"ran"), QStringLiteral("run"));
}

TEST(LexicalTaggerTest, ClassesFollowWordListsWordNetAndContext) {
  const LexicalTagger tagger;
  struct Case {
    const char* text;
    QStringList expected;
  };
  // The same word changes class with its neighbours: "studies" is a noun after "old" and a verb
  // after "She", "can" a verb after "They" and a noun after "a". "to" is a preposition before
  // "the" but a particle before "study". A straight quote looks the same at both ends, so its
  // place decides whether it opens or closes, and a hyphen splits "well-known" into three tokens.
  const Case cases[] = {
      {"The children ran to the old studies quickly.",
       {"The/Determiner", "children/Noun", "ran/Verb", "to/Preposition", "the/Determiner", "old/Adjective",
        "studies/Noun", "quickly/Adverb", "./SentenceTerminator"}},
      {"She studies physics because it matters.",
       {"She/Pronoun", "studies/Verb", "physics/Noun", "because/Conjunction", "it/Pronoun", "matters/Verb",
        "./SentenceTerminator"}},
      {"They can run, but a can is empty.",
       {"They/Pronoun", "can/Verb", "run/Verb", ",/OtherPunctuation", "but/Conjunction", "a/Determiner", "can/Noun",
        "is/Verb", "empty/Adjective", "./SentenceTerminator"}},
      {"It is important to study the 3 effects of 1905!",
       {"It/Pronoun", "is/Verb", "important/Adjective", "to/Particle", "study/Verb", "the/Determiner", "3/Number",
        "effects/Noun", "of/Preposition", "1905/Number", "!/SentenceTerminator"}},
      {"Oh, twelve well-known \u201Cfacts\u201D (see \"appendix\") \u2014 yes",
       {"Oh/Interjection", ",/OtherPunctuation", "twelve/Number", "well/Adjective", "-/WordJoiner", "known/Adjective",
        "\u201C/OpenQuote", "facts/Noun", "\u201D/CloseQuote", "(/OpenParenthesis", "see/Verb", "\"/OpenQuote",
        "appendix/Noun", "\"/CloseQuote", ")/CloseParenthesis", "\u2014/Dash", "yes/Interjection"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tagged(tagger, QString::fromUtf8(c.text)), c.expected) << c.text;
  }
}

TEST(LexicalTaggerTest, OptionsOmitPunctuationAndWhitespace) {
  const LexicalTagger tagger;
  const QString text = QStringLiteral("Cells divide.\n\nThen, they grow.");
  // The default options leave nothing out, so the empty line between the sentences appears as a
  // paragraph break, apart from the single spaces.
  const QList<TaggedToken> all = tagger.tag(text);
  const auto has = [](const QList<TaggedToken>& tokens, LexicalClass c) {
    return std::any_of(tokens.begin(), tokens.end(), [&](const TaggedToken& t) { return t.lexicalClass == c; });
  };
  EXPECT_TRUE(has(all, LexicalClass::paragraphBreak));
  EXPECT_TRUE(has(all, LexicalClass::otherWhitespace));

  const QList<TaggedToken> words = tagger.tag(text, TagOptions{true, true, false});
  QStringList lemmas;
  for (const TaggedToken& token : words) lemmas.append(token.lemma);
  // Lemmas are in lower case even at the start of a sentence: "Then" gives "then".
  EXPECT_EQ(lemmas, (QStringList{"cell", "divide", "then", "they", "grow"}));
  // Ranges refer to the full text, so leaving out tokens before a word must not shift its range.
  for (const TaggedToken& token : words) EXPECT_EQ(token.text, token.range.in(text).toString());
}

TEST(LexicalTaggerTest, SuffixRulesStandInWithoutWordNet) {
  // A null WordNet is allowed and leaves word lists, endings and the look of the token to decide.
  const LexicalTagger tagger(nullptr);
  struct Case {
    const char* word;
    LexicalClass lexicalClass;
    const char* lemma;
  };
  const Case cases[] = {
      {"happiness", LexicalClass::noun, "happiness"},
      {"quickly", LexicalClass::adverb, "quickly"},
      {"beautiful", LexicalClass::adjective, "beautiful"},
      {"organize", LexicalClass::verb, "organize"},
      {"studies", LexicalClass::noun, "study"},
      {"the", LexicalClass::determiner, "the"},
      {"42", LexicalClass::number, "42"},
  };
  for (const Case& c : cases) {
    const QList<TaggedToken> tokens = tagger.tag(QString::fromLatin1(c.word));
    // The tokens are indexed below, so a word that was split or lost has to stop the test here.
    ASSERT_EQ(tokens.size(), 1) << c.word;
    EXPECT_EQ(tokens[0].lexicalClass, c.lexicalClass) << c.word;
    EXPECT_EQ(tokens[0].lemma, QString::fromLatin1(c.lemma)) << c.word;
  }
}
