/*
 * Runs the reader page in a real offscreen web engine and checks its find functions, its lock on
 * scripts, its math and its dark colours. A test loads HTML through the fixture, calls the page's
 * window functions as scripts and reads back values or the state of the DOM. Finding puts mark
 * elements into the page, revealing moves the current mark, and clearing takes them out again, so
 * the order of these calls matters within a test. The template tests at the end need no engine and
 * look at the HTML as text.
 */
#include "documents/CodeDriver.h"
#include "documents/ReaderPage.h"
#include "support/PageScripts.h"

#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

// Loads a reader page into an offscreen web page and evaluates scripts in it, waiting for
// the engine's own signals and callbacks.
class ReaderPageTest : public ::testing::Test {
 protected:
  // Each load replaces the view, so no marks or scripts carry over from an earlier page. The
  // prepare step runs before the HTML is set, so that scripts it registers take part in this load.
  void load(const QString& html, const std::function<void(QWebEnginePage*)>& prepare = {}) {
    // A view gives the page a window to lay out in and scroll.
    view_ = std::make_unique<QWebEngineView>();
    view_->resize(800, 600);
    view_->show();
    page_ = view_->page();
    if (prepare) prepare(page_);
    // The spy exists before the load starts, so the signal cannot be missed.
    QSignalSpy finished(page_, &QWebEnginePage::loadFinished);
    page_->setHtml(html, QUrl::fromLocalFile(QStringLiteral("/tmp/reader-test/")));
    ASSERT_TRUE(waitUntil(page_, &QWebEnginePage::loadFinished, [&] { return !finished.isEmpty(); }))
        << "the page never finished loading";
  }

  void loadBody(const QString& body) { load(readerHTMLPage(body)); }

  QVariant run(const QString& script) { return runPageScript(page_, script); }

  // Returns the number of matches that the page's own script reports.
  int find(const QString& query) { return run(QStringLiteral("window.tarnwickFind(%1)").arg(quoted(query))).toInt(); }

  // Builds a JavaScript string literal. Backslashes are doubled first, otherwise the ones added in
  // front of the quotes would be doubled too and the quotes would end the literal.
  static QString quoted(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
  }

  // The view owns its page, so page_ is valid only until the next load makes a new view.
  std::unique_ptr<QWebEngineView> view_;
  QWebEnginePage* page_ = nullptr;
};

TEST_F(ReaderPageTest, FindCountsMatchesAsAReaderExpects) {
  // Letters match without regard to case and accents, a phrase may cross inline elements, and a
  // run of white space equals one space. In "alpha x beta" the single letter is dropped, and two
  // alphas plus two betas make 4. Matches do not overlap, so "aaaa" holds "aa" twice.
  const struct {
    const char* body;
    const char* query;
    int count;
  } cases[] = {
      {"<p>Café and cafe and CAFÉ</p>", "cafe", 3},
      {"<p>The <em>quick</em> brown <a href='#x'>fox</a></p>", "quick brown fox", 1},
      {"<p>one\n   two</p><p>one two</p>", "one two", 2},
      // No phrase: every term of two or more characters, in document order.
      {"<p>alpha beta</p><p>beta gamma alpha</p>", "alpha x beta", 4},
      {"<p>alpha</p>", "x zzz", 0},
      {"<p>word</p><pre><code>word</code></pre><style>.word{}</style><noscript>word</noscript>", "word", 1},
      {"<p>anything</p>", "   ", 0},
      {"<p>aaaa</p>", "aa", 2},
      {"<p>decomposed cafe\u0301 here</p>", "café", 1},
      {"<p>ﬁne Ærø ÉCOLE</p>", "ecole", 1},
  };
  for (const auto& c : cases) {
    loadBody(QString::fromUtf8(c.body));
    EXPECT_EQ(find(QString::fromUtf8(c.query)), c.count) << c.body << " / " << c.query;
    const QString hasCurrent = QStringLiteral("Boolean(document.querySelector('mark.tarnwick-find-current'))");
    EXPECT_EQ(run(hasCurrent).toBool(), c.count > 0) << "the first match is current: " << c.body;
  }
  // A combining mark after the last letter belongs to the mark, so the page shows it highlighted.
  loadBody(QString::fromUtf8("<p>un cafe\u0301 noir</p>"));
  ASSERT_EQ(find("cafe"), 1);
  // The query has no accent, yet the mark must take in the combining accent that follows the "e".
  EXPECT_EQ(run(QStringLiteral("document.querySelector('mark').textContent")).toString(),
            QString::fromUtf8("cafe\u0301"));
}

