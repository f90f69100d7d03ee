/*
 * Checks the widgets of the live transcript panel, from a single row up to the scrolling list,
 * without any recording engine. The tests fill a LiveModeStore by hand, and the widgets read it
 * and follow its later changes. What the user does comes back through the callbacks in
 * LivePanelActions, which the fixtures replace with lambdas that count or collect the calls. Time
 * is also under control: a manual clock drives the copied state and a manual driver moves the
 * scroll animation. Where layout, scrolling or mouse positions matter, a widget is sized, shown
 * and given a few event turns before it is measured. The final test is a disabled one that saves a
 * picture.
 */
#include "app/views/Theme.h"
#include "app/views/controls/ActivitySpinner.h"
#include "app/views/controls/ClampedTextLabel.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "live/LiveModeStore.h"
#include "live/views/LiveRelevantPassagesSection.h"
#include "live/views/LiveSessionSection.h"
#include "live/views/LiveTranscriptHeader.h"
#include "live/views/LiveTranscriptRow.h"
#include "live/views/LiveTranscriptSection.h"
#include "support/ManualAnimationDriver.h"
#include "support/ManualClockFixture.h"
#include "support/ScopedEnvironment.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace live_panel_pieces {

// Each segment lasts 900 ms and gets a fresh id, so two segments with the same words still differ.
LiveTranscriptSegment spokenSegment(qint64 startMs, const QString& text = QStringLiteral("words")) {
  return LiveTranscriptSegment(QUuid::createUuid(), startMs, startMs + 900, text);
}

// The page index counts from 0 while the snippet names the page from 1, so index 0 reads "Snippet
// of page 1". Without a heading argument the optional stays empty, which is not the same as a
// heading that holds an empty string.
LiveSourceSuggestion passageOnPage(int pageIndex, std::optional<QString> heading = std::nullopt) {
  LiveSourceSuggestion suggestion;
  suggestion.id = QUuid::createUuid();
  suggestion.pageIndex = pageIndex;
  suggestion.heading = std::move(heading);
  suggestion.snippet = QStringLiteral("Snippet of page %1").arg(pageIndex + 1);
  suggestion.highlightTerm = QStringLiteral("page");
  return suggestion;
}

// Gives a fixed marker text when the row has no timestamp label, so a test can assert that the
// label is absent with an ordinary comparison.
QString timestampOf(const LiveTranscriptRow& row) {
  const auto* label = row.findChild<QLabel*>(QStringLiteral("timestamp"));
  return label ? label->text() : QStringLiteral("<none>");
}

// Handling one event can post another, as when a layout pass resizes a child, so a single turn may
// leave geometry half done. The count is fixed so that the loop ends even if something keeps
// posting events.
void settleLayout() {
  for (int turn = 0; turn < 4; ++turn) QCoreApplication::processEvents();
}

TEST(LiveTranscriptRowTest, TimestampsCountWholeMinutesWithoutWrappingIntoHours) {
  // Milliseconds are cut off, not rounded: 59999 stays at 0:59. For the last case 3725 s is 62
  // times 60 plus 5, so it reads 62:05 and not 1:02:05.
  const std::pair<qint64, const char*> cases[] = {
      {0, "0:00"}, {59999, "0:59"}, {60000, "1:00"}, {125000, "2:05"}, {3725000, "62:05"}};
  for (const auto& [ms, text] : cases) {
    const LiveTranscriptRow row(ms, QStringLiteral("x"), false, false, false);
    EXPECT_EQ(timestampOf(row), text) << ms;
  }
}

