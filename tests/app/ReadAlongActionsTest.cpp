#include "NarrationHookLog.h"
#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "documents/tabs/DocumentStore.h"
#include "narration/VoiceStore.h"
#include "platform/pdf/views/PdfView.h"
#include "support/ManualClockFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/TestEnvironment.h"
#include "viewer/DocumentViewportController.h"

#include <QDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The read-along highlight and narration from a selected word, on a shown four-page PDF, with
// the narrator and the voice controller stood in for.
class ReadAlongActionsTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    state->setNarrationHooks(narration.hooks());
    PdfFixtureWriter writer;
    for (const char* line : {"First page opens the story.", "Second page crosses rivers and hills.",
                             "Third page: Ophelia reads slowly here.", "Fourth page ends it."}) {
      PdfFixtureWriter::Page page;
      page.texts = {{72, 700, 14, QString::fromLatin1(line)}};
      writer.pages.append(page);
    }
    const QString path = QDir(TestEnvironment::home()).filePath("ReadAlong.pdf");
    writer.write(path);
    state->openTarget(path);
    ASSERT_TRUE(state->documents->driver() && state->documents->driver()->pdfDocument());
    view = std::make_unique<PdfView>();
    view->resize(600, 500);
    view->show();
    view->setDocument(*state->documents->driver()->pdfDocument());
    viewport().setPdfView(view.get());
  }
  void TearDown() override {
    viewport().setPdfView(nullptr);
    viewport().setWebView(nullptr);
    view.reset();
    state.reset();
    ManualClockTest::TearDown();
  }

  static DocumentViewportController& viewport() { return DocumentViewportController::shared(); }
  void loadNarration(std::optional<int> start, std::optional<int> end, bool playing = false,
                     std::optional<QString> selection = std::nullopt) {
    VoicePlaybackSnapshot snapshot;
    snapshot.pageStart = start;
    snapshot.pageEnd = end;
    snapshot.selectionID = selection;
    snapshot.playing = playing;
    state->voiceStore->applySnapshot(snapshot);
  }
  // Selects the first occurrence of `text` on a 0-based page of the view.
  void select(int pageIndex, const QString& text) {
    const PdfPageText* page = view->pageText(pageIndex);
    ASSERT_TRUE(page);
    const qsizetype at = page->text.indexOf(text);
    ASSERT_GE(at, 0) << page->text.toStdString();
    view->setSelection(PdfSelection{{{pageIndex, page->charAt(int(at)), page->charAt(int(at + text.size()))}}});
  }
  QString status() const { return state->statusStore->current(); }
  QString word() const { return state->voiceStore->currentSpokenWord(); }

  NarrationHookLog narration;
  std::unique_ptr<AppState> state;
  std::unique_ptr<PdfView> view;
};

TEST_F(ReadAlongActionsTest, TheHighlightTakesTheLoadedPagesAndGoesOncePausedPlaybackEnds) {
  // Page narration loaded with a start and no end: that page alone.
  loadNarration(2, std::nullopt);
  state->updateKaraokeHighlight();
  EXPECT_EQ(word(), "Second");
  EXPECT_TRUE(viewport().karaokeHighlight().has_value());
  // An end before the start also leaves the start page alone.
  loadNarration(4, 1);
  state->updateKaraokeHighlight();
  EXPECT_EQ(word(), "Fourth");

  // Karaoke chosen again only brings the word into view.
  state->setReadingDisplayMode(ReadingDisplayMode::karaoke);
  EXPECT_EQ(status(), "Revealed current narrated word");

  // Paused 0.2 s before the end counts as finished.
  VoicePlaybackProgressStore& progress = state->voiceStore->playbackProgress();
  progress.setDuration(10);
  progress.setCurrentTime(9.8);
  state->updateKaraokeHighlight();
  EXPECT_EQ(word(), "");
  EXPECT_FALSE(viewport().karaokeHighlight().has_value());
  progress.setCurrentTime(9.7);
  state->updateKaraokeHighlight();
  EXPECT_EQ(word(), "Fourth") << "0.3 s before the end it still plays its part";
}

TEST_F(ReadAlongActionsTest, APagelessSelectionIsLookedForOnItsTargetPageOrElseThePageOne) {
  // What the narrator leaves after a selection without a page: an end, no start.
  state->voiceStore->setTargetSelectionText(QStringLiteral("rivers and hills"));
  state->voiceStore->setTargetSelectionPage(2);
  loadNarration(std::nullopt, 1, false, QStringLiteral("sel"));
  state->updateKaraokeHighlight();
  EXPECT_EQ(word(), "rivers");

  state->voiceStore->setTargetSelectionText(QStringLiteral("opens the story"));
  state->voiceStore->setTargetSelectionPage(std::nullopt);
  state->updateKaraokeHighlight();
  EXPECT_EQ(word(), "opens");

  // Words the page does not hold: no word and no highlight.
  state->voiceStore->setTargetSelectionText(QStringLiteral("nowhere at all"));
  state->updateKaraokeHighlight();
  EXPECT_EQ(word(), "");
  EXPECT_FALSE(viewport().karaokeHighlight().has_value());
}

