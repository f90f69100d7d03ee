/*
 * Drives real capture windows against a local fake HTTP server and checks what the user sees and
 * what the caller is told. A test queues its replies first, opens a window through present(),
 * waits until capture is enabled, and then captures, cancels or closes. Answers collect in one
 * list on the fixture, so its size shows whether a window answered once, twice or not at all. The
 * static registry of active windows outlives a single test, so the fixture empties it at the end.
 * Loads and captures finish on the event loop and have to be waited for.
 */
#include "CaptureWorkspace.h"

#include "support/DrawnFrames.h"
#include "support/FakeHttpServer.h"
#include "support/Waiting.h"
#include "workspaces/views/WebCaptureBrowserPresenter.h"
#include "workspaces/views/WebCaptureBrowserWindowController.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWebEngineView>

namespace {

using Window = WebCaptureBrowserWindowController;

// The 600 letters inside an article element give the extractor enough text to accept the page. The
// title matters too: it decides the folder name the capture is saved under.
const QByteArray kArticle = "<html><head><title>Passed</title></head><body><article><p>" + QByteArray(600, 'r') +
                            "</p></article></body></html>";
const QByteArray kThin = "<html><head><title>Thin</title></head><body><p>Too little.</p></body></html>";

class WebCaptureBrowserTest : public CaptureWorkspace {
 protected:
  // The body runs before the members are destroyed, so the answers these cancels produce still
  // find the list alive. values() makes a separate list, which lets a cancel take its window out
  // of the registry during the loop.
  ~WebCaptureBrowserTest() override {
    // Windows a failed test left open are cancelled, so none outlives its fixture.
    for (Window* window : Window::activeCaptureWindows().values()) window->cancelCapture();
  }

  QUrl address(const QString& path) const { return QUrl(server.baseUrl().toString() + path); }
  // Opens a window and records each answer it gives.
  Window* present(const QString& path) {
    const QUuid id = Window::present(address(path), root(), service,
                                     [this](WebArticleCaptureResult result) { answers.append(std::move(result)); });
    // value() gives null when the id is not registered, so callers check the pointer before using
    // it.
    return Window::activeCaptureWindows().value(id);
  }
  // An enabled capture button stands for a finished load. A load stopped by the time limit enables
  // it as well, so this alone does not prove that the page arrived whole.
  static bool loaded(Window* window) {
    return waitUntil([window] { return window->isCaptureEnabled(); });
  }

  FakeHttpServer server;
  QList<WebArticleCaptureResult> answers;
};

}  // namespace

TEST_F(WebCaptureBrowserTest, CaptureWaitsForTheLoadAndATooThinPageKeepsTheWindowOpen) {
  server.enqueue("/thin", {200, kThin, "text/html"});
  Window* window = present("/thin");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->windowTitle(), "Open Webpage");
  EXPECT_EQ(window->size(), QSize(960, 720));
  EXPECT_FALSE(window->isCaptureEnabled()) << "nothing to capture before the page has loaded";
  EXPECT_EQ(window->statusText(), "Loading webpage...");
  ASSERT_TRUE(loaded(window));
  EXPECT_EQ(window->statusText(), address("/thin").toString());

  // The focus is put on the window itself so that Return reaches its capture shortcut and not the
  // page.
  window->setFocus();
  QTest::keyClick(window, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return window->statusText().startsWith("Capture failed"); }));
  EXPECT_EQ(window->statusText(), "Capture failed: No readable article content was found");
  EXPECT_TRUE(window->isCaptureEnabled()) << "the user may try again";
  EXPECT_TRUE(window->isVisible());
  // A failed extraction is shown in the window only. The caller hears nothing yet, because the
  // window is still open and may answer later.
  EXPECT_TRUE(answers.isEmpty());
  EXPECT_EQ(Window::activeCaptureWindows().size(), 1);
}

