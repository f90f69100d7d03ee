/*
 * Checks the assistant's state store and the small value types kept in it. Each test builds its
 * own store or values, so none depends on another's order. Between them they cover what a fresh
 * store answers, how the bounded action log drops entries, when the change signal goes out, and
 * how the enums and anchors convert and compare. Log entries are numbered so that a title alone
 * tells which ones survived a cut.
 */
#include "assistant/AgentStore.h"
#include "assistant/records/PassageThreadReply.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The number goes into both title and page, so a failed comparison names the entry:
// numberedAction(41) is titled "Beat 41".
AgentBeatActionLogEntry numberedAction(int number) {
  AgentBeatActionLogEntry entry;
  entry.title = QStringLiteral("Beat %1").arg(number);
  entry.page = number;
  return entry;
}

QStringList titles(const QList<AgentBeatActionLogEntry>& log) {
  QStringList result;
  for (const AgentBeatActionLogEntry& entry : log) result << entry.title;
  return result;
}

TEST(AgentStoreTest, ANewStoreIsEmptyWithShowModeOffAndNoJumpPage) {
  const AgentStore store;
  EXPECT_TRUE(store.messages().isEmpty());
  // Joined into one expectation, so a failure says that some flag is on but not which.
  EXPECT_FALSE(store.thinking() || store.voiceModeEnabled() || store.voiceListening() || store.showModeEnabled() ||
               store.liveResponseVisible() || store.liveResponsePinned() || store.presentationLockEnabled());
  for (const QString& text : {store.toolActivity(), store.voiceTranscript(), store.voiceStatus(), store.voiceError(),
                              store.voiceSubmittedTranscript()}) {
    EXPECT_EQ(text, QString());
  }
  EXPECT_TRUE(store.activeHighlights().isEmpty());
  // These getters must answer something that can be absent: QString has no conversion to bool, so
  // an empty text is not what is tested here.
  EXPECT_FALSE(store.navigationBanner() || store.reflexSourceLabel() || store.pendingCallout() || store.currentQuery());
  EXPECT_FALSE(store.visualReturnLocation());
  EXPECT_TRUE(store.showWalkthroughSteps().isEmpty());
  // The index is 0 even without steps, so 0 alone does not prove that there is a step to show.
  EXPECT_EQ(store.showWalkthroughIndex(), 0);
  EXPECT_TRUE(store.beatActionLog().isEmpty());
  EXPECT_FALSE(store.suggestedJumpPage());
}

TEST(AgentStoreTest, TheActionLogKeepsTheNewestFortyWhoeverWritesIt) {
  AgentStore store;
  // Fills the log exactly to its limit; nothing may be dropped yet.
  for (int number = 1; number <= 40; ++number) store.appendBeatAction(numberedAction(number));
  ASSERT_EQ(store.beatActionLog().size(), 40);

  // One past the limit: "Beat 1" goes and 2 to 41 stay.
  store.appendBeatAction(numberedAction(41));
  ASSERT_EQ(store.beatActionLog().size(), 40);
  EXPECT_EQ(store.beatActionLog().first().title, "Beat 2") << "the oldest one is gone";
  EXPECT_EQ(store.beatActionLog().last().title, "Beat 41");
  store.appendBeatAction(numberedAction(42));
  EXPECT_EQ(titles(store.beatActionLog()).first(), "Beat 3") << "a full log drops exactly one again";

  // The setter takes a whole list and must keep the same bound: of 45 entries the first five go,
  // leaving 6 to 45.
  QList<AgentBeatActionLogEntry> longer;
  for (int number = 1; number <= 45; ++number) longer.append(numberedAction(number));
  store.setBeatActionLog(longer);
  ASSERT_EQ(store.beatActionLog().size(), 40);
  EXPECT_EQ(store.beatActionLog().first().title, "Beat 6") << "a whole log written at once is cut the same way";
}