TEST_F(ReadAlongActionsTest, KaraokeChosenWhileTheSpeedReaderIsOpenClosesIt) {
  state->voiceStore->setDisplayMode(ReadingDisplayMode::orp);
  state->ui->setActiveModal(ActiveModal::speedReader);
  state->setReadingDisplayMode(ReadingDisplayMode::karaoke);
  EXPECT_EQ(state->ui->activeModal(), std::nullopt);
  EXPECT_EQ(state->voiceStore->displayMode(), ReadingDisplayMode::karaoke);
  EXPECT_EQ(status(), "Reading view: Karaoke");
}

TEST_F(ReadAlongActionsTest, AWordInsideLoadedPageNarrationSeeksElseNarrationIsGeneratedFromIt) {
  state->narrateFromSelectedWord();
  EXPECT_EQ(status(), "Select a word to narrate from");
  EXPECT_TRUE(narration.calls.isEmpty());

  select(2, QStringLiteral("Ophelia"));
  const std::optional<SelectionStartPosition> start = viewport().selectionStartPosition();
  ASSERT_TRUE(start);
  ASSERT_EQ(start->pageNumber, 3);
  const QString seek = QStringLiteral("seek 3 %1").arg(start->fraction);
  const QString generate = QStringLiteral("narrate Ophelia reads slowly here. p3");
  const struct {
    const char* name;
    std::optional<int> loadedStart;
    std::optional<int> loadedEnd;
    bool playing;
    bool seekSucceeds;
    QStringList calls;
  } cases[] = {
      {"inside, paused", 3, 4, false, true, {seek, "play/pause", "continue 3"}},
      {"inside, playing", 1, 3, true, true, {seek, "continue 3"}},
      {"a start without an end is that page", 3, std::nullopt, false, true, {seek, "play/pause", "continue 3"}},
      {"outside", 1, 2, false, true, {generate}},
      {"outside, a start without an end", 4, std::nullopt, false, true, {generate}},
      {"an end before the start is the start alone", 4, 2, false, true, {generate}},
      {"nothing loaded", std::nullopt, std::nullopt, false, true, {generate}},
      {"the seek fails", 3, 3, false, false, {seek, generate}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    loadNarration(row.loadedStart, row.loadedEnd, row.playing);
    state->voiceStore->setDisplayMode(ReadingDisplayMode::orp);
    narration.seekSucceeds = row.seekSucceeds;
    narration.calls.clear();
    // Without a text the PDF selection is taken: its page and its text to the page's end.
    state->narrateFromSelectedWord();
    EXPECT_EQ(narration.calls, row.calls);
    EXPECT_EQ(state->voiceStore->displayMode(), ReadingDisplayMode::karaoke);
    if (row.calls.size() > 1 && row.calls.last().startsWith("continue")) {
      EXPECT_EQ(status(), "Narrating from selected word");
    }
  }
}

// The popover's Narrate over a passage speaks that passage and no more: the rest of the page, its
// footnotes and the pages after it are left to G and the continuous toggle. One word is where to
// start reading from.
TEST_F(ReadAlongActionsTest, NarrateOverAPassageSpeaksItAndStopsAtItsEnd) {
  select(2, QStringLiteral("Ophelia"));
  state->narrateSelection(QStringLiteral(" Ophelia reads slowly\nhere. "),
                          QStringLiteral("Ophelia reads slowly here. A footnote follows."), 3);
  EXPECT_EQ(narration.calls, QStringList({"speak Ophelia reads slowly\nhere. p3"}));

  narration.calls.clear();
  state->narrateSelection(QStringLiteral("Ophelia"), QStringLiteral("Ophelia reads slowly here."), 3);
  EXPECT_EQ(narration.calls, QStringList({"narrate Ophelia reads slowly here. p3"}));
}

TEST_F(ReadAlongActionsTest, AWordAfterAPagelessSelectionPlayedIsNarratedAfresh) {
  select(0, QStringLiteral("page"));
  loadNarration(std::nullopt, 1, false, QStringLiteral("sel"));
  state->narrateFromSelectedWord(QStringLiteral("page opens the story."), 1);
  EXPECT_EQ(narration.calls, QStringList({"narrate page opens the story. p1"})) << "no seek in the selection's audio";
}

TEST_F(ReadAlongActionsTest, AWebSelectionIsFoundInThePageTextsAndStartsThePagesReadAlong) {
  viewport().setPdfView(nullptr);
  ScriptLogWebView web;
  viewport().setWebView(&web);
  state->narrateFromSelectedWord(QStringLiteral(" ophelia READS "), 1);
  EXPECT_EQ(narration.calls, QStringList({"narrate Ophelia reads slowly here. p3"}));
  EXPECT_TRUE(web.scripts.contains(
      QStringLiteral("window.tarnwickBeginKaraoke && window.tarnwickBeginKaraoke(\"ophelia READS\");")))
      << web.scripts.join('\n').toStdString();

  // A text the document does not hold is narrated as given, on the given page or the first.
  narration.calls.clear();
  state->narrateFromSelectedWord(QStringLiteral("not in it"), std::nullopt);
  EXPECT_EQ(narration.calls, QStringList({"narrate not in it p1"}));
  viewport().setWebView(nullptr);
}

}  // namespace
