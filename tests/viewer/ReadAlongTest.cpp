#include "ViewerTestSupport.h"
#include "WebViewHarness.h"
#include "documents/PlainTextDriver.h"

#include <gtest/gtest.h>

// The tests sit in the namespace they test, so its names read unqualified without a using-directive
// that would reach the other sources of a unity batch.
namespace WebViewHarness {
namespace {

QString filler(int count) {
  QStringList list;
  for (int i = 0; i < count; ++i) list << QStringLiteral("filler%1").arg(i);
  return list.join(' ');
}

class ReadAlongTest : public ::testing::Test {
 protected:
  void open(const QString& body) {
    view = show(viewport, content(body));
    ASSERT_TRUE(view);
  }

  QVariant call(const QString& script) { return run(*view, script); }
  QString chunk(const QString& text, double fraction = 0) {
    return call(QStringLiteral("window.tarnwickShowKaraokeChunk(%1, %2)").arg(literal(text)).arg(fraction)).toString();
  }
  // The id of the element holding the marked word.
  QString markedIn() {
    return call(
               "(function () { const m = document.querySelector('mark.tarnwick-karaoke-word');"
               " return m ? m.parentElement.id : ''; })()")
        .toString();
  }
  // Selects the text of an element from the page's own world and waits for its report.
  void select(const QString& id) {
    const size_t before = viewport.selections.size();
    run(*view, QStringLiteral("getSelection().selectAllChildren(document.getElementById('%1'))").arg(id), false);
    ASSERT_TRUE(waitUntil(&viewport, &RecordingViewport::changed, [&] { return viewport.selections.size() > before; }));
  }
  // Replaces the page's clock and its scrolling calls in the bridge's world, to see when the
  // read-along asks to scroll.
  void stubClockAndScrolling() {
    call(
        "window.__now = 0; performance.now = function () { return window.__now; };"
        " window.__scrolls = 0;"
        " Element.prototype.scrollIntoView = function () { window.__scrolls += 1; };"
        " window.scrollBy = function () { window.__scrolls += 1; };");
  }
  bool followAt(double now, bool force = false) {
    return call(QStringLiteral("window.__now = %1; window.tarnwickFollowKaraoke(%2)")
                    .arg(now)
                    .arg(force ? "true" : "false"))
        .toBool();
  }
  int scrolls() { return call("window.__scrolls").toInt(); }