TEST(LiveTranscriptRowTest, LiveLineShowsTheMarkerAndOnlyItsTextCannotBeSelected) {
  // The three flags are active, live and striped, in that order. The live row has no timestamp
  // label even though it was given 4000 ms.
  const LiveTranscriptRow live(4000, QString(), true, true, false);
  EXPECT_TRUE(live.findChild<QWidget*>(QStringLiteral("liveMarker")));
  EXPECT_EQ(timestampOf(live), "<none>");
  EXPECT_EQ(live.ruleWidth(), 2);
  EXPECT_EQ(live.ruleColor(), Palette::accent());
  EXPECT_EQ(live.background(), withOpacity(Palette::accent(), 0.07));
  EXPECT_EQ(live.findChild<QLabel*>(QStringLiteral("text"))->textInteractionFlags(), Qt::NoTextInteraction);

  // With both flags set the active tint wins over the stripe. The row is active but not live, so
  // its text can still be selected, which ties the selection ban to the live flag alone.
  const LiveTranscriptRow activeAndStriped(0, QStringLiteral("a"), true, false, true);
  EXPECT_EQ(activeAndStriped.background(), withOpacity(Palette::accent(), 0.07));
  EXPECT_TRUE(activeAndStriped.findChild<QLabel*>(QStringLiteral("text"))->textInteractionFlags() &
              Qt::TextSelectableByMouse);

  // A stripe changes only the background; the rule stays at its thin width of 1. A row with no
  // flag set reports no background at all.
  const LiveTranscriptRow striped(0, QStringLiteral("b"), false, false, true);
  EXPECT_EQ(striped.background(), withOpacity(Palette::surface().current(), 0.16));
  EXPECT_EQ(striped.ruleWidth(), 1);
  EXPECT_FALSE(LiveTranscriptRow(0, QStringLiteral("c"), false, false, false).background());
}

TEST(LiveTranscriptRowTest, TextIsShownLiterallyNotAsMarkup) {
  // The label holds escaped entities, so the tags are displayed as typed characters. The check
  // uses contains, which leaves room for markup the row itself puts around the words.
  const LiveTranscriptRow row(0, QStringLiteral("<b>a & b</b>"), false, false, false);
  QLabel* text = row.findChild<QLabel*>(QStringLiteral("text"));
  EXPECT_TRUE(text->text().contains(QStringLiteral("&lt;b&gt;a &amp; b&lt;/b&gt;")));
}

// The base fixture supplies the manual clock and advance(); the store is shared by the header and
// the test, so every change goes through it.
class LiveTranscriptHeaderTest : public ManualClockTest {
 protected:
  LiveModeStore store;
};

TEST_F(LiveTranscriptHeaderTest, ReviewOnlyHeaderHasNoCopyButtonAndTheCountIsAlwaysPlural) {
  // The second argument makes the header review-only, and then copyButton() returns null, so
  // callers have to check it before use.
  LiveTranscriptHeader header(store, true, clock);
  header.setCount(1);
  EXPECT_EQ(header.countText(), "1 segments");
  EXPECT_EQ(header.copyButton(), nullptr);
}

TEST_F(LiveTranscriptHeaderTest, CopiesTheLiveWordsAtTheElapsedTimeAndNothingBlank) {
  LiveTranscriptHeader header(store, false, clock);
  TarnwickPlainButton* button = header.copyButton();
  ASSERT_TRUE(button);
  // Three spaces count as nothing to copy, and with no segments in the store either the button
  // stays disabled.
  store.setLivePartialTranscript(QStringLiteral("   "));
  EXPECT_FALSE(button->isEnabled());

  // The clipboard belongs to the whole application, so it is given a known text first; otherwise
  // words left by an earlier test could satisfy the check.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  // There are no finished segments, so the copied text is the live line alone, stamped with the
  // elapsed time: 65000 ms is 65 s, which reads 1:05.
  store.setElapsedMs(65000);
  store.setLivePartialTranscript(QStringLiteral("hello"));
  ASSERT_TRUE(button->isEnabled());
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "[1:05] hello");
  EXPECT_TRUE(header.transcriptCopied());
  EXPECT_EQ(button->symbol(), "checkmark");
  EXPECT_EQ(button->toolTip(), "Transcript copied");
}

TEST_F(LiveTranscriptHeaderTest, ReplayCopiesTheSessionsSegmentsNeverTheLiveWords) {
  LiveTranscriptHeader header(store, false, clock);
  // The store ends up holding three sources at once: the saved session, live segments and a live
  // partial. The replay phase decides which one is copied, and the stamp 0:02 comes from the saved
  // segment's start at 2000 ms.
  LoadedLiveSession session;
  session.segments = {spokenSegment(2000, QStringLiteral("saved words"))};
  store.setReplaySession(session);
  store.setSegments({spokenSegment(0, QStringLiteral("live segment"))});
  store.setPhase(LiveModeStore::Phase::replay);
  store.setLivePartialTranscript(QStringLiteral("still talking"));
  header.copyTranscript();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "[0:02] saved words");
}

