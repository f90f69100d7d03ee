/*
 * Drives the status store on a manual clock and checks its outputs against each other: the status
 * line, the event history, the hotkey toast and the action toast. Posting records an event and
 * leaves the line alone, while the calls that set the line or report a failure write both. Toasts
 * end by time, so the tests step the clock to just before and just after a deadline. Which words
 * hold the hotkey toast depends on when they were said, on whether user input was noted since a
 * failure, and on whether the ticket they carry is still current.
 */
#include "app/state/StatusStore.h"
#include "support/ManualClockFixture.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

class StatusStoreTest : public ManualClockTest {
 protected:
  // The clock is the base fixture's, so advance moves this store's toast deadlines and its
  // duplicate window alike.
  StatusStore store{clock};
};

TEST_F(StatusStoreTest, StartsReadyAndPostTrimsAndIgnoresBlank) {
  EXPECT_EQ(store.current(), "Ready");
  // Trimming leaves nothing of this text, so no event is made.
  store.post(" \n\t ");
  EXPECT_TRUE(store.events().isEmpty());
  // Only the message is trimmed. The detail keeps its outer spaces, since it can be a path in
  // which they count.
  store.post("  Tab closed \n", QStringLiteral("  /tmp/a b.md "));
  ASSERT_EQ(store.events().size(), 1);
  EXPECT_EQ(store.events().first().message, "Tab closed");
  EXPECT_EQ(store.events().first().detail, QStringLiteral("  /tmp/a b.md "));
  EXPECT_EQ(store.current(), "Ready") << "post never touches the status line";
}

TEST_F(StatusStoreTest, DuplicateWindowComparesOnlyTheNewestEvent) {
  store.post("Copied markdown to clipboard");
  advance(0.5);
  // 0.5 s lies inside the 0.75 s window, so this post is dropped. It does not restart the window
  // either: the next post comes only 0.3 s after this one but 0.8 s after the recorded one, and it
  // is recorded.
  store.post("Copied markdown to clipboard");
  EXPECT_EQ(store.events().size(), 1);
  advance(0.3);  // 0.8 s after the first
  store.post("Copied markdown to clipboard");
  EXPECT_EQ(store.events().size(), 2);

  store.post("Opened a clean workspace");
  // The same text was recorded at this very instant, yet another event is now the newest, so it
  // counts as new.
  store.post("Copied markdown to clipboard");
  EXPECT_EQ(store.events().size(), 4) << "only the newest event is compared";

  // The limit itself lies outside the window: a gap must be shorter than 0.75 s for a repeat to be
  // dropped.
  advance(0.75);
  store.post("Copied markdown to clipboard");
  EXPECT_EQ(store.events().size(), 5) << "at exactly 0.75 s the text is recorded again";
}

TEST_F(StatusStoreTest, LevelIsInferredFromTheText) {
  const struct {
    const char* text;
    StatusLevel level;
  } cases[] = {
      {"PDF slice export failed", StatusLevel::error},   {"unknown sqlite error", StatusLevel::error},
      {"Invalid Google TTS URL", StatusLevel::error},    {"WARNING: disk almost full", StatusLevel::warning},
      {"Cache warn: stale entry", StatusLevel::warning}, {"Opened a clean workspace", StatusLevel::info},
  };
  // The level is read from the words alone. "WARNING" and "warn" show that upper case and the
  // short form count too, and a text without any such word, as in the last case, falls back to
  // info.
  for (const auto& c : cases) {
    EXPECT_EQ(StatusStore::levelFor(QString::fromUtf8(c.text)), c.level) << c.text;
  }
  store.post("PDF slice export failed");
  EXPECT_EQ(store.latestEvent()->level, StatusLevel::error);
  EXPECT_EQ(statusLevelText(StatusLevel::warning), "warning");
}

