/*
 * Checks what is drawn from the plain text of a page: which pages yield nothing, which sentences
 * become anchors, which words count as markers, and which sentence is picked as the central one.
 * The tests pass literal text to the static functions of PageSignals and compare the results by
 * value. biologyPage is a fixture shared by several tests, so changing one word of it can shift
 * noun counts and anchors in more than one place. The later tests reach the embedding that ranks
 * sentences, first built by hand with and without WordNet, then the shared one, which a warm-up
 * loads.
 */
#include "documents/text/PageSignals.h"

#include "platform/language/Characters.h"
#include "platform/language/Embedding.h"

#include <QCoroTask>
#include <QtConcurrent>

#include <gtest/gtest.h>

namespace {

// The wording is tuned to the expectations. The line break after "Chlorophyll" falls inside a
// sentence that must come back on one line, "Figure 3" is named twice but may be listed once, and
// London and Vienna are there to be left out of the named entities.
const QString biologyPage = QStringLiteral(
    "Photosynthesis is a process by which plants turn light into chemical energy. Chlorophyll\n"
    "absorbs light because its pigments capture red and blue wavelengths, as Figure 3 shows. "
    "In contrast to animal cells, plant cells have chloroplasts that hold the chlorophyll. "
    "First, light is absorbed; then water is split, and finally sugar is made in the chloroplasts. "
    "About 90 percent of the energy is lost as heat, and the average rate of growth depends on light "
    "(see Table 2.1 and Figure 3). Jan Ingenhousz showed in London that plants need light to make sugar. "
    "Later Ingenhousz repeated the experiments with light and sugar in Vienna.");

}  // namespace

TEST(PageSignalsTest, ShortPagesGiveTheEmptySignals) {
  // Each replacement swaps one letter for one white space character, so the length stays 60, and
  // the two gaps are single, so simplified() keeps all 60.
  const QString sixty = QString(60, u'a').replace(10, 1, u' ').replace(30, 1, u'\n');
  ASSERT_EQ(sixty.simplified().size(), 60);
  // Sixty characters are still too few, and the heading does not rescue the page: the result
  // equals the empty value, which has no heading.
  EXPECT_EQ(PageSignals::extract(sixty, QStringLiteral("Heading")), PageSignals::empty());
  EXPECT_EQ(PageSignals::extract(QStringLiteral("  ") + sixty + QStringLiteral("\n\n  ")), PageSignals::empty());

  // White space runs count once, so line breaks cannot lift a short page over the limit.
  const QString padded = QStringLiteral("Cells   divide\n\n\nquickly") + QString(40, u' ') + QStringLiteral("now");
  // The raw text has 67 characters, over the limit, but only 24 remain once each run of white
  // space counts as one.
  EXPECT_EQ(PageSignals::extract(padded), PageSignals::empty());

  // One letter more makes 61, the shortest length that is analysed, and now the heading is kept.
  const QString sixtyOne = sixty + u'b';
  const PageSignals signals61 = PageSignals::extract(sixtyOne, QStringLiteral("Heading"));
  EXPECT_EQ(signals61.pageHeading, QStringLiteral("Heading"));
  EXPECT_NE(signals61, PageSignals::empty());

  // The comparisons above only prove equality with this value, so its own fields are checked here
  // as well.
  const PageSignals& empty = PageSignals::empty();
  EXPECT_TRUE(empty.keyNouns.isEmpty() && empty.figureRefs.isEmpty() && empty.namedEntities.isEmpty() &&
              empty.definitionTerms.isEmpty());
  EXPECT_FALSE(empty.hasCausalLanguage || empty.hasComparison || empty.hasProcess);
  EXPECT_FALSE(empty.anchorSentence || empty.pageHeading || empty.definitionAnchor);
}

TEST(PageSignalsTest, ExtractsTheCuesOfARealPage) {
  const PageSignals s = PageSignals::extract(biologyPage, QStringLiteral("Photosynthesis"));
  EXPECT_EQ(s.pageHeading, QStringLiteral("Photosynthesis"));
  EXPECT_EQ(s.figureRefs, (QStringList{"Figure 3", "Table 2.1"}));
  // People first, then organisations, each most frequent first; places play no role to ask about.
  EXPECT_EQ(s.namedEntities, (QStringList{"Jan Ingenhousz", "Ingenhousz"}));
  ASSERT_FALSE(s.keyNouns.isEmpty());
  // "light" occurs six times on the page, more than any other noun, so it has to lead the list.
  EXPECT_EQ(s.keyNouns.front(), QStringLiteral("light"));
  EXPECT_TRUE(s.keyNouns.contains(QStringLiteral("chlorophyll")));
  EXPECT_LE(s.keyNouns.size(), 6);
  EXPECT_EQ(s.definitionTerms, (QStringList{"Photosynthesis"}));
  EXPECT_EQ(s.definitionAnchor,
            QStringLiteral("Photosynthesis is a process by which plants turn light into chemical energy."));
  EXPECT_TRUE(s.hasCausalLanguage);
  // The page breaks the line between "Chlorophyll" and "absorbs", while the anchor has a plain
  // space there, so an anchor can be quoted as running text.
  EXPECT_EQ(s.causalAnchor, QStringLiteral("Chlorophyll absorbs light because its pigments capture red and blue "
                                           "wavelengths, as Figure 3 shows."));
  EXPECT_TRUE(s.hasComparison);
  EXPECT_EQ(s.comparisonAnchor,
            QStringLiteral("In contrast to animal cells, plant cells have chloroplasts that hold the chlorophyll."));
  EXPECT_TRUE(s.hasProcess);
  EXPECT_EQ(s.processAnchor, s.definitionAnchor) << "\"process\" is the first process marker";
  // The full stop inside "Table 2.1" must not end the sentence, or the anchor would stop in the
  // middle of the reference.
  EXPECT_EQ(s.statisticalAnchor, QStringLiteral("About 90 percent of the energy is lost as heat, and the average "
                                                "rate of growth depends on light (see Table 2.1 and Figure 3)."));
  ASSERT_TRUE(s.anchorSentence);
  // Only the most frequent noun is required here, which leaves open which of the sentences is
  // picked.
  EXPECT_TRUE(s.anchorSentence->contains(QStringLiteral("light")));
}

