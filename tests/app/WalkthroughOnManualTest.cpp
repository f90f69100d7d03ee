/*
 * Runs a walkthrough in a real window over the PDF manual and checks its highlights by counting
 * marked characters. The order matters: the page is rendered first, then its text is checked for
 * the phrases, and then the steps are started. Steps use page numbers from 1, while page text and
 * highlight spans use indexes from 0, so page 10 is index 9.
 */
#include "app/AppState.h"
#include "app/AppStateHolder.h"
#include "app/state/StatusStore.h"
#include "assistant/AgentStore.h"
#include "assistant/records/AgentWalkthroughStep.h"
#include "documents/tabs/DocumentStore.h"
#include "platform/pdf/views/PdfView.h"
#include "shell/views/RootView.h"
#include "shell/views/ViewSlots.h"
#include "support/InWindowFixture.h"
#include "support/Waiting.h"
#include "viewer/DocumentViewportController.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace walkthrough_on_manual {

// The highlighted characters of the find marks on a 0-based page.
int highlightedOnPage(int pageIndex) {
  // A highlight can carry its marks as text spans or as selection ranges, so both are added up.
  // Ends are exclusive: a span from 5 to 9 counts 4 characters.
  int characters = 0;
  for (const PdfHighlight& highlight : DocumentViewportController::shared().findHighlights()) {
    for (const PdfTextSpan& span : highlight.spans) {
      if (span.page == pageIndex) characters += span.end - span.start;
    }
    for (const PdfSelectionRange& range : highlight.selection.ranges) {
      if (range.page == pageIndex) characters += range.end - range.start;
    }
  }
  return characters;
}

class WalkthroughOnManualTest : public InWindowTest {
 protected:
  WindowParts parts() const override {
    return {.size = {1200, 860}, .documentArea = WindowParts::DocumentArea::pdfView};
  }
};

// The window as the application builds it, over the manual: a walkthrough of two steps whose
// phrases come from page 10's table of contents highlights them there, where the reader is. With
// TARNWICK_GALLERY_SCREENSHOT naming a file, the window is saved there showing the second step.
TEST_F(WalkthroughOnManualTest, TwoStepsFromPageTenAreHighlightedOnThatPage) {
  if (!openManual()) GTEST_SKIP() << "octave.pdf is missing: install the Debian package octave-doc";
  // A local copy, because a lambda cannot capture a data member by name.
  PdfView* view = pdfView;
  AppStateHolder::setAppState(state.get());
  state->goToPage(10);
  ASSERT_TRUE(waitUntil([view] { return view->isRenderingComplete(); }));
  const PdfPageText* page = view->pageText(9);
  ASSERT_TRUE(page);
  const QStringList phrases{"Coordinate Transformations", "Mathematical Constants", "Matrix Factorizations",
                            "Specialized Solvers"};
  // Makes a manual with other wording fail here, naming the phrase, rather than later as a
  // puzzling character count.
  for (const QString& phrase : phrases) ASSERT_TRUE(page->text.contains(phrase)) << phrase.toStdString();

  AgentWalkthroughStep first;
  first.title = "Where the coordinates are";
  first.say = "Chapter 17 ends with coordinate transformations and constants.";
  first.page = 10;
  first.show = phrases.mid(0, 2);
  AgentWalkthroughStep second;
  second.title = "Then linear algebra";
  second.say = "Chapter 18 covers factorizations and solvers.";
  second.page = 10;
  second.show = phrases.mid(2, 2);
  state->startWalkthrough({first, second}, 0);
  EXPECT_EQ(state->agent->activeHighlights(), phrases.mid(0, 2));
  EXPECT_EQ(state->agent->reflexSourceLabel(), "Where the coordinates are · p.10");
  EXPECT_EQ(DocumentViewportController::shared().currentPageNumber(), 10) << "the view stays where the reader is";
  // Spaces count too: 26 + 22 = 48 characters, which is one occurrence of each phrase.
  EXPECT_EQ(highlightedOnPage(9), phrases[0].size() + phrases[1].size());

  // The index is set separately from showing the step, so the two calls must name the same step.
  state->agent->setShowWalkthroughIndex(1);
  state->showWalkthroughStep(second);
  EXPECT_EQ(state->agent->activeHighlights(), phrases.mid(2, 2));
  EXPECT_EQ(state->statusStore->current(), "Walkthrough step · p.10");
  // 21 + 19 = 40 characters, so the 48 of the first step must be gone and not added to.
  EXPECT_EQ(highlightedOnPage(9), phrases[2].size() + phrases[3].size());
  EXPECT_EQ(state->agent->beatActionLog().size(), 2);
  // Changing the highlights can call for new drawing, so rendering and pending events are finished
  // before the window is grabbed.
  ASSERT_TRUE(waitUntil([view] { return view->isRenderingComplete(); }));
  QCoreApplication::processEvents();

  const QString screenshot = qEnvironmentVariable("TARNWICK_GALLERY_SCREENSHOT");
  if (!screenshot.isEmpty()) {
    // Qt picks the image format from the suffix of the file name.
    window->grab().save(screenshot);
    std::printf("wrote %s\n", qPrintable(screenshot));
  }
}

}  // namespace walkthrough_on_manual
