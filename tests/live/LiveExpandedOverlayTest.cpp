/*
 * Drives the expanded live and review card through its widgets and checks what it shows, copies,
 * closes and renames. A test changes the store and reads the overlay's labels and buttons straight
 * afterwards; clicks come back as entries in two lists, since the actions handed to the overlay
 * only record. The same overlay class serves both modes, and the reviewOnly argument decides which
 * controls exist and which store flag closing it lowers. A last test, disabled by default, renders
 * the card to an image.
 */
#include "app/views/Theme.h"
#include "app/views/controls/SymbolGlyph.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "live/LiveModeStore.h"
#include "live/views/LiveExpandedPanelOverlay.h"
#include "live/views/LivePanelView.h"
#include "live/views/LiveReplaySection.h"
#include "support/ManualClockFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace live_expanded_overlay {

// The description has three cases: nullopt leaves the session without an intent, an empty string
// gives it an intent with an empty description, and other text names it. The duration of 125'000
// ms reads 2:05, and the segment that begins at 61'000 ms is stamped 1:01 when copied.
LoadedLiveSession savedSession(const QString& folderName, const QString& documentTitle,
                               std::optional<QString> description = std::nullopt) {
  LoadedLiveSession session;
  session.folder = QUrl::fromLocalFile(QStringLiteral("/sessions/") + folderName);
  session.manifest.id = folderName;
  session.manifest.documentTitle = documentTitle;
  session.manifest.durationMs = 125'000;
  session.segments = {LiveTranscriptSegment(QUuid::createUuid(), 61'000, 62'000, QStringLiteral("saved words"))};
  if (description) session.intent = LiveSessionIntent{*description, {}, QDateTime::currentDateTimeUtc()};
  return session;
}

// The overlay over a store the test fills; the controller's operations are recorded.
class LiveExpandedOverlayTest : public ManualClockTest {
 protected:
  // The lambdas hold the fixture and change nothing in the store, so a click on stop, for example,
  // does not move the phase. Tests must set the state that would follow themselves.
  LivePanelActions recordingActions() {
    LivePanelActions actions;
    actions.start = [this] { calls << QStringLiteral("start"); };
    actions.stop = [this] { calls << QStringLiteral("stop"); };
    actions.revealSessionsFolder = [this] { calls << QStringLiteral("reveal"); };
    actions.renameReplaySession = [this](const QString& name) { renamed << name; };
    return actions;
  }
  // Raises the flag that belongs to the mode before building the overlay, as a presented card
  // would find it. The fixture's manual clock is passed in, so timed looks change only when a test
  // advances it.
  std::unique_ptr<LiveExpandedPanelOverlay> overlay(bool reviewOnly) {
    if (reviewOnly) {
      store.setReviewPresented(true);
    } else {
      store.setExpanded(true);
    }
    auto made = std::make_unique<LiveExpandedPanelOverlay>(store, recordingActions(), reviewOnly, clock);
    made->resize(1200, 800);
    return made;
  }
  static QColor iconColour(const LiveExpandedPanelOverlay& view) { return view.modeIcon()->currentColor(); }

  // The store and both lists outlive the overlays, which are locals of the tests. This matters
  // because destroying an overlay can still report a rename.
  LiveModeStore store;
  QStringList calls;
  QStringList renamed;
};

TEST_F(LiveExpandedOverlayTest, TheCardKeepsWithinItsLimitsAndIsCentred) {
  struct Case {
    QSize area;
    QSize card;
  };
  // The sizes fit the area less 64 in each direction, held between 360 by 420 and 920 by 760. For
  // 400 by 500 that leaves 336 by 436, and the width is raised to 360. For 300 by 300 both sides
  // are raised, so the card is larger than its area.
  for (const Case& c : {Case{{400, 500}, {360, 436}}, Case{{2000, 1200}, {920, 760}}, Case{{1000, 700}, {920, 636}},
                        Case{{300, 300}, {360, 420}}}) {
    EXPECT_EQ(LiveExpandedPanelOverlay::cardSize(c.area), c.card) << c.area.width();
  }
  const auto view = overlay(false);
  view->resize(2000, 1200);
  view->show();
  // Centred: (2000 - 920) / 2 = 540 and (1200 - 760) / 2 = 220.
  EXPECT_EQ(view->cardRect(), QRect(540, 220, 920, 760));
  EXPECT_EQ(view->panel()->parentWidget()->geometry(), view->cardRect());
  EXPECT_TRUE(view->panel()->isEmbedded());
  EXPECT_FALSE(view->panel()->isSidebar());
  EXPECT_FALSE(view->panel()->isReviewOnly());
}