TEST_F(ReaderPageTest, FindWorksInCodePagesWithoutMatchingLineNumbers) {
  // The "2" occurs once in the code, inside "12". The number of the second line would make it two
  // if line numbers were searched.
  const CodeDriver driver(
      {.text = "def load(path):\n    return open(path)\n\nx = 12\n", .title = "a.py", .extension = "py"});
  load(driver.webDocument()->html);
  EXPECT_EQ(find("return open(path)"), 1) << "a phrase across coloured tokens";
  EXPECT_EQ(find("path"), 2);
  EXPECT_EQ(find("2"), 1) << "line numbers are not text";
}

TEST_F(ReaderPageTest, RevealMovesToTheMatchModuloTheCount) {
  // Two hundred paragraphs between the matches put them screens apart, so a reveal has to scroll
  // for the match to be visible.
  const QString filler = QStringLiteral("<p>filler text</p>").repeated(200);
  loadBody(QStringLiteral("<p>needle one</p>") + filler + QStringLiteral("<p>needle two</p>") + filler +
           QStringLiteral("<p id='last'>needle three</p>"));
  ASSERT_EQ(find("needle"), 3);
  const QString currentText =
      QStringLiteral("document.querySelector('mark.tarnwick-find-current').parentElement.textContent");
  const QString currentVisible = QStringLiteral(
      "(() => { const r = document.querySelector('mark.tarnwick-find-current').getBoundingClientRect();"
      " return r.top >= 0 && r.bottom <= window.innerHeight; })()");
  EXPECT_EQ(run(currentText).toString(), "needle one");

  // Indexes start at 0 and wrap around the count of 3, while the returned ordinal starts at 1: 5
  // leaves 2 and gives the third match, -1 also wraps to the third, and 3 wraps to the first.
  const struct {
    int index;
    int ordinal;
    const char* block;
  } cases[] = {{5, 3, "needle three"}, {1, 2, "needle two"}, {-1, 3, "needle three"}, {3, 1, "needle one"}};
  for (const auto& c : cases) {
    EXPECT_EQ(run(QStringLiteral("window.tarnwickRevealFind(%1)").arg(c.index)).toInt(), c.ordinal) << c.index;
    EXPECT_EQ(run(currentText).toString(), c.block) << c.index;
    // The current mark has to move and not pile up, so exactly one element carries the class.
    EXPECT_EQ(run(QStringLiteral("document.querySelectorAll('mark.tarnwick-find-current').length")).toInt(), 1);
    EXPECT_TRUE(run(currentVisible).toBool()) << "revealed match scrolled into view, index " << c.index;
  }
  run(QStringLiteral("window.tarnwickRevealFind(2)"));
  EXPECT_GT(run(QStringLiteral("window.scrollY")).toDouble(), 1000.0) << "the last match is far down the page";

  run(QStringLiteral("window.tarnwickClearFind()"));
  // After clearing there is nothing to reveal, and 0 cannot be confused with an ordinal.
  EXPECT_EQ(run(QStringLiteral("window.tarnwickRevealFind(0)")).toInt(), 0) << "no marks, no ordinal";
}

TEST_F(ReaderPageTest, RevealByContextPicksTheBlockSharingMostWords) {
  // The first context shares three words with the second paragraph alone, and "prison" occurs only
  // in the third. When no block shares a word, the first match is taken.
  loadBody(
      QStringLiteral("<p>The cell wall of plants</p><p>The cell membrane controls transport of ions</p>"
                     "<p>A prison cell</p>"));
  ASSERT_EQ(find("cell"), 3);
  EXPECT_EQ(run(QStringLiteral("window.tarnwickRevealFindContext('membrane transport ions')")).toInt(), 2);
  EXPECT_EQ(run(QStringLiteral("window.tarnwickRevealFindContext('prison')")).toInt(), 3);
  EXPECT_EQ(run(QStringLiteral("window.tarnwickRevealFindContext('nothing shared')")).toInt(), 1);
  run(QStringLiteral("window.tarnwickClearFind()"));
  EXPECT_EQ(run(QStringLiteral("window.tarnwickRevealFindContext('cell')")).toInt(), 0);
}