TEST_F(LiveTranscriptHeaderTest, TheFirstCopysTimerEndsTheCopiedLook) {
  LiveTranscriptHeader header(store, false, clock);
  store.setSegments({spokenSegment(0)});
  header.copyTranscript();
  // The second copy comes 1.0 s after the first. The copied look still holds at 1.39 s and is gone
  // at 1.41 s, so it is timed from the first copy and the second one does not extend it.
  advance(1.0);
  header.copyTranscript();
  advance(0.39);
  EXPECT_TRUE(header.transcriptCopied());
  advance(0.02);
  EXPECT_FALSE(header.transcriptCopied());
  EXPECT_EQ(header.copyButton()->symbol(), "doc.on.doc");
  EXPECT_EQ(header.copyButton()->toolTip(), "Copy transcript with timestamps");
}

// The passages section over a store the test fills, its actions recorded.
class LiveRelevantPassagesTest : public ::testing::Test {
 protected:
  // The lambdas capture the fixture, so a section using them must not outlive it; each test keeps
  // its section as a local. The actions not assigned here stay as LivePanelActions creates them.
  LivePanelActions recordingActions() {
    LivePanelActions actions;
    actions.suggestPassagesNow = [this] { ++refreshes; };
    actions.jumpToSuggestion = [this](const LiveSourceSuggestion& suggestion) { jumps << suggestion; };
    actions.createPassageThread = [this](const LiveAnnotationDraft& draft) { drafts << draft; };
    return actions;
  }
  // Reads the page label of each card in display order. The label is dereferenced unchecked, so a
  // card without one would crash here and not fail an expectation.
  static QStringList pagesShown(const LiveRelevantPassagesSection& section) {
    QStringList pages;
    for (QWidget* card : section.cards()) pages << card->findChild<QLabel*>(QStringLiteral("page"))->text();
    return pages;
  }

  LiveModeStore store;
  int refreshes = 0;
  QList<LiveSourceSuggestion> jumps;
  QList<LiveAnnotationDraft> drafts;
};

TEST_F(LiveRelevantPassagesTest, ShowsTheLatestFiveAndACardClickJumps) {
  QList<LiveSourceSuggestion> eight;
  // Eight passages go in and the last five are shown in their stored order: indexes 3 to 7, which
  // read p.4 to p.8.
  for (int page = 0; page < 8; ++page) eight << passageOnPage(page);
  store.setSuggestions(eight);
  LiveRelevantPassagesSection section(store, recordingActions(), false);
  EXPECT_EQ(pagesShown(section), (QStringList{"p.4", "p.5", "p.6", "p.7", "p.8"}));
  EXPECT_TRUE(section.hintLabel()->isHidden());
  EXPECT_FALSE(section.findChild<QWidget*>(QStringLiteral("createPassageThread")));

  // Mouse clicks are delivered by position, so the cards need real geometry before one can be hit.
  section.resize(360, 600);
  section.show();
  settleLayout();
  QTest::mouseClick(section.cards().at(1), Qt::LeftButton);
  ASSERT_EQ(jumps.size(), 1);
  // The cards begin at index 3 of the full list, so the card at position 1 is eight[4].
  EXPECT_EQ(jumps[0].id, eight[4].id);
  QTest::mouseClick(section.refreshButton(), Qt::LeftButton);
  EXPECT_EQ(refreshes, 1);
}

TEST_F(LiveRelevantPassagesTest, HintAndNotFoundStatusShowTogether) {
  LiveRelevantPassagesSection section(store, recordingActions(), false);
  EXPECT_TRUE(section.statusLabel()->isHidden());
  // The status is set after the section exists, so the label must follow the store. The section is
  // not shown here; isHidden reads the label's own flag and works without a visible window, where
  // isVisible would be false.
  store.setInsightsStatus(QStringLiteral("No relevant document passages found yet. Try again after more transcript."));
  EXPECT_FALSE(section.hintLabel()->isHidden());
  EXPECT_FALSE(section.statusLabel()->isHidden());
  EXPECT_EQ(section.statusLabel()->text(), store.insightsStatus());
}