TEST(PageSignalsTest, MarkersAreWholeWordsAndAProcessNeedsStepsOrAFullSequence) {
  struct Case {
    const char* text;
    bool causal, comparison, process;
  };
  // The second row hides "because", "thus" and "unlike" at the start of longer words, so a prefix
  // search would wrongly set two flags. The third has both "due to" and "unlike". The fourth is a
  // process because it speaks of a step and a procedure, whereas "first" with "before" in the
  // fifth is not enough.
  const Case cases[] = {
      {"The river carries sediment downstream every spring, and the delta slowly grows into the sea.", false, false,
       false},
      {"Becausefully nothing happened; the thusly named unlikely pair stayed at home all day.", false, false, false},
      {"The flood happened due to heavy rain, and the valley was unlike any other we had seen.", true, true, false},
      {"Each step of the procedure matters, and then the sample is dried before it is measured.", false, false, true},
      {"The first sample was dried quickly before it was weighed on the old laboratory scale.", false, false, false},
      // A story's first, then and next are no process, nor is "more than" a comparison.
      {"The first release came in 1994, then the next one had more than 400 packages in it.", false, false, false},
  };
  for (const Case& c : cases) {
    const PageSignals s = PageSignals::extract(QString::fromUtf8(c.text));
    EXPECT_EQ(s.hasCausalLanguage, c.causal) << c.text;
    EXPECT_EQ(s.hasComparison, c.comparison) << c.text;
    EXPECT_EQ(s.hasProcess, c.process) << c.text;
    // The flag and the anchor have to agree: a page without a process must not carry a process
    // sentence either.
    EXPECT_EQ(s.processAnchor.has_value(), c.process) << c.text;
  }
}

TEST(PageSignalsTest, AnalyzeSentencesKeepsQuotableSentences) {
  const QString tooShort = QStringLiteral("Cells divide in two.");                // 20
  const QString forty = QStringLiteral("Cells divide in two as they grow larger.");  // 40
  // Each round adds seven characters, so the loop ends at 327; cutting to 322 and adding the full
  // stop gives exactly 323, which is too long to be kept.
  QString tooLong = QStringLiteral("Cells");
  while (tooLong.size() < 322) tooLong += QStringLiteral(" slowly");
  tooLong = tooLong.left(322) + u'.';
  ASSERT_EQ(forty.size(), 40);
  ASSERT_EQ(tooLong.size(), 323);
  // A space follows the first sentence and a line break the second, so both have to work as
  // sentence separators.
  const QString page = tooShort + u' ' + forty + u'\n' + tooLong +
                       QStringLiteral(" Mitosis copies every chromosome before the cell splits.");

  const SentenceAnalysis analysis = PageSignals::analyzeSentences(page);
  EXPECT_EQ(analysis.sentences,
            (QStringList{forty, QStringLiteral("Mitosis copies every chromosome before the cell splits.")}));
  // Two of the four sentences survive the length limits, which is too little content, while the
  // biology page has enough.
  EXPECT_FALSE(analysis.hasEnoughContent);
  ASSERT_FALSE(analysis.keyNouns.isEmpty());
  // The page writes both "Cells" and "cell", and the noun is reported in its singular, lower-case
  // form.
  EXPECT_EQ(analysis.keyNouns.front(), QStringLiteral("cell"));
  EXPECT_TRUE(PageSignals::analyzeSentences(biologyPage).hasEnoughContent);

  // An identifier or a run of garbled letters is no key noun, however often it repeats.
  const QString token = QString(45, u'q');
  // arg() fills every %1 at once, so the 45-letter token occurs three times and "cell" only once.
  // Frequency alone would put the token first.
  const QString garbled = QStringLiteral("The cell stores %1 and %1 and %1 in its memory.").arg(token);
  EXPECT_FALSE(PageSignals::analyzeSentences(garbled).keyNouns.contains(token));
  EXPECT_TRUE(PageSignals::analyzeSentences(garbled).keyNouns.contains(QStringLiteral("cell")));
}

