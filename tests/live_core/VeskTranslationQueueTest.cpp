#include "live_core/VeskTranslationQueue.h"

#include <gtest/gtest.h>

void PrintTo(const VeskTranslationQueue::RowState& state, std::ostream* out) {
  static const char* const names[] = {"translated", "awaitingUtteranceEnd", "queued", "translating", "stalled"};
  *out << names[int(state.kind)];
  if (state.kind == VeskTranslationQueue::RowState::Kind::translated) *out << "(" << state.text.toStdString() << ")";
}

namespace {

using RowState = VeskTranslationQueue::RowState;

}  // namespace

TEST(VeskTranslationQueueTest, RequestsStartOneTextAndQueueTheRest) {
  VeskTranslationQueue queue(10);
  EXPECT_FALSE(queue.request(" \n\t"));
  EXPECT_TRUE(queue.active().isEmpty());
  EXPECT_TRUE(queue.pending().isEmpty());

  EXPECT_TRUE(queue.request("  Hello \n"));
  EXPECT_EQ(queue.active(), "Hello");
  EXPECT_TRUE(queue.pending().isEmpty());
  EXPECT_TRUE(queue.request("World"));
  EXPECT_EQ(queue.pending(), QStringList{"World"});

  EXPECT_FALSE(queue.request(" Hello"));      // active
  EXPECT_FALSE(queue.request("World  "));     // waiting
  EXPECT_FALSE(queue.request("Hello", true));  // forced, but still active
  EXPECT_EQ(queue.pending(), QStringList{"World"});

  EXPECT_EQ(queue.state("Hello ", false), RowState::translating());
  EXPECT_EQ(queue.state("\tWorld", true), RowState::queued());
  EXPECT_EQ(queue.state("Other", true), RowState::stalled());
  EXPECT_EQ(queue.state("Other", false), RowState::awaitingUtteranceEnd());
  EXPECT_EQ(queue.state("  ", true), RowState::stalled());
  EXPECT_EQ(queue.state("  ", false), RowState::awaitingUtteranceEnd());

  queue.complete(" Bonjour ");
  EXPECT_EQ(queue.active(), "World");
  EXPECT_TRUE(queue.pending().isEmpty());
  EXPECT_EQ(queue.translation("Hello"), " Bonjour ");  // kept as reported
  EXPECT_EQ(queue.state(" Hello ", false), RowState::translated(" Bonjour "));
  EXPECT_NE(queue.state("Hello", false), RowState::translated("Bonjour"));
  EXPECT_FALSE(queue.request("Hello"));  // translated

  queue.complete("Monde");
  EXPECT_TRUE(queue.active().isEmpty());
  EXPECT_EQ(queue.completed().size(), 2);
}

TEST(VeskTranslationQueueTest, ForcedRequestForgetsTheTranslationAndQueuesAgain) {
  VeskTranslationQueue queue(10);
  queue.request("Hello");
  queue.complete("Bonjour");
  queue.request("Busy");
  EXPECT_TRUE(queue.request(" Hello ", true));
  EXPECT_FALSE(queue.translation("Hello"));
  EXPECT_EQ(queue.state("Hello", true), RowState::queued());
  queue.complete("Occupé");
  EXPECT_EQ(queue.active(), "Hello");
  queue.complete("Salut");
  EXPECT_EQ(queue.translation("Hello"), "Salut");
  EXPECT_EQ(queue.completed().size(), 2);
}

TEST(VeskTranslationQueueTest, HistoryKeepsTheMostRecentCompletions) {
  VeskTranslationQueue two(2);
  for (const char* text : {"one", "two", "three"}) two.request(text);
  two.complete("1");
  two.complete("2");
  two.complete("3");
  EXPECT_FALSE(two.translation("one"));
  EXPECT_EQ(two.state("one", true), RowState::stalled());
  EXPECT_EQ(two.state("one", false), RowState::awaitingUtteranceEnd());
  EXPECT_EQ(two.state("two", false), RowState::translated("2"));
  EXPECT_EQ(two.state("three", true), RowState::translated("3"));
  EXPECT_TRUE(two.request("one"));  // forgotten, so it may be translated again

  // A forced request removes its key from the order too, so it does not later evict another.
  VeskTranslationQueue forced(2);
  forced.request("a");
  forced.complete("A");
  forced.request("b");
  forced.complete("B");
  forced.request("a", true);
  forced.complete("A2");
  EXPECT_EQ(forced.translation("a"), "A2");
  EXPECT_EQ(forced.translation("b"), "B");

  for (int limit : {0, -3}) {
    VeskTranslationQueue none(limit);
    EXPECT_EQ(none.historyLimit(), 0);
    none.request("one");
    none.request("two");
    none.complete("1");
    EXPECT_TRUE(none.completed().isEmpty()) << limit;
    EXPECT_EQ(none.active(), "two") << limit;
    EXPECT_EQ(none.state("one", true), RowState::stalled()) << limit;
  }
}

TEST(VeskTranslationQueueTest, IdleCompletionsAndFailuresChangeNothing) {
  VeskTranslationQueue queue(5);
  queue.complete("lost");
  queue.fail();
  EXPECT_TRUE(queue.active().isEmpty());
  EXPECT_TRUE(queue.completed().isEmpty());

  queue.request("one");
  queue.request("two");
  queue.fail();
  EXPECT_EQ(queue.active(), "two");
  EXPECT_FALSE(queue.translation("one"));
  EXPECT_EQ(queue.state("one", true), RowState::stalled());
  EXPECT_TRUE(queue.request("one"));
  EXPECT_EQ(queue.pending(), QStringList{"one"});

  queue.complete("");
  EXPECT_EQ(queue.translation("two"), "");
  EXPECT_EQ(queue.state("two", false), RowState::translated(""));
  EXPECT_EQ(queue.active(), "one");

  queue.request("three");
  queue.reset();
  EXPECT_TRUE(queue.active().isEmpty());
  EXPECT_TRUE(queue.pending().isEmpty());
  EXPECT_TRUE(queue.completed().isEmpty());
  EXPECT_EQ(queue.historyLimit(), 5);
  EXPECT_TRUE(queue.request("two"));
  EXPECT_EQ(queue.active(), "two");
}
