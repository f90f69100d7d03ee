#include "documents/text/BestGroundingSentence.h"
#include "documents/text/PDFDriver.h"
#include "platform/language/Sentences.h"
#include "support/TextPagesDriver.h"
#include "threads/PassageThreadReplyParser.h"
#include "threads/ThreadsFixture.h"
#include "threads/records/AgentErrorPayload.h"
#include "threads/records/PassageThreadCommentKind.h"

#include <QCoro/QCoroTask>
#include <QFileInfo>

namespace {

PassageThreadReplyStep cited(const QString& text, qint64 page, const QString& quote, const QString& matched) {
  PassageThreadReplyStep step;
  step.text = text;
  AgentResolvedSourceAnchor anchor;
  anchor.page = page;
  anchor.quote = quote;
  anchor.matchedQuote = matched;
  anchor.matchConfidence = 1.0;
  step.citation = anchor;
  return step;
}

PassageThreadReplyStep uncited(const QString& text) {
  PassageThreadReplyStep step;
  step.text = text;
  return step;
}

// What one reply request was asked.
struct Request {
  QString threadId;
  QString message;
  QString context;
  bool quotesPassage = true;
  bool postsUserComment = false;
};

}  // namespace

class AgentRepliesTest : public ThreadsTest {
 protected:
  void SetUp() override {
    ThreadsTest::SetUp();
    controller.setReplyRequest([this](QString threadId, QString message, QString context, PassageThreadReplyProvider,
                                      QPointer<PassageThreadStore>, bool quotesPassage, bool postsUserComment) {
      requests.push_back({threadId, message, context, quotesPassage, postsUserComment});
      return answer(reply);
    });
  }

  static QCoro::Task<std::optional<QList<PassageThreadReplyStep>>> answer(
      std::optional<QList<PassageThreadReplyStep>> steps) {
    co_return steps;
  }

  std::optional<PassageThread> ask(const QString& text, int pageIndex, const std::optional<QString>& pageText,
                                   DocumentDriverPtr driver = nullptr) {
    advance(1);
    return QCoro::waitFor(controller.createThreadWithAIAnchor(text, documentId, pageIndex, pageText, std::move(driver),
                                                              {}, QPointer<PassageThreadStore>(&store)));
  }

  const PassageThread& shown(const QString& id) const {
    for (const PassageThread& t : store.threads()) {
      if (t.id == id) return t;
    }
    static const PassageThread none;
    return none;
  }

  std::optional<QList<PassageThreadReplyStep>> reply;
  std::vector<Request> requests;
};

TEST_F(AgentRepliesTest, ATypedQuestionOpensAThreadOnTheFirstLongSentenceAndAsksAboutIt) {
  const QString page = QStringLiteral("Intro. Osmosis moves water across a membrane. Short.");
  const std::optional<PassageThread> made = ask("  how does osmosis work?  ", 3, page);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->pageIndex, 3);
  EXPECT_EQ(made->quote, "Osmosis moves water across a membrane.");
  EXPECT_EQ(store.selectedThreadId(), made->id);
  EXPECT_EQ(store.pendingComposerActivation(), made->id) << "the next question is typed into the thread";
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].threadId, made->id);
  EXPECT_EQ(requests[0].message, "@tarnwick how does osmosis work?");
  EXPECT_EQ(requests[0].context, page);
  EXPECT_FALSE(requests[0].quotesPassage);
  EXPECT_TRUE(requests[0].postsUserComment);

  // No long sentence on the page: the question itself is the anchor.
  EXPECT_EQ(ask("what is this?", 0, QStringLiteral("Tiny. Short."))->quote, "what is this?");
  EXPECT_FALSE(ask(" \n ", 0, page)) << "a blank question makes nothing";
}

