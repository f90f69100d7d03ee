#include "editing/views/MarkdownLivePreview.h"
#include "support/ManualClockFixture.h"
#include "support/Waiting.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {
class MarkdownLivePreviewTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    preview = std::make_unique<MarkdownLivePreview>();
    preview->resize(500, 400);
    preview->show();
    started = std::make_unique<QSignalSpy>(preview.get(), &MarkdownLivePreview::conversionStarted);
    rendered = std::make_unique<QSignalSpy>(preview.get(), &MarkdownLivePreview::rendered);
  }
  void TearDown() override {
    preview.reset();
    // A conversion still running finishes before the next test.
    QThreadPool::globalInstance()->waitForDone();
    ManualClockTest::TearDown();
  }
  // The wait, and the conversion it starts brought to the screen.
  bool renderAfterWait() {
    // Counted first: a quick conversion may already be on the screen when the clock's advance returns.
    const qsizetype before = rendered->count();
    advance(0.45);
    return waitUntil([&] { return rendered->count() > before; });
  }

  std::unique_ptr<MarkdownLivePreview> preview;
  std::unique_ptr<QSignalSpy> started;
  std::unique_ptr<QSignalSpy> rendered;
};
}  // namespace

TEST_F(MarkdownLivePreviewTest, UpTo150000CharactersAreConvertedAndOneMoreShowsThePausedViewAtOnce) {
  // Characters as the user sees them: an "é" of two code units counts once.
  preview->setSource(QStringLiteral("word ").repeated(29'999) + QStringLiteral("abcde\u0301"));
  EXPECT_FALSE(preview->isPaused());
  ASSERT_TRUE(renderAfterWait());
  EXPECT_EQ(started->count(), 1);

  preview->setSource(QString(150'001, QLatin1Char('a')));
  EXPECT_TRUE(preview->isPaused());
  EXPECT_EQ(preview->pausedView()->findChild<QLabel*>(QStringLiteral("pausedTitle"))->text(),
            "Preview paused for this large document");
  advance(5);
  QCoreApplication::processEvents();
  EXPECT_EQ(started->count(), 1) << "no conversion for a text over the limit";

  // Shortened under the limit: the new text shows 0.45 s later.
  preview->setSource(QStringLiteral("# Short again"));
  EXPECT_FALSE(preview->isPaused());
  ASSERT_TRUE(renderAfterWait());
  EXPECT_TRUE(preview->renderedHtml().contains("<h1>Short again</h1>"));
  EXPECT_TRUE(preview->browser()->toPlainText().contains("Short again"));
}

TEST_F(MarkdownLivePreviewTest, EveryChangeRestartsTheWaitAndOneConversionFollowsTheLast) {
  for (int i = 1; i <= 6; ++i) {
    preview->setSource(QStringLiteral("draft %1").arg(i));
    advance(0.3);
  }
  EXPECT_EQ(started->count(), 0);
  advance(0.15);
  EXPECT_EQ(started->count(), 1);
  ASSERT_TRUE(waitUntil([&] { return rendered->count() == 1; }));
  EXPECT_TRUE(preview->browser()->toPlainText().contains("draft 6"));
}

TEST_F(MarkdownLivePreviewTest, AConversionOvertakenByANewerTextIsDropped) {
  preview->setSource(QStringLiteral("old *text*"));
  advance(0.45);
  ASSERT_EQ(started->count(), 1);
  // The older conversion is under way; a newer text comes before it is back.
  preview->setSource(QStringLiteral("new *text*"));
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
  EXPECT_EQ(rendered->count(), 0);
  EXPECT_TRUE(preview->renderedHtml().isEmpty());
  ASSERT_TRUE(renderAfterWait());
  EXPECT_TRUE(preview->renderedHtml().contains("new <em>text</em>"));
}

TEST_F(MarkdownLivePreviewTest, RawHtmlInTheTextShowsAsNothingThatRuns) {
  preview->setSource(
      QStringLiteral("<script>alert(1)</script>\n\nHi <img src=x onerror=\"alert(2)\"> **there**\n\n"
                     "[click](javascript:alert(3))"));
  ASSERT_TRUE(renderAfterWait());
  const QString html = preview->renderedHtml();
  for (const char* raw : {"<script", "<img", "onerror"}) EXPECT_FALSE(html.contains(QLatin1String(raw))) << raw;
  EXPECT_TRUE(html.contains("<strong>there</strong>"));
  EXPECT_FALSE(preview->browser()->openLinks()) << "a click follows no link";
  EXPECT_FALSE(preview->browser()->openExternalLinks());
  EXPECT_TRUE(preview->browser()->isReadOnly());
}