TEST(PageSignalsTest, CentralSentenceIsTheMostSharedOneCutOnAWordBoundary) {
  // The hub shares its content words with both the first and the third sentence, while those two
  // have none in common, so it is the closest to the rest. It is also longer than 200 characters,
  // which forces a cut.
  const QString hub = QStringLiteral(
      "Chloroplasts capture light for photosynthesis while mitochondria burn sugar for respiration, and "
      "together these organelles balance the energy budget of every green plant cell through the whole day and "
      "night cycle");
  ASSERT_GT(hub.size(), 200);
  const QStringList sentences{
      QStringLiteral("Chloroplasts capture light for photosynthesis."),
      hub,
      QStringLiteral("Mitochondria burn sugar for respiration."),
      QStringLiteral("Volcanoes erupt rarely."),
  };
  const auto central = PageSignals::centralSentence(sentences);
  ASSERT_TRUE(central);
  EXPECT_TRUE(hub.startsWith(*central));
  EXPECT_LE(Characters::count(*central), 200);
  EXPECT_EQ(hub[central->size()], u' ') << "cut at a space";
  // Finds where the next word would end, or the end of the hub if no space follows. That end must
  // lie beyond 200, so together with the upper limit above it proves that the cut is the last one
  // possible.
  const qsizetype nextSpace = hub.indexOf(u' ', central->size() + 1);
  EXPECT_GT(nextSpace < 0 ? hub.size() : nextSpace, 200) << "the next whole word would not fit";
  EXPECT_FALSE(central->endsWith(u'\u2026'));

  EXPECT_EQ(PageSignals::centralSentence(sentences.mid(0, 2)), std::nullopt) << "two sentences are too few";
  const QStringList unrelated{QStringLiteral("Cats purr."), QStringLiteral("Rivers flood."),
                              QStringLiteral("Stars shine.")};
  EXPECT_EQ(PageSignals::centralSentence(unrelated), QStringLiteral("Cats purr.")) << "ties give the first";

  QStringList late(20, QStringLiteral("Volcanoes erupt rarely."));
  late.append(QStringList(5, QStringLiteral("Cells divide.")));
  EXPECT_EQ(PageSignals::centralSentence(late), QStringLiteral("Volcanoes erupt rarely."))
      << "only the first 20 sentences compete";
}

TEST(PageSignalsTest, CentralSentenceNeedsAnAvailableEmbedding) {
  // Without a WordNet the embedding reports itself unavailable and gives no vector at all, so a
  // caller cannot mistake a missing word for a real position.
  const HashedLemmaEmbedding missing(nullptr);
  EXPECT_FALSE(missing.isAvailable());
  EXPECT_EQ(missing.wordVector(u"cell"), std::nullopt);
  const QStringList sentences{QStringLiteral("Cells divide."), QStringLiteral("Cells grow."),
                              QStringLiteral("Cells die.")};
  // Three sentences would be enough, so the empty result comes from the embedding alone.
  EXPECT_EQ(PageSignals::centralSentence(sentences, missing), std::nullopt);

  const HashedLemmaEmbedding embedding(WordNet::shared());
  ASSERT_TRUE(embedding.isAvailable());
  const auto a = embedding.sentenceVector(QStringLiteral("The cells divided."));
  const auto b = embedding.sentenceVector(QStringLiteral("A cell divides."));
  const auto c = embedding.sentenceVector(QStringLiteral("Volcanoes erupt."));
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->size(), 512);
  // Both sentences come down to the lemmas "cell" and "divide": articles and inflections do not
  // count. The tolerance only allows for rounding.
  EXPECT_NEAR(Embedding::cosine(*a, *b), 1.0, 1e-6) << "the same lemmas";
  EXPECT_LT(Embedding::cosine(*a, *c), 0.5);
  // A sentence made of function words has no direction to compare, so it gives no vector.
  EXPECT_EQ(embedding.sentenceVector(QStringLiteral("It is of the.")), std::nullopt) << "no content words";
}

TEST(PageSignalsTest, WarmUpLoadsTheSharedEmbeddingOnceFromAnyThread) {
  auto first = PageSignals::warmUpEmbedding();
  // The second request is made before the first is awaited, so it can meet a load still under way.
  // Both must finish.
  auto second = PageSignals::warmUpEmbedding();
  QCoro::waitFor(first);
  QCoro::waitFor(second);
  EXPECT_TRUE(Embedding::shared().isAvailable());

  // Extraction runs on worker threads: the same page gives the same signals on all of them.
  const PageSignals expected = PageSignals::extract(biologyPage);
  QList<QFuture<PageSignals>> runs;
  // The lambda captures nothing and only reads the constant fixture, so the eight runs share no
  // data that changes.
  for (int i = 0; i < 8; ++i) runs.append(QtConcurrent::run([] { return PageSignals::extract(biologyPage); }));
  // result() blocks until its run is done, so the loop also waits for every worker before the list
  // goes away.
  for (QFuture<PageSignals>& run : runs) EXPECT_EQ(run.result(), expected);
}
