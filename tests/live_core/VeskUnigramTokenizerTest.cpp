#include "live_core/VeskUnigramTokenizer.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using Piece = VeskUnigramTokenizer::Payload::Piece;

VeskUnigramTokenizer tokenizer(const QList<Piece>& pieces) {
  return VeskUnigramTokenizer(pieces, QStringLiteral("<unk>"), QStringLiteral("</s>"));
}

QString vocabularyFile(const QByteArray& json) {
  const QString path = QDir(TestEnvironment::home()).filePath(QStringLiteral("vocabulary.json"));
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(json);
  return path;
}

const QString bar = QStringLiteral("\u2581");

}  // namespace

TEST(VeskUnigramTokenizerTest, TextIsMarkedWithWordBoundariesBeforeTheSearch) {
  const VeskUnigramTokenizer words = tokenizer(
      {{bar + "hello", -1}, {bar + bar, -1}, {"world", -1}, {bar, -2}, {bar + "world", -1}, {bar + "hi", -1}});
  struct Case {
    const char* name;
    QString text;
    bool terminator;
    QStringList expected;
  };
  const Case cases[] = {
      {"blank", " \n\t ", false, {}},
      {"blank with the terminator", " \n\t ", true, {"</s>"}},
      {"one leading marker", "hi", false, {bar + "hi"}},
      {"an existing marker is kept", bar + "hi", false, {bar + "hi"}},
      {"trimmed first", "\n hi \t", true, {bar + "hi", "</s>"}},
      {"two spaces make a joined piece", "hello  world", false, {bar + "hello", bar + bar, "world"}},
      {"one space", "hello world", false, {bar + "hello", bar + "world"}},
      {"a tab stays a character", "hi\tworld", false, {bar + "hi", "\t", "world"}},
  };
  for (const Case& c : cases) EXPECT_EQ(words.encode(c.text, c.terminator), c.expected) << c.name;
}

TEST(VeskUnigramTokenizerTest, BestPathTiesKeepTheLongerFinalPieceInSinglePrecision) {
  EXPECT_EQ(tokenizer({{bar + "ab", -3}, {bar + "a", -1}, {"b", -2}}).encode("ab"), QStringList{bar + "ab"});
  EXPECT_EQ(tokenizer({{bar + "ab", -3}, {bar + "a", -1}, {"b", -1.5}}).encode("ab"), (QStringList{bar + "a", "b"}));
  // -1 + 2^-25 is -1 in single precision, a tie the longer piece keeps; in double it would win.
  EXPECT_EQ(tokenizer({{bar + "ab", -1}, {bar + "a", -1}, {"b", 0x1p-25f}}).encode("ab"), QStringList{bar + "ab"});
}

TEST(VeskUnigramTokenizerTest, UnknownCharactersComeOutOneByOne) {
  const VeskUnigramTokenizer words = tokenizer({{bar, -1}, {"abc", -1}});
  EXPECT_EQ(words.longestPiece(), 3);
  EXPECT_EQ(words.encode(QStringLiteral("\U0001F600\U0001F600")),
            (QStringList{bar, QStringLiteral("\U0001F600"), QStringLiteral("\U0001F600")}));
  const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
  EXPECT_EQ(words.encode(family + "abc"), (QStringList{bar, family, "abc"}));
  EXPECT_FALSE(words.encode("x").contains("<unk>"));

  const VeskUnigramTokenizer none = tokenizer({});
  EXPECT_EQ(none.longestPiece(), 1);
  EXPECT_EQ(none.encode("hi yo"), (QStringList{bar, "h", "i", bar, "y", "o"}));
}

TEST(VeskUnigramTokenizerTest, PiecesCompareAsComposedCharacters) {
  const QString precomposed = QStringLiteral("caf\u00E9");
  const QString decomposed = QStringLiteral("cafe\u0301");
  for (const QString& piece : {precomposed, decomposed}) {
    const VeskUnigramTokenizer words = tokenizer({{bar + piece, -1}});
    EXPECT_EQ(words.longestPiece(), 5);
    EXPECT_EQ(words.encode(precomposed), QStringList{bar + precomposed});
    // The piece is spelled as the text spelled it.
    EXPECT_EQ(words.encode(decomposed), QStringList{bar + decomposed});
  }
}

TEST(VeskUnigramTokenizerTest, DuplicatePiecesKeepTheLastScore) {
  const VeskUnigramTokenizer words = tokenizer({{bar + "ab", -1}, {bar + "a", -1}, {"b", -1}, {bar + "ab", -5}});
  EXPECT_EQ(words.scores().value(bar + "ab"), -5.0f);
  EXPECT_EQ(words.scores().size(), 3);
  EXPECT_EQ(words.encode("ab"), (QStringList{bar + "a", "b"}));
}