TEST_F(LiveExpandedOverlayTest, TheLiveHeaderFollowsTheSessionFromNewToRecordingToStopping) {
  const auto view = overlay(false);
  store.setElapsedMs(65'000);
  EXPECT_EQ(view->titleLabel()->text(), "New Live session");
  EXPECT_EQ(view->timeLabel()->text(), "1:05");
  // The overlay is not shown in this test, so isVisible() would be false for every child.
  // isHidden() tells whether the control itself was hidden.
  EXPECT_TRUE(view->stopButton()->isHidden());
  EXPECT_TRUE(view->stoppingSpinner()->isHidden());
  EXPECT_EQ(iconColour(*view), Palette::accent());
  EXPECT_EQ(view->modeIcon()->symbol(), "dot.radiowaves.left.and.right");
  // These two belong to the review and are not created for a live card, hence null rather than
  // hidden.
  EXPECT_EQ(view->recordButton(), nullptr);
  EXPECT_EQ(view->titleField(), nullptr);

  store.setPhase(LiveModeStore::Phase::recording);
  EXPECT_EQ(view->titleLabel()->text(), "Recording now");
  EXPECT_FALSE(view->stopButton()->isHidden());
  EXPECT_EQ(view->stopButton()->toolTip(), "Stop Live Mode and save this recording to the Audio panel");
  EXPECT_EQ(iconColour(*view), Palette::systemRed().current());
  QTest::mouseClick(view->stopButton(), Qt::LeftButton);
  EXPECT_EQ(calls, QStringList{"stop"});

  // The click above was only recorded, so the stopping state is set by hand. The phase is still
  // recording here, which shows that the stopping flag takes precedence in the header.
  store.setIsStopping(true);
  EXPECT_EQ(view->titleLabel()->text(), "Stopping and saving…");
  EXPECT_TRUE(view->stopButton()->isHidden());
  EXPECT_FALSE(view->stoppingSpinner()->isHidden());
  EXPECT_EQ(view->stoppingSpinner()->toolTip(), "Stopping Live Mode and saving this recording");
  EXPECT_EQ(view->stoppingSpinner()->size(), QSize(28, 28));

  QTest::mouseClick(view->revealButton(), Qt::LeftButton);
  EXPECT_EQ(calls.last(), "reveal");
  EXPECT_EQ(view->revealButton()->toolTip(), "Reveal Live session folder in File Manager");
  EXPECT_EQ(view->closeButton()->toolTip(), "Close expanded Live Mode");
}

TEST_F(LiveExpandedOverlayTest, AReviewWhileRecordingShowsTheLiveBadgeAndOffersNoRecordOrStop) {
  const auto view = overlay(true);
  EXPECT_EQ(view->timeLabel()->text(), "0:00") << "no session loaded";
  EXPECT_EQ(view->modeIcon()->symbol(), "checkmark.circle.fill");
  EXPECT_EQ(iconColour(*view), Palette::accent());
  EXPECT_FALSE(view->recordButton()->isHidden());
  EXPECT_EQ(view->recordButton()->toolTip(), "Start a live recording while keeping this review open");
  EXPECT_TRUE(view->elapsedBadge()->isHidden());
  EXPECT_EQ(view->stopButton(), nullptr);
  EXPECT_EQ(view->closeButton()->toolTip(), "Close recording review");
  QTest::mouseClick(view->recordButton(), Qt::LeftButton);
  EXPECT_EQ(calls, QStringList{"start"});

  // The two times differ on purpose: the header must keep the 125 s of the saved session while the
  // badge follows the 7 s of the running one.
  store.setReplaySession(savedSession("a", "Cells"));
  store.setPhase(LiveModeStore::Phase::recording);
  store.setElapsedMs(7000);
  EXPECT_EQ(view->timeLabel()->text(), "2:05") << "the reviewed session's duration";
  EXPECT_EQ(iconColour(*view), Palette::systemRed().current());
  EXPECT_FALSE(view->elapsedBadge()->isHidden());
  EXPECT_EQ(view->elapsedBadge()->findChild<QLabel*>("badgeTime")->text(), "0:07") << "the live session's time";
  EXPECT_EQ(view->elapsedBadge()->toolTip(), "Live recording continues while you review this session");
  EXPECT_TRUE(view->recordButton()->isHidden());
}

TEST_F(LiveExpandedOverlayTest, TheBackdropClosesLikeTheCloseControlAndOnlyItsOwnFlag) {
  for (const bool review : {false, true}) {
    for (const bool backdrop : {false, true}) {
      SCOPED_TRACE(testing::Message() << "review " << review << ", backdrop " << backdrop);
      // Both flags are raised again in every round, because the round before lowered one of them.
      // With both up, closing the wrong one is noticed.
      store.setExpanded(true);
      store.setReviewPresented(true);
      const auto view = overlay(review);
      view->show();
      // A click on the card itself closes nothing.
      QTest::mouseClick(view.get(), Qt::LeftButton, {}, view->cardRect().center());
      EXPECT_TRUE(review ? store.reviewPresented() : store.expanded());
      if (backdrop) {
        // In the 1200 by 800 overlay the card is 920 by 736 and starts at (140, 32), so this point
        // lies on the backdrop.
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(5, 5));
      } else {
        QTest::mouseClick(view->closeButton(), Qt::LeftButton);
      }
      // Exactly one flag falls: reviewPresented for a review, expanded for the live card.
      EXPECT_EQ(store.reviewPresented(), !review);
      EXPECT_EQ(store.expanded(), review);
    }
  }
}

