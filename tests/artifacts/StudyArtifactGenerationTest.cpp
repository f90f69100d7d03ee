#include "ai/AgentClient.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "artifacts/StudyArtifactController.h"
#include "artifacts/store/StudyArtifactFiles.h"
#include "documents/tabs/DocumentStore.h"
#include "platform/net/ServiceEndpoint.h"
#include "progress/ProgressStore.h"
#include "support/FakeHttpServer.h"
#include "support/ScopedEnvironment.h"
#include "support/TextPagesDriver.h"
#include "support/Waiting.h"
#include "xray/XRayStore.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using RequestedKind = StudyArtifactController::RequestedKind;
using Request = StudyArtifactController::Request;

namespace {

// Twenty pages; 3 to 5 tell of two organelles, page 4 is blank.
QStringList cellPages() {
  QStringList pages;
  for (int page = 1; page <= 20; ++page) pages << QStringLiteral("Page %1 of the cell chapter.").arg(page);
  pages[2] = "The mitochondria release energy from food. They are found in nearly all cells.";
  pages[3] = "   ";
  pages[4] = "In plants the chloroplasts capture light energy and make sugar.";
  return pages;
}

// The request the provider gets for a kind, written out line by line.
QString expectedPrompt(const QString& kind) {
  return QStringList{
      "Create one compact study artifact from the supplied page-labeled source. Requested kind: " + kind + ".",
      "Return JSON only. Never add facts that are not explicitly supported by the source.",
      "",
      "For a flow return:",
      R"({"title":"...","kind":"flow","steps":[{"label":"...","detail":"one sentence","page":1,"evidence":"short exact quote"}]})",
      "Use 3\u20138 genuinely ordered steps.",
      "",
      "For a comparison return:",
      R"({"title":"...","kind":"comparison","items":["A","B"],"rows":[{"attribute":"...","cells":[{"value":"...","page":1,"evidence":"short exact quote"},{"value":"Not stated","page":null,"evidence":null}]}]})",
      "Use 2\u20134 items and 3\u20138 useful attributes. Use exactly \"Not stated\" whenever the source does not "
      "support a value.",
      "Every non-empty claim must include its source page and a short verbatim evidence quote."}
      .join('\n');
}

QByteArray claudeReply(const QString& text) {
  const QJsonObject block{{"type", "text"}, {"text", text}};
  return QJsonDocument(QJsonObject{{"content", QJsonArray{block}}, {"stop_reason", "end_turn"}}).toJson();
}

const QString comparisonReply = QStringLiteral(R"(Here it is:
{"title":"Organelles","kind":"comparison","items":["Mitochondria","Chloroplast"],"rows":[
 {"attribute":"Function","cells":[
   {"value":"Release energy","page":3,"evidence":"The mitochondria release energy from food"},
   {"value":"Capture light","page":5,"evidence":"the chloroplasts capture light energy"}]},
 {"attribute":"Found in","cells":[
   {"value":"Nearly all cells","page":3,"evidence":"They are found in nearly all cells"},
   {"value":"Not stated","page":null,"evidence":null}]}]})");

const QString flowReply = QStringLiteral(
    R"({"title":"Reading","kind":"flow","steps":[
 {"label":"Open","detail":"Open the book.","page":1,"evidence":"First open the heavy book"},
 {"label":"Read","detail":"Read it.","page":2,"evidence":"then read every single page"}]})");

QStringList titles(const QList<StudyArtifact>& artifacts) {
  QStringList result;
  for (const StudyArtifact& artifact : artifacts) result << artifact.title;
  return result;
}

}  // namespace

class StudyArtifactGenerationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set(ServiceEndpoint::environmentName(Service::anthropic), server.baseUrl().toString());
    env.set("MODEL_PROVIDER", "claude");
    env.set("CLAUDE_API_KEY", "sk-ant-secret-key");
    env.set("CLAUDE_MODEL", "claude-test");
  }

  QString open(const QString& title, const QStringList& pages) {
    documents.setCurrentDocumentSource("/books/" + title + ".txt");
    documents.setDriver(std::make_shared<TextPagesDriver>(pages, title));
    return documents.currentDocumentId();
  }

  StudyArtifactRuntime runtime() {
    StudyArtifactRuntime bundle;
    bundle.documents = &documents;
    bundle.progress = &progress;
    bundle.xray = &xray;
    bundle.ui = &ui;
    bundle.status = &status;
    bundle.agentClient = {&client, &anchor};
    return bundle;
  }

  void create(const QString& arguments) { controller.createArtifact(arguments, runtime()); }

  bool generationEnded() const {
    return status.current().startsWith("Artifact ready") || status.current().startsWith("Artifact failed");
  }

  QStringList statusHistory() const {
    QStringList messages;
    for (const StatusEvent& event : status.events()) messages.prepend(event.message);
    return messages;
  }

  // Reads the driver's pages at once, or after a second on the manual clock while holdReading is set.
  QCoro::Task<std::optional<QStringList>> readPages(QString, DocumentDriverPtr driver) {
    ++readerCalls;
    if (holdReading) {
      auto pause = clock.sleep(std::chrono::seconds(1));
      co_await pause;
    }
    QStringList pages;
    for (int page = 0; page < driver->pageCount(); ++page) pages << driver->text(page, page);
    co_return pages;
  }

  ManualClock clock;
  FakeHttpServer server;
  ScopedEnvironment env;
  HttpClient http{&clock};
  AgentClient client{http};
  QObject anchor;
  DocumentStore documents;
  ProgressStore progress;
  XRayStore xray;
  UIStore ui;
  StatusStore status{clock};
  std::optional<int> currentPage = 7;
  int readerCalls = 0;
  bool holdReading = false;
  StudyArtifactController controller{clock, [this] { return currentPage; },
                                     [this](QString id, DocumentDriverPtr driver) { return readPages(id, driver); }};
};

TEST_F(StudyArtifactGenerationTest, ArgumentsReadAsKindAndPages) {
  struct Case {
    QString arguments;
    int pageCount;
    QList<int> history;
    std::optional<Request> expected;
  };
  const auto best = RequestedKind::bestSupported;
  const auto comparison = RequestedKind::comparison;
  const QList<Case> cases = {
      {"", 20, {}, Request{best, 7, 7}},
      {"compare 3-5", 20, {}, Request{comparison, 3, 5}},
      {"table --pages 3-5", 20, {}, Request{comparison, 3, 5}},
      {"FLOW comparison", 20, {}, Request{comparison, 7, 7}},
      {"compare flow", 20, {}, Request{RequestedKind::flow, 7, 7}},
      {"3 5", 20, {}, std::nullopt},
      {"--pages 5 3", 20, {}, std::nullopt},
      {"--pages", 20, {}, std::nullopt},
      {"flow --pages 3-5-7", 20, {}, std::nullopt},
      {"3 --pages 5", 20, {}, Request{best, 5, 5}},
      {"--pages 9999", 20, {}, Request{best, 20, 20}},
      {"--pages 0", 20, {}, Request{best, 1, 1}},
      {"--pages 5-3", 20, {}, Request{best, 3, 5}},
      {"all", 20, {}, Request{best, 1, 20}},
      {"p", 20, {}, Request{best, 7, 7}},
      {"", 40, {2, 30, 4, 5, 6, 7}, Request{best, 4, 7}},
      {"", 40, {3, 20}, Request{best, 7, 7}},
      {"", 40, {4, 45, 5}, Request{best, 4, 5}},
      {"", 40, {6, 4, 6, 4}, Request{best, 4, 6}},
      {"", 5, {}, Request{best, 5, 5}},
  };
  for (const Case& c : cases) {
    progress.recentPageHistory = c.history;
    EXPECT_EQ(controller.parseArguments(c.arguments, c.pageCount, runtime()), c.expected)
        << c.arguments.toStdString() << " on " << c.pageCount << " pages";
  }
  currentPage.reset();
  progress.recentPageHistory.clear();
  EXPECT_EQ(controller.parseArguments("", 20, runtime()), (Request{best, 1, 1})) << "no page shown counts as page 1";
}