TEST_F(StatusStoreTest, HistoryIsCappedAt200NewestFirst) {
  // 201 posts exceed the limit of 200 by one, so "event 0" drops off the end and "event 1" becomes
  // the last. No time passes between the posts, but each text differs from the one before, so none
  // is dropped as a duplicate.
  for (int i = 0; i < 201; ++i) store.post(QStringLiteral("event %1").arg(i));
  ASSERT_EQ(store.events().size(), StatusStore::historyLimit);
  EXPECT_EQ(store.events().first().message, "event 200");
  EXPECT_EQ(store.events().last().message, "event 1");
}

TEST_F(StatusStoreTest, ToastDelaysFollowHowTheToastWasRaised) {
  store.setCurrentWithToast("Narration stopped");
  EXPECT_EQ(store.current(), "Narration stopped");
  ASSERT_TRUE(store.hotkeyToast());
  // 4.99 s and then 5.01 s stand on either side of the 5 s deadline; the blocks below step round
  // their own deadlines in the same way.
  advance(4.99);
  EXPECT_TRUE(store.hotkeyToast());
  advance(0.02);
  EXPECT_FALSE(store.hotkeyToast()) << "setCurrentWithToast clears after 5 s";

  // Without an earlier id to compare with, the newest event is what gets toasted, here "Narration
  // stopped", and the fallback text plays no part.
  store.toastLatestEvent(std::nullopt, "unused");
  advance(1.54);
  EXPECT_TRUE(store.hotkeyToast());
  advance(0.02);
  EXPECT_FALSE(store.hotkeyToast()) << "toastLatestEvent clears after 1.55 s";

  store.showHotkeyToast("Loop on", QStringLiteral("infinity"), 2s);
  ASSERT_TRUE(store.hotkeyToast());
  EXPECT_EQ(store.hotkeyToast()->icon, QStringLiteral("infinity"));
  advance(1.99);
  EXPECT_TRUE(store.hotkeyToast());
  advance(0.02);
  EXPECT_FALSE(store.hotkeyToast()) << "showHotkeyToast uses the caller's duration";

  store.post("Exported slice");
  // A detail that is not blank raises the action toast for the event just posted. That toast is
  // separate from the hotkey toast and has its own deadline.
  store.attachDetailToLatest(QStringLiteral("/tmp/slice.pdf"));
  ASSERT_TRUE(store.actionToast());
  EXPECT_EQ(store.actionToast()->detail, QStringLiteral("/tmp/slice.pdf"));
  advance(3.99);
  EXPECT_TRUE(store.actionToast());
  advance(0.02);
  EXPECT_FALSE(store.actionToast()) << "the action toast clears after 4 s";
}

TEST_F(StatusStoreTest, NewerToastSupersedesTheOlderClear) {
  // Counted from here, the first toast is due to end at 2 s and the second, shown at 1 s, at 3 s.
  // The checks fall at 2.5 s, when the first deadline must not take the second toast away, and at
  // 3.1 s, when the second has ended by its own.
  store.showHotkeyToast("first", std::nullopt, 2s);
  advance(1.0);
  store.showHotkeyToast("second", std::nullopt, 2s);
  EXPECT_EQ(store.hotkeyToastToken(), 2);
  advance(1.5);  // the first one's deadline has passed
  ASSERT_TRUE(store.hotkeyToast());
  EXPECT_EQ(store.hotkeyToast()->message, "second");
  advance(0.6);
  EXPECT_FALSE(store.hotkeyToast());
  EXPECT_TRUE(store.events().isEmpty()) << "hotkey toasts are not recorded";
}