TEST_F(LiveRelevantPassagesTest, ReviewOnlyShowsTheSavedPassagesEachWithACreateThreadButton) {
  // This live suggestion for page 21 is a decoy: a review-only section must take its passages from
  // the replay session and leave the live list alone.
  store.setSuggestions({passageOnPage(20)});
  LoadedLiveSession session;
  // Three kinds of heading: spaces only, present but empty, and absent. The last two both give a
  // card with no heading and a thread with the fallback title.
  session.suggestions = {passageOnPage(0, QStringLiteral("  ")), passageOnPage(1, QString()), passageOnPage(2)};
  store.setReplaySession(session);
  LiveRelevantPassagesSection section(store, recordingActions(), true);
  EXPECT_EQ(section.refreshButton(), nullptr);
  EXPECT_EQ(pagesShown(section), (QStringList{"p.1", "p.2", "p.3"}));
  // A heading of spaces is a heading; an empty one is none.
  EXPECT_TRUE(section.cards().at(0)->findChild<QWidget*>(QStringLiteral("heading")));
  EXPECT_FALSE(section.cards().at(1)->findChild<QWidget*>(QStringLiteral("heading")));

  const auto creates = section.findChildren<TarnwickPlainButton*>(QStringLiteral("createPassageThread"));
  ASSERT_EQ(creates.size(), 3);
  // click() triggers a button without needing geometry, so the section does not have to be shown.
  for (TarnwickPlainButton* create : creates) create->click();
  ASSERT_EQ(drafts.size(), 3);
  EXPECT_EQ(drafts[0].title, "  ");
  EXPECT_EQ(drafts[1].title, "Recording insight");
  EXPECT_EQ(drafts[2].title, "Recording insight");
  // The draft carries the snippet as its body and the whole suggestion as its source. Each draft
  // also gets its own id, so threads made from different cards stay apart.
  EXPECT_EQ(drafts[2].body, session.suggestions[2].snippet);
  EXPECT_EQ(drafts[2].source, session.suggestions[2]);
  EXPECT_NE(drafts[0].id, drafts[1].id);
}

class LiveTranscriptSectionTest : public ManualClockTest {
 protected:
  // Holds environment changes made by a test.
  ScopedEnvironment env;
  // Appends to what the store already has, so it can be called again in the middle of a test. The
  // first new segment starts one spacing after the last start: after 30 segments the last starts
  // at 145000, so the next starts at 150000. The whole list is set at once, giving the section one
  // change to handle.
  void addSegments(int count, qint64 spacingMs = 5000) {
    QList<LiveTranscriptSegment> segments = store.segments();
    const qint64 start = segments.isEmpty() ? 0 : segments.last().startMs() + spacingMs;
    for (int i = 0; i < count; ++i) {
      segments << spokenSegment(start + i * spacingMs,
                                QStringLiteral("Block %1 of what was said").arg(segments.size()));
    }
    store.setSegments(segments);
  }
  static QList<qint64> starts(const QList<LiveTranscriptRow*>& rows) {
    QList<qint64> result;
    for (const LiveTranscriptRow* row : rows) result << row->timestampMs();
    return result;
  }

  LiveModeStore store;
};

TEST_F(LiveTranscriptSectionTest, ListeningUntilWordsComeThenTheLiveLineAtTheElapsedTime) {
  LiveTranscriptSection section(store, {}, false, clock);
  EXPECT_FALSE(section.listeningRow()->isHidden());
  EXPECT_TRUE(section.rows().isEmpty());
  ASSERT_TRUE(section.passages());

  // Two spaces are enough to end the listening state and bring up the live row, although the
  // header's copy button treats the same kind of text as blank.
  store.setElapsedMs(7000);
  store.setLivePartialTranscript(QStringLiteral("  "));
  EXPECT_TRUE(section.listeningRow()->isHidden());
  LiveTranscriptRow* live = section.liveRow();
  ASSERT_TRUE(live);
  // Only the scrolling form gives its live row this name; the sidebar form below checks that its
  // own does not have it.
  EXPECT_EQ(live->objectName(), "live-transcript-tail");
  EXPECT_TRUE(live->isLive() && live->isActive());
  EXPECT_EQ(live->timestampMs(), 7000);
}

