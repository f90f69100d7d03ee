/*
 * Captures web pages into a workspace and checks the saved HTML, the JSON sidecar beside it, the
 * log and the errors. Pages come either from a local fake server, through capture(), or as markup
 * given straight to extractArticle() or writeCapture(), which skip the download. A saved capture
 * lands in web/, in a folder named after the title, as v1, v2 and so on, and existingCapture()
 * finds it again through the address in its sidecar. Replies must be queued before the capture
 * that asks for them. The clock moves only when a test advances it, so times can be compared
 * exactly.
 */
#include "CaptureWorkspace.h"

#include "base/InternetDateTime.h"
#include "support/FakeHttpServer.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

const QString kOctavePage = QStringLiteral("/usr/share/doc/octave/octave.html/Basic-Vectorization.html");

// The extra markup goes inside the article, after 520 letters of filler, so it is part of what
// gets extracted. The title is inserted unescaped.
QByteArray html(const QString& title, const QString& extra = {}) {
  return ("<html><head><title>" + title + "</title></head><body><article><p>" + QString(520, 'z') + "</p>" + extra +
          "</article></body></html>")
      .toUtf8();
}

class WebArticleCaptureServiceTest : public CaptureWorkspace {
 protected:
  QUrl address(const QString& path) const { return QUrl(server.baseUrl().toString() + path); }
  // Runs an event loop until the coroutine is done, so a test can treat the capture as an ordinary
  // call.
  WebArticleCaptureResult capture(const QUrl& url) { return QCoro::waitFor(captures.capture(url, root())); }
  WebArticleCaptureResult captureServed(const QString& path, ScriptedReply reply) {
    server.enqueue(path, std::move(reply));
    return capture(address(path));
  }
  static ScriptedReply page(const QByteArray& body, const QByteArray& type = "text/html") { return {200, body, type}; }
  // A missing or malformed sidecar gives an empty object, so the checks on its keys fail without a
  // crash.
  QJsonObject sidecar(const QString& relative) const { return QJsonDocument::fromJson(read(path(relative))).object(); }

  FakeHttpServer server;
  HttpClient http;
  // Declared after the client it points to, so it is destroyed before it.
  WebArticleCaptureService captures{&http, &clock};
};

}  // namespace

TEST_F(WebArticleCaptureServiceTest, CapturesAManualPageWithItsSidecarAndLog) {
  QFile manual(kOctavePage);
  ASSERT_TRUE(manual.open(QIODevice::ReadOnly)) << "octave-doc is installed by scripts/setup";
  // Queued under the path alone: the request below adds a query, and the server still finds this
  // reply.
  server.enqueue("/doc/vectorize.html", page(manual.readAll(), "text/html; charset=utf-8"));
  const WebArticleCaptureResult captured = capture(address("/doc/vectorize.html?token=abc"));
  ASSERT_TRUE(captured) << captured.error().message.toStdString();

  // The title in lower case, with each run of spaces, dots and brackets turned into one hyphen and
  // none left at the end: "7.3.0))" becomes 7-3-0.
  const QString folder = "web/basic-vectorization-gnu-octave-version-7-3-0/";
  EXPECT_EQ(webFiles(), (QStringList{"basic-vectorization-gnu-octave-version-7-3-0/v1.html",
                                     "basic-vectorization-gnu-octave-version-7-3-0/v1.json"}));
  EXPECT_EQ(captured->fileURL, QUrl::fromLocalFile(path(folder + "v1.html")));
  EXPECT_EQ(captured->title, "Basic Vectorization (GNU Octave (version 7.3.0))");
  EXPECT_TRUE(captured->readableHTML.startsWith("<body")) << "no article element: the body is the article";
  EXPECT_TRUE(captured->readableHTML.contains(server.baseUrl().toString() + "/doc/Broadcasting.html"))
      << "links are absolute";

  const QJsonObject meta = sidecar(folder + "v1.json");
  // QJsonObject returns its keys sorted, so this list is alphabetical, whatever order they were
  // written in.
  EXPECT_EQ(meta.keys(), (QStringList{"capturedAt", "extractor", "sourceURL", "title", "version"}));
  EXPECT_EQ(meta["sourceURL"].toString(), address("/doc/vectorize.html?token=abc").toString())
      << "the sidecar keeps the whole address, which the lookup needs";
  EXPECT_EQ(meta["version"].toInt(), 1);
  EXPECT_EQ(meta["extractor"].toString(), "dom-article-v1");
  EXPECT_EQ(meta["capturedAt"].toString(), InternetDateTime::toText(clock.wallNow()));
  // The page carries the same capture time as the sidecar, in a meta element.
  EXPECT_TRUE(read(path(folder + "v1.html")).contains(("content=\"" + meta["capturedAt"].toString() + "\"").toUtf8()));

  const RecordedRequest request = server.requests().first();
  EXPECT_EQ(request.header("User-Agent"), "Mozilla/5.0 (Macintosh; Intel Mac OS X) Tarnwick/0.2");
  EXPECT_EQ(request.header("Accept"), "text/html,application/xhtml+xml");

  const QStringList messages = logMessages();
  ASSERT_EQ(messages.size(), 5) << messages.join('\n').toStdString();
  // Log lines replace the whole query with "?…", so the token shows neither here nor in the
  // extract line.
  const QString shown = address("/doc/vectorize.html").toString() + "?…";
  EXPECT_EQ(messages[0], "direct_fetch_start url=" + shown);
  EXPECT_EQ(messages[1], QString("direct_fetch_response status=200 bytes=%1").arg(manual.size()));
  EXPECT_TRUE(messages[2].startsWith("extract_start source=" + shown + " html_chars="));
  EXPECT_TRUE(messages[3].startsWith("extract_candidate tag=body id= classes= text_chars="));
  // The title is 48 characters long, and the byte count is that of the finished file on disk, not
  // of the download.
  EXPECT_EQ(messages[4], QString("capture_saved title_chars=48 bytes=%1 path=%2")
                             .arg(QFileInfo(path(folder + "v1.html")).size())
                             .arg(path(folder + "v1.html")));
  EXPECT_FALSE(read(path(".tarnwick/logs/web-capture.log")).contains("abc")) << "a token in the query is not logged";
  for (const QString& line : logLines()) {
    // Each line starts with its time, which ends at the first space.
    EXPECT_TRUE(InternetDateTime::fromText(line.section(' ', 0, 0))) << line.toStdString();
  }
}