TEST_F(StatusStoreTest, ToastLatestEventFallbacks) {
  store.post("Closed tab");
  const QUuid newest = store.latestEvent()->id;

  // The id passed is still that of the newest event, so nothing was posted since, and a blank
  // fallback leaves nothing to show either.
  store.toastLatestEvent(newest, "  ");
  EXPECT_FALSE(store.hotkeyToast());
  EXPECT_EQ(store.hotkeyToastToken(), 0) << "nothing changes, the token included";

  // Again nothing was posted since that id, so the fallback text is shown, at info level.
  store.toastLatestEvent(newest, "Tab closed");
  ASSERT_TRUE(store.hotkeyToast());
  EXPECT_EQ(store.hotkeyToast()->message, "Tab closed");
  EXPECT_EQ(store.hotkeyToast()->level, StatusLevel::info);
  EXPECT_EQ(store.events().size(), 1) << "the fallback is never added to the history";

  store.post("Saved notes");
  // An event newer than the id passed exists now, so it is shown and the fallback is ignored.
  store.toastLatestEvent(newest, "Tab closed");
  EXPECT_EQ(store.hotkeyToast()->message, "Saved notes") << "what the action posted wins";
}

TEST_F(StatusStoreTest, AttachDetailToLatest) {
  // With an empty history there is no event to attach to, and the call changes nothing.
  store.attachDetailToLatest(QStringLiteral("/x"));
  EXPECT_TRUE(store.events().isEmpty());
  EXPECT_FALSE(store.actionToast());

  store.post("Exported", QStringLiteral("/old"));
  // Copied by value, because the next call changes the event that the store holds.
  const StatusEvent before = *store.latestEvent();
  // The event is edited in place: nullopt removes the old detail, while the id and the creation
  // time stay as they were.
  store.attachDetailToLatest(std::nullopt);
  EXPECT_FALSE(store.latestEvent()->detail);
  EXPECT_EQ(store.latestEvent()->id, before.id);
  EXPECT_EQ(store.latestEvent()->createdAt, before.createdAt);
  EXPECT_FALSE(store.actionToast()) << "no detail, no toast";

  store.attachDetailToLatest(QStringLiteral("   "));
  EXPECT_EQ(store.latestEvent()->detail, QStringLiteral("   "));
  EXPECT_FALSE(store.actionToast()) << "white space only is stored without a toast";

  store.showHotkeyToast("ignored", std::nullopt, 1s);
  const qint64 token = store.hotkeyToastToken();
  // A blank hotkey text is ignored as a whole: it neither raises the token nor replaces the toast
  // on show.
  store.showHotkeyToast(" ", std::nullopt, 1s);
  EXPECT_EQ(store.hotkeyToastToken(), token);
  EXPECT_EQ(store.hotkeyToast()->message, "ignored");
}

TEST_F(StatusStoreTest, SetCurrentWithToastOnDuplicateShowsTheEarlierEventAgain) {
  store.setCurrentWithToast("Theme: light");
  const QUuid first = store.latestEvent()->id;
  advance(4.0);
  // At 4 s the first toast still has 1 s to run. This call records a second event, but as the
  // words are the same, the toast on show keeps the first event's id.
  store.setCurrentWithToast("Theme: light");
  EXPECT_EQ(store.events().size(), 2) << "4 s apart is no duplicate";
  advance(0.2);
  store.setCurrentWithToast("Theme: light");
  EXPECT_EQ(store.events().size(), 2);
  EXPECT_EQ(store.hotkeyToast()->id, first) << "the toast on show is the one held longer, not a second one";
  // The repeat at 4.2 s moved the deadline to 9.2 s, so the toast is still up at 9.1 s and gone at
  // 9.3 s.
  advance(4.9);
  EXPECT_TRUE(store.hotkeyToast()) << "the repeat got a fresh 5 s";
  advance(0.2);
  EXPECT_FALSE(store.hotkeyToast());
  store.setCurrentWithToast("Theme: light");
  EXPECT_NE(store.hotkeyToast()->id, first) << "once gone, the words come as a new toast";
}