TEST_F(LiveTranscriptSectionTest, SidebarShowsTheLastFiveBlocksStripedWithinTheSlice) {
  addSegments(7);
  store.setLivePartialTranscript(QStringLiteral("more"));
  LiveTranscriptSection section(store, {}, true, clock);
  // Seven blocks are cut to the last five, indexes 2 to 6, starting at 10000 to 30000 ms. The live
  // line comes on top of that limit, which makes six rows. The header still counts all seven
  // blocks.
  const QList<LiveTranscriptRow*> rows = section.rows();
  ASSERT_EQ(rows.size(), 6);
  EXPECT_EQ(starts(rows.mid(0, 5)), (QList<qint64>{10000, 15000, 20000, 25000, 30000}));
  QList<bool> stripes;
  for (const LiveTranscriptRow* row : rows.mid(0, 5)) stripes << row->alternate();
  EXPECT_EQ(stripes, (QList<bool>{true, false, true, false, true}));
  EXPECT_TRUE(rows.last()->isLive());
  EXPECT_NE(rows.last()->objectName(), LiveTranscriptSection::liveRowIdentity);
  EXPECT_EQ(section.header()->countText(), "7 segments");
  EXPECT_EQ(section.scrollArea(), nullptr);
  EXPECT_EQ(section.passages(), nullptr);
}

TEST_F(LiveTranscriptSectionTest, FollowsNewWordsOnlyWhenTheListWasAtItsBottom) {
  // Motion is switched on explicitly, so a setting in the surrounding environment cannot remove
  // the glide that the test measures.
  env.set(QStringLiteral("TARNWICK_REDUCE_MOTION"), QStringLiteral("0"));
  // Animations move only when advance() is called, so the positions in the middle of a glide can
  // be checked exactly.
  ManualAnimationDriver animations;
  addSegments(30);
  LiveTranscriptSection section(store, {}, false, clock);
  section.resize(420, 800);
  section.show();
  settleLayout();
  QScrollBar* bar = section.scrollArea()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum()) << "a long session opens at its newest block";
  EXPECT_FALSE(section.followAnimation()) << "the first display does not glide";

  // A new segment glides the list down over 0.16 s, eased out.
  const int oldMaximum = bar->maximum();
  // The list is at its bottom when the segment arrives. After layout the range has grown but the
  // bar still stands at the old maximum, because the glide has been created and not yet advanced.
  addSegments(1);
  settleLayout();
  EXPECT_GT(bar->maximum(), oldMaximum);
  QPropertyAnimation* glide = section.followAnimation();
  ASSERT_TRUE(glide);
  EXPECT_EQ(glide->duration(), 160);
  EXPECT_EQ(glide->easingCurve().type(), QEasingCurve::OutQuad);
  EXPECT_EQ(bar->value(), oldMaximum);
  // 40 of 160 ms is a quarter of the time. An OutQuad curve has then covered 1 - 0.75 * 0.75,
  // about 0.44 of the way, so the bar must be past a quarter of the distance but short of the end.
  animations.advance(40);
  const int quarterWay = bar->value();
  EXPECT_GT(quarterWay - oldMaximum, (bar->maximum() - oldMaximum) / 4) << "eased out: fast first";
  EXPECT_LT(quarterWay, bar->maximum());
  // This takes the total to 240 ms, well past the 160 ms duration. The section must also let go of
  // the finished glide, or it would go on reporting one.
  animations.advance(200);
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_FALSE(section.followAnimation());

  // New live words move it at once.
  store.setLivePartialTranscript(QStringLiteral("and then"));
  settleLayout();
  EXPECT_FALSE(section.followAnimation());
  EXPECT_EQ(bar->value(), bar->maximum());
  // A segment and the words after it in one step glide together.
  addSegments(1);
  // Both changes land before any event is handled, so the section sees them in one layout pass.
  // The new segment decides the kind of movement, even though live words alone would jump.
  store.setLivePartialTranscript(QStringLiteral("and then more"));
  settleLayout();
  ASSERT_TRUE(section.followAnimation());
  animations.advance(200);
  EXPECT_EQ(bar->value(), bar->maximum());

  // With the list a third of the way down, someone is reading older text. Neither a segment nor
  // live words may move it, even after enough time for a whole glide.
  bar->setValue(bar->maximum() / 3);
  const int readingAt = bar->value();
  addSegments(1);
  store.setLivePartialTranscript(QStringLiteral("and then some"));
  settleLayout();
  animations.advance(200);
  EXPECT_EQ(bar->value(), readingAt);

  // Going back to the bottom is all it takes to resume following; no separate switch has to be
  // reset.
  bar->setValue(bar->maximum());
  addSegments(1);
  settleLayout();
  animations.advance(200);
  EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(LiveTranscriptSectionTest, OlderRowsAreMadeOnlyWhenScrolledTo) {
  // Three batches are stored, but construction makes rows for the newest batch only, so the last
  // row matches the last block in the store.
  addSegments(LiveTranscriptSection::rowBatch * 3);
  LiveTranscriptSection section(store, {}, false, clock);
  ASSERT_EQ(section.rows().size(), LiveTranscriptSection::rowBatch);
  EXPECT_EQ(section.rows().last()->text(), store.liveTranscriptBlocks().last().text);
  section.resize(420, 800);
  section.show();
  settleLayout();
  QScrollBar* bar = section.scrollArea()->verticalScrollBar();
  EXPECT_EQ(bar->value(), bar->maximum()) << "opened at the newest block";
  EXPECT_EQ(section.rows().size(), LiveTranscriptSection::rowBatch);
  // At the top, the batch above is made and the rows in view stay in view.
  bar->setValue(0);
  settleLayout();
  EXPECT_EQ(section.rows().size(), LiveTranscriptSection::rowBatch * 2);
  EXPECT_GT(bar->value(), 0);
  bar->setValue(0);
  settleLayout();
  ASSERT_EQ(section.rows().size(), LiveTranscriptSection::rowBatch * 3);
  EXPECT_EQ(section.rows().first()->timestampMs(), 0);
  bool stripedByPosition = true;
  const QList<LiveTranscriptRow*> rows = section.rows();
  // Stripes follow the position in the full list: even positions are striped. Rows made in an
  // earlier batch have to agree with those inserted above them later.
  for (qsizetype i = 0; i < rows.size(); ++i) stripedByPosition &= rows[i]->alternate() == (i % 2 == 0);
  EXPECT_TRUE(stripedByPosition);
}

