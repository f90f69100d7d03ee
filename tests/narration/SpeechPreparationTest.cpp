#include "narration/VoiceNarrator.h"

#include "platform/language/Characters.h"

#include <gtest/gtest.h>

TEST(SpeechPreparationTest, NormalizeForSpeechLeavesPlainSpeakableEnglish) {
  const QString forty(40, QLatin1Char('q'));
  const QString thirtyOne = QStringLiteral("Abcdefghij").repeated(3) + QStringLiteral("k");
  struct Case {
    QString input;
    QString spoken;
  };
  const Case cases[] = {
      {"## Results\n\n* **Bold** item with `code` and [a link](https://example.com/page)",
       "Results Bold item with code and a link"},
      {"First paragraph.\n```\nlet x = [1, 2];\n```\nSecond paragraph.", "First paragraph. Second paragraph."},
      {"See https://example.com/a?b=c now", "See now"},
      {"x " + forty + " y", "x y"},
      {"x " + thirtyOne + " y", "x " + thirtyOne + " y"},
      {"Caf\u00e9 d\u00e9j\u00e0 vu", "Cafe deja vu"},
      {"The 1990s and the 2000s", "The nineteen nineties and the two thousands"},
      {"1900s / 2010s / 2020s", "nineteen hundreds / twenty tens / twenty twenties"},
      {"the1990s, 1990s2", "the1990s, 1990s2"},
      {"It costs 1,250 dollars", "It costs one thousand two hundred fifty dollars"},
      {"3.5 / -2 degrees", "three point five / minus two degrees"},
      {"pages 10-20", "pages ten-twenty"},
      {"I have 5, then 6.", "I have five then six."},
      {"Wait... really?!", "Wait. really!"},
      {"He said \u201cyes\u201d \u2014 then left", "He said yes then left"},
      // The typographic apostrophe is kept as a plain one, so the word stays one word.
      {"don\u2019t \u2018quote\u2019", "don't 'quote'"},
      {"| a | b |\n|---|---|\n| 1 | 2 |", "a b one two"},
      {"\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440", ""},
      {"> Quoted line\n- item one\n+ item two", "Quoted line item one item two"},
      {"Tabs\tand\n\nbreaks , spaced ?", "Tabs and breaks, spaced?"},
      {"", ""},
      {"```\nonly code\n```", ""},
      {"https://example.com", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VoiceNarrator::normalizeForSpeech(c.input), c.spoken) << c.input.toStdString();
  }
}

TEST(SpeechPreparationTest, DecadesAndNumbersAreSpelledWhereNothingTouchesThem) {
  EXPECT_EQ(VoiceNarrator::spellDecades("In the 1960s, 1950s-era cars; 2100s and 1995s stay."),
            "In the nineteen sixties, nineteen fifties-era cars; 2100s and 1995s stay.");
  EXPECT_EQ(VoiceNarrator::spellNumbers("Take 42 of +7, 1,000,000 and 0.25 but not v2 or 3rd."),
            "Take forty-two of seven one million and zero point two five but not v2 or 3rd.");
}

TEST(SpeechPreparationTest, EngineAndVoiceNamesHaveOneSpellingEach) {
  const std::pair<const char*, const char*> engines[] = {
      {" Supertonic-3 ", "supertonic"},
      {"supertonic", "supertonic"},
      {"KOKORO", "kokoro"},
      {"ElevenLabs\n", "elevenlabs"},
      {"", "kokoro"},
      {"something-else", "kokoro"},
  };
  for (const auto& [engine, name] : engines) EXPECT_EQ(VoiceNarrator::normalizedEngineName(engine), name) << engine;
  EXPECT_EQ(VoiceNarrator::normalizedVoiceName(" \n"), "af_heart");
  EXPECT_EQ(VoiceNarrator::normalizedVoiceName(" am_adam "), "am_adam");
}

TEST(SpeechPreparationTest, SpeechChunksKeepEveryWordInOrderWithinTheKokoroLimit) {
  QString text;
  for (int i = 0; i < 60; ++i) text += QStringLiteral("word%1 ").arg(i);  // one long sentence, no marks
  text += QStringLiteral("\n\nA short closing sentence.   ");
  const QStringList chunks = VoiceNarrator::speechChunks(text);
  ASSERT_GT(chunks.size(), 1);
  for (const QString& chunk : chunks) {
    EXPECT_LE(Characters::count(chunk), VoiceNarrator::kokoroChunkLength) << chunk.toStdString();
    EXPECT_EQ(chunk, chunk.trimmed());
    EXPECT_FALSE(chunk.contains(QLatin1Char('\n')));
  }
  EXPECT_EQ(chunks.join(' ').split(' '), text.simplified().split(' '));
  EXPECT_TRUE(VoiceNarrator::speechChunks(" \n ").isEmpty());
}

TEST(SpeechPreparationTest, PageTotalsCountCharactersOfPagedChunksOnly) {
  using Descriptor = VoiceNarrator::ChunkDescriptorWithRange;
  const QList<Descriptor> descriptors = {
      {1, "Hello", TextRange{0, 5}, "Hello"},
      {2, "Smile \U0001F600", std::nullopt, std::nullopt},
      {1, "there", TextRange{6, 5}, "there"},
      {std::nullopt, "unplaced", std::nullopt, "unplaced"},
  };
  const QMap<int, qsizetype> expected{{1, 10}, {2, 7}};
  EXPECT_EQ(VoiceNarrator::pageCharacterTotals(descriptors), expected);
  EXPECT_TRUE(VoiceNarrator::pageCharacterTotals({}).isEmpty());
}
