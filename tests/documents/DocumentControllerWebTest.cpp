/*
 * Checks how the document controller opens web addresses, spreadsheet links, workspace files and
 * restored tabs, from the request down to tabs, stored files and status messages. Fake servers
 * play the web, while the workspace, capturer and browser fakes return scripted answers and record
 * what they were asked. A test scripts replies first, then opens a target through the plain
 * runtime or through one carrying the three fakes, and reads the results after the open has
 * finished. Both servers, the fakes and the status history belong to the fixture, so counts and
 * messages add up over the opens within a test.
 */
#include "DocumentControllerFixture.h"
#include "documents/DocumentIdentity.h"
#include "documents/tabs/DocumentWorkspace.h"
#include "documents/tabs/WebArticleCapture.h"
#include "platform/net/ServiceEndpoint.h"
#include "support/FakeHttpServer.h"
#include "support/ScopedEnvironment.h"

#include <QRegularExpression>

namespace {

// The workspace subsystem, reduced to what opening asks of it.
class FakeWorkspace : public DocumentWorkspace {
 public:
  std::optional<QUrl> rootURL() const override { return root; }
  void openWorkspace(const QUrl& folder, const DocumentRuntime&) override { openedFolders << folder.toLocalFile(); }
  // The request is recorded before the id is formed, so numbering starts at 1: the first file
  // asked about gets "stable-1", the second "stable-2". Asking twice for one file gives two
  // different ids, so a test must count the requests as well.
  Result<QString> documentId(const QUrl& file, const QUrl&) override {
    askedIds << file.toLocalFile();
    return QStringLiteral("stable-%1").arg(askedIds.size());
  }
  // A restore counts as running while snapshots has entries. Setting only primary does not start
  // one, and nothing here removes an entry, so a test that fills the hash stays in the restore
  // until it ends.
  bool isRestoringWorkspaceTabs() const override { return !snapshots.isEmpty(); }
  std::optional<QString> restoringPrimarySource() const override { return primary; }
  std::optional<PersistedWorkspaceTab> restoringSnapshot(const QString& source) const override {
    // QHash::value() would return a default-built tab for a missing key, so the check is what
    // separates "no saved state" from a saved state with default values.
    if (!snapshots.contains(source)) return std::nullopt;
    return snapshots.value(source);
  }

  // Unset unless a test assigns it, which stands for having no workspace folder open.
  std::optional<QUrl> root;
  // A restore of saved tabs under way when not empty.
  QHash<QString, PersistedWorkspaceTab> snapshots;
  std::optional<QString> primary;
  QStringList openedFolders;
  QStringList askedIds;
};

class FakeCapturer : public WebArticleCapturer {
 public:
  std::optional<WebArticleCapture> existingCapture(const QUrl&, const QUrl&) override { return existing; }
  // The address is taken by value, so it lives in the coroutine's own frame and does not depend on
  // the caller's argument if the task is suspended.
  QCoro::Task<WebArticleCaptureResult> capture(QUrl url, QUrl) override {
    captured << url;
    // A copy: GCC 12 moves from a member named in co_return.
    WebArticleCaptureResult answer = direct;
    co_return answer;
  }
  void log(const QString& line, const QUrl&) override { logLines << line; }

  // Empty by default, so opening goes on to capture(); a test that sets it expects capture() not
  // to be called.
  std::optional<WebArticleCapture> existing;
  // Starts as an error, so a test that reaches a capture without scripting one gets a failure
  // naming the cause. The last member of the error decides whether the capture browser is tried:
  // true in the 403 case below, false in the case of a page with no article.
  WebArticleCaptureResult direct = std::unexpected(WebArticleCaptureError{"not scripted", {}, false});
  QList<QUrl> captured;
  QStringList logLines;
};

class FakeBrowser : public WebCaptureBrowser {
 public:
  QCoro::Task<WebArticleCaptureResult> present(QUrl url, QUrl) override {
    presented << url;
    // Copied to a local before co_return for the same reason as in FakeCapturer, which also leaves
    // the scripted result intact for a later call.
    WebArticleCaptureResult answer = result;
    co_return answer;
  }

  WebArticleCaptureResult result = std::unexpected(WebArticleCaptureError{"closed", {}, false});
  QList<QUrl> presented;
};

class DocumentWebTest : public DocumentControllerFixture {
 protected:
  // The constructor body runs after the members are built, so http already exists when the
  // controller receives its address.
  DocumentWebTest() { controller.setHttpClient(&http); }

