/*
 * Shows live recordings in the real root window, in two tests on one fixture. The first has
 * recordLecture() write a spoken session to disk, opens its directory as a workspace, and goes by
 * mouse from the files tab through the review's transcript and saved passages to its close button.
 * The session must be on disk before the workspace opens, because the test picks its row from the
 * tree once the scan has finished. The second test writes no session: it fills the live store with
 * segments and follows the scroll position of the expanded transcript.
 */
#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/views/RootViewSlots.h"
#include "app/views/Theme.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "documents/tabs/DocumentStore.h"
#include "live/LiveModeController.h"
#include "live/LiveModeStore.h"
#include "live/records/LiveSessionStore.h"
#include "live/views/LiveExpandedPanelOverlay.h"
#include "live/views/LivePanelView.h"
#include "live/views/LiveReplaySection.h"
#include "live/views/LiveReplayTranscriptList.h"
#include "live/views/LiveTranscriptRow.h"
#include "live/views/LiveTranscriptSection.h"
#include "platform/speech/EspeakSynthesizer.h"
#include "progress/HeatmapStore.h"
#include "shell/views/ActivityBarView.h"
#include "shell/views/RootView.h"
#include "shell/views/ViewSlots.h"
#include "support/InWindowFixture.h"
#include "support/ManualAnimationDriver.h"
#include "support/ScopedEnvironment.h"
#include "support/TextPagesDriver.h"
#include "support/Waiting.h"
#include "threads/PassageThreadStore.h"
#include "workspaces/WorkspaceCoordinator.h"
#include "workspaces/records/WorkspaceStore.h"
#include "workspaces/views/WorkspaceFilesView.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace live_review_in_window {

// A recording as live mode leaves one: spoken with espeak-ng into the folder's audio, its
// transcript one segment per sentence at the times the words were spoken, two saved passages.
QUrl recordLecture(const QString& workspace) {
  // Sessions go straight into the workspace directory, so that the recording is among the files
  // the window lists later.
  LiveSessionStore::setSessionsDirectory(QUrl::fromLocalFile(workspace));
  auto created = LiveSessionStore::create(QStringLiteral("Cell Biology, chapter 4"), QString());
  // The ASSERT macros can't be used in a function that returns a value, so a failure is recorded
  // here and an empty URL returned, which the caller asserts on.
  EXPECT_TRUE(created);
  if (!created) return {};
  LiveSessionStore& session = **created;
  const QStringList sentences = {
      QStringLiteral("Today we look at how a cell divides."),
      QStringLiteral("Mitosis begins with prophase, when the chromosomes condense."),
      QStringLiteral("In metaphase they line up along the middle of the spindle."),
      QStringLiteral("Anaphase pulls the sister chromatids apart."),
      QStringLiteral("Telophase and cytokinesis finish the division into two cells."),
      QStringLiteral("Next week we compare this with meiosis."),
  };
  EspeakSynthesizer engine;
  // Spoken as one text, so the word times run on through the whole recording and can serve
  // directly as transcript times.
  const auto speech = engine.synthesize(sentences.join(u' '), QStringLiteral("en-us"), 1.0f);
  EXPECT_TRUE(speech) << (speech ? "" : speech.error().message.toStdString());
  if (!speech) return {};
  QFile audio(QDir(session.folder().toLocalFile()).filePath(QStringLiteral("audio.wav")));
  EXPECT_TRUE(audio.open(QIODevice::WriteOnly));
  audio.write(speech->wavBytes());
  audio.close();
  // Each sentence from its first word's start to its last word's end.
  qsizetype word = 0;
  for (const QString& sentence : sentences) {
    // The words of the text and those the engine timed are matched by count alone. The first
    // sentence has 8 words and takes entries 0 to 7, the second starts at entry 8.
    const qsizetype words = sentence.split(u' ', Qt::SkipEmptyParts).size();
    // If the engine timed fewer words than the text has, this stops before reading past the list,
    // and the remaining sentences get no segment.
    if (word + words > speech->words.size()) break;
    // Word times are in seconds, segment times in whole milliseconds.
    const auto start = qint64(speech->words.at(word).startTime * 1000);
    const auto end = qint64(speech->words.at(word + words - 1).endTime * 1000);
    session.appendTranscript(LiveTranscriptSegment(QUuid::createUuid(), start, end, sentence));
    word += words;
  }
  // Page indices count from 0, so index 83 is reported to the user as p. 84.
  const struct {
    int page;
    const char* heading;
    const char* snippet;
  } passages[] = {{83, "4.2 The phases of mitosis",
                   "Prophase: chromatin condenses into chromosomes, each of two sister chromatids."},
                  {85, "4.3 Cytokinesis", "The cleavage furrow divides the cytoplasm between the two daughter cells."}};
  for (const auto& passage : passages) {
    LiveSourceSuggestion suggestion;
    suggestion.id = QUuid::createUuid();
    suggestion.pageIndex = passage.page;
    suggestion.heading = QString::fromUtf8(passage.heading);
    suggestion.snippet = QString::fromUtf8(passage.snippet);
    session.appendSuggestion(suggestion);
  }
  // A name relative to the session folder, where the audio was written above.
  session.manifest().audioFile = QStringLiteral("audio.wav");
  session.writeManifest();
  // The division is done in double to keep the fraction of a second: 33075 samples at 22050 a
  // second give 1500 ms, where whole-number division would give 1000.
  const auto duration = qint64(double(speech->samples.size()) / speech->sampleRate * 1000);
  session.finish(duration, LiveSessionManifest::Status::stopped);
  return session.folder();
}