TEST(VeskUnigramTokenizerTest, VocabularyFilesLoadWithTheirMarkersOrDefaults) {
  struct Case {
    const char* name;
    QByteArray json;
    const char* unk;
    const char* eos;
  };
  const Case cases[] = {
      {"markers left out", R"({"pieces":[{"piece":"\u2581a","score":-1}]})", "<unk>", "</s>"},
      {"markers null", R"({"pieces":[{"piece":"a","score":0}],"unk":null,"eos":null,"x":[]})", "<unk>", "</s>"},
      {"markers given", R"({"pieces":[{"piece":"a","score":2}],"unk":"[UNK]","eos":""})", "[UNK]", ""},
  };
  for (const Case& c : cases) {
    const auto words = VeskUnigramTokenizer::load(vocabularyFile(c.json));
    ASSERT_TRUE(words) << c.name;
    EXPECT_EQ(words->unknownPiece(), c.unk) << c.name;
    EXPECT_EQ(words->endOfSequence(), c.eos) << c.name;
  }
  const auto words = VeskUnigramTokenizer::load(
      vocabularyFile(R"({"pieces":[{"piece":"\u2581ab","score":-0.5},{"piece":"\u2581a","score":-1},)"
                     R"({"piece":"b","score":-1e-3}]})"));
  ASSERT_TRUE(words);
  EXPECT_EQ(words->scores().value(bar + "ab"), -0.5f);
  EXPECT_EQ(words->scores().value("b"), -1e-3f);
  EXPECT_EQ(words->encode("ab a", true), (QStringList{bar + "ab", bar + "a", "</s>"}));
}

TEST(VeskUnigramTokenizerTest, BadVocabularyFilesGiveNoTokenizer) {
  struct Case {
    const char* name;
    QByteArray json;
  };
  const Case cases[] = {
      {"empty file", ""},
      {"not JSON", "{\"pieces\": ["},
      {"not an object", R"([{"piece":"a","score":1}])"},
      {"no pieces", R"({"unk":"<unk>"})"},
      {"pieces not a list", R"({"pieces":{"piece":"a","score":1}})"},
      {"no pieces in the list", R"({"pieces":[]})"},
      {"an item without a score", R"({"pieces":[{"piece":"a","score":1},{"piece":"b"}]})"},
      {"an item without its text", R"({"pieces":[{"score":1}]})"},
      {"a score as text", R"({"pieces":[{"piece":"a","score":"1"}]})"},
      {"a score beyond single precision", R"({"pieces":[{"piece":"a","score":-1e39}]})"},
      {"an item that is no object", R"({"pieces":["a"]})"},
      {"a marker that is no text", R"({"pieces":[{"piece":"a","score":1}],"eos":2})"},
  };
  for (const Case& c : cases) EXPECT_FALSE(VeskUnigramTokenizer::load(vocabularyFile(c.json))) << c.name;
  EXPECT_FALSE(VeskUnigramTokenizer::load(QDir(TestEnvironment::home()).filePath("missing.json")));
  EXPECT_FALSE(VeskUnigramTokenizer::load(TestEnvironment::home()));  // a folder
}

TEST(VeskUnigramTokenizerTest, DecodingDropsMarkersAndControlPiecesAndTrimsSpaces) {
  const VeskUnigramTokenizer words = tokenizer({{bar + "a", -1}});
  struct Case {
    const char* name;
    QStringList pieces;
    QString expected;
  };
  const Case cases[] = {
      {"the example", {bar + "hello", bar + "world", "</s>"}, "hello world"},
      {"nothing", {}, ""},
      {"markers and control pieces", {"<s>", bar + "a", "<unk>", "<pad>", "b", "<>", "</s>"}, "ab"},
      {"a lone bracket stays", {bar + "a", "<", "b"}, "a<b"},
      {"twelve characters in brackets go", {"x", "<abcdefghij>"}, "x"},
      {"thirteen stay", {"x", "<abcdefghijk>"}, "x<abcdefghijk>"},
      {"spaces and tabs trimmed, line breaks kept", {"\t" + bar + "a\n", bar, "\u3000"}, "a\n"},
      {"inner runs kept", {bar + "a", bar + bar, "b"}, "a  b"},
  };
  for (const Case& c : cases) EXPECT_EQ(words.decode(c.pieces), c.expected) << c.name;

  const VeskUnigramTokenizer accented(QList<Piece>{}, QStringLiteral("<unk>"), QStringLiteral("\u00E9"));
  EXPECT_EQ(accented.decode({"x", QStringLiteral("e\u0301")}), "x");
}