class LiveSessionSectionTest : public ::testing::Test {
 protected:
  LivePanelActions recordingActions() {
    LivePanelActions actions;
    // Records what the store holds at the moment of the call, which shows that the new name is in
    // the store before the save action runs.
    actions.saveIntent = [this] { saved << store.sessionDescription(); };
    actions.suggestSessionIntent = [this] { ++suggestions; };
    return actions;
  }

  LiveModeStore store;
  QStringList saved;
  int suggestions = 0;
};

TEST_F(LiveSessionSectionTest, BlankNamesReadUntitledAndOthersShowAsStored) {
  // Only the test for blankness ignores whitespace. A name with real text keeps its outer spaces
  // when shown.
  const std::pair<QString, QString> cases[] = {{QString(), QStringLiteral("Untitled Live session")},
                                               {QStringLiteral(" \n "), QStringLiteral("Untitled Live session")},
                                               {QStringLiteral("  Week 3  "), QStringLiteral("  Week 3  ")}};
  LiveSessionSection section(store, recordingActions());
  for (const auto& [description, shown] : cases) {
    store.setSessionDescription(description);
    EXPECT_EQ(section.titleLabel()->text(), shown) << description.toStdString();
  }
}

TEST_F(LiveSessionSectionTest, EditingSelectsTheNameAndSavesEachKeystrokeOnce) {
  store.setSessionDescription(QStringLiteral("Old name"));
  LiveSessionSection section(store, recordingActions());
  section.show();
  QTest::mouseClick(section.titleLabel(), Qt::LeftButton);
  ASSERT_TRUE(section.isEditingTitle());
  // The selection is read after a few event turns, once the switch from label to field has been
  // carried out.
  settleLayout();
  EXPECT_EQ(section.titleField()->selectedText(), "Old name");

  // The whole old name is selected, so the first key replaces it and the saves read L, La, Lab.
  // Each keystroke must save once; a second save from the store's own change signal would show up
  // as a duplicate.
  QTest::keyClicks(section.titleField(), QStringLiteral("Lab"));
  EXPECT_EQ(saved, (QStringList{"L", "La", "Lab"}));
  EXPECT_EQ(store.sessionDescription(), "Lab");
  QTest::keyClick(section.titleField(), Qt::Key_Return);
  EXPECT_FALSE(section.isEditingTitle());
  EXPECT_EQ(section.titleLabel()->text(), "Lab");

  // Opening and closing the editor without typing must not save, so the count stays at the three
  // from the keystrokes.
  section.editButton()->click();
  ASSERT_TRUE(section.isEditingTitle());
  section.doneButton()->click();
  EXPECT_FALSE(section.isEditingTitle());
  EXPECT_EQ(saved.size(), 3);
  // A name the model suggests is shown, not written back.
  store.setSessionDescription(QStringLiteral("Suggested"));
  EXPECT_EQ(section.titleField()->text(), "Suggested");
  EXPECT_EQ(saved.size(), 3);
}