  RecordingViewport viewport;
  std::unique_ptr<TarnwickWebDocumentView> view;
};

TEST_F(ReadAlongTest, WordsAreChosenByCharacterWeight) {
  open("<p>a internationalization b</p>");
  const struct {
    const char* fraction;
    const char* word;
  } cases[] = {{"0.5", "internationalization"},  {"0", "a"},  {"1", "b"}, {"0.07", "a"},
               {"0.09", "internationalization"}, {"-2", "a"}, {"7", "b"}, {"'x'", "a"}};
  for (const auto& c : cases) {
    EXPECT_EQ(call(QStringLiteral("window.tarnwickShowKaraoke(%1)").arg(c.fraction)).toString(), c.word) << c.fraction;
  }
  // The chunk form weighs only the chunk's own words.
  EXPECT_EQ(chunk("internationalization b", 0.95), "b");
}

TEST_F(ReadAlongTest, RepeatedPhrasesResolveAtOrAfterThePreviousChunk) {
  open(
      "<p id=\"one\">the quick fox</p><p id=\"two\">jumps over</p><p id=\"three\">the quick fox</p>"
      "<p id=\"four\">and rests</p>");
  const struct {
    const char* chunk;
    const char* markedIn;
  } steps[] = {{"The quick fox", "one"}, {"jumps over", "two"},   {"the quick fox", "three"},
               {"and rests", "four"},    {"jumps, over!", "two"}, {"quick fox", "three"}};
  for (const auto& step : steps) {
    EXPECT_EQ(chunk(step.chunk), QString(step.chunk).split(' ').first().remove(',').toLower()) << step.chunk;
    EXPECT_EQ(markedIn(), step.markedIn) << step.chunk;
  }
  // A chunk of punctuation finds nothing and leaves the word marked.
  EXPECT_EQ(chunk("... — !"), "");
  EXPECT_EQ(markedIn(), "three");
  // Neither does a chunk that is not in the page, but that one clears the mark.
  EXPECT_EQ(chunk("nowhere to be found"), "");
  EXPECT_EQ(markedIn(), "");
  // Clearing puts each marked word's text back as it was: the page was read once.
  EXPECT_EQ(call("window.tarnwickKaraokeStats().scans").toInt(), 1);
  EXPECT_EQ(call("[...document.querySelectorAll('p')].every(p => p.childNodes.length === 1)").toBool(), true);
}

TEST_F(ReadAlongTest, NarrationBeginsAtTheSelectionOrNearestTheMiddle) {
  open("<p id=\"early\">alpha beta gamma</p><p>" + filler(3000) + "</p><p id=\"chosen\">alpha beta gamma</p><p>" +
       filler(3000) + "</p>");
  // Not the selected text: the occurrence nearest the middle of the window, here the top one.
  EXPECT_TRUE(call("window.tarnwickBeginKaraoke('beta gamma')").toBool());
  chunk("beta gamma");
  EXPECT_EQ(markedIn(), "early");

  run(*view, "document.getElementById('chosen').scrollIntoView({block: 'center'})", false);
  select("chosen");
  // Exactly the selected text: the selection, though the same words come earlier.
  EXPECT_TRUE(call("window.tarnwickBeginKaraoke('  Alpha Beta Gamma ')").toBool());
  chunk("alpha beta gamma");
  EXPECT_EQ(markedIn(), "chosen");

  // Another text with the selection on screen: nearest the middle, which is now the selection.
  const size_t reports = viewport.selections.size();
  run(*view, "getSelection().removeAllRanges()", false);
  ASSERT_TRUE(waitUntil(&viewport, &RecordingViewport::changed, [&] { return viewport.selections.size() > reports; }));
  EXPECT_TRUE(call("window.tarnwickBeginKaraoke('alpha beta')").toBool());
  chunk("alpha beta");
  EXPECT_EQ(markedIn(), "chosen");

  // Only non-ASCII letters: no words to look for.
  EXPECT_FALSE(call("window.tarnwickBeginKaraoke('日本語')").toBool());
  EXPECT_FALSE(call("window.tarnwickBeginKaraoke('')").toBool());
}

TEST_F(ReadAlongTest, AChunkOutsideASelectionsNeighbourhoodIsStillFound) {
  // Far more than 10000 characters lie between the early paragraph and the selection.
  open("<p id=\"early\">opening words here</p><p>" + filler(2000) + "</p><p id=\"chosen\">selected words</p>");
  select("chosen");
  EXPECT_TRUE(call("window.tarnwickBeginKaraoke('selected words')").toBool());
  EXPECT_EQ(chunk("opening words here"), "opening");
  EXPECT_EQ(markedIn(), "early");
}

TEST_F(ReadAlongTest, OnlyTextThatIsReadIsScanned) {
  open(
      "<p id=\"p\">one <mark class=\"tarnwick-find-match\">two</mark> three</p>"
      "<style>.x { color: red }</style><script type=\"text/plain\">four five</script>");
  EXPECT_EQ(call("window.tarnwickShowKaraoke(1)").toString(), "three");
  EXPECT_EQ(call("window.tarnwickKaraokeStats().cachedWords").toInt(), 2);
}

TEST_F(ReadAlongTest, TheMarkWrapsTheWordAndClearingRestoresTheText) {
  open("<p id=\"p\">first second third</p>");
  EXPECT_EQ(call("window.tarnwickShowKaraoke(0.5)").toString(), "second");
  EXPECT_EQ(call("document.querySelectorAll('mark.tarnwick-karaoke-word').length").toInt(), 1);
  EXPECT_EQ(call("document.getElementById('p').childNodes.length").toInt(), 3);
  call("window.tarnwickClearKaraoke()");
  EXPECT_EQ(call("document.querySelectorAll('mark').length").toInt(), 0);
  EXPECT_EQ(call("document.getElementById('p').childNodes.length").toInt(), 1);
  EXPECT_EQ(call("document.getElementById('p').textContent").toString(), "first second third");
  EXPECT_FALSE(call("window.tarnwickFollowKaraoke(true)").toBool()) << "nothing marked";
}

TEST_F(ReadAlongTest, AFindInThePageDoesNotLeaveTheHighlightOnStaleText) {
  open("<p id=\"p\">the quick brown fox jumps over the lazy dog</p>");
  EXPECT_TRUE(call("window.tarnwickBeginKaraoke('the quick brown')").toBool());  // scans the page
  // What the page's find does: wrap a match in a mark, splitting the text node.
  run(*view,
      "(function () { const t = document.getElementById('p').firstChild; const r = document.createRange();"
      " r.setStart(t, 4); r.setEnd(t, 9); const m = document.createElement('mark');"
      " m.className = 'tarnwick-find-match'; r.surroundContents(m); })()",
      false);
  EXPECT_EQ(chunk("lazy dog"), "lazy");
  EXPECT_EQ(call("document.querySelector('mark.tarnwick-karaoke-word').textContent").toString(), "lazy");
  EXPECT_EQ(call("window.tarnwickKaraokeStats().scans").toInt(), 2);

  // A find while a word is marked: the text after the mark is split this time.
  EXPECT_EQ(chunk("brown fox"), "brown");
  run(*view,
      "(function () { const t = document.querySelector('mark.tarnwick-karaoke-word').nextSibling;"
      " const r = document.createRange(); r.setStart(t, 5); r.setEnd(t, 10); const m = document.createElement('mark');"
      " m.className = 'tarnwick-find-match'; r.surroundContents(m); })()",
      false);
  EXPECT_EQ(chunk("over the lazy dog", 0.6), "lazy");
  EXPECT_EQ(call("document.getElementById('p').textContent").toString(), "the quick brown fox jumps over the lazy dog");
}

TEST_F(ReadAlongTest, FollowingWaitsAfterTheReaderScrollsOrSelects) {
  open("<p id=\"top\">" + filler(3000) + "</p><p id=\"far\">distant target</p><p>" + filler(3000) + "</p>");
  stubClockAndScrolling();
  ASSERT_EQ(chunk("distant target"), "distant");

  // A wheel turn at t=1000 holds following for 5 s, unless forced.
  call("window.__now = 1000");
  run(*view, "window.dispatchEvent(new WheelEvent('wheel', {deltaY: 40}))", false);
  EXPECT_FALSE(followAt(5999));
  EXPECT_EQ(scrolls(), 0);
  EXPECT_TRUE(followAt(5999, true));
  EXPECT_EQ(scrolls(), 1);
  EXPECT_TRUE(followAt(6001));
  EXPECT_EQ(scrolls(), 2) << "the word is below the band";

  // A selection at t=10000 holds it for 30 s.
  call("window.__now = 10000");
  select("far");
  EXPECT_FALSE(followAt(39999));
  EXPECT_TRUE(followAt(40001));
  EXPECT_EQ(scrolls(), 3);

  // A word already inside the band is left where it is, unless forced.
  run(*view, "document.getElementById('far').scrollIntoView({block: 'center'})", false);
  EXPECT_TRUE(followAt(50000));
  EXPECT_EQ(scrolls(), 3);
  EXPECT_TRUE(followAt(50000, true));
  EXPECT_EQ(scrolls(), 4);
}

TEST_F(ReadAlongTest, FollowingScrollsTheWordIntoView) {
  open("<p>" + filler(3000) + "</p><p id=\"far\">distant target</p><p>" + filler(3000) + "</p>");
  ASSERT_EQ(chunk("distant target"), "distant");
  EXPECT_TRUE(call("window.tarnwickFollowKaraoke(false)").toBool());
  ASSERT_TRUE(waitUntil(&viewport, &RecordingViewport::changed, [&] {
    const QVariantList band = call(
                                  "(function () { const r = document.querySelector('mark.tarnwick-karaoke-word')"
                                  ".getBoundingClientRect(); return [r.top, r.bottom, innerHeight]; })()")
                                  .toList();
    return band.size() == 3 && band[0].toDouble() >= 0.25 * band[2].toDouble() &&
           band[1].toDouble() <= 0.75 * band[2].toDouble();
  })) << "the word never reached the middle of the window";
}
TEST_F(ReadAlongTest, SelectedTextAndChunksReachThePageUnchangedAndRunNothing) {
  open("<p>plain words here</p>");
  const int scriptsBefore = run(*view, "document.scripts.length", false).toInt();
  // What the read-along functions are handed, recorded in the bridge's world.
  call(
      "window.__received = [];"
      " const begin = window.tarnwickBeginKaraoke, chunk = window.tarnwickShowKaraokeChunk;"
      " window.tarnwickBeginKaraoke = function (t) { window.__received.push(t); return begin(t); };"
      " window.tarnwickShowKaraokeChunk = function (t, f) { window.__received.push(t); return chunk(t, f); };"
      " true");
  const QString hostile = QString::fromUtf8(
      "a \"quote\" \\ back 'single' </script><script>window.__ran = 1</script> \u2028 next\u2029"
      " \"); window.__ran = 2; (\" end");
  TestViewportController controller;
  controller.setWebView(view.get());
  controller.beginKaraoke(hostile);
  controller.showKaraoke(1, 1, std::nullopt, std::nullopt, hostile, 0.5, 0.5);
  controller.showKaraoke(1, 1, hostile, std::nullopt, std::nullopt, 0.5, 0);
  ASSERT_TRUE(waitUntil([&] { return call("window.__received.length").toInt() == 3; }));
  EXPECT_EQ(call("window.__received").toList(), QVariantList({hostile, hostile, hostile}));
  EXPECT_EQ(call("typeof window.__ran").toString(), "undefined");
  EXPECT_EQ(run(*view, "typeof window.__ran", false).toString(), "undefined");
  EXPECT_EQ(run(*view, "document.scripts.length", false).toInt(), scriptsBefore);
  controller.setWebView(nullptr);
}

// In a long page shown a window at a time, a share of what is read is a share of the words of the
// pages read, also of pages whose block the page takes in only when asked to keep them shown.
TEST_F(ReadAlongTest, ALongPageReadsAShareOfThePagesRead) {
  QByteArray text;
  for (int i = 0; i < 6000; ++i) text += "Paragraph p" + QByteArray::number(i) + " holds words to read aloud.\n\n";
  const PlainTextDriver plain(text, "long", {}, std::nullopt);
  const WebPageBlocks& blocks = *plain.webDocument()->blocks;
  ASSERT_GT(blocks.blockCount(), 2);
  view = show(viewport, *plain.webDocument());
  ASSERT_TRUE(view);
  const auto markedPage = [&] {
    return call(
               "(function () { const m = document.querySelector('mark.tarnwick-karaoke-word');"
               " const range = m ? null : (CSS.highlights && CSS.highlights.get('tarnwick-karaoke'));"
               " const node = m || (range ? Array.from(range)[0].startContainer.parentElement : null);"
               " const page = node && node.closest('[data-tw-page]');"
               " return page ? Number(page.getAttribute('data-tw-page')) : -1; })()")
        .toInt();
  };
  const int near = 3;
  const int far = blocks.firstPage(blocks.blockCount() - 1) + 1;
  EXPECT_TRUE(run(*view, QStringLiteral("window.tarnwickShowPages(%1, %1)").arg(near), false).toBool());
  EXPECT_EQ(call(QStringLiteral("window.tarnwickShowKaraokeInPages(%1, %1, 0)").arg(near)).toString(), "Paragraph");
  EXPECT_EQ(markedPage(), near);
  EXPECT_EQ(call(QStringLiteral("window.tarnwickShowKaraokeInPages(%1, %1, 1)").arg(near)).toString(), "aloud");
  EXPECT_EQ(markedPage(), near) << "the page's last word, not the next page's";

  EXPECT_FALSE(run(*view, QStringLiteral("window.tarnwickShowPages(%1, %1)").arg(far), false).toBool())
      << "the last block is not in the page yet";
  EXPECT_TRUE(waitUntil([&] {
    return call(QStringLiteral("window.tarnwickShowKaraokeInPages(%1, %1, 0.5)").arg(far)).toString() != "";
  }));
  EXPECT_EQ(markedPage(), far);
}

}  // namespace

}  // namespace WebViewHarness