  // Builds a real PDF in memory whose page count the tests can read back through the driver, which
  // proves that the served bytes were the ones opened.
  static QByteArray pdfBytes(int pageCount) {
    PdfFixtureWriter writer;
    for (int i = 0; i < pageCount; ++i) writer.pages.append(PdfFixtureWriter::Page{300, 400});
    return writer.bytes();
  }

  // Every message of the status history, oldest first.
  QStringList statusMessages() const {
    QStringList messages;
    // The events come newest first, so prepending each one turns the list round.
    for (const StatusEvent& event : status.events()) messages.prepend(event.message);
    return messages;
  }

  // Adds the three fakes to the plain runtime. The bundle holds pointers to fixture members, so a
  // test may change a fake's script after building the bundle, but the bundle must not be used
  // once the fixture is gone.
  DocumentRuntime workspaceRuntime() {
    DocumentRuntime bundle = runtime();
    bundle.workspace = {&workspace, &fixtureAlive};
    bundle.articleCapture = {&capturer, &fixtureAlive};
    bundle.captureBrowser = {&browser, &fixtureAlive};
    return bundle;
  }
  // Waits until the open task has finished, so the expectations after it see the final tabs and
  // messages.
  void openInWorkspace(const QString& target) { QCoro::waitFor(controller.open(target, workspaceRuntime())); }

  FakeHttpServer server;
  // A second host that the first redirects to.
  FakeHttpServer mirror;
  // Gone before the servers, so its kept-alive connections do not hold their shutdown.
  HttpClient http;
  ScopedEnvironment environment;
  FakeWorkspace workspace;
  FakeCapturer capturer;
  FakeBrowser browser;
};
}  // namespace

TEST_F(DocumentWebTest, APdfAddressIsDownloadedIntoTheDocumentFolderAcrossARedirect) {
  // The redirect target ends in "blob" and says nothing of a PDF, so the stored name
  // "Attention.pdf" has to come from the address first asked for.
  const QString elsewhere = QStringLiteral("http://localhost:%1/files/blob").arg(mirror.baseUrl().port());
  server.enqueue("/papers/Attention.pdf", {302, "", "text/plain", {{"Location", elsewhere.toUtf8()}}});
  mirror.enqueue("/files/blob", {200, pdfBytes(3), "application/pdf"});

  open(server.baseUrl().toString() + "/papers/Attention.pdf");
  EXPECT_EQ(mirror.requestCount(), 1) << "the redirect to another host is followed";
  EXPECT_EQ(storedFiles(), (QStringList{"Attention.pdf"}));
  ASSERT_EQ(documents.tabs().size(), 1) << status.current().toStdString();
  EXPECT_EQ(documents.activeTab()->docType, "pdf");
  EXPECT_EQ(documents.currentDocumentSource(), storage() + "/Attention.pdf");
  EXPECT_EQ(documents.driver()->pdfDocument()->pageCount(), 3);
  EXPECT_EQ(documents.openingDocumentCount(), 0);
  EXPECT_EQ(statusMessages().first(), "Opening webpage...");

  // Names from the address never reach outside the folder, and never replace a file.
  for (const QString& tail : {QStringLiteral("/get/..%2Fescape.pdf"), QStringLiteral("/pdf/..%2F..%2Fescape")}) {
    server.enqueue({200, pdfBytes(1), "application/pdf"});
    open(server.baseUrl().toString() + tail);
  }
  // The second download finds "escape.pdf" taken and becomes "escape 2.pdf". In the file list it
  // stands before the first because a space sorts before a dot, while the tabs keep the order of
  // opening.
  EXPECT_EQ(storedFiles(), (QStringList{"Attention.pdf", "escape 2.pdf", "escape.pdf"}));
  EXPECT_FALSE(QFile::exists(path("escape.pdf")));
  EXPECT_EQ(tabTitles(), (QStringList{"Attention", "escape", "escape 2"}));
}