TEST_F(StudyArtifactGenerationTest, RefusalsLeaveTheXRayAsItWas) {
  create("flow");
  EXPECT_EQ(status.current(), "Open a document first");

  open("Cells", cellPages());
  create("3 5");
  EXPECT_EQ(status.current(), "Usage: :artifact [flow|compare] [--pages p|all|3-5]");
  EXPECT_EQ(readerCalls, 0);

  create("--pages 4");
  ASSERT_TRUE(waitUntil([&] { return status.current() == "No readable text in this range"; }));
  EXPECT_FALSE(xray.artifactGenerating());
  EXPECT_FALSE(xray.isVisible());
  EXPECT_FALSE(xray.artifactError());
  EXPECT_FALSE(ui.activeModal());
  EXPECT_EQ(server.requestCount(), 0);
  EXPECT_EQ(statusHistory(),
            (QStringList{"Open a document first", "Usage: :artifact [flow|compare] [--pages p|all|3-5]",
                         "No readable text in this range"}));
}

TEST_F(StudyArtifactGenerationTest, EachKindAsksWithItsPromptAndThePagesAsSource) {
  open("Cells", cellPages());
  const QList<std::pair<QString, QString>> kinds = {
      {"flow 3-5", "flow"}, {"compare 3-5", "comparison"}, {"3-5", "best-supported flow or comparison"}};
  for (const auto& [arguments, kind] : kinds) {
    server.enqueue(ScriptedReply::json(200, claudeReply("I would rather describe it in words.")));
    create(arguments);
    ASSERT_TRUE(waitUntil([&] { return generationEnded(); })) << kind.toStdString();
    EXPECT_EQ(status.current(), "Artifact failed: Not enough source-supported structure was found.");
    EXPECT_EQ(xray.artifactError(), "Not enough source-supported structure was found.");
    EXPECT_FALSE(xray.isVisible()) << "the X-Ray window shows the failure, no docked panel over it";

    const QJsonObject body = server.requests().last().json().object();
    const QJsonArray messages = body["messages"].toArray();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].toObject()["content"].toString(), expectedPrompt(kind)) << kind.toStdString();
    EXPECT_TRUE(body["system"].toString().contains(
        "[PAGE 3]\nThe mitochondria release energy from food. They are found in nearly all cells.\n\n"
        "[PAGE 4]\n\n\n"
        "[PAGE 5]\nIn plants the chloroplasts capture light energy and make sugar."))
        << body["system"].toString().toStdString();
  }
  EXPECT_TRUE(statusHistory().contains("Creating artifact · p.3–5"));
  EXPECT_EQ(ui.activeModal(), ActiveModal::xray);
  EXPECT_EQ(StudyArtifactController::notEnoughStructureError(),
            (Error{"Not enough source-supported structure was found.", "Tarnwick.Artifact", 1}));

  server.enqueue(ScriptedReply::json(200, claudeReply("No.")));
  ui.setActiveModal(std::nullopt);
  create("--pages 5");
  EXPECT_EQ(status.current(), "Creating artifact · p.5–5");
  EXPECT_TRUE(xray.artifactGenerating());
  EXPECT_FALSE(xray.isVisible()) << "while it is made, the X-Ray is shown as the modal, not docked";
  EXPECT_EQ(ui.activeModal(), ActiveModal::xray);
  ui.setActiveModal(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return generationEnded(); }));
  EXPECT_TRUE(xray.isVisible()) << "the X-Ray window closed meanwhile: the docked panel shows the failure";
}

TEST_F(StudyArtifactGenerationTest, ASupportedReplyIsSavedWithTheDocumentsEarlierArtifactsAndShown) {
  const QString id = open("Cells", cellPages());
  StudyArtifact earlier;
  earlier.id = QUuid::createUuid();
  earlier.documentID = id;
  earlier.title = "Earlier";
  earlier.createdAt = 1;
  earlier.steps = {{QUuid::createUuid(), "A", "a.", {1, "x y z"}}, {QUuid::createUuid(), "B", "b.", {1, "x y z"}}};
  saveStudyArtifacts({earlier}, id);
  xray.clearActiveArtifact();  // saved artifacts are not loaded

  server.enqueue(ScriptedReply::json(200, claudeReply(comparisonReply)));
  create("compare 3-5");
  ASSERT_TRUE(waitUntil([&] { return generationEnded(); }));
  EXPECT_EQ(status.current(), "Artifact ready · Comparison · p.3–5");

  ASSERT_EQ(xray.artifacts().size(), 1);
  const StudyArtifact made = xray.artifacts().front();
  EXPECT_EQ(made.title, "Organelles");
  EXPECT_EQ(made.documentID, id);
  EXPECT_EQ(made.documentTitle, "Cells");
  EXPECT_EQ(made.comparisonRows[1].values, (QStringList{"Nearly all cells", "Not stated"}));
  EXPECT_EQ(xray.activeArtifact(), made);
  EXPECT_EQ(ui.activeModal(), ActiveModal::xray);
  EXPECT_FALSE(xray.isVisible()) << "shown in the X-Ray window, not docked over it as well";
  EXPECT_FALSE(xray.artifactGenerating());
  EXPECT_EQ(titles(loadStudyArtifacts(id)), (QStringList{"Organelles", "Earlier"}));
}