TEST_F(LiveExpandedOverlayTest, CopyPutsWhatIsShownOnTheClipboardAndShowsCopiedForOnePointFourSeconds) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // A known text makes an untouched clipboard recognisable, where an empty one could also be the
  // result of copying nothing.
  clipboard->setText(QStringLiteral("before"));
  const auto review = overlay(true);
  review->copyTranscript();
  EXPECT_EQ(clipboard->text(), "before") << "a review without a session copies nothing";
  EXPECT_FALSE(review->transcriptCopied());
  EXPECT_EQ(review->copyButton()->text(), "Copy transcript");

  // Both overlays read the same store, so the review and the live card can be compared over one
  // set of live words.
  const auto live = overlay(false);
  store.setSegments({LiveTranscriptSegment(QUuid::createUuid(), 0, 900, QStringLiteral("   "))});
  store.setLivePartialTranscript(QStringLiteral("\n "));
  live->copyTranscript();
  EXPECT_EQ(clipboard->text(), "before") << "blank blocks copy nothing";

  store.setReplaySession(savedSession("a", "Cells"));
  store.setLivePartialTranscript(QStringLiteral("live words"));
  QTest::mouseClick(review->copyButton(), Qt::LeftButton);
  EXPECT_EQ(clipboard->text(), "[1:01] saved words") << "a review copies its session, never the live words";
  EXPECT_EQ(review->copyButton()->text(), "Copied");
  EXPECT_EQ(review->copyButton()->symbol(), "checkmark");
  EXPECT_EQ(review->copyButton()->foreground(), Palette::accent());
  advance(1.0);
  // The second copy comes 1.0 s after the first. At 1.39 s the copied look still stands, and at
  // 1.41 s it is gone, though a wait restarted here would have lasted until 2.4 s.
  review->copyTranscript();
  advance(0.39);
  EXPECT_TRUE(review->transcriptCopied());
  advance(0.02);
  EXPECT_FALSE(review->transcriptCopied()) << "the first copy's wait ends the copied look";
  EXPECT_EQ(review->copyButton()->text(), "Copy transcript");
  EXPECT_EQ(review->copyButton()->symbol(), "doc.on.doc");
  EXPECT_EQ(review->copyButton()->toolTip(), "Copy transcript with timestamps");
}