// One action that says the same thing twice (its outcome posted, then toasted as the outcome of a
// command; a busy word from two places) shows one toast; other words replace it.
TEST_F(StatusStoreTest, TheSameWordsWhileTheirToastIsUpAreThatToast) {
  store.showHotkeyToast("Thinking…", std::nullopt, 2s);
  const QUuid shown = store.hotkeyToast()->id;
  store.setCurrentWithToast("Thinking…");
  EXPECT_EQ(store.hotkeyToast()->id, shown);
  store.showHotkeyToast("Done", std::nullopt, 2s);
  EXPECT_NE(store.hotkeyToast()->id, shown) << "other words replace it";
  const QUuid done = store.hotkeyToast()->id;
  // The words match, so the toast keeps its id, while its level becomes that of this call.
  store.reportFailure("Done");
  EXPECT_EQ(store.hotkeyToast()->id, done);
  EXPECT_EQ(store.hotkeyToast()->level, StatusLevel::error) << "it says what the newest showing says";
}

// A failure the user caused is an error whatever its words, shows at once for long enough to read,
// and a repeat shows again without a second entry.
TEST_F(StatusStoreTest, AReportedFailureIsAnErrorOnScreenForEightSeconds) {
  store.reportFailure("  File not found: /tmp/typo.pdf ");
  // The status line takes the text as given, spaces included; only the event's message is trimmed.
  EXPECT_EQ(store.current(), "  File not found: /tmp/typo.pdf ");
  ASSERT_EQ(store.events().size(), 1);
  EXPECT_EQ(store.latestEvent()->message, "File not found: /tmp/typo.pdf");
  EXPECT_EQ(store.latestEvent()->level, StatusLevel::error) << "no error word in it, an error all the same";
  ASSERT_TRUE(store.hotkeyToast());
  EXPECT_EQ(store.hotkeyToast()->id, store.latestEvent()->id);
  advance(0.5);
  store.reportFailure("File not found: /tmp/typo.pdf");
  EXPECT_EQ(store.events().size(), 1) << "a repeat within 0.75 s is not recorded again";
  // The repeat at 0.5 s moved the deadline from 8 s to 8.5 s: the toast is still up at 8.4 s and
  // gone at 8.6 s.
  advance(7.9);
  EXPECT_TRUE(store.hotkeyToast()) << "but it is shown again, with a fresh eight seconds";
  advance(0.2);
  EXPECT_FALSE(store.hotkeyToast());

  const StatusAction settings{"Open Settings", "settings:agent:gemini"};
  store.reportFailure("Ask needs a Gemini API key", settings);
  EXPECT_EQ(store.hotkeyToast()->action, settings);
  EXPECT_EQ(store.latestEvent()->action, settings);
  QStringList asked;
  QObject::connect(&store, &StatusStore::actionRequested, [&](const QString& target) { asked << target; });
  store.requestAction(settings.target);
  EXPECT_FALSE(store.hotkeyToast()) << "pressed, the toast has done its work";
  // An empty target sends no signal, so the list below holds the first request alone.
  store.requestAction("");
  EXPECT_EQ(asked, QStringList{"settings:agent:gemini"});
}

// What an action posted shows as the toast for 5 s, unless it is already on show (a failure's own
// longer toast is not cut short) or the action posted nothing.
TEST_F(StatusStoreTest, AnOutcomeIsToastedOnceAndNeverCutsAFailureShort) {
  store.post("Earlier");
  // The id of the newest event before an action marks the point after which something must have
  // been posted for toastOutcome to show it.
  const QUuid before = store.latestEvent()->id;
  store.toastOutcome(before);
  EXPECT_FALSE(store.hotkeyToast()) << "nothing new was posted";
  // This records an event newer than the marked one, which toastOutcome then shows for 5 s.
  store.setCurrent("Usage: :live [stop|open|replay|file]");
  store.toastOutcome(before);
  ASSERT_TRUE(store.hotkeyToast());
  EXPECT_EQ(store.hotkeyToast()->message, "Usage: :live [stop|open|replay|file]");
  advance(5.01);
  EXPECT_FALSE(store.hotkeyToast());

  const QUuid last = store.latestEvent()->id;
  store.reportFailure("Cannot open fake.pdf: it is not a PDF (it looks like a PNG image)");
  // The newest event is the failure already on show, so the 5 s of an outcome do not replace its
  // own deadline.
  store.toastOutcome(last);
  advance(5.01);
  EXPECT_TRUE(store.hotkeyToast()) << "the failure keeps its eight seconds";
}