TEST_F(AgentRepliesTest, TheFirstCitationMovesTheThread) {
  const QString target = QStringLiteral("Plasma membranes regulate what enters a cell.");
  const auto driver = std::make_shared<TextPagesDriver>(
      QStringList{"Chapter one: " + target, "Nothing here at all for anyone.", "Later: " + target}, "Cells");

  // Citations only in later steps: the first step that has one; page 0 is page index 0.
  reply = QList<PassageThreadReplyStep>{uncited("Let me look."), cited("Here.", 0, "regulate", target),
                                        cited("Also.", 2, "elsewhere", "Nothing here at all for anyone.")};
  const std::optional<PassageThread> first = ask("membranes?", 2, std::nullopt, driver);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->quote, "Later: " + target) << "the result is the thread as created";
  EXPECT_EQ(shown(first->id).pageIndex, 0);
  EXPECT_EQ(shown(first->id).quote, target);
  EXPECT_EQ(database->passageThreads(documentId, 0, false).value(0).quote, target);

  // An empty matched quote: the cited quote, on its 1-based page.
  reply = QList<PassageThreadReplyStep>{cited("See.", 2, "Nothing here at all", QString())};
  const std::optional<PassageThread> second = ask("anything?", 0, std::nullopt, driver);
  ASSERT_TRUE(second);
  EXPECT_EQ(shown(second->id).pageIndex, 1);
  EXPECT_EQ(shown(second->id).quote, "Nothing here at all");

  // Cited onto the anchor another thread holds: the thread keeps its first anchor.
  reply = QList<PassageThreadReplyStep>{cited("Same.", 1, "x", target)};
  const std::optional<PassageThread> third = ask("again?", 1, std::nullopt, driver);
  ASSERT_TRUE(third);
  EXPECT_EQ(shown(third->id).pageIndex, 1);
  EXPECT_EQ(shown(third->id).quote, "Nothing here at all for anyone.");

  // No reply stored: the first anchor stays.
  reply.reset();
  const std::optional<PassageThread> fourth = ask("unanswered?", 0, QStringLiteral("A sentence long enough here."));
  EXPECT_EQ(shown(fourth->id).quote, "A sentence long enough here.");
}

TEST_F(AgentRepliesTest, ASecondQuestionOnTheSameAnchorIsAskedInTheExistingThread) {
  const QString page = QStringLiteral("Enzymes speed up chemical reactions in cells.");
  const std::optional<PassageThread> first = ask("what do enzymes do?", 4, page);
  controller.closeThread(first->id, store);
  const std::optional<PassageThread> second = ask("and how fast?", 4, page);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->id, first->id);
  EXPECT_EQ(store.threads().size(), 1);
  EXPECT_EQ(database->passageThreads(documentId, std::nullopt, true).size(), 1);
  EXPECT_EQ(store.selectedThreadId(), first->id) << "the existing thread opens";
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].threadId, first->id);
  EXPECT_EQ(requests[1].message, "@tarnwick and how fast?");

  // A database that refuses every write has no thread to give.
  makeWritesFail();
  EXPECT_FALSE(ask("lost?", 5, page));
}

TEST_F(AgentRepliesTest, WithoutAReplyRequestTheQuestionIsKept) {
  controller.setReplyRequest({});
  const std::optional<PassageThread> made = ask(" @agent is anyone there? ", 0, std::nullopt);
  ASSERT_TRUE(made);
  const QList<PassageThreadComment> comments = controller.comments(made->id, store);
  ASSERT_EQ(comments.size(), 1);
  EXPECT_EQ(comments[0].authorKind, "user");
  EXPECT_EQ(comments[0].text, "@agent is anyone there?");
}

TEST(PassageThreadHistory, ReaderAndModelTurnsWithoutMentions) {
  const auto comment = [](const char* kind, const char* text) {
    return PassageThreadComment{"id", "thread", kind, text, std::nullopt, QDateTime(), std::nullopt};
  };
  const QList<AgentTurn> turns = PassageThreadController::conversationHistory({
      comment("user", "@tarnwick  why is the sky blue?"),
      comment("agent", "Rayleigh scattering."),
      comment("agent-error", "The agent couldn't reply: timeout"),
      comment("quiz-action", "Quiz created for Page 2"),
      comment("user", "@AGENT"),
      comment("user", "ask @agent, or@tarnwick, or @agents"),
  });
  EXPECT_EQ(turns, (QList<AgentTurn>{{"user", "why is the sky blue?"},
                                     {"assistant", "Rayleigh scattering."},
                                     {"user", ""},
                                     {"user", "ask, or@tarnwick, or @agents"}}));
}