TEST(AgentStoreTest, ChangesAnnounceOnceAndOnlyWhenSomethingChanged) {
  AgentStore store;
  QSignalSpy changes(&store, &AgentStore::changed);
  store.setVoiceListening(true);
  store.setVoiceListening(true);
  // The second call passes a separately built but equal location, so the comparison has to be by
  // value.
  store.setVisualReturnLocation(ReadingLocation{QStringLiteral("doc"), 3, 0.25});
  store.setVisualReturnLocation(ReadingLocation{QStringLiteral("doc"), 3, 0.25});
  EXPECT_EQ(changes.count(), 2) << "setting a value it already holds is no change";

  // Messages have no equality: each write is a change, an edit in place counts once.
  store.appendMessage(AgentMessage::user(QStringLiteral("What is osmosis?")));
  store.appendMessage(AgentMessage::agent());
  store.updateLastMessage([](AgentMessage& message) { message.text += QStringLiteral("Water moves"); });
  // Two changes from above, two appended messages and one edit make five.
  EXPECT_EQ(changes.count(), 5);
  ASSERT_EQ(store.messages().size(), 2);
  EXPECT_EQ(store.messages()[0].role, "You");
  EXPECT_EQ(store.messages()[1].role, "Agent");
  EXPECT_EQ(store.messages()[1].text, "Water moves");
  EXPECT_NE(store.messages()[0].id, store.messages()[1].id);

  AgentStore empty;
  QSignalSpy none(&empty, &AgentStore::changed);
  // Editing the last message of an empty store must neither fail nor announce anything.
  empty.updateLastMessage([](AgentMessage& message) { message.text = QStringLiteral("lost"); });
  EXPECT_EQ(none.count(), 0) << "no message to change";
}

TEST(AgentStoreTest, ClosedSetsConvertFromTheirExactNamesOnly) {
  using Kind = AgentBeatActionLogEntry::Kind;
  EXPECT_EQ(fromStoredText<Kind>(QStringLiteral("noTarget")), Kind::noTarget);
  EXPECT_EQ(storedText(Kind::noTarget), "noTarget");
  // Near misses: a capital first letter, all lower case, nothing at all and a leading space.
  // Conversion neither trims nor folds case.
  for (const char* other : {"NoTarget", "notarget", "", " noTarget"}) {
    EXPECT_FALSE(fromStoredText<Kind>(QString::fromLatin1(other))) << other;
  }
  EXPECT_EQ(fromStoredText<AgentBeatAudioStatus>(QStringLiteral("ready")), AgentBeatAudioStatus::ready);
  EXPECT_FALSE(fromStoredText<AgentBeatAudioStatus>(QStringLiteral("Ready")));
  // Pins the first and last entries of the case lists, so reordering an enum or adding a case at
  // that end shows up here.
  EXPECT_EQ(allCases<AgentBeatAudioStatus>().front(), AgentBeatAudioStatus::pending);
  EXPECT_EQ(allCases<Kind>().back(), Kind::noTarget);
}

TEST(AgentStoreTest, LocatedAnchorsDifferByIdAndThreadRepliesCompareTheirSteps) {
  AgentResolvedSourceAnchor anchor;
  anchor.page = 4;
  anchor.startOffset = 10;
  anchor.endOffset = 30;
  anchor.quote = QStringLiteral("Cells divide");
  anchor.matchedQuote = QStringLiteral("cells divide");
  anchor.matchConfidence = 1.0;
  // A copy carries the id along and therefore equals its source; only the new id below makes it
  // differ.
  AgentResolvedSourceAnchor again = anchor;
  EXPECT_EQ(again, anchor);
  again.id = QUuid::createUuid();
  EXPECT_NE(again, anchor) << "two locations of the same quote are two values";

  PassageThreadReplyStep step;
  step.text = QStringLiteral("Mitosis makes two cells.");
  step.citation = anchor;
  step.annotationQuotes = {QStringLiteral("two daughter cells")};
  const PassageThreadReply reply{{step}};
  EXPECT_EQ(reply, PassageThreadReply{{step}}) << "equal steps, ids included";
  // Same text, citation and quotes under a new id: the id counts in a step's equality, just as it
  // does for anchors.
  PassageThreadReplyStep renumbered = step;
  renumbered.id = QUuid::createUuid();
  EXPECT_NE(reply, PassageThreadReply{{renumbered}});
  PassageThreadReplyStep relevant = step;
  relevant.relevance = QStringLiteral("It names the result.");
  EXPECT_NE(reply, PassageThreadReply{{relevant}});
}

}  // namespace
