/*
 * Checks the replay of a saved session: its controls, its transcript list and the panel that hosts
 * them. A test loads a session into the store and switches the phase to replay, and the widgets
 * build themselves from that. A user's click or drag calls an action; the recorded seek writes the
 * new position back to the store, and the slider and the highlighted row follow from there.
 * Updates that start in the store must not come back as seeks, or playback would keep interrupting
 * itself. The transcript works in blocks, each made of two segments, so tests of the list have to
 * tell a change of segment from a change of block.
 */
#include "app/views/controls/TarnwickPlainButton.h"
#include "live/LiveModeStore.h"
#include "live/views/LivePanelView.h"
#include "live/views/LiveRelevantPassagesSection.h"
#include "live/views/LiveReplaySection.h"
#include "live/views/LiveReplayTranscriptList.h"
#include "live/views/LiveSessionSection.h"
#include "live/views/LiveTranscriptHeader.h"
#include "live/views/LiveTranscriptRow.h"
#include "live/views/LiveTranscriptSection.h"
#include "support/ManualClockFixture.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace live_replay_panel {

// Each segment lasts 900 ms, which leaves silence between the two segments of a block and between
// blocks.
LiveTranscriptSegment heardSegment(qint64 startMs, const QString& text) {
  return LiveTranscriptSegment(QUuid::createUuid(), startMs, startMs + 900, text);
}

// A saved session of `blocks` five-second blocks, each of two segments 2 s apart.
LoadedLiveSession sessionOfBlocks(int blocks, qint64 durationMs = 0) {
  LoadedLiveSession session;
  // The path is made up and unique to each session. Tests that depend on audio files replace the
  // folder with a real temporary one.
  session.folder = QUrl::fromLocalFile(QStringLiteral("/sessions/%1").arg(QUuid::createUuid().toString()));
  session.manifest.id = session.folder.fileName();
  session.manifest.documentTitle = QStringLiteral("Linear algebra");
  // The duration is set apart from the segments, so a session can have a transcript and still
  // report no length. The default of 0 is the case with no slider.
  session.manifest.durationMs = durationMs;
  for (int block = 0; block < blocks; ++block) {
    // Block 1, for example, has segments starting at 5000 and 7000 ms.
    session.segments << heardSegment(block * 5000, QStringLiteral("Block %1 begins").arg(block))
                     << heardSegment(block * 5000 + 2000, QStringLiteral("and goes on"));
  }
  return session;
}

// Several turns, because handling a layout or scroll event can post further ones; the fixed count
// keeps the wait bounded.
void settle() {
  for (int turn = 0; turn < 4; ++turn) QCoreApplication::processEvents();
}

// The store the engine would fill, and the controller's operations recorded; a seek moves the
// position as the engine's does.
class LiveReplayPanelTest : public ManualClockTest {
 protected:
  // A toggle is only counted and leaves the playing flag alone, so tests set that flag themselves.
  // A seek does change the store, which lets one click be followed all the way to the highlighted
  // row. The lambdas capture the fixture and must not be called after it is gone.
  LivePanelActions recordingActions() {
    LivePanelActions actions;
    actions.toggleReplayPlayback = [this] { ++toggles; };
    actions.seekReplay = [this](qint64 ms) {
      seeks << ms;
      store.setReplayPositionMs(ms);
    };
    actions.retranscribeSession = [this](const QUrl& folder) { retranscribed << folder; };
    return actions;
  }

  // The session is stored before the phase changes, so whatever reacts to the replay phase already
  // finds the session there.
  void loadSession(const LoadedLiveSession& session) {
    store.setReplaySession(session);
    store.setPhase(LiveModeStore::Phase::replay);
  }

  // Shared by the widgets and the recorded actions, so a seek made by one widget reaches the
  // others through it.
  LiveModeStore store;
  int toggles = 0;
  QList<qint64> seeks;
  QList<QUrl> retranscribed;
};