// The toast tells of what the user did last. A failure shows at once, over a failure before it;
// until the user acts again, what its own action or the program says after it leaves it on show;
// then a later outcome takes its place for the time left, and a key's own toast replaces it;
// pressing its button ends it.
TEST_F(StatusStoreTest, TheNewestOutcomeShowsAtOnceAndNothingWaitsItsTurn) {
  store.reportFailure("Could not write note.md: No space left on device");
  // No user input is noted between the failure and these two calls, so they change the line and
  // the history but not the toast.
  store.setCurrent("Thinking…");
  store.setCurrentWithToast("Opened a clean workspace");
  EXPECT_EQ(store.hotkeyToast()->message, "Could not write note.md: No space left on device")
      << "what is said after the failure, before the user acts again, leaves the failure on show";
  EXPECT_EQ(store.current(), "Opened a clean workspace");
  advance(0.4);
  store.reportFailure("Could not keep a recovery copy of note.md (No space left on device)");
  ASSERT_TRUE(store.hotkeyToast());
  EXPECT_EQ(store.hotkeyToast()->message, "Could not keep a recovery copy of note.md (No space left on device)")
      << "a newer failure shows at once, never after the older's time";
  // The newest event is the failure shown at 0.4 s, so its deadline of 8.4 s stands and the usual
  // 1.55 s do not apply. The toast is up at 8.3 s and gone at 8.5 s.
  store.toastLatestEvent(std::nullopt, "unused");
  advance(7.9);
  EXPECT_TRUE(store.hotkeyToast()) << "toasted again as its action's outcome, a failure keeps its eight seconds";
  advance(0.2);
  EXPECT_FALSE(store.hotkeyToast()) << "and nothing waited behind it";
  // Two failures and two status texts; toasting an event again adds none.
  EXPECT_EQ(store.events().size(), 4);

  // A save that works, the user's next action: its words take the failure's place until the
  // failure's time is up.
  store.reportFailure("Save failed: Could not write note.md: No space left on device");
  const QUuid failure = store.hotkeyToast()->id;
  advance(2);
  // Without this call the failure would stay on show, as it did above. With it, "Edits saved"
  // takes over the toast and the 6 s left of its 8 s: still up after 5.9 s, gone after 6.1 s.
  store.noteUserInput();
  store.setCurrent("Edits saved");
  ASSERT_TRUE(store.hotkeyToast());
  EXPECT_EQ(store.hotkeyToast()->message, "Edits saved");
  EXPECT_EQ(store.hotkeyToast()->level, StatusLevel::info);
  EXPECT_EQ(store.hotkeyToast()->id, failure) << "the same toast, told anew, not a second one";
  advance(5.9);
  EXPECT_TRUE(store.hotkeyToast());
  advance(0.2);
  EXPECT_FALSE(store.hotkeyToast());

  // A key's own toast is newer still; a toast of no history event is never taken over.
  store.reportFailure("Cannot open fake.pdf: it is not a PDF");
  store.noteUserInput();
  store.showHotkeyToast("Looping", QStringLiteral("infinity"), 2s);
  EXPECT_EQ(store.hotkeyToast()->message, "Looping");
  store.setCurrent("Page 3");
  EXPECT_EQ(store.hotkeyToast()->message, "Looping");

  const StatusAction settings{"Open Settings", "settings:agent:gemini"};
  store.reportFailure("Ask needs a Gemini API key", settings);
  store.requestAction(settings.target);
  EXPECT_FALSE(store.hotkeyToast());
}