TEST_F(DocumentWebTest, ASheetLinkBecomesANumberedCsvSnapshot) {
  // Sends spreadsheet requests to the fake server, so the docs.google.com links below are answered
  // locally.
  environment.set(ServiceEndpoint::environmentName(Service::spreadsheets), server.baseUrl().toString());
  QByteArray rows = "item,amount\n";
  for (int i = 1; i <= 120; ++i)
    rows += QByteArray("row ") + QByteArray::number(i) + "," + QByteArray::number(i) + "\n";
  // The header carries two names. The encoded filename* wins over the plain "x.csv", and its
  // %E2%80%93 decodes to an en dash, giving "Budget – 2024".
  const ScriptedReply sheet{
      200,
      rows,
      "text/csv",
      {{"Content-Disposition", "attachment; filename=\"x.csv\"; filename*=UTF-8''Budget%20%E2%80%93%202024.csv"}}};
  server.enqueue(sheet);
  server.enqueue(sheet);
  const QString link = "https://docs.google.com/spreadsheets/d/AbC123/edit#gid=77";

  open(link);
  ASSERT_EQ(server.requestCount(), 1);
  // The sheet number stands in the link's fragment, which HTTP does not send to a server, so it
  // has to be moved into the export query. It also ends the file name, as in "Budget –
  // 2024-77.csv".
  EXPECT_EQ(server.requests().first().target, "/spreadsheets/d/AbC123/export?format=csv&gid=77");
  EXPECT_EQ(storedFiles(), (QStringList{"Budget – 2024-77.csv"}));
  ASSERT_EQ(documents.tabs().size(), 1) << status.current().toStdString();
  EXPECT_EQ(documents.activeTab()->docType, "csv");
  // The header line counts as a row: 1 + 120 = 121 rows, split as 50, 50 and 21.
  EXPECT_EQ(documents.driver()->pageCount(), 3) << "121 rows in pages of 50";

  // The same link is downloaded again instead of switching to the open tab, since each snapshot is
  // a file of its own. This differs from a live page, which is reused.
  open(link);
  EXPECT_EQ(storedFiles(), (QStringList{"Budget – 2024-77 2.csv", "Budget – 2024-77.csv"}));
  EXPECT_EQ(tabTitles(), (QStringList{"Budget – 2024-77", "Budget – 2024-77 2"}));

  // This reply has no Content-Disposition and the link has no gid, so the name falls back to the
  // id and sheet 0.
  server.enqueue({200, "a,b\n", "text/csv"});
  open("https://docs.google.com/spreadsheets/d/NoTitle/edit");
  EXPECT_TRUE(storedFiles().contains("NoTitle-0.csv")) << "without a title the spreadsheet's id names it";
}

TEST_F(DocumentWebTest, APageWithoutAWorkspaceOpensLiveAndRefreshesFromTheWeb) {
  const QString address = server.baseUrl().toString() + "/tides";
  server.enqueue("/tides", {200,
                            "<html><head><title>Tides of the North Sea</title><script>steal()</script></head><body>"
                            "<nav>menu</nav><article><h1>Tides</h1><p>The water rises twice a day.</p></article>"
                            "</body></html>",
                            "text/html; charset=utf-8"});
  open(address);
  ASSERT_EQ(documents.tabs().size(), 1) << status.current().toStdString();
  EXPECT_EQ(documents.activeTab()->docType, "url_html");
  EXPECT_EQ(documents.currentDocumentSource(), address);
  EXPECT_EQ(status.current(), "Opened article: Tides of the North Sea");
  EXPECT_EQ(statusMessages().first(), "Opening webpage...");
  EXPECT_TRUE(documents.driver()->text(0, 0).contains("twice a day"));
  // The script must be gone from the HTML handed to the view, not merely from the extracted text.
  EXPECT_FALSE(documents.driver()->webDocument()->html.contains("steal()"));
  EXPECT_TRUE(storedFiles().isEmpty()) << "a live page is not saved";

  open(address);
  EXPECT_EQ(server.requestCount(), 1) << "an open page is switched to, not fetched again";

  // Queued only now, after the second open has shown that it makes no request. The refresh must
  // fetch even though the page is open, and must replace the content within the same tab.
  server.enqueue("/tides", {200, "<html><head><title>Tides</title></head><body><p>Now three times.</p></body></html>",
                            "text/html"});
  QCoro::waitFor(controller.refreshCurrentDocument(runtime()));
  EXPECT_EQ(server.requestCount(), 2);
  EXPECT_TRUE(documents.driver()->text(0, 0).contains("three times"));
  EXPECT_EQ(documents.tabs().size(), 1);
}

