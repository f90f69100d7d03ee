#include "narration/speech/NarrationTextChunker.h"

#include <gtest/gtest.h>

namespace {

struct Expected {
  QString text;
  qsizetype start;
  qsizetype length;
};

void expectChunks(const QString& input, qsizetype maxLength, const QList<Expected>& expected) {
  const auto chunks = NarrationTextChunker::locatedChunks(input, maxLength);
  ASSERT_EQ(chunks.size(), expected.size()) << input.toStdString() << " / " << maxLength;
  for (qsizetype i = 0; i < chunks.size(); ++i) {
    EXPECT_EQ(chunks[i].text, expected[i].text) << input.toStdString() << " #" << i;
    EXPECT_EQ(chunks[i].range, (TextRange{expected[i].start, expected[i].length})) << input.toStdString() << " #" << i;
    EXPECT_EQ(chunks[i].text, chunks[i].range.in(input).toString()) << "a chunk is the input's text at its range";
  }
  QStringList texts;
  for (const Expected& e : expected) texts.append(e.text);
  EXPECT_EQ(NarrationTextChunker::chunks(input, maxLength), texts);
}

const QString thirtyUnits = QStringLiteral("This sentence is thirty units.");

}  // namespace

TEST(NarrationTextChunkerTest, PrefersSentencesThenClauseMarksThenWords) {
  const QString fifty(50, QLatin1Char('x'));
  struct Case {
    QString input;
    qsizetype maxLength;
    QList<Expected> chunks;
  };
  const Case cases[] = {
      {" \n\t  ", 10, {}},
      {" Hello. ", 10, {{"Hello.", 1, 6}}},
      // Exactly the limit after trimming: one chunk; one unit over: cut between the sentences.
      {"  Aaaa. Bbbb. ", 11, {{"Aaaa. Bbbb.", 2, 11}}},
      {"  Aaaa. Bbbb. ", 10, {{"Aaaa.", 2, 5}, {"Bbbb.", 8, 5}}},
      {"First part, second part; third. Short one.",
       40,
       {{"First part, second part; third.", 0, 31}, {"Short one.", 32, 10}}},
      {"First part, second part; third. Short one.",
       20,
       {{"First part,", 0, 11}, {"second part; third.", 12, 19}, {"Short one.", 32, 10}}},
      // Two sentences and the space between them fit, also when they fill the limit exactly; the
      // third does not.
      {thirtyUnits + " " + thirtyUnits + " " + thirtyUnits,
       70,
       {{thirtyUnits + " " + thirtyUnits, 0, 61}, {thirtyUnits, 62, 30}}},
      {thirtyUnits + " " + thirtyUnits + " " + thirtyUnits,
       61,
       {{thirtyUnits + " " + thirtyUnits, 0, 61}, {thirtyUnits, 62, 30}}},
      // Emoji at the ends are text, never trimmed.
      {"  \U0001F600 done \U0001F600  ", 40, {{"\U0001F600 done \U0001F600", 2, 10}}},
      // No marks: packed by words; a word longer than the limit stands alone.
      {"one two " + fifty + " three four.", 40, {{"one two", 0, 7}, {fifty, 8, 50}, {"three four.", 59, 11}}},
      // The dash stays with the text before it.
      {"Alpha beta gamma\u2014delta epsilon zeta",
       20,
       {{"Alpha beta gamma\u2014", 0, 17}, {"delta epsilon zeta", 17, 18}}},
      // A hyphen is no clause mark, and words are never cut.
      {"The well-known, long-standing rule applies here.",
       20,
       {{"The well-known,", 0, 15}, {"long-standing rule", 16, 18}, {"applies here.", 35, 13}}},
      // The emoji counts two units in the next chunk's location.
      {"I love \U0001F600 a lot. Second sentence here.",
       30,
       {{"I love \U0001F600 a lot.", 0, 16}, {"Second sentence here.", 17, 21}}},
  };
  for (const Case& c : cases) expectChunks(c.input, c.maxLength, c.chunks);
}

TEST(NarrationTextChunkerTest, TitlesAndFigureReferencesDoNotEndASentence) {
  expectChunks("See Fig. 3 by Dr. Lee today. Then stop.", 30,
               {{"See Fig. 3 by Dr. Lee today.", 0, 28}, {"Then stop.", 29, 10}});
}

TEST(NarrationTextChunkerTest, PackWordsJoinsWordsBySingleSpacesCountingCharacters) {
  const QString decomposedE = QStringLiteral("e\u0301");  // one character, two units
  struct Case {
    QString input;
    qsizetype maxLength;
    QStringList pieces;
  };
  const Case cases[] = {
      {"aa bb cc dd", 10, {"aa bb cc", "dd"}},
      {"abcdefghijkl x", 10, {"abcdefghijkl", "x"}},
      {"line one\nline   two\r\n\tend ", 10, {"line one", "line two", "end"}},
      {"", 10, {}},
      {decomposedE.repeated(5) + " " + decomposedE.repeated(5),
       11,
       {decomposedE.repeated(5) + " " + decomposedE.repeated(5)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NarrationTextChunker::packWords(c.input, c.maxLength), c.pieces) << c.input.toStdString();
  }
}