TEST_F(LiveSessionSectionTest, SuggestButtonWaitsWhileUpdatingAndTwoGoalsAreListed) {
  LiveSessionSection section(store, recordingActions());
  EXPECT_TRUE(section.findChild<QWidget*>(QStringLiteral("sessionGoals"))->isHidden());
  section.suggestButton()->click();
  EXPECT_EQ(suggestions, 1);

  // The updating flag both disables the button and shows the spinner. A click on a disabled button
  // is ignored, so the count stays at 1 until the flag is cleared.
  store.setIntentUpdating(true);
  EXPECT_FALSE(section.suggestButton()->isEnabled());
  EXPECT_FALSE(section.suggestSpinner()->isHidden());
  section.suggestButton()->click();
  EXPECT_EQ(suggestions, 1);
  store.setIntentUpdating(false);
  EXPECT_TRUE(section.suggestButton()->isEnabled());
  EXPECT_TRUE(section.suggestSpinner()->isHidden());
  EXPECT_EQ(section.suggestButton()->symbol(), "wand.and.stars");

  // The store keeps all three goals; the limit of two belongs to the display. The goals container,
  // hidden while the list was empty, appears with them.
  store.setSessionGoals({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
  EXPECT_EQ(section.shownGoalTexts(), (QStringList{"one", "two"}));
  EXPECT_FALSE(section.findChild<QWidget*>(QStringLiteral("sessionGoals"))->isHidden());
}

}  // namespace live_panel_pieces

namespace live_panel_pieces {

// Run by hand under xvfb-run with --gtest_also_run_disabled_tests: writes the scrolling transcript
// with passages, fed 40 segments and live words, to $TARNWICK_SCREENSHOT (a PNG path).
TEST(LivePanelPiecesLook, DISABLED_ScrollingTranscriptWithPassages) {
  // The theme goes on the application before any widget is made, so all of them start out in the
  // dark palette.
  Theme::apply(*qApp, Appearance::dark);
  LiveModeStore store;
  QList<LiveTranscriptSegment> segments;
  for (int i = 0; i < 40; ++i) {
    // Starts are 2.6 s apart, so the last segment runs from 101400 to 102300 ms. The elapsed time
    // of 105000 set further down therefore puts the live line after it.
    segments << spokenSegment(i * 2600,
                              QStringLiteral("Sentence %1 about the eigenvalues of a symmetric matrix").arg(i + 1));
  }
  store.setSegments(segments);
  store.setSuggestions({passageOnPage(11, QStringLiteral("4.2 Symmetric matrices")), passageOnPage(12)});
  store.setInsightsStatus(QStringLiteral("2 relevant passages found."));
  LiveTranscriptSection section(store, {}, false);
  section.resize(460, 720);
  section.show();
  settleLayout();
  // The list is put at its bottom before the live words arrive, since new words are followed only
  // from there.
  section.scrollArea()->verticalScrollBar()->setValue(section.scrollArea()->verticalScrollBar()->maximum());
  store.setLivePartialTranscript(QStringLiteral("and the spectral theorem says"));
  store.setElapsedMs(105000);
  settleLayout();
  // The image format is taken from the file name's suffix, so the path has to end in .png to give
  // a PNG.
  ASSERT_TRUE(section.grab().save(qEnvironmentVariable("TARNWICK_SCREENSHOT")));
}

}  // namespace live_panel_pieces