TEST_F(LiveReplayPanelTest, TheSliderOnlyForADurationAndTimesInWholeMinutes) {
  // One section serves all the cases, so each load also has to replace what the previous session
  // left behind, including the slider's visibility and range.
  LiveReplaySection section(store, recordingActions(), false, clock);
  struct Case {
    qint64 durationMs;
    qint64 positionMs;
    bool slider;
    const char* time;
  };
  // A negative duration is treated like none and reads 0:00. 870 s is 14 times 60 plus 30, so
  // 14:30; 3660 s stays in minutes as 61:00. The position may equal the duration.
  const Case cases[] = {
      {0, 0, false, "0:00/0:00"},
      {-4000, 0, false, "0:00/0:00"},
      {870'000, 125'000, true, "2:05/14:30"},
      {3'660'000, 3'660'000, true, "61:00/61:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.durationMs);
    loadSession(sessionOfBlocks(2, c.durationMs));
    store.setReplayPositionMs(c.positionMs);
    ASSERT_EQ(section.state(), LiveReplaySection::State::loaded);
    EXPECT_EQ(!section.slider()->isHidden(), c.slider);
    EXPECT_EQ(section.timeLabel()->text(), c.time);
    EXPECT_FALSE(section.playButton()->isHidden());
    EXPECT_FALSE(section.retranscribeButton()->isHidden());
    if (c.slider) {
      EXPECT_EQ(section.slider()->maximum(), c.durationMs);
      EXPECT_EQ(section.slider()->value(), c.positionMs);
    }
  }
  // Loading sessions and setting positions both changed the slider's value, and none of that may
  // be reported as a seek by the user.
  EXPECT_TRUE(seeks.isEmpty());
}

TEST_F(LiveReplayPanelTest, PlaybackMovesTheSliderWithoutSeekingAndADragSeeksWithoutTogglingPlay) {
  loadSession(sessionOfBlocks(4, 20'000));
  LiveReplaySection section(store, recordingActions(), false, clock);
  section.resize(600, 800);
  section.show();
  settle();
  QSlider* slider = section.slider();
  // Kept to compare later: if a position change rebuilt the list, this pointer would no longer
  // match.
  const LiveReplayTranscriptList* list = section.transcriptList();

  store.setReplayPlaying(true);
  EXPECT_EQ(section.playButton()->symbol(), "pause.fill");
  for (qint64 position = 100; position <= 1000; position += 100) store.setReplayPositionMs(position);
  EXPECT_EQ(slider->value(), 1000);
  EXPECT_TRUE(seeks.isEmpty()) << "the engine's own updates never seek";
  EXPECT_EQ(section.transcriptList(), list) << "a position change rebuilds nothing";

  // The user drags the thumb from where it is to three quarters of the track.
  QStyleOptionSlider option;
  // The thumb's place depends on the style, so the style is asked for it. The option is filled in
  // by hand because QSlider's own initStyleOption is protected.
  option.initFrom(slider);
  option.orientation = Qt::Horizontal;
  option.minimum = slider->minimum();
  option.maximum = slider->maximum();
  option.sliderPosition = slider->sliderPosition();
  option.sliderValue = slider->value();
  const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
  // The press has to land on the thumb itself. On the bare track many styles step the value by a
  // page and do not begin a drag.
  QTest::mousePress(slider, Qt::LeftButton, {}, handle.center());
  QTest::mouseMove(slider, QPoint(slider->width() * 3 / 4, handle.center().y()));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, handle.center().y()));
  ASSERT_FALSE(seeks.isEmpty());
  // Three quarters of 20,000 is 15,000. The bounds are wide because the thumb's width and the
  // style's margins shift the exact value.
  EXPECT_GT(seeks.last(), 10'000);
  EXPECT_LT(seeks.last(), 20'000);
  EXPECT_EQ(store.replayPositionMs(), seeks.last());
  // Seeking and playing are separate: the drag called no toggle, and the store still says the
  // session is playing.
  EXPECT_EQ(toggles, 0);
  EXPECT_TRUE(store.replayPlaying());

  // The engine stops at the end of the audio.
  store.setReplayPlaying(false);
  // The symbol follows the store's flag, here changed without any click. The click after it only
  // asks for a toggle; the action decides what happens.
  EXPECT_EQ(section.playButton()->symbol(), "play.fill");
  QTest::mouseClick(section.playButton(), Qt::LeftButton);
  EXPECT_EQ(toggles, 1);
}

TEST_F(LiveReplayPanelTest, ReTranscribeNeedsAudioThatStillExists) {
  QTemporaryDir folder;
  const QString imported = folder.filePath(QStringLiteral("lecture.wav"));
  QFile file(imported);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Four bytes are not playable audio, yet the button is enabled for this file, so what it needs
  // is the file's existence and not its contents.
  file.write("RIFF");
  file.close();
  struct Case {
    const char* name;
    std::optional<QString> audioFile;
    std::optional<QString> importedPath;
    bool enabled;
  };
  // In the first case the manifest names kept audio, but the temporary folder has no such file. A
  // name in the manifest is not enough; the file has to be on disk.
  const Case cases[] = {
      {"kept audio since deleted", QStringLiteral("audio.m4a"), std::nullopt, false},
      {"imported file still there", std::nullopt, imported, true},
      {"imported file gone", std::nullopt, folder.filePath(QStringLiteral("gone.wav")), false},
  };
  LiveReplaySection section(store, recordingActions(), false, clock);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedLiveSession session = sessionOfBlocks(1, 5000);
    // Kept audio is looked for in the session's folder, so the made-up path is replaced by one
    // that exists.
    session.folder = QUrl::fromLocalFile(folder.path());
    session.manifest.audioFile = c.audioFile;
    session.manifest.importedAudioPath = c.importedPath;
    loadSession(session);
    TarnwickPlainButton* button = section.retranscribeButton();
    EXPECT_EQ(button->symbol(), "arrow.triangle.2.circlepath");
    EXPECT_EQ(button->isEnabled(), c.enabled);
    EXPECT_EQ(button->toolTip(), c.enabled ? LiveReplaySection::retranscribeHelp : LiveReplaySection::noAudioHelp);
    // The symbol is the same in both states; the colour, faded to 0.4 when disabled, and the
    // tooltip tell them apart.
    EXPECT_EQ(button->foreground(),
              c.enabled ? Palette::mutedInk().current() : withOpacity(Palette::mutedInk().current(), 0.4));
  }
  // The last case leaves the button disabled, so this click must reach no action.
  QTest::mouseClick(section.retranscribeButton(), Qt::LeftButton);
  EXPECT_TRUE(retranscribed.isEmpty()) << "a disabled button does nothing";
  // Loading a session whose audio exists enables the button again in the same section.
  loadSession([&] {
    LoadedLiveSession session = sessionOfBlocks(1, 5000);
    session.folder = QUrl::fromLocalFile(folder.path());
    session.manifest.importedAudioPath = imported;
    return session;
  }());
  QTest::mouseClick(section.retranscribeButton(), Qt::LeftButton);
  // The action receives the session's folder, not the path of the audio file.
  EXPECT_EQ(retranscribed, QList<QUrl>{QUrl::fromLocalFile(folder.path())});
}

TEST_F(LiveReplayPanelTest, OneColumnInThePanelTwoInAReviewWithAFixedPassageColumn) {
  loadSession(sessionOfBlocks(3, 15'000));
  // The third argument chooses the layout: false gives the single column used in the panel, true
  // the review with its passage column.
  LiveReplaySection column(store, recordingActions(), false, clock);
  column.resize(600, 900);
  column.show();
  settle();
  EXPECT_EQ(column.passageColumn(), nullptr);
  EXPECT_EQ(column.transcriptList()->height(), LiveReplaySection::listHeight);
  // Three blocks hold six segments, so a count of segments would read 6 here.
  EXPECT_EQ(column.header()->countText(), "3 segments") << "blocks, not segments, are counted";
  EXPECT_TRUE(column.header()->copyButton());

  LiveReplaySection review(store, recordingActions(), true, clock);
  review.show();
  // Doubling the width leaves the passage column as it was, so the transcript takes up all of the
  // difference.
  for (const int width : {700, 1400}) {
    review.resize(width, 700);
    settle();
    ASSERT_TRUE(review.passageColumn());
    EXPECT_EQ(review.passageColumn()->width(), LiveReplaySection::passageColumnWidth) << width;
    // The column's left edge is mapped to the review's coordinates, since its own geometry is
    // relative to its direct parent.
    EXPECT_LT(review.transcriptList()->geometry().right(), review.passageColumn()->mapTo(&review, QPoint()).x());
  }
  EXPECT_EQ(review.passageColumn()->findChild<QLabel*>("passageThreadsHeading")->text(), "PASSAGE THREADS");
  EXPECT_FALSE(review.header()->copyButton()) << "the review copies from the overlay's header";
}

TEST_F(LiveReplayPanelTest, TheListHighlightsTheBlockHeardAndCentresItOnlyWhenTheSegmentChanges) {
  const LoadedLiveSession session = sessionOfBlocks(200, 1'000'000);
  loadSession(session);
  // The position is set before the list exists, so the list has to pick its first active row from
  // the store and not from a change signal.
  store.setReplayPositionMs(30 * 5000 + 500);  // inside block 30 as the list appears
  // The segments are grouped before they reach the list. Two segments 2 s apart become one row, so
  // the row index equals the block number used in the positions.
  LiveReplayTranscriptList list(store, recordingActions(),
                                LiveTranscriptBlock::blocks(session.segments, LiveTranscriptBlock::displayWindowMs));
  list.resize(500, LiveReplaySection::listHeight);
  list.show();
  settle();
  EXPECT_EQ(list.activeIndex(), 30);
  EXPECT_TRUE(list.rows().at(30)->isActive());
  EXPECT_EQ(list.scrollTarget(), std::nullopt) << "the first display does not scroll";
  // There are 200 blocks, so fewer than 100 rows shows that the list did not make them all at the
  // start.
  EXPECT_LT(list.rows().size(), 100) << "rows are made as they are needed";

  QScrollBar* bar = list.scrollArea()->verticalScrollBar();
  // Scrolling is finished first so that the bar's value is final. The row's geometry is in the
  // coordinates of the scrolled content; subtracting the bar's value gives its place in the
  // viewport. One pixel is allowed for the rounding when heights are halved.
  const auto centred = [&](qsizetype index) {
    list.finishScrolling();
    const QRect row = list.rows().at(index)->geometry();
    const int middle = row.center().y() - bar->value();
    return std::abs(middle - list.scrollArea()->viewport()->height() / 2) <= 1;
  };

  // The second segment of the same block: the segment changed, so the list comes back to it.
  store.setReplayPositionMs(30 * 5000 + 2500);
  settle();
  ASSERT_TRUE(list.scrollTarget());
  EXPECT_TRUE(centred(30));
  // The list is moved away by hand, then playback goes on for 100 ms inside the same segment. It
  // must stay at 0, or nobody could read elsewhere during playback.
  bar->setValue(0);
  store.setReplayPositionMs(30 * 5000 + 2600);
  settle();
  EXPECT_EQ(bar->value(), 0) << "the same segment does not scroll again";

  // Row 150 may not exist yet at this jump. The list has to make the rows up to it before it can
  // highlight and centre it.
  store.setReplayPositionMs(150 * 5000);
  settle();
  EXPECT_EQ(list.activeIndex(), 150);
  EXPECT_FALSE(list.rows().at(30)->isActive());
  EXPECT_TRUE(centred(150));

  // Before every segment: nothing is heard, nothing is highlighted and the list stays put.
  LoadedLiveSession late = sessionOfBlocks(3, 30'000);
  // Every segment is moved 8 s later, so the first one starts at 8000 ms and both positions used
  // below come before it.
  for (LiveTranscriptSegment& segment : late.segments) {
    segment = LiveTranscriptSegment(segment.id(), segment.startMs() + 8000, segment.endMs() + 8000, segment.text());
  }
  loadSession(late);
  store.setReplayPositionMs(1000);
  LiveReplayTranscriptList early(store, recordingActions(),
                                 LiveTranscriptBlock::blocks(late.segments, LiveTranscriptBlock::displayWindowMs));
  early.show();
  // This second position is set once the list exists, so the list also handles a change that
  // leaves it with no active row. Both optionals stay empty, which is different from pointing at
  // row 0.
  store.setReplayPositionMs(2000);
  settle();
  EXPECT_EQ(early.activeIndex(), std::nullopt);
  EXPECT_EQ(early.scrollTarget(), std::nullopt);
  for (const LiveTranscriptRow* row : early.rows()) EXPECT_FALSE(row->isActive());
}

TEST_F(LiveReplayPanelTest, AClickOnTheThirdRowSeeksToItsBlockAndHighlightsIt) {
  const LoadedLiveSession session = sessionOfBlocks(6, 30'000);
  loadSession(session);
  LiveReplayTranscriptList list(store, recordingActions(),
                                LiveTranscriptBlock::blocks(session.segments, LiveTranscriptBlock::displayWindowMs));
  list.resize(500, 300);
  list.show();
  settle();
  QList<bool> stripes;
  for (const LiveTranscriptRow* row : list.rows()) stripes << row->alternate();
  EXPECT_EQ(stripes, (QList<bool>{true, false, true, false, true, false}));
  // The rows stack 4 apart across the list's width, and again once it is narrower.
  for (const int width : {500, 260}) {
    list.resize(width, 300);
    settle();
    // The 16 pixels are the space left beside the rows, both sides together.
    const int inner = list.scrollArea()->viewport()->width() - 16;
    for (qsizetype i = 0; i < list.rows().size(); ++i) {
      const QRect row = list.rows().at(i)->geometry();
      EXPECT_EQ(row.width(), inner) << width;
      // A narrower row wraps its words onto more lines. Its height must be at least what that
      // width needs, or the text would be cut off.
      EXPECT_GE(row.height(), list.rows().at(i)->heightForWidth(inner)) << width;
      if (i > 0) {
        // QRect::bottom() is the last pixel inside the rectangle, so 1 is added to reach the edge
        // before the gap of 4.
        EXPECT_EQ(row.top(), list.rows().at(i - 1)->geometry().bottom() + 1 + 4) << width;
      }
    }
  }
  list.resize(500, 300);
  settle();
  EXPECT_EQ(list.activeIndex(), 0) << "position 0 is the first segment's start";

  LiveTranscriptRow* third = list.rows().at(2);
  auto* text = third->findChild<QLabel*>(QStringLiteral("text"));
  // The click lands on the label and not on the row. The label takes mouse input for selecting
  // text, so the row still has to learn of a plain click there.
  QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_EQ(seeks, QList<qint64>{10'000});
  // The highlight does not come from the click itself: the seek sets the position to 10,000, the
  // start of block 2, and the list reacts to the store.
  EXPECT_EQ(list.activeIndex(), 2);
  EXPECT_TRUE(third->isActive());
  EXPECT_FALSE(list.rows().at(0)->isActive());

  // Dragging over the words selects them; it does not seek.
  QTest::mousePress(text, Qt::LeftButton, {}, QPoint(2, 4));
  QTest::mouseMove(text, QPoint(60, 4));
  QTest::mouseRelease(text, Qt::LeftButton, {}, QPoint(60, 4));
  EXPECT_EQ(seeks.size(), 1);
  // A click on the row's margin seeks as well.
  QTest::mouseClick(list.rows().at(4), Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(seeks.last(), 20'000);
}

// The panel's parts for each host and phase.
TEST_F(LiveReplayPanelTest, TheSidePanelWhileRecordingShowsTheSessionDividerAndCompactTranscript) {
  store.setPhase(LiveModeStore::Phase::recording);
  store.setSegments({heardSegment(0, QStringLiteral("hello"))});
  // The second flag is the review mode and the third the compact transcript of the sidebar; this
  // panel uses only the third.
  LivePanelView panel(store, recordingActions(), true, false, true, clock);
  ASSERT_TRUE(panel.sessionSection());
  ASSERT_TRUE(panel.divider());
  ASSERT_TRUE(panel.transcriptSection());
  EXPECT_EQ(panel.transcriptSection()->scrollArea(), nullptr) << "the compact list of the sidebar";
  EXPECT_EQ(panel.reviewContent(), nullptr);

  // Stopped, then replaying a saved session: the review takes the transcript's place.
  store.setPhase(LiveModeStore::Phase::idle);
  loadSession(sessionOfBlocks(2, 10'000));
  ASSERT_TRUE(panel.reviewContent());
  EXPECT_EQ(panel.transcriptSection(), nullptr);
  EXPECT_TRUE(panel.sessionSection());
  EXPECT_EQ(panel.reviewContent()->state(), LiveReplaySection::State::loaded);
  EXPECT_FALSE(panel.reviewContent()->passageColumn()) << "one column outside a review";
}

TEST_F(LiveReplayPanelTest, AReviewShowsOnlyTheReviewAndLoadingWinsOverAnEarlierSession) {
  LivePanelView panel(store, recordingActions(), true, true, false, clock);
  EXPECT_EQ(panel.sessionSection(), nullptr);
  EXPECT_EQ(panel.divider(), nullptr);
  EXPECT_EQ(panel.findChild<LiveSessionSection*>(), nullptr);
  // The pointer is kept for the rest of the test: one review object moves from no session to
  // loaded to loading, and is not replaced on the way.
  LiveReplaySection* review = panel.reviewContent();
  ASSERT_TRUE(review);
  EXPECT_EQ(review->state(), LiveReplaySection::State::noSession);
  EXPECT_FALSE(review->noSessionLabel()->isHidden());
  EXPECT_EQ(review->noSessionLabel()->text(), "No session loaded");

  loadSession(sessionOfBlocks(2, 10'000));
  EXPECT_EQ(review->state(), LiveReplaySection::State::loaded);
  ASSERT_TRUE(review->passageColumn());
  // The loaded session is still in the store at this point, so the loading flag has to be checked
  // before the session. The transcript list is removed, not just covered.
  store.setReplayLoading(true);
  EXPECT_EQ(review->state(), LiveReplaySection::State::loading);
  EXPECT_FALSE(review->loadingView()->isHidden());
  EXPECT_TRUE(review->noSessionLabel()->isHidden());
  EXPECT_EQ(review->transcriptList(), nullptr) << "the earlier session is not shown under the loading view";
  EXPECT_EQ(review->loadingView()->findChild<QLabel*>("loadingText")->text(), "Loading replay…");
}

}  // namespace live_replay_panel
