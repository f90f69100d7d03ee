#include "retrieval/LiveTranscriptionProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

LiveTranscriptionProcessor engineProcessor() { return LiveTranscriptionProcessor(40, 2000, 240, 3, 6); }

}  // namespace

TEST(LiveTranscriptionProcessorTest, KeepsItsSettings) {
  const LiveTranscriptionProcessor processor(40, 2000, 240, 3, 6);
  EXPECT_EQ(processor.suggestionMinCharDelta(), 40);
  EXPECT_EQ(processor.suggestionThrottleMs(), 2000);
  EXPECT_EQ(processor.tailChars(), 240);
  EXPECT_EQ(processor.searchLimit(), 3);
  EXPECT_EQ(processor.dedupWindow(), 6);
}

TEST(LiveTranscriptionProcessorTest, MakeSegmentJoinsTokensAndTruncatesTimes) {
  const auto processor = engineProcessor();
  const struct {
    QList<LiveToken> tokens;
    std::optional<QString> text;
    qint64 startMs;
    qint64 endMs;
  } cases[] = {
      {{{"▁Hello", 0.0129, 0.4}, {"▁wor", 0.5, 0.7}, {"ld", 0.7, 1.9999}}, "Hello world", 12, 1999},
      {{{"▁", 1.0, 1.1}, {"▁one\n", 1.2, 1.3}}, "one", 1000, 1300},
      {{{"▁x", -0.0019, 2.0}}, "x", -1, 2000},  // toward zero, not down
      {{{"▁x", std::nan(""), std::numeric_limits<double>::infinity()}}, "x", 0, std::numeric_limits<qint64>::max()},
      {{}, std::nullopt, 0, 0},
      {{{"▁", 0, 1}, {" \n", 1, 2}}, std::nullopt, 0, 0},
  };
  for (const auto& c : cases) {
    const auto segment = processor.makeSegment(c.tokens);
    ASSERT_EQ(segment.has_value(), c.text.has_value()) << c.text.value_or("none").toStdString();
    if (!segment) continue;
    EXPECT_EQ(segment->text(), *c.text);
    EXPECT_EQ(segment->startMs(), c.startMs) << c.text->toStdString();
    EXPECT_EQ(segment->endMs(), c.endMs) << c.text->toStdString();
    EXPECT_FALSE(segment->id().isNull());
  }
  const QList<LiveToken> tokens = {{"▁a", 0, 1}};
  EXPECT_NE(processor.makeSegment(tokens)->id(), processor.makeSegment(tokens)->id()) << "every segment is new";
}

TEST(LiveTranscriptionProcessorTest, TailStartsAtAWord) {
  const struct {
    QString transcript;
    int tail;
    QString query;
  } cases[] = {
      {"  short transcript ", 240, "short transcript"},
      {"alpha beta gamma", 7, "gamma"},        // cut inside "beta": moved to the next word
      {"alpha beta gamma", 10, "beta gamma"},  // cut at the start of "beta"
      {"alpha beta gamma", 11, "beta gamma"},  // cut on the space before "beta"
      {"alpha beta, gamma", 8, "gamma"},       // cut inside "beta", past the comma
      {"supercalifragilistic", 5, "istic"},    // one long word: searched as it is
      {"alpha beta", 0, ""},
      {"say \U0001F600", 1, "\U0001F600"},  // a cut inside the emoji keeps the whole emoji
      {"\U0001F600", 1, "\U0001F600"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LiveTranscriptionProcessor::transcriptTail(c.transcript, c.tail), c.query)
        << c.transcript.toStdString() << " / " << c.tail;
  }
}

TEST(LiveTranscriptionProcessorTest, SuggestNowCopiesTheTopResults) {
  const auto processor = engineProcessor();
  QStringList pages;
  for (int i = 0; i < 6; ++i) pages.append(QStringLiteral("Page %1 about photosynthesis in plants.").arg(i));
  pages.append("Nothing relevant.");
  const DocumentSearchIndex index = DocumentSearchIndex::build(pages, {{"Biology", 2}});

  const QString transcript = "we talked about lunch and then about photosynthesis";
  const auto suggestions = processor.suggestNow(transcript, 65432, index);
  const auto results = index.search(transcript, 3);
  ASSERT_EQ(suggestions.size(), 3) << "the search limit";
  ASSERT_EQ(results.size(), 3);
  for (qsizetype i = 0; i < suggestions.size(); ++i) {
    EXPECT_EQ(suggestions[i].atMs, 65432);
    EXPECT_EQ(suggestions[i].pageIndex, results[i].pageIndex);
    EXPECT_EQ(suggestions[i].heading, results[i].heading);
    EXPECT_EQ(suggestions[i].snippet, results[i].snippet);
    EXPECT_EQ(suggestions[i].highlightTerm, results[i].highlightTerm);
    EXPECT_EQ(suggestions[i].score, results[i].score);
    EXPECT_FALSE(suggestions[i].id.isNull());
  }
  EXPECT_EQ(suggestions[2].heading, "Biology");
  EXPECT_NE(suggestions[0].id, processor.suggestNow(transcript, 65432, index)[0].id) << "new ids, no memory";

  EXPECT_TRUE(processor.suggestNow("   ", 1, index).isEmpty());
  EXPECT_TRUE(processor.suggestNow(transcript, 1, DocumentSearchIndex::empty()).isEmpty());
}