// The window as the application builds it, over an empty document area, with the views
// registerRootViews gives.
class LiveReviewInWindowTest : public InWindowTest {
 protected:
  // No document is open at the start, which the first click on a passage's button depends on.
  WindowParts parts() const override { return {.size = {1280, 820}, .documentArea = WindowParts::DocumentArea::empty}; }
};

// With TARNWICK_GALLERY_SCREENSHOT naming "x.png" the window is saved as "x-dark.png" and
// "x-light.png" with the review open halfway through; meant for
// xvfb-run build/bin/test_app -platform xcb --gtest_filter=LiveReviewInWindowTest.*
TEST_F(LiveReviewInWindowTest, ARecordingInTheFilesTabOpensItsReviewOverTheWholeWindow) {
  QTemporaryDir workspace;
  const QString screenshot = qEnvironmentVariable("TARNWICK_GALLERY_SCREENSHOT");
  // Kept beside the pictures, to open in the application too.
  if (!screenshot.isEmpty()) {
    workspace.setAutoRemove(false);
    qInfo().noquote() << "Workspace with the recording:" << workspace.path();
  }
  const QUrl session = recordLecture(workspace.path());
  ASSERT_FALSE(session.isEmpty());
  // Attached before the workspace opens, so that a scan ending early is still counted.
  QSignalSpy scans(state->workspaceCoordinator.get(), &WorkspaceCoordinator::scanFinished);
  state->openTarget(workspace.path());
  ASSERT_TRUE(waitUntil([&] { return !scans.isEmpty(); }));

  QTest::mouseClick(root->activityBar()->button(ActivityBar::Item::files), Qt::LeftButton);
  QCoreApplication::processEvents();
  auto* tree = root->findChild<WorkspaceFileTree*>();
  ASSERT_TRUE(tree);
  // Stays -1 when the tree has no live session, which the assertion below reports before the value
  // is used as a row.
  int row = -1;
  for (int i = 0; i < tree->rows().size(); ++i) {
    if (tree->rows().at(i).item.kind == WorkspaceFileItem::Kind::liveSession) row = i;
  }
  ASSERT_GE(row, 0) << "the recording is listed";
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->rowRect(row).center());
  EXPECT_TRUE(state->liveMode->reviewPresented());
  // The click presents the review before its session is loaded; the widgets below need the loaded
  // session.
  ASSERT_TRUE(waitUntil([&] { return state->liveMode->replaySession().has_value(); }));
  QCoreApplication::processEvents();

  auto* overlay = qobject_cast<LiveExpandedPanelOverlay*>(root->liveOverlay());
  ASSERT_TRUE(overlay) << "the registered card, not the stand-in";
  EXPECT_TRUE(root->findChildren<UnavailablePanel*>().isEmpty());
  EXPECT_TRUE(overlay->isReviewOnly());
  EXPECT_EQ(overlay->geometry(), root->rect()) << "its backdrop covers the whole window";
  EXPECT_EQ(overlay->titleField()->placeholderText(), "Recording title");
  EXPECT_EQ(overlay->titleField()->text(), "Cell Biology, chapter 4");
  LiveReplaySection* review = overlay->panel()->reviewContent();
  ASSERT_TRUE(review && review->slider());
  EXPECT_FALSE(review->slider()->isHidden());
  EXPECT_TRUE(review->retranscribeButton()->isEnabled()) << "its audio is kept";
  ASSERT_TRUE(review->passageColumn());
  EXPECT_EQ(review->passageColumn()->findChild<QLabel*>("passageThreadsHeading")->text(), "PASSAGE THREADS");
  const QList<LiveTranscriptBlock>& blocks = review->transcriptList()->blocks();
  // The six sentences may share blocks, so their number isn't fixed; three are enough for the
  // click on index 2.
  ASSERT_GE(blocks.size(), 3);

  // A click on the third block's row seeks the real player there.
  QTest::mouseClick(review->transcriptList()->rows().at(2), Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(state->liveMode->replayPositionMs(), blocks.at(2).startMs);
  EXPECT_EQ(review->transcriptList()->activeIndex(), 2);

  // A saved passage becomes a thread of the shown document through its own button.
  const auto creates = review->passageColumn()->findChildren<TarnwickPlainButton*>("createPassageThread");
  ASSERT_EQ(creates.size(), 2);
  // With no document open the click gives only a message. The count of exactly one thread after
  // the second click also shows that this one created nothing.
  QTest::mouseClick(creates.first(), Qt::LeftButton);
  EXPECT_EQ(state->statusStore->current(), "Open a document to create Live Mode annotations");
  state->documents->setCurrentDocumentSource("/books/Cell Biology.txt");
  // Ninety pages, so that the passages' page indices, 83 and 85, both exist in the document.
  state->documents->setDriver(std::make_shared<TextPagesDriver>(QStringList(90, "Cells divide."), "Cell Biology"));
  QTest::mouseClick(creates.first(), Qt::LeftButton);
  ASSERT_EQ(state->passageThreads->threads().size(), 1);
  const PassageThread thread = state->passageThreads->threads().first();
  // Either passage may come first among the buttons; the quote is then checked against the page
  // that was found.
  EXPECT_TRUE(thread.pageIndex == 83 || thread.pageIndex == 85) << thread.pageIndex;
  EXPECT_TRUE(thread.quote.startsWith(thread.pageIndex == 83 ? "Prophase:" : "The cleavage furrow"));
  EXPECT_EQ(state->statusStore->current(), "Created passage thread · p." + QString::number(thread.pageIndex + 1));
  EXPECT_EQ(state->passageThreads->selectedThreadId(), thread.id);

  if (!screenshot.isEmpty()) {
    auto& app = *qobject_cast<QApplication*>(QCoreApplication::instance());
    for (const Appearance appearance : {Appearance::dark, Appearance::light}) {
      Theme::apply(app, appearance);
      // Lets the card's entrance and the rows draw; only for the picture.
      QTest::qWait(1200);
      QString path = screenshot;
      path.replace(".png", appearance == Appearance::dark ? "-dark.png" : "-light.png");
      EXPECT_TRUE(window->screen()->grabWindow(window->winId()).save(path)) << path.toStdString();
    }
  }

  // The close control ends the review; nothing was renamed.
  QTest::mouseClick(overlay->closeButton(), Qt::LeftButton);
  EXPECT_FALSE(state->liveMode->reviewPresented());
  EXPECT_EQ(state->liveMode->replaySession()->intent, std::nullopt);
  // Qt's processEvents() doesn't carry out deleteLater(), so the pending deletions are sent
  // explicitly before the overlay is expected to be gone.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(root->liveOverlay());
}

}  // namespace live_review_in_window