TEST_F(DocumentWebTest, FailuresAreToastedAndWriteNothing) {
  environment.set(ServiceEndpoint::environmentName(Service::spreadsheets), server.baseUrl().toString());
  QUrl closed;
  {
    // The server is destroyed at the end of this block, which leaves an address with a real port
    // on which nothing listens any more.
    FakeHttpServer gone;
    closed = gone.baseUrl();
  }
  // An address starting with "/" is joined to the fake server's base; the others are opened as
  // they stand. The refused address comes last because its reply is never fetched and would stay
  // queued for a following case.
  const struct {
    QString address;
    ScriptedReply reply;
    QString expected;
  } cases[] = {
      {"/missing.pdf",
       {404, "<html>Not here</html>", "text/html"},
       "Open failed: The server answered with status 404."},
      {"/page", {500, "oops", "text/plain"}, "Open failed: The server answered with status 500."},
      {"/archive?format=pdf",
       {200, "PK\3\4", "application/zip"},
       "Open failed: The address gives neither a web page nor a PDF."},
      {"https://docs.google.com/spreadsheets/d/Private/edit",
       {200, "<html>Sign in</html>", "text/html"},
       "Open failed: The sheet's address gave a web page, not its rows."},
      {closed.toString() + "/gone.pdf", {}, "Open failed: The server refused the connection."},
  };
  for (const auto& c : cases) {
    // Lets the toast of the previous case finish, so the one checked below belongs to this case.
    letToastsEnd();
    server.enqueue(c.reply);
    open(c.address.startsWith("/") ? server.baseUrl().toString() + c.address : c.address);
    EXPECT_EQ(status.current(), c.expected) << c.address.toStdString();
    // Has to stop the test on failure, because the next line dereferences the toast.
    ASSERT_TRUE(status.hotkeyToast()) << c.address.toStdString();
    EXPECT_EQ(status.hotkeyToast()->message, c.expected);
    EXPECT_EQ(documents.openingDocumentCount(), 0);
  }
  EXPECT_TRUE(storedFiles().isEmpty());
  EXPECT_TRUE(documents.tabs().isEmpty());
}

TEST_F(DocumentWebTest, AnAddressThatMentionsPdfButGivesAPageOpensThePage) {
  server.enqueue({200, "<html><head><title>Search</title></head><body><p>pdf tools</p></body></html>", "text/html"});
  // The word "pdf" in the query is only a hint; the reply's content decides. One reply is queued,
  // so the page must be built from the response already received.
  open(server.baseUrl().toString() + "/search?q=pdf");
  EXPECT_EQ(server.requestCount(), 1) << "the page is not fetched twice";
  ASSERT_EQ(documents.tabs().size(), 1) << status.current().toStdString();
  EXPECT_EQ(documents.activeTab()->docType, "url_html");
  EXPECT_TRUE(storedFiles().isEmpty());
}