TEST_F(StudyArtifactGenerationTest, AProviderFailureIsReportedWithoutAddressOrKey) {
  open("Cells", cellPages());
  server.enqueue(ScriptedReply::json(500, "upstream trouble"));
  create("flow 3");
  ASSERT_TRUE(waitUntil([&] { return generationEnded(); }));
  EXPECT_EQ(status.current(), "Artifact failed: Claude HTTP error: 500");
  EXPECT_EQ(xray.artifactError(), "Claude HTTP error: 500");

  // A missing key is an error of its own, not a reply to validate.
  env.unset("CLAUDE_API_KEY");
  create("flow 3");
  ASSERT_TRUE(waitUntil([&] { return generationEnded() && !xray.artifactGenerating(); }));
  EXPECT_EQ(status.current(), "Artifact failed: Set CLAUDE_API_KEY in settings to use Claude.");
  EXPECT_EQ(server.requestCount(), 1);
  for (const StatusEvent& event : status.events()) {
    EXPECT_FALSE(event.message.contains("sk-ant")) << event.message.toStdString();
    EXPECT_FALSE(event.message.contains(server.baseUrl().host())) << event.message.toStdString();
  }
}

TEST_F(StudyArtifactGenerationTest, OneGenerationAtATimeFromTheFirstPageReadOn) {
  open("Cells", cellPages());
  holdReading = true;
  create("3-5");
  EXPECT_EQ(readerCalls, 1);
  create("flow 5");
  EXPECT_EQ(status.current(), "Artifact generation is already in progress");
  EXPECT_EQ(readerCalls, 1);

  ScriptedReply held = ScriptedReply::json(200, claudeReply("No."));
  held.held = true;
  server.enqueue(held);
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
  EXPECT_TRUE(xray.artifactGenerating());
  create("flow 5");
  EXPECT_EQ(status.current(), "Artifact generation is already in progress");

  server.release();
  ASSERT_TRUE(waitUntil([&] { return generationEnded(); }));
  holdReading = false;
  server.enqueue(ScriptedReply::json(200, claudeReply("Still no.")));
  create("flow 5");
  ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 2 && generationEnded(); }));
}

TEST_F(StudyArtifactGenerationTest, AnArtifactIsFiledUnderTheDocumentItWasMadeFrom) {
  const QString first = open("Reading", {"First open the heavy book with care.", "And then read every single page."});
  xray.loadArtifacts(first);
  ScriptedReply held = ScriptedReply::json(200, claudeReply(flowReply));
  held.held = true;
  server.enqueue(held);
  create("flow 1-2");
  ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));

  const QString second = open("Other", {"Nothing to see."});
  xray.loadArtifacts(second);
  server.release();
  ASSERT_TRUE(waitUntil([&] { return generationEnded(); }));
  EXPECT_EQ(status.current(), "Artifact ready · Flow · p.1–2");

  const QList<StudyArtifact> filed = loadStudyArtifacts(first);
  ASSERT_EQ(filed.size(), 1);
  EXPECT_EQ(filed.front().documentID, first);
  EXPECT_EQ(filed.front().documentTitle, "Reading");
  EXPECT_TRUE(loadStudyArtifacts(second).isEmpty());
  EXPECT_TRUE(xray.artifacts().isEmpty()) << "not shown with the other document";
  EXPECT_FALSE(xray.activeArtifact());
  EXPECT_FALSE(xray.artifactGenerating());
}