namespace live_review_in_window {

// A long recording (200 transcript blocks) shown in the expanded card opens at its newest block,
// then glides to the next one. With TARNWICK_GALLERY_SCREENSHOT naming a file, the window is saved
// there.
TEST_F(LiveReviewInWindowTest, ALongRecordingOpensTheExpandedTranscriptAtItsNewestBlock) {
  ScopedEnvironment env;
  // The glide to a new block is under test, so reduced motion is turned off whatever the
  // surrounding environment says.
  env.set(QStringLiteral("TARNWICK_REDUCE_MOTION"), QStringLiteral("0"));
  // Animation time moves by the advance() calls below, not by waiting.
  ManualAnimationDriver animations;
  // Six seconds apart: each segment is a block of its own.
  const auto spoken = [](int number) {
    // Number 1 runs from 0 to 4000 ms and number 2 from 6000 to 10000, which leaves two seconds of
    // silence between neighbours.
    return LiveTranscriptSegment(QUuid::createUuid(), (number - 1) * 6000, (number - 1) * 6000 + 4000,
                                 QStringLiteral("Block %1 of the lecture on cell division.").arg(number));
  };
  QList<LiveTranscriptSegment> segments;
  for (int number = 1; number <= 200; ++number) segments << spoken(number);
  LiveModeStore& live = *state->liveMode;
  live.setPhase(LiveModeStore::Phase::recording);
  live.setSegments(segments);
  ASSERT_EQ(live.liveTranscriptBlocks().size(), 200);
  live.setExpanded(true);
  animations.advance(1000);
  QCoreApplication::processEvents();

  auto* overlay = qobject_cast<LiveExpandedPanelOverlay*>(root->liveOverlay());
  ASSERT_TRUE(overlay);
  auto* transcript = overlay->findChild<LiveTranscriptSection*>();
  ASSERT_TRUE(transcript && transcript->scrollArea());
  QScrollArea* list = transcript->scrollArea();
  // The scroll range means nothing until the list is visible and has a height.
  ASSERT_TRUE(waitUntil([&] { return transcript->isVisible() && list->viewport()->height() > 0; }));
  QCoreApplication::processEvents();
  QScrollBar* bar = list->verticalScrollBar();
  // Looks up the last row on each call, since the rows change when a block is added. The row is
  // mapped into the viewport's coordinates and must lie wholly inside it; a row cut off at the
  // edge doesn't count.
  const auto newestOnScreen = [&](const QString& text) {
    const LiveTranscriptRow* newest = transcript->rows().last();
    const QRect shown(newest->mapTo(list->viewport(), QPoint(0, 0)), newest->size());
    return newest->text() == text && list->viewport()->rect().contains(shown);
  };
  // Without this, a list too short to scroll would pass the next check with both values at 0.
  ASSERT_GT(bar->maximum(), 0) << "the rows are more than the list shows";
  EXPECT_EQ(bar->value(), bar->maximum()) << "opened at the newest block";
  EXPECT_TRUE(newestOnScreen("Block 200 of the lecture on cell division."));

  segments << spoken(201);
  // The store takes the whole list again, not just the added segment.
  live.setSegments(segments);
  ASSERT_TRUE(waitUntil([&] { return transcript->followAnimation() != nullptr; }))
      << "the next block glides into view once the list has grown";
  // Advancing by the full length of the glide brings it to its end, where the bar must stand at
  // the new maximum, not the one from before block 201.
  animations.advance(LiveTranscriptSection::followDuration.count());
  QCoreApplication::processEvents();
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_TRUE(newestOnScreen("Block 201 of the lecture on cell division."));

  const QString screenshot = qEnvironmentVariable("TARNWICK_GALLERY_SCREENSHOT");
  if (!screenshot.isEmpty()) {
    // This picture is taken in the dark appearance only, and saved under the given name unchanged.
    Theme::apply(*qobject_cast<QApplication*>(QCoreApplication::instance()), Appearance::dark);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->screen()->grabWindow(window->winId()).save(screenshot)) << screenshot.toStdString();
  }
}

}  // namespace live_review_in_window