TEST_F(DocumentWebTest, InAWorkspaceAnExistingCaptureOpensFromItsPageFile) {
  workspace.root = QUrl::fromLocalFile(path("ws"));
  QDir().mkpath(path("ws/articles"));
  const QString page = writeFile("ws/articles/tides.html",
                                 "<html><head><title>Tides</title></head><body><p>Saved text.</p></body></html>");
  // The last field, which carries markup in the browser capture test, is empty here, so the text
  // has to come from the page file written above.
  capturer.existing = WebArticleCapture{QUrl("https://example.org/tides"), QUrl::fromLocalFile(page), "Tides", {}};

  openInWorkspace("https://example.org/tides");
  ASSERT_EQ(documents.tabs().size(), 1) << status.current().toStdString();
  EXPECT_EQ(status.current(), "Opened saved article: Tides");
  EXPECT_EQ(statusMessages().first(), "Capturing webpage...");
  // A saved capture is an ordinary "html" document whose source is its file, unlike the "url_html"
  // of a live page whose source is the address.
  EXPECT_EQ(documents.activeTab()->docType, "html");
  EXPECT_EQ(documents.currentDocumentSource(), page);
  EXPECT_TRUE(capturer.captured.isEmpty());
  EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(DocumentWebTest, InAWorkspaceABlockedFetchFallsBackToTheCaptureBrowser) {
  workspace.root = QUrl::fromLocalFile(path("ws"));
  QDir().mkpath(path("ws"));
  const QUrl address("https://example.org/guarded");
  // The final true marks the failure as one that a browser may get past, and this leads to
  // present() with the same address.
  capturer.direct = std::unexpected(WebArticleCaptureError{"Forbidden (403)", 403, true});
  // The test writes no guarded.html itself; the markup travels in the capture's last field.
  browser.result = WebArticleCapture{address, QUrl::fromLocalFile(path("ws/guarded.html")), "Guarded Story",
                                     "<h1>Guarded</h1><p>Finally readable.</p>"};

  openInWorkspace(address.toString());
  EXPECT_EQ(capturer.captured, (QList<QUrl>{address}));
  EXPECT_EQ(browser.presented, (QList<QUrl>{address}));
  EXPECT_TRUE(statusMessages().contains("Direct fetch was blocked; opening browser capture"));
  // The toast that said so tells each step after it, to the last.
  ASSERT_TRUE(status.hotkeyToast());
  EXPECT_EQ(status.hotkeyToast()->message, "Captured article: Guarded Story");
  const QStringList messages = statusMessages();
  for (const char* step :
       {"Capturing article...", "Complete the browser check, then choose Capture", "Preparing captured article..."}) {
    EXPECT_TRUE(messages.contains(step)) << step;
  }
  EXPECT_EQ(status.current(), "Captured article: Guarded Story");
  ASSERT_EQ(documents.tabs().size(), 1);
  EXPECT_EQ(documents.activeTab()->docType, "html");
  EXPECT_EQ(documents.currentDocumentSource(), path("ws/guarded.html"));
  EXPECT_EQ(workspace.openedFolders, (QStringList{path("ws")})) << "the workspace is scanned again";
  ASSERT_EQ(capturer.logLines.size(), 1);
  // The character count is left open as digits, while the path is escaped so that its dots match
  // only dots.
  EXPECT_TRUE(QRegularExpression("^driver_ready pages=1 text_chars=\\d+ path=" +
                                 QRegularExpression::escape(path("ws/guarded.html")) + "$")
                  .match(capturer.logLines.first())
                  .hasMatch())
      << capturer.logLines.first().toStdString();

  // A failure that is not a browser check is reported as it is; the browser stays closed.
  capturer.direct = std::unexpected(WebArticleCaptureError{"The page has no article.", 200, false});
  openInWorkspace("https://example.org/empty");
  EXPECT_EQ(status.current(), "Open failed: The page has no article.");
  // Still the one call from the first half, so the second address did not reach the browser.
  EXPECT_EQ(browser.presented.size(), 1);
  EXPECT_EQ(documents.tabs().size(), 1);
}

TEST_F(DocumentWebTest, FilesInsideTheWorkspaceTakeItsStableIdsAndFoldersOpenAsWorkspaces) {
  workspace.root = QUrl::fromLocalFile(path("ws"));
  QDir().mkpath(path("ws"));
  const QString inside = writeFile("ws/inside.md", "text\n");
  // "ws-other.md" begins with the same characters as the folder "ws", so comparing plain string
  // prefixes would wrongly count it as inside.
  const QString outside = writeFile("ws-other.md", "text\n");

  openInWorkspace(inside);
  openInWorkspace(outside);
  EXPECT_EQ(workspace.askedIds, (QStringList{inside})) << "a sibling folder sharing the prefix is not inside";
  EXPECT_EQ(documents.stableDocumentIds().value(inside), "stable-1");
  // Tab numbers count from 1 here: this goes back from the outside file to the first tab, whose
  // current id must be the one the workspace gave.
  controller.switchToTab(1, workspaceRuntime());
  EXPECT_EQ(documents.currentDocumentId(), "stable-1");

  openInWorkspace(path("ws"));
  EXPECT_EQ(workspace.openedFolders, (QStringList{path("ws")}));
}

TEST_F(DocumentWebTest, DuringATabRestoreTabsTakeTheirSavedPlaceAndOnlyTheFrontOneIsShown) {
  const QString front = writePdf("front.pdf", 5);
  const QString back = writePdf("back.pdf", 5);
  workspace.primary = front;
  // The saved page 9 lies beyond the five pages and must come back as 5; pages count from 1. For
  // the other tab, page 4 fits and stays, while its scroll ratio of 3.5 is cut to 1.0.
  workspace.snapshots.insert(front, {front, true, 9, 1.5, 0.25, std::nullopt});
  workspace.snapshots.insert(back, {back, false, 4, 2, 3.5, QStringLiteral("quiz-2")});
  QStringList marked;
  DocumentRuntime bundle = workspaceRuntime();
  // Captures the list by reference, which holds because both opens are waited for while the list
  // is in scope.
  bundle.markWorkspaceSourceRestored = [&marked](const QString& source) { marked << source; };
  QCoro::waitFor(controller.open(front, bundle));
  QCoro::waitFor(controller.open(back, bundle));

  ASSERT_EQ(documents.tabs().size(), 2);
  // The back file is opened last and would otherwise become the active tab; the primary source
  // named by the workspace keeps the front one active.
  EXPECT_EQ(documents.activeTab()->source, front) << "the background tab is not shown";
  const DocumentTabState& first = documents.tabs()[0];
  EXPECT_EQ(first.viewportPage, 5) << "kept within the document";
  EXPECT_EQ(first.viewportZoom, 1.5);
  const DocumentTabState& second = documents.tabs()[1];
  EXPECT_EQ(second.viewportPage, 4);
  EXPECT_EQ(second.viewportScrollRatio, 1.0) << "kept within 0 and 1";
  EXPECT_EQ(second.quiz.sessionId, "quiz-2");
  EXPECT_EQ(marked, (QStringList{front, back}));
}