TEST_F(WebArticleCaptureServiceTest, RejectedStatusesTellABrowserChallengeApart) {
  struct Case {
    int status;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QString message;
    bool challenge;
  };
  // A challenge needs the header with the value "challenge", and letter case matters in neither
  // name nor value. A 403 without the header is a plain refusal, and so is a 503 whose header says
  // "managed".
  const QList<Case> cases = {
      {403,
       {{"CF-Mitigated", "Challenge"}},
       "The website blocked direct capture with a browser challenge (HTTP 403)",
       true},
      {403, {}, "The website returned HTTP 403", false},
      {503, {{"cf-mitigated", "managed"}}, "The website returned HTTP 503", false},
  };
  for (const Case& c : cases) {
    const WebArticleCaptureResult result =
        captureServed("/blocked", {c.status, html("Blocked"), "text/html", c.headers});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, c.message);
    EXPECT_EQ(result.error().httpStatus, c.status);
    EXPECT_EQ(result.error().browserChallenge, c.challenge);
    EXPECT_EQ(logMessages().last(), QString("direct_fetch_rejected status=%1 browser_challenge=%2")
                                        .arg(c.status)
                                        .arg(c.challenge ? "true" : "false"));
  }
  // None of the three rejections got as far as making the folder.
  EXPECT_FALSE(QDir(path("web")).exists());
}

TEST_F(WebArticleCaptureServiceTest, NetworkFailuresArriveUnchangedAfterOneLogLine) {
  // Nothing is expected to listen on port 1 of the local machine, so the connection is refused at
  // once and no response line is logged.
  const QUrl closed("http://127.0.0.1:1/nothing");
  const WebArticleCaptureResult result = capture(closed);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "The server refused the connection.");
  EXPECT_EQ(logMessages(), QStringList{"direct_fetch_start url=http://127.0.0.1:1/nothing"});
}

