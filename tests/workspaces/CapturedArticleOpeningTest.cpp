#include "base/Clock.h"
#include "documents/DocumentControllerFixture.h"
#include "documents/tabs/DocumentWorkspace.h"
#include "support/FakeHttpServer.h"
#include "workspaces/WebArticleCaptureService.h"

namespace {

// The open workspace, reduced to its folder and its rescans.
class FolderWorkspace : public DocumentWorkspace {
 public:
  std::optional<QUrl> rootURL() const override { return root; }
  void openWorkspace(const QUrl& folder, const DocumentRuntime&) override { rescans << folder.toLocalFile(); }
  Result<QString> documentId(const QUrl&, const QUrl&) override { return fail(QStringLiteral("no identity here")); }

  QUrl root;
  QStringList rescans;
};

class CapturedArticleOpeningTest : public DocumentControllerFixture {
 protected:
  CapturedArticleOpeningTest() {
    QDir().mkpath(path("ws"));
    workspace.root = QUrl::fromLocalFile(path("ws"));
  }
  void openInWorkspace(const QString& target) {
    DocumentRuntime bundle = runtime();
    bundle.workspace = {&workspace, &fixtureAlive};
    bundle.articleCapture = {&captures, &fixtureAlive};
    QCoro::waitFor(controller.open(target, bundle));
  }

  FakeHttpServer server;
  HttpClient http;
  ManualClock clock;
  WebArticleCaptureService captures{&http, &clock};
  FolderWorkspace workspace;
};

}  // namespace

TEST_F(CapturedArticleOpeningTest, ACapturedManualPageOpensAndThenOpensFromTheWorkspace) {
  QFile manual(QStringLiteral("/usr/share/doc/octave/octave.html/Basic-Vectorization.html"));
  ASSERT_TRUE(manual.open(QIODevice::ReadOnly));
  server.enqueue("/vectorize", {200, manual.readAll(), "text/html; charset=utf-8"});
  const QString address = server.baseUrl().toString() + "/vectorize";
  const QString page = path("ws/web/basic-vectorization-gnu-octave-version-7-3-0/v1.html");

  openInWorkspace(address);
  EXPECT_EQ(status.current(), "Captured article: Basic Vectorization (GNU Octave (version 7.3.0))");
  ASSERT_EQ(documents.tabs().size(), 1);
  EXPECT_EQ(documents.activeTab()->docType, "html");
  EXPECT_EQ(documents.currentDocumentSource(), page);
  EXPECT_TRUE(documents.driver()->text(0, documents.driver()->pageCount() - 1).contains("vectorization"));
  EXPECT_EQ(workspace.rescans, QStringList{path("ws")});
  QFile log(path("ws/.tarnwick/logs/web-capture.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 6);
  EXPECT_TRUE(lines.last().contains(" driver_ready pages=")) << lines.last().toStdString();
  EXPECT_TRUE(lines.last().endsWith(" path=" + page));

  controller.closeTab(documents.activeTab()->id, runtime());
  ASSERT_TRUE(documents.tabs().isEmpty());
  openInWorkspace(address);
  EXPECT_EQ(status.current(), "Opened saved article: Basic Vectorization (GNU Octave (version 7.3.0))");
  EXPECT_EQ(documents.currentDocumentSource(), page);
  EXPECT_EQ(server.requestCount(), 1) << "the saved page opens without a request";
}