TEST_F(WebCaptureBrowserTest, ARedirectedPageIsSavedUnderTheAddressTheWindowWasOpenedWith) {
  // The first address only redirects. The status line then follows the page to /story, while the
  // saved source has to stay /check, the address a later lookup will ask for.
  server.enqueue("/check", {302, "", "text/plain", {{"Location", "/story"}}});
  server.enqueue("/story", {200, kArticle, "text/html"});
  Window* window = present("/check");
  // The && stops at a null window, so loaded() never dereferences one.
  ASSERT_TRUE(window && loaded(window));
  EXPECT_EQ(window->statusText(), address("/story").toString());
  // With TARNWICK_GALLERY_SCREENSHOT naming a file, the loaded window is saved there.
  if (const QString screenshot = qEnvironmentVariable("TARNWICK_GALLERY_SCREENSHOT"); !screenshot.isEmpty()) {
    // The page's first frame reaches the view after its load has finished.
    EXPECT_TRUE(waitUntil([window] { return showsADrawnFrame(window->webView()); }));
    EXPECT_TRUE(window->grab().save(screenshot)) << screenshot.toStdString();
  }
  window->capturePage();
  ASSERT_TRUE(waitUntil([&] { return !answers.isEmpty(); }));
  ASSERT_EQ(answers.size(), 1);
  ASSERT_TRUE(answers.first()) << answers.first().error().message.toStdString();
  EXPECT_EQ(answers.first()->title, "Passed");
  EXPECT_TRUE(Window::activeCaptureWindows().isEmpty());
  // The page title "Passed" becomes the folder web/passed, and the first capture in it is v1.
  const QJsonObject sidecar = QJsonDocument::fromJson(read(path("web/passed/v1.json"))).object();
  EXPECT_EQ(sidecar["sourceURL"].toString(), address("/check").toString());
  EXPECT_TRUE(service.existingCapture(address("/check"), root()));
}

TEST_F(WebCaptureBrowserTest, CancelAndTheCloseButtonEachAnswerOnceAndWindowsStayIndependent) {
  // Both replies are the same and name no path, so it does not matter which window's request
  // arrives first.
  server.enqueue({200, kThin, "text/html"});
  server.enqueue({200, kThin, "text/html"});
  Window* first = present("/one");
  Window* second = present("/two");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(Window::activeCaptureWindows().size(), 2);

  first->cancelCapture();
  // The repeated call goes through the same pointer, so the window object must outlive its first
  // cancel, and the list must still hold one answer afterwards.
  first->cancelCapture();
  ASSERT_EQ(answers.size(), 1);
  EXPECT_EQ(answers.first().error().message, "Browser capture was cancelled");
  EXPECT_EQ(Window::activeCaptureWindows().size(), 1);
  EXPECT_TRUE(second->isVisible()) << "the other window goes on";

  second->close();
  ASSERT_EQ(answers.size(), 2);
  EXPECT_EQ(answers.last().error().message, "Browser capture was cancelled");
  EXPECT_TRUE(Window::activeCaptureWindows().isEmpty());
}

TEST_F(WebCaptureBrowserTest, ACookieFromAPassedCheckIsSentFromTheNextWindow) {
  // The first window is gone before the second opens, so the cookie has to be kept somewhere that
  // both windows share.
  server.enqueue("/check", {200, kThin, "text/html", {{"Set-Cookie", "passed=yes; Path=/; Max-Age=3600"}}});
  Window* window = present("/check");
  ASSERT_TRUE(window && loaded(window));
  window->cancelCapture();

  server.enqueue("/again", {200, kThin, "text/html"});
  Window* next = present("/again");
  ASSERT_TRUE(next && loaded(next));
  // The placeholder lets a failure message tell a request that was never made from one that was
  // sent without the cookie.
  QByteArray cookie = "(no request)";
  for (const RecordedRequest& request : server.requests()) {
    if (request.path == "/again") cookie = request.header("Cookie");
  }
  EXPECT_TRUE(cookie.contains("passed=yes")) << cookie.data();
}

