/*
 * Checks how a page that was read turns into stored flashcards, with a scripted server answering
 * in place of Gemini. The usual path is to open a document, queue a reply and call pageRead, which
 * runs the controller's coroutine to its end, and then to look at the request, the database and
 * the store's counts. The reply has to be queued first, since pageRead returns after the exchange
 * is over. One test calls generateCards directly to look at reply parsing alone.
 */
#include "FlashcardFixture.h"
#include "support/Waiting.h"

#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
// A page of `graphemes` user-perceived characters, each an "e" with a combining accent (two
// UTF-16 units), wrapped in white space that trimming removes.
QString pageOf(int graphemes) { return "  \n" + QString("e\u0301").repeated(graphemes) + "\n\t "; }

const QString twoCards = R"({"cards": [{"front": "What is osmosis?", "back": "Water crossing a membrane."},
                                       {"front": "Why do cells divide?", "back": "To grow and repair."}]})";
}  // namespace

class CardExtractionTest : public FlashcardTest {};

TEST_F(CardExtractionTest, SendsThePromptAndPageWithTheKeyInAHeaderAndStoresTheCards) {
  // A bare slash or question mark would change the meaning of the URL, so this name shows whether
  // the model is percent-encoded: they become %2F and %3F.
  model = "a/b?c";
  // 66 characters of sentence and 120 of filler make 186, over the 150 that a page must exceed to
  // be sent.
  const QString page =
      "Osmosis is the movement of water across a semipermeable membrane. " + QString("x").repeated(120);
  openDocument("doc-a", {"cover", "  " + page + "\n"});
  replyWithCards(twoCards);
  pageRead(1);

  ASSERT_EQ(server.requestCount(), 1);
  const RecordedRequest request = server.requests().first();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/v1beta/models/a%2Fb%3Fc:generateContent") << "the model is one escaped segment";
  EXPECT_EQ(request.header("x-goog-api-key"), "g-key");
  EXPECT_EQ(request.header("content-type"), "application/json");
  EXPECT_FALSE(request.target.contains("g-key"));

  // The first size counts UTF-16 units, the second UTF-8 bytes. The en dash in "3–5" is one unit
  // but three bytes, which accounts for two of the four extra bytes.
  EXPECT_EQ(FlashcardController::extractionPrompt.size(), 529);
  EXPECT_EQ(FlashcardController::extractionPrompt.toUtf8().size(), 533);
  EXPECT_TRUE(FlashcardController::extractionPrompt.startsWith("Extract 3\u20135 atomic flashcards"));
  EXPECT_TRUE(FlashcardController::extractionPrompt.endsWith("\n\nText:\n"));
  const QJsonObject expected{
      {"contents", QJsonArray{QJsonObject{
                       {"parts", QJsonArray{QJsonObject{{"text", FlashcardController::extractionPrompt + page}}}}}}},
      {"generationConfig", QJsonObject{{"responseMimeType", "application/json"}}}};
  EXPECT_EQ(request.json().object(), expected);
  EXPECT_TRUE(request.body.startsWith(R"({"contents":[{"parts":[{"text":"Extract 3)")) << request.body.left(60).data();

  const QList<Flashcard> cards = db->flashcards(std::nullopt, true);
  ASSERT_EQ(cards.size(), 2);
  const QRegularExpression upperUuid("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
  for (const Flashcard& card : cards) {
    EXPECT_TRUE(upperUuid.match(card.id).hasMatch()) << card.id.toStdString();
    EXPECT_EQ(card.docId, "doc-a");
    EXPECT_EQ(card.docTitle, "Biology");
    EXPECT_EQ(card.docSource, "/books/doc-a.pdf");
    EXPECT_EQ(card.pageIndex, 1);
    // Nothing here advances the manual clock, so times can be compared exactly. A review time
    // equal to the creation time makes both cards due at once.
    EXPECT_EQ(card.createdAt, clock.wallNow());
    EXPECT_EQ(card.nextReviewAt, card.createdAt);
    EXPECT_EQ(card.easeFactor, 2.5);
    EXPECT_EQ(card.intervalDays, 1);
    EXPECT_EQ(card.repetitions, 0);
  }
  EXPECT_EQ(store.totalCount(), 2);
  EXPECT_EQ(store.dueCount(), 2);
  EXPECT_EQ(store.docSummaries(), (QList<FlashcardDocSummary>{{"doc-a", "Biology", 2, 2}}));
  EXPECT_EQ(status.current(), "Ready") << "extraction reports nothing";
  EXPECT_TRUE(status.events().isEmpty());
}

TEST_F(CardExtractionTest, ShortPagesAreNotSentAndLongOnesAreCut) {
  // The limits count user-perceived characters, not UTF-16 units: 150 of them are 300 units and
  // are still not sent, 151 are sent, 8000 go whole and 8003 are cut to 8000.
  const struct {
    int graphemes;
    std::optional<int> sent;  // graphemes after the prompt; none when nothing is sent
  } cases[] = {{150, std::nullopt}, {151, 151}, {8000, 8000}, {8003, 8000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.graphemes);
    // A new id for each case, because a page already asked for under the same id is skipped.
    openDocument("doc-" + QString::number(c.graphemes), {pageOf(c.graphemes)});
    const int before = server.requestCount();
    replyWithCards(R"({"cards": []})");
    pageRead(0);
    if (!c.sent) {
      EXPECT_EQ(server.requestCount(), before);
      continue;
    }
    ASSERT_EQ(server.requestCount(), before + 1);
    const QString text = server.requests().last().json()["contents"][0]["parts"][0]["text"].toString();
    EXPECT_EQ(text, FlashcardController::extractionPrompt + QString("e\u0301").repeated(*c.sent));
  }
}

TEST_F(CardExtractionTest, RepliesBecomeCardsOrNothingAndOnlyUnreadableBodiesFail) {
  const auto reply = [](const QStringList& texts) { return ScriptedReply::json(200, geminiReply(texts)); };
  // A body that parses as JSON gives a list, possibly empty, even with status 400, while the HTML
  // body with status 502 is a failure. Items with a blank back, a missing back or a number as
  // front are dropped one by one, so the three items of the blank row leave just Q2 with A2. Texts
  // of several parts are joined with nothing between them, which turns "Q" and "1" into Q1.
  const struct {
    const char* name;
    ScriptedReply reply;
    std::optional<QStringList> sides;  // "front|back" of each card made; none when the call fails
  } cases[] = {
      {"fenced", reply({"Here you go:\n```json\n{\"cards\": [{\"front\": \"Q1\", \"back\": \"A1\"}]}\n```"}),
       QStringList{"Q1|A1"}},
      {"parts joined", reply({R"({"cards": [{"front": "Q)", R"(1", "back": "A1"}]})"}), QStringList{"Q1|A1"}},
      {"brace before brace", reply({"Sorry } nothing { here"}), QStringList{}},
      {"blank back dropped",
       reply({R"({"cards": [{"front": "Q1", "back": "   "}, {"front": " Q2\n", "back": "\tA2 "}, {"front": "Q3"}]})"}),
       QStringList{"Q2|A2"}},
      {"identical twice", reply({R"({"cards": [{"front": "Q", "back": "A"}, {"front": "Q", "back": "A"}]})"}),
       QStringList{"Q|A", "Q|A"}},
      {"front as number", reply({R"({"cards": [{"front": 7, "back": "A"}]})"}), QStringList{}},
      {"top-level array", reply({R"([{"front": "Q", "back": "A"}])"}), QStringList{}},
      {"no candidates", ScriptedReply::json(400, R"({"error": {"code": 400, "message": "API key not valid"}})"),
       QStringList{}},
      {"html error page", {502, "<html><body>Bad gateway</body></html>", "text/html"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.enqueue(c.reply);
    // Called without pageRead, so the page checks do not apply: this text is nine characters long
    // and is sent all the same.
    const Result<QList<Flashcard>> cards = QCoro::waitFor(
        controller.generateCards(&http, "Page text", 4, "doc", "Title", "/doc.pdf", "g-key", "gemini-test"));
    if (!c.sides) {
      EXPECT_FALSE(cards.has_value());
      continue;
    }
    ASSERT_TRUE(cards.has_value()) << cards.error().message.toStdString();
    QStringList sides;
    QSet<QString> distinctIds;
    for (const Flashcard& card : *cards) {
      sides << card.front + "|" + card.back;
      distinctIds.insert(card.id);
    }
    EXPECT_EQ(sides, *c.sides);
    EXPECT_EQ(distinctIds.size(), cards->size());
  }
}

// The request goes through the application's client, which outlives the controller: a controller
// gone while the reply is on its way neither cuts the request off nor loses the cards.
TEST_F(CardExtractionTest, CardsArriveThroughTheSharedClientAfterTheControllerIsGone) {
  openDocument("doc-a", {pageOf(200)});
  ScriptedReply held = ScriptedReply::json(200, geminiReply({twoCards}));
  // The reply waits for release(), so that the controller can be destroyed in the middle of the
  // exchange.
  held.held = true;
  server.enqueue(held);
  // A separate controller can be destroyed here, while the runtime points to stores, a database
  // and a client that the fixture owns and keeps alive.
  auto ownController = std::make_unique<FlashcardController>(clock);
  auto extraction = ownController->onPageRead(0, runtime());
  // Without this wait the controller might go before the request was sent, which would be a
  // different case.
  ASSERT_TRUE(waitUntil([this] { return server.requestCount() == 1; }));
  ownController.reset();
  server.release();
  QCoro::waitFor(std::move(extraction));
  EXPECT_EQ(db->flashcardCount(std::nullopt), 2);
  EXPECT_EQ(store.totalCount(), 2);
}

TEST_F(CardExtractionTest, IdenticalItemsAreStoredAsTwoRows) {
  openDocument("doc-a", {pageOf(200)});
  replyWithCards(R"({"cards": [{"front": "Q", "back": "A"}, {"front": "Q", "back": "A"}]})");
  pageRead(0);
  const QList<Flashcard> cards = db->flashcards(std::nullopt, false);
  ASSERT_EQ(cards.size(), 2);
  // Rows are told apart by id, not by content, so the second insert does not replace the first.
  EXPECT_NE(cards[0].id, cards[1].id);
}

TEST_F(CardExtractionTest, APageIsAskedForOnceAndAFailureStoresNothing) {
  openDocument("doc-a", {pageOf(200), pageOf(200)});
  server.enqueue({500, "<html>Internal error</html>", "text/html"});
  pageRead(0);
  EXPECT_EQ(server.requestCount(), 1);
  // The key is the document id and the page index, and it stays recorded though the call failed.
  EXPECT_TRUE(controller.extractedPageKeys().contains("doc-a:0"));
  EXPECT_EQ(db->flashcardCount(std::nullopt), 0);

  // Page 0 leaves this reply unused, so it is still queued for page 1 below.
  replyWithCards(twoCards);
  pageRead(0);
  EXPECT_EQ(server.requestCount(), 1) << "the failed page is not asked for again in this run";
  EXPECT_EQ(status.current(), "Ready");
  EXPECT_TRUE(status.events().isEmpty());

  // After a restart the table is what keeps a page with cards from being sent again.
  pageRead(1);
  ASSERT_EQ(server.requestCount(), 2);
  ASSERT_EQ(db->flashcardCount(std::nullopt), 2);
  // Its set of handled pages starts empty, so the rows stored for page 1 are what stop the
  // request. It then records that page's key; page 0 is absent because this controller was not
  // asked about it.
  FlashcardController restarted(clock);
  QCoro::waitFor(restarted.onPageRead(1, runtime()));
  EXPECT_EQ(server.requestCount(), 2);
  EXPECT_EQ(restarted.extractedPageKeys(), QSet<QString>{"doc-a:1"});
}

TEST_F(CardExtractionTest, NothingIsSentWithoutAKeyADriverOrADocument) {
  openDocument("doc-a", {pageOf(200), pageOf(200)});
  apiKey.clear();
  pageRead(0);
  apiKey = "g-key";
  driver.reset();
  pageRead(1);
  EXPECT_EQ(controller.extractedPageKeys(), (QSet<QString>{"doc-a:0", "doc-a:1"}))
      << "the page counts as handled once the table has been asked";
  // An empty document id stops the call before a key is recorded, so the count stays at two.
  openDocument("", {pageOf(200)});
  pageRead(0);
  EXPECT_EQ(server.requestCount(), 0);
  EXPECT_EQ(controller.extractedPageKeys().size(), 2);
}

TEST_F(CardExtractionTest, CountsRefreshOnceAfterTheCardsArrive) {
  openDocument("doc-a", {pageOf(200)});
  replyWithCards(twoCards);
  QSignalSpy changes(&store, &Store::changed);
  pageRead(0);
  // One refresh changes the due count, the total and the summaries: three announcements.
  EXPECT_EQ(changes.count(), 3);
  EXPECT_EQ(store.totalCount(), 2);
}
