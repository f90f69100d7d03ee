#include "JsonTestSupport.h"
#include "ProviderClientFixture.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace {

using Pairs = QList<std::pair<QString, QString>>;

Pairs pairs(const QList<AgentClient::ReadingQuestion>& questions) {
  Pairs result;
  for (const AgentClient::ReadingQuestion& q : questions) {
    EXPECT_FALSE(q.id.isNull());
    result.append({q.category, q.question});
  }
  return result;
}

QByteArray questionArray(int count) {
  QJsonArray array;
  for (int i = 1; i <= count; ++i) {
    array.append(QJsonObject{{"category", "figure"}, {"question", QString("Q%1?").arg(i)}});
  }
  return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

TEST(ReadingQuestions, RepliesAreReadFromTheirArrayOrNotAtAll) {
  const struct {
    const char* name;
    QByteArray text;
    Pairs expected;
  } cases[] = {
      {"fenced with prose",
       "Sure!\n```json\n[{\"category\":\"definition\",\"question\":\"What is ATP?\",\"extra\":1}]\n```\nHope it helps.",
       {{"definition", "What is ATP?"}}},
      {"seven questions",
       questionArray(7),
       {{"figure", "Q1?"}, {"figure", "Q2?"}, {"figure", "Q3?"}, {"figure", "Q4?"}, {"figure", "Q5?"}}},
      {"one without question", R"([{"category":"figure","question":"Q?"},{"category":"mechanism"}])", {}},
      {"category not text", R"([{"category":3,"question":"Q?"}])", {}},
      {"brackets reversed", R"(] {"category":"figure","question":"Q?"} [)", {}},
      {"an object", R"({"category":"figure","question":"Q?"})", {}},
      {"empty array", "[]", {}},
      {"nothing", "", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pairs(AgentReplyDecoding::readingQuestions(c.text)), c.expected) << c.name;
  }
}

TEST(ReadingQuestions, EveryDecodingMakesNewIdentities) {
  const QString reply = R"([{"category":"figure","question":"What does Figure 2 show?"}])";
  const QList<AgentClient::ReadingQuestion> first = AgentReplyDecoding::readingQuestions(reply);
  const QList<AgentClient::ReadingQuestion> second = AgentReplyDecoding::readingQuestions(reply);
  ASSERT_EQ(first.size(), 1);
  ASSERT_EQ(second.size(), 1);
  EXPECT_EQ(pairs(first), pairs(second));
  EXPECT_NE(first[0].id, second[0].id);
  EXPECT_NE(first[0], second[0]);
}

TEST(ReadingQuestions, CategoriesHaveTheirChipSymbols) {
  const struct {
    const char* category;
    const char* symbol;
  } cases[] = {
      {"definition", "text.magnifyingglass"},
      {"mechanism", "arrow.triangle.branch"},
      {"figure", "photo"},
      {"comparison", "arrow.left.arrow.right"},
      {"misconception", "exclamationmark.bubble"},
      {"transfer", "arrow.up.right.circle"},
      {"Definition", "questionmark.bubble"},
      {"", "questionmark.bubble"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ((AgentClient::ReadingQuestion{QUuid::createUuid(), c.category, "Q?"}.symbolName()), c.symbol)
        << c.category;
  }
}

TEST(ReadingQuestions, ThePromptDescribesThePage) {
  const QStringList eightTerms{"t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8"};
  const QString longPage = QString(3000, 'p') + QString(7000, 'q');
  const struct {
    const char* name;
    QString page;
    std::optional<QString> heading;
    QStringList terms;
    std::optional<QString> figure;
    QString expected;
  } cases[] = {
      {"nothing known",
       "Text.",
       std::nullopt,
       {},
       std::nullopt,
       "Heading: none\nKey terms: none\nReferenced figure: none\n\nPAGE TEXT:\nText."},
      {"eight terms, long page", longPage, "2.1 Cells", eightTerms, "Figure 2.3",
       "Heading: 2.1 Cells\nKey terms: t1, t2, t3, t4, t5, t6\nReferenced figure: Figure 2.3\n\nPAGE TEXT:\n" +
           QString(3000, 'p')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AgentClient::readingQuestionsPrompt(c.page, c.heading, c.terms, c.figure), c.expected) << c.name;
  }
  EXPECT_EQ(AgentClient::readingQuestionsSystem.toUtf8().size(), 671);
  EXPECT_EQ(AgentClient::readingQuestionsSystem.split('\n').size(), 15);
}

class ReadingQuestionsClientTest : public ProviderClientFixture {
 protected:
  Result<QList<AgentClient::ReadingQuestion>> ask() {
    return QCoro::waitFor(client.readingQuestions("Text.", std::nullopt, {}, std::nullopt));
  }
  const QString prompt = AgentClient::readingQuestionsPrompt("Text.", std::nullopt, {}, std::nullopt);
};

QByteArray questionsJsonString(const QByteArray& text) {
  return QJsonDocument(QJsonArray{QString::fromUtf8(text)}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

TEST_F(ReadingQuestionsClientTest, EachProviderIsAskedWithItsOwnKey) {
  const QByteArray two = questionArray(2);
  const QByteArray half = two.left(20);
  const QByteArray rest = two.mid(20);
  const struct {
    const char* provider;
    QByteArray reply;
    const char* target;
    QByteArray key;  // header and value
    QJsonObject body;
  } cases[] = {
      {"claude",
       R"({"content":[{"type":"text","text":)" + questionsJsonString(half) +
           R"(},{"type":"tool_use"},{"type":"text","text":)" + questionsJsonString(rest) + "}]}",
       "/v1/messages",
       "sk-ant",
       {{"model", "claude-test"},
        {"max_tokens", 512},
        {"system", AgentClient::readingQuestionsSystem},
        {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", prompt}}}}}},
      {"gemini",
       R"({"candidates":[{"content":{"parts":[{"text":)" + questionsJsonString(half) + R"(},{"text":)" +
           questionsJsonString(rest) + "}]}}]}",
       "/v1beta/models/gemini-test:generateContent",
       "g-key",
       {{"contents",
         QJsonArray{QJsonObject{
             {"parts", QJsonArray{QJsonObject{{"text", AgentClient::readingQuestionsSystem + "\n\n" + prompt}}}}}}}}},
      {"openai",
       R"({"choices":[{"message":{"content":)" + questionsJsonString(two) + "}}]}",
       "/v1/chat/completions",
       "Bearer sk-oa",
       {{"model", "gpt-test"},
        {"max_completion_tokens", 4096},
        {"messages", QJsonArray{QJsonObject{{"role", "system"}, {"content", AgentClient::readingQuestionsSystem}},
                                QJsonObject{{"role", "user"}, {"content", prompt}}}}}},
  };
  for (const auto& c : cases) {
    useProvider(c.provider);
    server.enqueue(ScriptedReply::json(200, c.reply));
    const Result<QList<AgentClient::ReadingQuestion>> questions = ask();
    ASSERT_TRUE(questions) << c.provider << ": " << questions.error().message.toStdString();
    EXPECT_EQ(pairs(*questions), (Pairs{{"figure", "Q1?"}, {"figure", "Q2?"}})) << c.provider;
    const RecordedRequest request = server.requests().last();
    EXPECT_EQ(request.target, c.target) << c.provider;
    const QByteArray sentKey = QString(c.provider) == "openai"   ? request.header("authorization")
                               : QString(c.provider) == "claude" ? request.header("x-api-key")
                                                                 : request.header("x-goog-api-key");
    EXPECT_EQ(sentKey, c.key) << c.provider;
    EXPECT_EQ(lastBody(), c.body) << c.provider << ": " << jsonText(lastBody());
  }
}

TEST_F(ReadingQuestionsClientTest, TroubleGivesNoQuestionsOrAnError) {
  const struct {
    const char* name;
    const char* provider;
    const char* emptyKey;
    std::optional<ScriptedReply> reply;
    std::optional<Pairs> expected;  // none: an error
  } cases[] = {
      {"no key", "claude", "CLAUDE_API_KEY", std::nullopt, Pairs{}},
      {"on-device", "local", nullptr, std::nullopt, Pairs{}},
      {"claude error body", "claude", nullptr,
       ScriptedReply{529, R"({"type":"error","error":{"message":"Overloaded"}})"}, Pairs{}},
      {"gemini error body", "gemini", nullptr, ScriptedReply{400, R"({"error":{"message":"bad key"}})"}, Pairs{}},
      {"claude prose", "claude", nullptr, ScriptedReply{200, R"({"content":[{"type":"text","text":"Hmm."}]})"},
       Pairs{}},
      {"gemini body not JSON", "gemini", nullptr, ScriptedReply{502, "<html>"}, std::nullopt},
      {"openai refused", "openai", nullptr, ScriptedReply{401, R"({"error":{"message":"bad key"}})"}, std::nullopt},
  };
  for (const auto& c : cases) {
    ScopedEnvironment local;
    useProvider(c.provider);
    if (c.emptyKey) local.set(c.emptyKey, "");
    const int before = server.requestCount();
    if (c.reply) server.enqueue(*c.reply);
    const Result<QList<AgentClient::ReadingQuestion>> questions = ask();
    ASSERT_EQ(questions.has_value(), c.expected.has_value()) << c.name;
    if (questions) {
      EXPECT_EQ(pairs(*questions), *c.expected) << c.name;
    }
    EXPECT_EQ(server.requestCount(), before + (c.reply ? 1 : 0)) << c.name;
  }
}

}  // namespace