TEST_F(WebCaptureBrowserTest, TheDocumentControllersWaitEndsWithTheWindowsAnswer) {
  server.enqueue({200, kThin, "text/html"});
  WebCaptureBrowserPresenter presenter(service);
  auto presenting = presenter.present(address("/guarded"), root());
  ASSERT_EQ(Window::activeCaptureWindows().size(), 1);
  // The window closes before anyone waits on the task, so the answer must be kept until waitFor()
  // asks for it.
  Window::activeCaptureWindows().values().first()->close();
  const WebArticleCaptureResult result = QCoro::waitFor(presenting);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Browser capture was cancelled");
  EXPECT_TRUE(Window::activeCaptureWindows().isEmpty());
}

// Return in a field of the page is the page's: a search box or a login form must not capture.
// Return in the window's own controls still does.
TEST_F(WebCaptureBrowserTest, ReturnInAFieldOfThePageIsThePagesAndReturnInTheWindowCaptures) {
  // The page changes its own title on Enter, which gives the test something to observe when the
  // key arrives there.
  const QByteArray form =
      "<html><head><title>Form</title></head><body><input id='q'><script>"
      "document.getElementById('q').addEventListener('keydown', e => {"
      "  if (e.key === 'Enter') document.title = 'Entered'; });"
      "</script></body></html>";
  server.enqueue("/form", {200, form, "text/html"});
  Window* window = present("/form");
  ASSERT_TRUE(window && loaded(window));
  // The web view hands keyboard input to its focus proxy, so key events have to be sent to that
  // widget.
  QWidget* page = window->webView()->focusProxy();
  ASSERT_TRUE(page);
  window->activateWindow();
  page->setFocus();
  bool focused = false;
  // The script's last expression is its result. Getting "q" back proves that the field has the
  // focus before the key is sent.
  window->webView()->page()->runJavaScript("document.getElementById('q').focus(); document.activeElement.id",
                                           [&focused](const QVariant& id) { focused = id.toString() == "q"; });
  ASSERT_TRUE(waitUntil([&] { return focused; }));

  QTest::keyClick(page, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return window->webView()->title() == "Entered"; }));
  // A script's round trip: the page has answered the key by the time it comes back.
  bool answered = false;
  window->webView()->page()->runJavaScript("1", [&answered](const QVariant&) { answered = true; });
  ASSERT_TRUE(waitUntil([&] { return answered; }));
  EXPECT_NE(window->statusText(), "Capturing webpage...");
  EXPECT_TRUE(answers.isEmpty());

  window->setFocus();
  QTest::keyClick(window, Qt::Key_Return);
  // The status is read without waiting: the key handler sets it before the capture's slower work
  // begins.
  EXPECT_EQ(window->statusText(), "Capturing webpage...");
  // The capture ends before the service it writes its log through goes with the test.
  ASSERT_TRUE(waitUntil([&] { return window->statusText().startsWith("Capture failed"); }));
}

TEST_F(WebCaptureBrowserTest, ALoadThatDoesNotFinishIsStoppedAfterThirtySecondsAndSaysSo) {
  ScriptedReply held{200, kArticle, "text/html"};
  // The server holds this reply back until release(), so the load cannot finish by itself.
  held.held = true;
  server.enqueue("/slow", held);
  Window* window = present("/slow");
  ASSERT_TRUE(window);
  // The clock moves only after the request has reached the server, so the load is truly under way.
  ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
  clock.advance(std::chrono::seconds(29));
  EXPECT_EQ(window->statusText(), "Loading webpage...");
  EXPECT_FALSE(window->isCaptureEnabled());
  // 29 s leaves the load running and one more second makes exactly 30. The limit is measured on
  // the test's clock, so no real half minute passes.
  clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(window->statusText(), "The webpage did not finish loading within 30 seconds, so it was stopped");
  EXPECT_TRUE(window->isCaptureEnabled()) << "what arrived may still be captured";
  server.release();
}
