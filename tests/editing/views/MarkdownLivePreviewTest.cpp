#include "editing/views/MarkdownLivePreview.h"
#include "editing/views/PreviewTextView.h"
#include "support/ManualClockFixture.h"
#include "support/Waiting.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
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
  EXPECT_TRUE(preview->textView()->toPlainText().contains("Short again"));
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
  EXPECT_TRUE(preview->textView()->toPlainText().contains("draft 6"));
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
  // The view only draws and selects: a link is text, and a click on it selects.
}

TEST_F(MarkdownLivePreviewTest, TheReadersPlaceStaysAndAWidthChangeIsLaidOutAnew) {
  QString text;
  for (int i = 1; i <= 400; ++i) text += QStringLiteral("Paragraph %1 of the long notes.\n\n").arg(i);
  preview->setSource(text);
  ASSERT_TRUE(renderAfterWait());
  PreviewTextView& view = *preview->textView();
  QTextDocument* first = view.document();
  ASSERT_TRUE(first);
  EXPECT_EQ(qRound(first->pageSize().width()), view.layoutWidth()) << "laid out at the width it is shown at";
  QScrollBar& scroller = *view.verticalScrollBar();
  ASSERT_GT(scroller.maximum(), 0);
  scroller.setValue(scroller.maximum() / 2);

  preview->setSource(text + QStringLiteral("One more."));
  ASSERT_TRUE(renderAfterWait());
  EXPECT_NE(view.document(), first);
  EXPECT_NEAR(double(scroller.value()) / scroller.maximum(), 0.5, 0.02) << "no jump to the top";

  // Narrower: laid out again 0.1 s later, at the new width.
  preview->resize(300, 400);
  QCoreApplication::processEvents();
  const qsizetype before = rendered->count();
  advance(0.1);
  ASSERT_TRUE(waitUntil([&] { return rendered->count() > before; }));
  EXPECT_EQ(qRound(view.document()->pageSize().width()), view.layoutWidth());
}

TEST_F(MarkdownLivePreviewTest, AnUnbrokenRunBreaksAnywhereAndTextIsSelectedAndCopied) {
  const struct {
    const char* name;
    QString source;
    QTextOption::WrapMode wrap;
  } cases[] = {
      {"prose", QStringLiteral("Words of an ordinary paragraph.\n"), QTextOption::WrapAtWordBoundaryOrAnywhere},
      {"a pasted hash", QStringLiteral("Hash: ") + QString(20'000, QLatin1Char('f')), QTextOption::WrapAnywhere},
  };
  for (const auto& c : cases) {
    preview->setSource(c.source);
    ASSERT_TRUE(renderAfterWait()) << c.name;
    EXPECT_EQ(preview->textView()->document()->defaultTextOption().wrapMode(), c.wrap) << c.name;
  }

  PreviewTextView& view = *preview->textView();
  view.setFocus();
  QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(QApplication::clipboard()->text().startsWith("Hash: fff"));
  // A double click selects the word under the pointer.
  const QPoint word =
      view.viewport()->rect().topLeft() + QPoint(MarkdownLivePreview::padding + 8, MarkdownLivePreview::padding + 8);
  QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, word);
  EXPECT_EQ(view.selectedText(), "Hash");
}

namespace {
// Where the character at a document position is drawn, in the view's viewport.
QPoint previewPointOf(PreviewTextView& view, int position) {
  QTextDocument& document = *view.document();
  const QTextBlock block = document.findBlock(position);
  const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
  const QPointF origin = document.documentLayout()->blockBoundingRect(block).topLeft();
  const int scrolled = view.verticalScrollBar()->value();
  return QPoint(int(origin.x() + line.cursorToX(position - block.position())) + 3,
                int(origin.y() + line.y() + line.height() / 2) - scrolled);
}

// The first position of the link to `href`.
int previewLinkPosition(const QTextDocument& document, const QString& href) {
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
      if (fragment.fragment().charFormat().anchorHref() == href) return fragment.fragment().position();
    }
  }
  return -1;
}
}  // namespace

TEST_F(MarkdownLivePreviewTest, ALinkIsHandedOnAndAHeadingLinkMovesThePreview) {
  preview = std::make_unique<MarkdownLivePreview>(QUrl::fromLocalFile("/notes/"));
  preview->resize(500, 400);
  preview->show();
  rendered = std::make_unique<QSignalSpy>(preview.get(), &MarkdownLivePreview::rendered);
  QString text = QStringLiteral("See [Beta](beta.md) or [the end](#the-end).\n\n");
  for (int i = 0; i < 80; ++i) text += QStringLiteral("Paragraph %1.\n\n").arg(i);
  text += QStringLiteral("## The end\n\n");
  for (int i = 0; i < 40; ++i) text += QStringLiteral("Closing %1.\n\n").arg(i);
  preview->setSource(text);
  ASSERT_TRUE(renderAfterWait());
  PreviewTextView& view = *preview->textView();
  QSignalSpy links(preview.get(), &MarkdownLivePreview::linkActivated);

  const int beta = previewLinkPosition(*view.document(), "beta.md");
  ASSERT_GE(beta, 0);
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, previewPointOf(view, beta));
  QTest::mouseClick(view.viewport(), Qt::MiddleButton, {}, previewPointOf(view, beta));
  ASSERT_EQ(links.count(), 2);
  EXPECT_EQ(links.at(0).at(0).toString(), "beta.md");
  EXPECT_EQ(links.at(0).at(1).toUrl(), QUrl::fromLocalFile("/notes/"));
  EXPECT_FALSE(links.at(0).at(2).toBool());
  EXPECT_TRUE(links.at(1).at(2).toBool()) << "the middle button asks for a new tab";
  // A drag over the link selects; it does not follow it.
  QTest::mousePress(view.viewport(), Qt::LeftButton, {}, previewPointOf(view, beta));
  QTest::mouseMove(view.viewport(), previewPointOf(view, beta + 3) + QPoint(20, 0));
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, previewPointOf(view, beta + 3) + QPoint(20, 0));
  EXPECT_EQ(links.count(), 2);

  const int end = previewLinkPosition(*view.document(), "#the-end");
  ASSERT_GE(end, 0);
  ASSERT_EQ(view.verticalScrollBar()->value(), 0);
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, previewPointOf(view, end));
  EXPECT_EQ(links.count(), 2) << "a heading of the text itself is the preview's own to show";
  EXPECT_GT(view.verticalScrollBar()->value(), 0);
  const QPoint heading =
      previewPointOf(view, view.document()->find("The end", 0, QTextDocument::FindCaseSensitively).position());
  EXPECT_LT(heading.y(), 40) << "the heading stands at the top";
}