TEST_F(LiveExpandedOverlayTest, TheTitleStartsWithTheSessionsNameAndAnEditIsSavedOnReturnAndOnClose) {
  // Only a session without an intent falls back to the document's title. An intent whose
  // description is empty shows an empty field, not Cells.
  const struct {
    std::optional<QString> description;
    const char* shown;
  } cases[] = {{std::nullopt, "Cells"}, {QString(), ""}, {QStringLiteral("Mitosis"), "Mitosis"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    store.setReplaySession(savedSession("a", "Cells", c.description));
    const auto view = overlay(true);
    EXPECT_EQ(view->titleField()->text(), c.shown);
    EXPECT_EQ(view->titleField()->placeholderText(), "Recording title");
    EXPECT_LE(view->titleField()->maximumWidth(), 360);
    // The review ends here without an edit, and the overlay is destroyed at the end of the round.
    // Neither may report a rename.
    store.setReviewPresented(false);
  }
  EXPECT_TRUE(renamed.isEmpty()) << "a title nobody edited is not written back";

  const auto view = overlay(true);
  view->titleField()->selectAll();
  QTest::keyClicks(view->titleField(), QStringLiteral(" Meiosis "));
  QTest::keyClick(view->titleField(), Qt::Key_Return);
  EXPECT_EQ(renamed, QStringList{" Meiosis "}) << "the controller trims it";
  // The recorded rename did not reach the store, which still calls the session Mitosis, so the
  // draft counts as unsaved and closing reports it a second time.
  QTest::mouseClick(view->closeButton(), Qt::LeftButton);
  EXPECT_EQ(renamed, (QStringList{" Meiosis ", " Meiosis "}));

  // Gone with the window rather than closed: the edit is kept all the same.
  auto closing = overlay(true);
  // The field starts from the store's Mitosis with the cursor behind it, so the typed text is
  // appended.
  QTest::keyClicks(closing->titleField(), QStringLiteral(" II"));
  // Destroying the overlay is the only event here: no Return and no close comes before the rename.
  closing.reset();
  EXPECT_EQ(renamed.last(), "Mitosis II");
}

TEST_F(LiveExpandedOverlayTest, ADraftNeverRenamesASessionItWasNotEditedFor) {
  // Opened while the session loads, closed once it is there: its name stays.
  store.setReplayLoading(true);
  {
    const auto view = overlay(true);
    EXPECT_EQ(view->titleField()->text(), "");
    store.setReplayLoading(false);
    store.setReplaySession(savedSession("b", "Genetics", QStringLiteral("Dominance")));
    EXPECT_EQ(view->titleField()->text(), "Dominance") << "filled again for the session loaded";
    // The empty field shown during loading must not count as a draft, or closing would rename
    // Dominance to nothing.
    view->dismiss();
  }
  EXPECT_TRUE(renamed.isEmpty());

  // Edited over an earlier session, which another replaces before the review closes.
  store.setReplaySession(savedSession("a", "Cells", QStringLiteral("Mitosis")));
  const auto view = overlay(true);
  QTest::keyClicks(view->titleField(), QStringLiteral(" revised"));
  // The store goes through the steps of a load: loading, no session, loaded, new session. The
  // draft has to be dropped on the way, and neither the session that leaves nor the one that
  // arrives may be renamed.
  store.setReplayLoading(true);
  store.setReplaySession(std::nullopt);
  store.setReplayLoading(false);
  store.setReplaySession(savedSession("b", "Genetics", QStringLiteral("Dominance")));
  EXPECT_EQ(view->titleField()->text(), "Dominance");
  QTest::mouseClick(view->closeButton(), Qt::LeftButton);
  EXPECT_TRUE(renamed.isEmpty()) << "the edit was Mitosis's, not Dominance's";
}

}  // namespace live_expanded_overlay

namespace live_expanded_overlay {

// The live card while a session records, for a look by eye: TARNWICK_SCREENSHOT names the PNG.
TEST(LiveExpandedOverlayLook, DISABLED_RecordingWithTranscriptAndPassages) {
  // Google Test skips names that begin with DISABLED_ unless it is told to run them too, so an
  // ordinary run writes no image.
  Theme::apply(*qApp, Appearance::dark);
  LiveModeStore store;
  store.setPhase(LiveModeStore::Phase::recording);
  store.setExpanded(true);
  store.setSessionDescription(QStringLiteral("Spectral theorem lecture"));
  store.setSessionGoals({QStringLiteral("Why symmetric matrices have real eigenvalues"),
                         QStringLiteral("How the eigenvectors make an orthonormal basis")});
  QList<LiveTranscriptSegment> segments;
  // Each sentence lasts 2.8 s with 0.3 s of silence after it. The last one ends at 29 * 3100 +
  // 2800 = 92'700 ms, just before the elapsed 94'000 ms set below, so the picture is consistent.
  for (int i = 0; i < 30; ++i) {
    segments << LiveTranscriptSegment(
        QUuid::createUuid(), i * 3100, i * 3100 + 2800,
        QStringLiteral("Sentence %1 about the eigenvalues of a symmetric matrix").arg(i + 1));
  }
  store.setSegments(segments);
  store.setElapsedMs(94'000);
  store.setLivePartialTranscript(QStringLiteral("and so the spectral theorem says"));
  LiveSourceSuggestion suggestion;
  suggestion.id = QUuid::createUuid();
  suggestion.pageIndex = 211;
  suggestion.heading = QStringLiteral("8.3 Symmetric matrices");
  suggestion.snippet = QStringLiteral("A real symmetric matrix has real eigenvalues and orthogonal eigenvectors.");
  store.setSuggestions({suggestion});
  store.setInsightsStatus(QStringLiteral("1 relevant passage found."));
  // The actions are left empty, which is enough here because nothing is clicked.
  LiveExpandedPanelOverlay view(store, {}, false);
  view.resize(1280, 820);
  view.show();
  // No event loop runs in a test, so pending layout and paint events are handled by hand before
  // the grab. Several turns are taken because one event can post another.
  for (int turn = 0; turn < 6; ++turn) QCoreApplication::processEvents();
  // Qt picks the image format from the suffix of the name.
  ASSERT_TRUE(view.grab().save(qEnvironmentVariable("TARNWICK_SCREENSHOT")));
}

}  // namespace live_expanded_overlay