TEST(CaptureDecoding, TriesTheHttpCharsetThePagesOwnThenUtf8ThenLatin1) {
  const QString russian = QStringLiteral("Привет, мир");
  const QByteArray cp1251 = QStringEncoder("windows-1251").encode(russian);
  // Qt can encode windows-1251 only when built with support for it. Without that the bytes would
  // be empty, and every contains() below would test nothing useful.
  ASSERT_FALSE(cp1251.isEmpty());
  const QByteArray metaPage = "<html><head><meta charset=\"windows-1251\"></head><body>" + cp1251 + "</body></html>";
  const QByteArray equivPage =
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\"><p>" + cp1251 + "</p>";
  auto decoded = [](const QByteArray& body, const QByteArray& type) {
    HttpResponse response;
    response.headers = {{"Content-Type", type}};
    return WebArticleCaptureService::decodeHTML(body, response).value_or("<none>");
  };
  EXPECT_TRUE(decoded(metaPage, "text/html").contains(russian));
  EXPECT_TRUE(decoded(equivPage, "text/html").contains(russian));
  // These bytes have no markup around them, so only the HTTP header can name the charset, here in
  // capitals.
  EXPECT_TRUE(decoded(cp1251, "text/html; charset=WINDOWS-1251").contains(russian));
  // An unknown charset name falls through to UTF-8, and bytes that are not UTF-8 to Latin-1.
  EXPECT_EQ(decoded("caf\xc3\xa9", "text/html; charset=x-unheard-of"), "café");
  // In UTF-8 the byte e9 opens a three-byte sequence, which is cut off here, so decoding falls
  // back to Latin-1, where e9 is é.
  EXPECT_EQ(decoded("caf\xe9", "text/html"), "café");
  // One byte over the limit gives no text at all, not a shortened page.
  EXPECT_EQ(decoded(QByteArray(WebArticleCaptureService::maximumBodyBytes + 1, 'a'), "text/html"), "<none>");
}

TEST_F(WebArticleCaptureServiceTest, AWindows1251PageDeclaredOnlyInItsMarkupIsCapturedReadably) {
  const QString text = QStringLiteral("Съешь же ещё этих мягких французских булок. ").repeated(14);
  const QByteArray body = "<html><head><meta charset=windows-1251><title>" +
                          QStringEncoder("windows-1251").encode(QStringLiteral("Булки")) +
                          "</title></head><body><article>" + QStringEncoder("windows-1251").encode(text) +
                          "</article></body></html>";
  const WebArticleCaptureResult captured = captureServed("/ru", page(body, "text/html"));
  ASSERT_TRUE(captured) << captured.error().message.toStdString();
  EXPECT_EQ(captured->title, "Булки");
  // Folder names keep letters of other scripts and only lower their case.
  EXPECT_EQ(webFiles(), (QStringList{"булки/v1.html", "булки/v1.json"}));
  // The saved file is UTF-8 whatever the page was served in. The text is trimmed because repeat()
  // leaves a space at its end.
  EXPECT_TRUE(QString::fromUtf8(read(captured->fileURL.toLocalFile())).contains(text.trimmed()));
}

TEST_F(WebArticleCaptureServiceTest, NumbersCapturesFromTheLowestFreeNumber) {
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(captureServed("/hello", page(html("Hello, World!"))));
  EXPECT_EQ(webFiles(),
            (QStringList{"hello-world/v1.html", "hello-world/v1.json", "hello-world/v2.html", "hello-world/v2.json"}));
  EXPECT_EQ(sidecar("web/hello-world/v2.json")["version"].toInt(), 2);

  // Only the page file goes and v1.json stays behind. Number 1 still counts as free, so it is the
  // page that decides, and the old sidecar is written over.
  QFile::remove(path("web/hello-world/v1.html"));
  const WebArticleCaptureResult again = captureServed("/hello", page(html("Hello, World!")));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->fileURL.fileName(), "v1.html");
  EXPECT_EQ(sidecar("web/hello-world/v1.json")["version"].toInt(), 1);
}

TEST_F(WebArticleCaptureServiceTest, CapturesStartedTogetherClaimDifferentNumbers) {
  server.enqueue("/a", page(html("Same Title")));
  server.enqueue("/b", page(html("Same Title")));
  auto first = captures.capture(address("/a"), root());
  // Both captures are under way before either is waited for, so both look for a free number in the
  // same folder. Which one gets v1 is left open; the test asks only that they differ.
  auto second = captures.capture(address("/b"), root());
  const WebArticleCaptureResult one = QCoro::waitFor(first);
  const WebArticleCaptureResult two = QCoro::waitFor(second);
  ASSERT_TRUE(one && two);
  EXPECT_NE(one->fileURL, two->fileURL);
  EXPECT_EQ(webFiles(),
            (QStringList{"same-title/v1.html", "same-title/v1.json", "same-title/v2.html", "same-title/v2.json"}));
}

