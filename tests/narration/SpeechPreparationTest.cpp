/*
 * Checks the text side of narration, from the raw text of a page to the words a voice says. Calls
 * to the static functions of VoiceNarrator compare whole results: normalised text, detected
 * language, engine and voice names, chunks and page totals. The contents-line test goes one step
 * further and asks FliteSynthesizer which words it would speak, so normalising and the voice's own
 * reading are checked together. The tests share no state and can run in any order.
 */
#include "narration/VoiceNarrator.h"

#include "platform/language/Characters.h"
#include "platform/speech/FliteSynthesizer.h"

#include <gtest/gtest.h>

TEST(SpeechPreparationTest, NormalizeForSpeechLeavesPlainSpeakableEnglish) {
  const QString forty(40, QLatin1Char('q'));
  // This is 3 × 10 + 1 = 31 letters without a space, and it must survive, while the run of 40
  // above must vanish. The cut-off for unbroken runs therefore has to lie between the two.
  const QString thirtyOne = QStringLiteral("Abcdefghij").repeated(3) + QStringLiteral("k");
  struct Case {
    QString input;
    QString spoken;
  };
  // Each result is compared whole, so spacing and punctuation count too. A comma right after a
  // spelled number goes ("5, then" gives "five then"), while the one in "1,250" only groups
  // digits. Input with nothing speakable in English, such as Cyrillic, a lone code block or a bare
  // link, gives an empty string.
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

TEST(SpeechPreparationTest, TextInAnotherLanguageKeepsItsLettersAndDigitsForItsOwnVoice) {
  const QString german =
      QString::fromUtf8("## Über **die** Straße\n\n* siehe https://example.de und `code` \u2014 3 Mal!");
  // The added sentence serves only the language check; the normalising below gets the short text
  // alone.
  EXPECT_EQ(VoiceNarrator::speechLanguage(german + " Sie ist nicht mit dem Auto zu erreichen, aber mit der Bahn."),
            "de");
  // With "de" the markup, link and dash still go, but "Ü" and "ß" are not folded to plain letters
  // and "3" stays a digit, because English number words would be wrong in a German sentence.
  EXPECT_EQ(VoiceNarrator::normalizeForSpeech(german, "de"),
            QString::fromUtf8("Über die Straße siehe und code 3 Mal!"));
  const QString russian = QString::fromUtf8("Привет , мир... Глава 3: «коты» — 12 штук");
  EXPECT_EQ(VoiceNarrator::speechLanguage(russian), "ru");
  // The general tidying applies here as well: the space before the comma goes, "..." becomes one
  // full stop, and the guillemets and the dash are dropped.
  EXPECT_EQ(VoiceNarrator::normalizeForSpeech(russian, "ru"), QString::fromUtf8("Привет, мир. Глава 3: коты 12 штук"));
  // English keeps the English normalising, whichever way it is asked for.
  for (const QString& language : {QString(), QStringLiteral("en")}) {
    // A null language and "en" must both match the call without a language, even for German text.
    EXPECT_EQ(VoiceNarrator::normalizeForSpeech(german, language), VoiceNarrator::normalizeForSpeech(german));
  }
}

TEST(SpeechPreparationTest, DecadesAndNumbersAreSpelledWhereNothingTouchesThem) {
  // A hyphen after the decade does not block it, so "1950s-era" is spelled. "2100s" and "1995s"
  // pass through unchanged.
  EXPECT_EQ(VoiceNarrator::spellDecades("In the 1960s, 1950s-era cars; 2100s and 1995s stay."),
            "In the nineteen sixties, nineteen fifties-era cars; 2100s and 1995s stay.");
  // A plus sign is dropped, and so is the comma after "+7", but the commas inside "1,000,000" join
  // it into one number. A letter touching the digits, as in "v2" or "3rd", leaves them alone.
  EXPECT_EQ(VoiceNarrator::spellNumbers("Take 42 of +7, 1,000,000 and 0.25 but not v2 or 3rd."),
            "Take forty-two of seven one million and zero point two five but not v2 or 3rd.");
  // A section number is read part by part, not as a decimal with a stray part after it.
  EXPECT_EQ(VoiceNarrator::spellNumbers("See 1.2.10, 3.4 and 2.6.1.4."),
            "See one point two point ten, three point four and two point six point one point four.");
}

// Lines of the Octave manual's table of contents as its PDF text gives them, and the words the
// English voice says for them: each page number once, as a number, and no leader, whether the
// text was normalised first (the Kokoro voices) or reaches the voice as the page has it (the
// Supertonic voices' page chunks).
TEST(SpeechPreparationTest, TableOfContentsLinesAreReadWithEachPageNumberOnceAndNoLeader) {
  const QString leader = QString(" .").repeated(40);
  // The expected words are lower case and unhyphenated, as the synthesizer lists them: 37 is
  // "thirty seven" here, not the "thirty-seven" of spellNumbers.
  const std::pair<QString, const char*> lines[] = {
      {"Preface" + leader + " 1", "preface one"},
      {"How You Can Contribute to Octave." + leader + " 6", "how you can contribute to octave six"},
      {"1.2.1 Elementary Calculations" + leader + " 7", "one point two point one elementary calculations seven"},
      {"2.6 Executable Octave Programs" + leader + " 37", "two point six executable octave programs thirty seven"},
      {"3 Data Types." + leader + " 41", "three data types forty one"},
      {"1.3 Conventions.........................11", "one point three conventions eleven"},
      {"Index · · · · · 1035", "index one thousand thirty five"},
      {"Appendix A Installing Octave ____________ 1021", "appendix a installing octave one thousand twenty one"},
      {"Preface 5", "preface five"},
  };
  FliteSynthesizer flite;
  for (const auto& [line, spoken] : lines) {
    const QString normalized = VoiceNarrator::normalizeForSpeech(line);
    // Both forms of a line must give the same words, so a change to the normalising or to the
    // voice's own reading can break one form alone; the failure message shows which text it was.
    for (const QString& text : {normalized, line}) {
      const auto words = flite.spokenWords(text, QStringLiteral("slt"));
      // Fatal, because the next line dereferences the result.
      ASSERT_TRUE(words) << words.error().message.toStdString();
      EXPECT_EQ(words->join(' '), spoken) << text.toStdString();
    }
  }
}

TEST(SpeechPreparationTest, EngineAndVoiceNamesHaveOneSpellingEach) {
  // Case, outer white space and the "-3" suffix make no difference, and an empty or unknown name
  // becomes "kokoro".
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
  // Ten words of five characters and fifty of six, each with its space, make 60 + 350 = 410
  // characters in which only spaces offer a place to split.
  for (int i = 0; i < 60; ++i) text += QStringLiteral("word%1 ").arg(i);  // one long sentence, no marks
  text += QStringLiteral("\n\nA short closing sentence.   ");
  const QStringList chunks = VoiceNarrator::speechChunks(text);
  ASSERT_GT(chunks.size(), 1);
  for (const QString& chunk : chunks) {
    // The length is taken with Characters::count, not QString::size(), which counts UTF-16 units.
    EXPECT_LE(Characters::count(chunk), VoiceNarrator::kokoroChunkLength) << chunk.toStdString();
    EXPECT_EQ(chunk, chunk.trimmed());
    EXPECT_FALSE(chunk.contains(QLatin1Char('\n')));
  }
  // Joining with single spaces must give back the word list of the source, so a word that is lost,
  // repeated, moved or cut in two shows up. The same holds for a doubled space, which would add an
  // empty entry.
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
  // Page 1 is 5 + 5 = 10, summed although its chunks are not neighbours. Page 2 is 6 + 1 = 7,
  // because the emoji is one character despite its two UTF-16 units, and it counts without a
  // range. The chunk with no page adds nothing.
  const QMap<int, qsizetype> expected{{1, 10}, {2, 7}};
  EXPECT_EQ(VoiceNarrator::pageCharacterTotals(descriptors), expected);
  EXPECT_TRUE(VoiceNarrator::pageCharacterTotals({}).isEmpty());
}