TEST_F(ReaderPageTest, ClearingRestoresTheOriginalText) {
  loadBody(QStringLiteral("<p id='p'>Some <b>bold words</b> and more words here</p>"));
  // The snapshot also counts the child nodes, because marking splits text nodes and innerHTML
  // looks the same whether or not they have been joined again.
  const QString snapshot = QStringLiteral(
      "(() => { const p = document.getElementById('p'); return p.innerHTML + '|' + p.childNodes.length; })()");
  const QString before = run(snapshot).toString();
  ASSERT_EQ(find("words"), 2);
  ASSERT_EQ(find("bold words and"), 1) << "a new find replaces the earlier marks";
  // The phrase runs from inside the bold element into the text after it. A mark cannot straddle
  // that border, so the single match needs two elements.
  EXPECT_EQ(run(QStringLiteral("document.querySelectorAll('mark').length")).toInt(), 2)
      << "one match split over two elements";
  run(QStringLiteral("window.tarnwickClearFind()"));
  EXPECT_EQ(run(snapshot).toString(), before);
}

TEST_F(ReaderPageTest, ScriptsInTheBodyNeverRunButInsertedHeadScriptsDo) {
  // Three ways to run code from the body are tried: a script element, the error handler of an
  // image that does not exist, and a link with a script address. Each would leave a different word
  // in the same variable.
  const QString body = QStringLiteral(
      "<p>text</p><script>window.__ran = 'script';</script>"
      "<img src='missing.png' onerror=\"window.__ran = 'handler'\">"
      "<a id='link' href=\"javascript:window.__ran = 'link'\">x</a>");
  QString html = readerHTMLPage(body);
  // The count matters below: a script goes in after each of the two style elements, so the
  // inserted counter must end at 2.
  ASSERT_EQ(html.count(QStringLiteral("</style>")), 2);
  // What the assistant's message pages do: a script after each style element.
  html.replace(QStringLiteral("</style>"),
               QStringLiteral("</style><script>window.__inserted = (window.__inserted || 0) + 1;</script>"));
  // The document view's own bridge comes as a user script; the lock must not stop it.
  load(html, [](QWebEnginePage* page) {
    QWebEngineScript bridge;
    bridge.setSourceCode(QStringLiteral("window.__bridge = 'ready';"));
    bridge.setInjectionPoint(QWebEngineScript::DocumentReady);
    // The main world is the one the page's own scripts run in, so a variable set there can be read
    // back through window.
    bridge.setWorldId(QWebEngineScript::MainWorld);
    page->scripts().insert(bridge);
  });
  run(QStringLiteral("document.getElementById('link').click()"));
  // String() turns a variable that was never set into the text "undefined", which can be compared.
  EXPECT_EQ(run(QStringLiteral("String(window.__ran)")).toString(), "undefined");
  EXPECT_EQ(run(QStringLiteral("window.__inserted")).toInt(), 2);
  // The page's own find script must be running too, so the lock has not simply turned scripts off.
  EXPECT_EQ(run(QStringLiteral("typeof window.tarnwickFind")).toString(), "function");
  EXPECT_EQ(run(QStringLiteral("window.__bridge")).toString(), "ready");
}

TEST_F(ReaderPageTest, MathIsTypesetAndThePageBecomesReady) {
  // The formula travels as Base64, so its backslashes and braces need no escaping in the
  // attribute.
  const QString tex = QString::fromLatin1(QStringLiteral("x^2 + \\sqrt{y}").toUtf8().toBase64());
  loadBody(QStringLiteral("<p>Inline <span id='m' class='tw-math tw-math-inline' data-tex='%1'>fallback</span></p>"
                          "<div id='d' class='tw-math tw-math-display' data-tex='%1'></div>"
                          "<span id='bad' class='tw-math tw-math-inline' data-tex='%%%'>kept</span>")
               .arg(tex));
  EXPECT_EQ(run(QStringLiteral("document.querySelectorAll('#m .katex').length")).toInt(), 1);
  EXPECT_EQ(run(QStringLiteral("document.querySelectorAll('#d .katex-display').length")).toInt(), 1);
  // The last span's data is not Base64, and its fallback text has to stay.
  EXPECT_EQ(run(QStringLiteral("document.getElementById('bad').textContent")).toString(), "kept");
  // The promise may settle after the script call has returned, so its outcome goes into the title,
  // whose change signal the test can wait for.
  run(QStringLiteral("window.tarnwickFinish().then(() => { document.title = 'ready ' + window.__tarnwickReady; })"));
  EXPECT_TRUE(waitUntil(page_, &QWebEnginePage::titleChanged, [this] { return page_->title() == "ready true"; }))
      << page_->title().toStdString();
}