TEST_F(WebArticleCaptureServiceTest, FindsTheLatestCompleteCaptureOfTheExactAddress) {
  EXPECT_FALSE(captures.existingCapture(QUrl("https://a.org/x"), root()));
  EXPECT_FALSE(QDir(path("web")).exists()) << "looking creates nothing";

  const QString article = QString::fromUtf8(html("Older"));
  ASSERT_TRUE(captures.extractArticle(article, QUrl("https://a.org/x"), root()));
  // Gives each capture its own time, since the latest is chosen by the time in the sidecar and the
  // clock would otherwise stand still.
  clock.advance(std::chrono::seconds(5));
  ASSERT_TRUE(captures.extractArticle(QString::fromUtf8(html("Newer")), QUrl("https://a.org/x"), root()));
  clock.advance(std::chrono::seconds(5));
  ASSERT_TRUE(captures.extractArticle(QString::fromUtf8(html("Newest")), QUrl("https://a.org/x"), root()));
  // The sidecar of the newest capture stays, but without its page the capture is incomplete, and
  // the lookup falls back to the one before.
  QFile::remove(path("web/newest/v1.html"));

  const auto found = captures.existingCapture(QUrl("https://a.org/x"), root());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->title, "Newer") << "the newest lost its page file";
  EXPECT_EQ(found->fileURL, QUrl::fromLocalFile(path("web/newer/v1.html")));
  EXPECT_EQ(found->readableHTML, QString::fromUtf8(read(path("web/newer/v1.html"))));
  EXPECT_FALSE(captures.existingCapture(QUrl("https://a.org/x/"), root())) << "no normalisation";

  // A sidecar missing a key, or not JSON at all, is passed over.
  QFile broken(path("web/newer/v1.json"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // Only capturedAt is left out. The page file is still there, so it is the sidecar alone that
  // rules this capture out.
  broken.write(R"({"sourceURL":"https://a.org/x","title":"Newer","version":1,"extractor":"dom-article-v1"})");
  broken.close();
  EXPECT_EQ(captures.existingCapture(QUrl("https://a.org/x"), root())->title, "Older");
}

TEST_F(WebArticleCaptureServiceTest, WritesTheSavedPageByteForByte) {
  const QUrl source("https://example.org/a?x=1&y=\"2\"");
  clock.advance(std::chrono::milliseconds(1500));
  // Taken through the text form and back, so that the expected time has just the precision that
  // form keeps; the clock stands at a fraction of a second.
  const QDateTime at = *InternetDateTime::fromText(InternetDateTime::toText(clock.wallNow()));
  const Result<QUrl> written =
      captures.writeCapture("<article>\n<p>Body</p>\n</article>", "A < B & \"C\"", source, root());
  ASSERT_TRUE(written) << written.error().message.toStdString();
  const QString address = source.toString(QUrl::FullyEncoded);
  // Fully encoded, the address ends in y=%222%22, so only the "&" is left to escape, and attribute
  // and text come out alike.
  const QString attribute = QString(address).replace("&", "&amp;").replace("\"", "&quot;");
  const QString text = QString(address).replace("&", "&amp;");
  // In the title and heading "<" and "&" are escaped but quotes stay as they are. The lines are
  // joined with newlines between them, so the file has none at its end.
  const QString expected =
      QStringList{
          "<!doctype html>",
          "<html>",
          "<head>",
          "  <meta charset=\"utf-8\">",
          "  <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">",
          "  <meta name=\"tarnwick-source-url\" content=\"" + attribute + "\">",
          "  <meta name=\"tarnwick-captured-at\" content=\"" + InternetDateTime::toText(at) + "\">",
          "  <title>A &lt; B &amp; \"C\"</title>",
          "</head>",
          "<body>",
          "  <header class=\"tarnwick-capture-source\">",
          "    <h1>A &lt; B &amp; \"C\"</h1>",
          "    <p>Captured from <a href=\"" + attribute + "\">" + text + "</a></p>",
          "  </header>",
          "  <article>\n<p>Body</p>\n</article>",
          "</body>",
          "</html>",
      }
          .join('\n');
  EXPECT_EQ(QString::fromUtf8(read(written->toLocalFile())), expected);
  // The address holds "&"; a quote or "<" never reaches it, as QUrl percent-encodes them.
  EXPECT_TRUE(attribute.contains("&amp;"));
  EXPECT_EQ(written->fileName(), "v1.html");
  // The sidecar holds the title as given, without HTML escapes, while the folder name keeps only
  // its letters.
  EXPECT_EQ(sidecar("web/a-b-c/v1.json")["title"].toString(), "A < B & \"C\"");
}

TEST(CaptureFolderName, FoldsSplitsAndCuts) {
  struct Case {
    QString title;
    QString fallback;
    QString expected;
  };
  // Latin letters lose their accents, Greek and Cyrillic stay, and an underscore splits words like
  // a space. A hundred letters are cut to 72. When the title leaves nothing, the host is used, and
  // when that leaves nothing either, as with "..", the name is "article".
  const QList<Case> cases = {
      {"Hello, World!", "x.org", "hello-world"},
      {"Café Déjà-vu", "x.org", "cafe-deja-vu"},
      {"ΑΘΗΝΑ 2024 — Москва", "x.org", "αθηνα-2024-москва"},
      {"snake_case", "x.org", "snake-case"},
      {QString(100, 'A'), "x.org", QString(72, 'a')},
      // The fallback is a host name from outside, held to the same rule.
      {"?!…", "news.example.org", "news-example-org"},
      {"?!…", "..", "article"},
      {"", "", "article"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WebArticleCaptureService::captureFolderName(c.title, c.fallback), c.expected) << c.title.toStdString();
  }
}

TEST_F(WebArticleCaptureServiceTest, SavedPagesKeepNoActiveContent) {
  // One piece for each thing to be removed: an event handler, a script address, an embedded object
  // and a base element. The last link is harmless and has to survive.
  const QString extra =
      "<img src='p.png' onerror='steal()'><a href='javascript:steal()'>x</a><object data='f.swf'></object>"
      "<base href='https://evil.example/'><a href='ok.html'>ok</a>";
  const WebArticleCaptureResult captured = captureServed("/evil", page(html("Evil", extra)));
  ASSERT_TRUE(captured);
  const QString saved = QString::fromUtf8(read(captured->fileURL.toLocalFile()));
  for (const char* gone : {"onerror", "javascript:", "<object", "<base", "evil.example"}) {
    EXPECT_FALSE(saved.contains(gone, Qt::CaseInsensitive)) << gone;
  }
  // Resolved against the page's own address, not the one in the base element.
  EXPECT_TRUE(saved.contains("href=\"" + server.baseUrl().toString() + "/ok.html\""));
}

TEST_F(WebArticleCaptureServiceTest, RefusesToWriteThroughSymbolicLinks) {
  QTemporaryDir elsewhere;
  // First the web folder itself is a link; further down web is real and the link is the folder
  // that the title "Linked" maps to.
  ASSERT_TRUE(QFile::link(elsewhere.path(), path("web")));
  const WebArticleCaptureResult refused =
      captures.extractArticle(QString::fromUtf8(html("Linked")), QUrl("https://a.org/"), root());
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.contains("symbolic link")) << refused.error().message.toStdString();
  EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());

  // Removes the link, not the directory it points to.
  QFile::remove(path("web"));
  ASSERT_TRUE(QDir().mkpath(path("web")));
  ASSERT_TRUE(QFile::link(elsewhere.path(), path("web/linked")));
  EXPECT_FALSE(captures.extractArticle(QString::fromUtf8(html("Linked")), QUrl("https://a.org/"), root()));
  EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());

  // A symbol-only title on a hostile host stays inside web/.
  ASSERT_TRUE(captures.writeCapture("<p>x</p>", "!!!", QUrl("http://../"), root()));
  EXPECT_TRUE(QFile::exists(path("web/article/v1.html")));
}

TEST_F(WebArticleCaptureServiceTest, ALogThatCannotBeWrittenLeavesTheCaptureAlone) {
  QTemporaryDir elsewhere;
  ASSERT_TRUE(QDir().mkpath(path(".tarnwick")));
  ASSERT_TRUE(QFile::link(elsewhere.path(), path(".tarnwick/logs")));
  // Standard output is where the log lines go when the file can't be written. The capture is ended
  // before the first ASSERT that follows, so an early return can't leave output redirected.
  testing::internal::CaptureStdout();
  const WebArticleCaptureResult captured =
      captures.extractArticle(QString::fromUtf8(html("Logged")), QUrl("https://a.org/p?token=abc#frag"), root());
  const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
  // The log directory is a link, so logging is refused, yet the article itself is still saved.
  ASSERT_TRUE(captured);
  EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
  EXPECT_TRUE(out.contains("[WebCapture] log_write_failed error=")) << out.toStdString();
  EXPECT_TRUE(out.contains("extract_start source=https://a.org/p?… html_chars=")) << out.toStdString();
  EXPECT_FALSE(out.contains("abc"));
  // The fragment is dropped from the logged address along with the query.
  EXPECT_FALSE(out.contains("frag"));
}