TEST_F(ThreadsTest, AFailureOnAnUnreadThreadKeepsItsEarlierComments) {
  const PassageThread thread = this->thread(0, "quoted");
  const PassageThreadComment earlier = controller.makeComment(thread.id, "user", "earlier");
  ASSERT_TRUE(database->insertPassageThreadComment(earlier));
  ASSERT_TRUE(controller.appendAgentError(thread.id, "Network down", "@tarnwick retry me", store));
  const QList<PassageThreadComment> cached = store.commentsByThreadId().value(thread.id);
  ASSERT_EQ(cached.size(), 2);
  EXPECT_EQ(cached[0], earlier);
  EXPECT_EQ(cached[1].authorKind, "agent-error");
  EXPECT_EQ(cached[1].text, "The agent couldn't reply: Network down");
  EXPECT_EQ(AgentErrorPayload::fromJson(cached[1].citationsJSON.value_or("").toUtf8()),
            (AgentErrorPayload{"@tarnwick retry me", "Network down"}));
  EXPECT_EQ(database->passageThreadComments(thread.id, true), cached);
}

TEST_F(ThreadsTest, TheDemoProofMapIsStoredWholeWithTheComment) {
  const PassageThread thread = this->thread(30, "admissible p");
  ASSERT_TRUE(controller.injectDemoProofMap(thread.id, store));
  const QList<PassageThreadComment> stored = database->passageThreadComments(thread.id, true);
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored[0].authorKind, "agent");
  EXPECT_EQ(stored[0].text, "Here is the proof structure — two legs meeting at the conclusion:");
  EXPECT_FALSE(stored[0].citationsJSON);
  const Result<FragmentArtifact> artifact = FragmentArtifact::fromJson(stored[0].artifactJSON.value_or("").toUtf8());
  ASSERT_TRUE(artifact) << artifact.error().message.toStdString();
  FragmentArtifact expected = PassageThreadController::demoProofMap();
  expected.id = artifact->id;
  EXPECT_EQ(*artifact, expected);
  EXPECT_EQ(artifact->title, "Why the isotropic Gaussian is the unique minimizer of the ISB");
  ASSERT_EQ(artifact->nodes.size(), 6);
  ASSERT_EQ(artifact->edges.size(), 5);
  EXPECT_EQ(artifact->nodes[5].label, "∴ the isotropic Gaussian is the unique minimizer of the ISB");
  EXPECT_FALSE(artifact->nodes[5].justification);
  EXPECT_FALSE(artifact->nodes[5].leg);
  EXPECT_EQ(artifact->edges[2], (ArtifactEdge{"b1", "b2", ArtifactEdgeKind::equalityCondition}));
  EXPECT_EQ(store.commentsByThreadId().value(thread.id), stored);
}

TEST_F(AgentRepliesTest, OnTheManualACitationOfPageTwelveMovesTheThreadThere) {
  const QString path = QStringLiteral("/usr/share/doc/octave/octave.pdf");
  if (!QFileInfo::exists(path)) GTEST_SKIP() << "octave.pdf is not installed (Debian package octave-doc)";
  auto opened = PDFDriver::open(path);
  ASSERT_TRUE(opened) << opened.error().message.toStdString();
  const DocumentDriverPtr driver = *opened;
  const QString pageTwelve = driver->text(11, 11);
  // A sentence of page 12 short enough to come back whole from grounding.
  std::optional<QString> sentence;
  Sentences::enumerate(pageTwelve, [&](TextRange range) {
    QStringList kept;
    collectSentence(range, pageTwelve, kept);
    if (!kept.isEmpty() && kept[0].size() >= 40 && kept[0].size() <= 120) {
      sentence = kept[0];
      return EnumerationStep::stop;
    }
    return EnumerationStep::proceed;
  });
  ASSERT_TRUE(sentence) << "page 12 has no sentence of 40 to 120 characters";

  // The reply the provider would give, read as the reply request reads it.
  const QJsonArray steps{QJsonObject{{"text", "It is explained on page 12."},
                                     {"citation", QJsonObject{{"quote", *sentence}, {"page", "p. 12"}}}}};
  reply = PassageThreadReplyParser::parseSteps(QString::fromUtf8(QJsonDocument(steps).toJson()), pageTwelve);
  ASSERT_EQ(reply->size(), 1);
  ASSERT_TRUE((*reply)[0].citation);

  const std::optional<PassageThread> made = ask("how are functions defined?", 0, std::nullopt, driver);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->pageIndex, 0);
  EXPECT_EQ(shown(made->id).pageIndex, 11);
  EXPECT_EQ(shown(made->id).quote, *sentence);
}