TEST_F(ReaderPageTest, DarkClassSwitchesThePageBackground) {
  loadBody(QStringLiteral("<p>x</p>"));
  // The colour is read from the root element, the same one that gets the dark class.
  const QString background = QStringLiteral("getComputedStyle(document.documentElement).backgroundColor");
  EXPECT_EQ(run(background).toString(), "rgb(231, 231, 231)");
  run(QStringLiteral("document.documentElement.classList.toggle('tarnwick-dark', true);"));
  EXPECT_EQ(run(background).toString(), "rgb(23, 23, 23)");
}

TEST(ReaderPageTemplate, HeadHoldsItsPartsInOrderWithFontsInline) {
  const QString html = readerHTMLPage(QStringLiteral("<p>body</p>"));
  const QStringList parts = {QStringLiteral("<!DOCTYPE html>"),
                             QStringLiteral("<meta charset=\"utf-8\">"),
                             QStringLiteral("width=device-width, initial-scale=1"),
                             QStringLiteral("<style>"),
                             QStringLiteral("<script>"),
                             QStringLiteral("window.tarnwickFind"),
                             QStringLiteral("<style>"),
                             QStringLiteral("</head>"),
                             QStringLiteral("<p>body</p>"),
                             QStringLiteral("\n  </body>\n</html>")};
  // Each search starts where the last part ended, so a part only counts after its predecessor.
  // That is how the second style entry finds the style element behind the script and not the first
  // one again.
  qsizetype at = 0;
  for (const QString& part : parts) {
    const qsizetype found = html.indexOf(part, at);
    ASSERT_GE(found, 0) << part.toStdString() << " missing or out of order";
    at = found + part.size();
  }
  EXPECT_TRUE(html.endsWith(QStringLiteral("<p>body</p>\n  </body>\n</html>")));
  // The template closes the body but never opens it, because an HTML parser opens one by itself.
  EXPECT_FALSE(html.contains(QStringLiteral("<body")));
  EXPECT_TRUE(ReaderPage::mathStylesheet().contains(QStringLiteral("data:font/woff2;base64,")));
  // A relative font address would need a file beside the page, so the fonts have to be inside the
  // stylesheet as data.
  EXPECT_FALSE(ReaderPage::mathStylesheet().contains(QStringLiteral("url(fonts/")));
  EXPECT_FALSE(ReaderPage::mathScript().isEmpty());
}

}  // namespace

TEST(ReaderPageTemplate, TheLocalPolicyGoesFirstIntoTheHead) {
  const QByteArray policyStart =
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self' data: blob:;";
  // The policy goes right behind the opening head tag, whatever its case or attributes: 15 + 6 + 6
  // characters come before it in the first row and 6 + 16 in the second. A header element is no
  // head, so there, as in the bare paragraph, the policy goes to the very front.
  const struct {
    const char* html;
    qsizetype policyAt;  // where the policy must start
  } cases[] = {
      {"<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>x</body></html>", 27},
      {"<html><HEAD lang=\"en\"><title>t</title></HEAD></html>", 22},
      {"<html><body><header>no head here</header></body></html>", 0},
      {"<p>bare</p>", 0},
  };
  for (const auto& c : cases) {
    const QByteArray page = ReaderPage::withLocalResourcesOnly(c.html);
    EXPECT_EQ(page.indexOf(policyStart), c.policyAt) << c.html;
    // The page may grow only by the policy element, which runs from its start to the first closing
    // quote and bracket. Equal sizes show that nothing else was added or dropped.
    EXPECT_EQ(page.size(), qstrlen(c.html) + page.indexOf("\">", c.policyAt) + 2 - c.policyAt) << c.html;
  }
  EXPECT_TRUE(
      ReaderPage::withLocalResourcesOnly(readerHTMLPage("<p>x</p>").toUtf8()).contains("img-src 'self' data: blob:"));
}