// A long sentence's point goes with its event, for a toast's line too short for the whole; the
// status line and the history keep it whole.
TEST_F(StatusStoreTest, AHeadlineIsWhatTheToastShowsOfALongSentence) {
  const QString whole =
      "The damaged study database was set aside and a new one started without its threads and "
      "history; the old one is now ~/.local/share/Tarnwick/tarnwick.sqlite.damaged-20261228-101010";
  // The braces pair the whole sentence with its headline. The line and the event's message hold
  // the sentence, and the toast carries the headline beside it.
  store.reportFailure({whole, "Damaged study database replaced by an empty one"});
  EXPECT_EQ(store.current(), whole);
  EXPECT_EQ(store.latestEvent()->message, whole);
  ASSERT_TRUE(store.hotkeyToast());
  EXPECT_EQ(store.hotkeyToast()->headline, "Damaged study database replaced by an empty one");
  store.reportFailure({"File not found: /tmp/typo.pdf", "File not found: /tmp/typo.pdf"});
  EXPECT_FALSE(store.hotkeyToast()->headline) << "a headline that is the sentence is none";
}

// An action of a kind supersedes the one before: the earlier's toast goes as the new one starts,
// and what the earlier says afterwards is in the history alone. Actions begun in one go are one.
TEST_F(StatusStoreTest, AnActionOfAKindSupersedesTheOneBefore) {
  const StatusTicket missing = store.beginAction("open");
  store.reportFailure("File not found: ~/typo.pdf", std::nullopt, missing);
  ASSERT_TRUE(store.hotkeyToast());
  // Turning the event loop ends the "one go". Without it the next beginAction("open") would return
  // the same ticket and supersede nothing.
  QCoreApplication::processEvents();

  const StatusTicket damaged = store.beginAction("open");
  EXPECT_FALSE(store.hotkeyToast()) << "while the next file is read, nothing speaks of the one before";
  EXPECT_FALSE(store.isCurrent(missing));
  EXPECT_TRUE(store.isCurrent(damaged));
  store.showHotkeyToast("Looping", QStringLiteral("infinity"), 2s);
  store.beginAction("save");
  EXPECT_TRUE(store.hotkeyToast()) << "another kind's action leaves other toasts alone";

  // This ticket is still the current one of its kind, so its failure replaces the "Looping" toast.
  store.reportFailure("Cannot open broken.epub: its package file is missing", std::nullopt, damaged);
  EXPECT_EQ(store.hotkeyToast()->message, "Cannot open broken.epub: its package file is missing");
  // Copied, so that the whole toast can be compared after the late calls and not just its message.
  const StatusEvent shown = *store.hotkeyToast();
  store.setCurrent("Opened typo", std::nullopt, missing);
  store.reportFailure("Cannot open typo.pdf: it is empty", std::nullopt, missing);
  EXPECT_EQ(*store.hotkeyToast(), shown) << "the superseded action's late words take no toast";
  EXPECT_EQ(store.current(), "Cannot open broken.epub: its package file is missing");
  EXPECT_EQ(store.latestEvent()->message, "Cannot open typo.pdf: it is empty") << "but they are in the history";

  // Ends the go once more, so that the next "open" starts an action of its own instead of joining
  // the one before.
  QCoreApplication::processEvents();
  const StatusTicket first = store.beginAction("open");
  const StatusTicket second = store.beginAction("open");
  EXPECT_EQ(first, second) << "the files of one drop are one action";
  // The ticket taken first still speaks for the shared action after the second call, so its
  // failure is toasted.
  store.reportFailure("File not found: ~/a.pdf", std::nullopt, first);
  EXPECT_EQ(store.hotkeyToast()->message, "File not found: ~/a.pdf");
}

// An export's result with its path comes forward with its button, over a toast of an older event.
TEST_F(StatusStoreTest, AnActionToastComesOverAHotkeyToastOfTheHistory) {
  store.setCurrentWithToast("Theme: light");
  store.post("Exported slice");
  // No time passes in this test, so the hotkey toast cannot have ended by its 5 s deadline; it has
  // to give way to the action toast.
  store.attachDetailToLatest(QStringLiteral("/tmp/slice.pdf"));
  EXPECT_FALSE(store.hotkeyToast());
  ASSERT_TRUE(store.actionToast());
  EXPECT_EQ(store.actionToast()->message, "Exported slice");
}
