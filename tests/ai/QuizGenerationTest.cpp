#include "JsonTestSupport.h"
#include "ProviderClientFixture.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

void PrintTo(const GeneratedQuizQuestion& q, std::ostream* os) {
  *os << "{" << q.prompt.toStdString() << " | " << q.options.join(" / ").toStdString() << " | " << q.correctIndex
      << " | " << q.explanation.toStdString() << " | page " << q.sourcePage.value_or(-1) << " | "
      << q.sourceSection.value_or("-").toStdString() << " | " << q.sourcePassage.value_or("-").toStdString() << "}";
}

void PrintTo(const GeneratedQuiz& quiz, std::ostream* os) {
  *os << "title " << quiz.title.value_or("-").toStdString() << ":";
  for (const GeneratedQuizQuestion& q : quiz.questions) PrintTo(q, os);
}

namespace {

// A question as the table below writes it.
GeneratedQuizQuestion question(const QString& prompt, const QStringList& options, int correct,
                               const QString& explanation = "", std::optional<int> page = std::nullopt,
                               std::optional<QString> section = std::nullopt,
                               std::optional<QString> passage = std::nullopt) {
  return {prompt, options, correct, explanation, page, section, passage};
}

// The single item of an envelope written as JSON.
QuizEnvelope::Item item(const char* json) {
  const Result<QuizEnvelope> envelope = QuizEnvelope::decode(QByteArray(R"({"questions":[)") + json + "]}");
  EXPECT_TRUE(envelope && envelope->questions && envelope->questions->size() == 1)
      << json << (envelope ? "" : envelope.error().message.toStdString());
  return envelope && envelope->questions && !envelope->questions->isEmpty() ? envelope->questions->first()
                                                                            : QuizEnvelope::Item{};
}

const QStringList cities{"Paris", "Rome", "Madrid", "Berlin"};

TEST(QuizReply, JsonIsTheWholeTextOrTheOutermostBraces) {
  const struct {
    const char* text;
    std::optional<QByteArray> expected;
  } cases[] = {
      {" {\"a\":1}\n", "{\"a\":1}"},
      {"[1,2]", "[1,2]"},  // an array is taken whole; the envelope then fails to decode
      {"Here it is:\n```json\n{\"title\":\"T\"}\n```\nEnjoy.", "{\"title\":\"T\"}"},
      {"{\"a\":{\"b\":2}} trailing", "{\"a\":{\"b\":2}}"},
      {"a } b {", std::nullopt},
      {"{\"a\":1} and {\"b\":2}", std::nullopt},
      {"{ not json }", std::nullopt},
      {"42", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(AgentReplyDecoding::jsonData(c.text), c.expected) << c.text;
}

TEST(QuizReply, ChoicesLoseOneCapitalLetterLabel) {
  const struct {
    const char* choice;
    const char* expected;
  } cases[] = {
      {"  B) Paris ", "Paris"},  // the letter need not match the position
      {"A)Paris", "Paris"},     {"A) B) Paris", "B) Paris"}, {"b) Paris", "b) Paris"},
      {"C. Paris", "C. Paris"}, {"E) Paris", "E) Paris"},    {"D)", ""},
      {"\n Paris\t", "Paris"},
  };
  for (const auto& c : cases) EXPECT_EQ(AgentReplyDecoding::normalizedQuizChoice(c.choice), c.expected) << c.choice;
}

TEST(QuizReply, ItemsBecomeQuestionsOnlyWhenTheyCanBeGraded) {
  const QString choices = R"("choices":["A) Paris","Rome","Madrid"," Berlin ","Lisbon"])";
  const auto with = [&](const QString& members) { return ("{" + choices + "," + members + "}").toUtf8(); };
  const struct {
    const char* name;
    QByteArray json;
    std::optional<GeneratedQuizQuestion> expected;
  } cases[] = {
      {"letter", with(R"("question":" Capital? ","answer":"D")"), question("Capital?", cities, 3)},
      {"lower-case letter", with(R"("question":"Q","answer":" b ")"), question("Q", cities, 1)},
      {"label", with(R"("question":"Q","answer":"C) Madrid")"), question("Q", cities, 2)},
      {"letter with a full stop", with(R"("question":"Q","answer":"a.")"), question("Q", cities, 0)},
      {"text of a choice", with(R"("question":"Q","answer":"Berlin")"), question("Q", cities, 3)},
      {"text of no choice", with(R"("question":"Q","answer":"Bern")"), std::nullopt},
      {"letter after D", with(R"("question":"Q","answer":"E")"), std::nullopt},
      {"no answer", with(R"("question":"Q")"), std::nullopt},
      {"no question", with(R"("answer":"A")"), std::nullopt},
      {"blank question", with(R"("question":" \n ","answer":"A")"), std::nullopt},
      {"three choices", R"({"question":"Q","answer":"A","choices":["a","b","c"]})", std::nullopt},
      {"details trimmed", with(R"("question":"Q","answer":"A","explanation":"  Because. ",
               "source":{"page":0,"section":"  Europe ","passage":"   "})"),
       question("Q", cities, 0, "Because.", 0, "Europe", "")},
      {"empty source", with(R"("question":"Q","answer":"A","source":{})"), question("Q", cities, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AgentReplyDecoding::quizQuestion(item(c.json), true), c.expected) << c.name;
  }
  // The OpenAI path keeps the details as written.
  EXPECT_EQ(AgentReplyDecoding::quizQuestion(item(with(R"("question":" Q ","answer":"A","explanation":"  Because. ",
                                                          "source":{"section":" Europe ","passage":" x "})")),
                                             false),
            question("Q", cities, 0, "  Because. ", std::nullopt, " Europe ", " x "));
  EXPECT_EQ(AgentReplyDecoding::quizQuestion(item(with(R"("question":"Q")")), false), std::nullopt) << "no answer";
}

TEST(QuizReply, EnvelopesThatHoldNoQuestionsAreParseErrors) {
  const Error parseError{"Could not parse quiz response"};
  const QByteArray good = R"({"question":"Q","choices":["a","b","c","d"],"answer":"B"})";
  const struct {
    const char* name;
    QByteArray text;
    Result<GeneratedQuiz> expected;
  } cases[] = {
      {"title and one question", R"({"title":"  Capitals ","questions":[)" + good + "]}",
       GeneratedQuiz{"Capitals", {question("Q", {"a", "b", "c", "d"}, 1)}}},
      {"blank title", R"({"title":"   ","questions":[)" + good + "]}",
       GeneratedQuiz{std::nullopt, {question("Q", {"a", "b", "c", "d"}, 1)}}},
      {"every item dropped", R"({"title":"T","questions":[{"question":"Q"}]})", GeneratedQuiz{"T", {}}},
      {"empty questions", R"({"title":"T","questions":[]})", std::unexpected(parseError)},
      {"no questions", R"({"title":"T"})", std::unexpected(parseError)},
      {"an array", "[" + good + "]", std::unexpected(parseError)},
      {"page as text", R"({"questions":[{"question":"Q","source":{"page":"3"}}]})", std::unexpected(parseError)},
      {"page with a fraction", R"({"questions":[{"question":"Q","source":{"page":2.5}}]})",
       std::unexpected(parseError)},
      {"choice not text", R"({"questions":[{"question":"Q","choices":["a",1,"c","d"]}]})", std::unexpected(parseError)},
      {"not JSON", "Sorry, I cannot.", std::unexpected(parseError)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AgentReplyDecoding::quizFromText(c.text, "Could not parse quiz response", false), c.expected) << c.name;
}

class QuizGenerationTest : public ProviderClientFixture {
 protected:
  void SetUp() override {
    ProviderClientFixture::SetUp();
    writePrompt("quiz_generation", "M={{MODE}} C={{COUNT}} X={{CONTEXT}}");
  }

  Result<GeneratedQuiz> generate(const QString& context = "Text.", int count = 3,
                                 DeepQuizQuestionMode mode = DeepQuizQuestionMode::mixed) {
    return QCoro::waitFor(client.generateQuiz(context, count, mode));
  }
};

const QByteArray envelope = R"({"title":"Capitals","questions":[{"question":"Capital of Italy?",
    "choices":["Paris","Rome","Madrid","Berlin"],"answer":"B","explanation":" Rome. ","source":{"page":2}}]})";
const GeneratedQuiz expectedQuiz{"Capitals", {question("Capital of Italy?", cities, 1, "Rome.", 2)}};

QByteArray quizJsonString(const QByteArray& text) {
  return QJsonDocument(QJsonArray{QString::fromUtf8(text)}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

TEST_F(QuizGenerationTest, EachProviderSendsThePromptItsOwnWay) {
  const QString longContext = QString(22000, 'x') + "TAIL";
  const QString prompt = "M=cloze C=1 X=" + QString(22000, 'x');
  // Gemini's parts are joined with a line break: split where JSON allows one.
  const qsizetype split = envelope.indexOf("{\"question\"");
  const QByteArray half = envelope.left(split);
  const QByteArray rest = envelope.mid(split);
  const struct {
    const char* provider;
    QByteArray reply;
    const char* target;
    QJsonObject body;
  } cases[] = {
      {"gemini",
       R"({"candidates":[{"content":{"parts":[{"text":)" + quizJsonString(half) + R"(},{"text":)" +
           quizJsonString(rest) + R"(}]}},{"content":{"parts":[{"text":"ignored"}]}}]})",
       "/v1beta/models/gemini-test:generateContent",
       {{"contents", QJsonArray{QJsonObject{{"parts", QJsonArray{QJsonObject{{"text", prompt}}}}}}},
        {"generationConfig", QJsonObject{{"responseMimeType", "application/json"}}}}},
      {"claude",
       R"({"content":[{"type":"tool_use","name":"x","input":{}},{"type":"text","text":)" + quizJsonString(envelope) +
           "}]}",
       "/v1/messages",
       {{"model", "claude-test"},
        {"max_tokens", 4096},
        {"system", "You are a quiz generator. Respond with valid JSON only, no markdown fences."},
        {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", prompt}}}}}},
      {"openai",
       R"({"choices":[{"message":{"content":)" + quizJsonString("```json\n" + envelope + "\n```") + "}}]}",
       "/v1/chat/completions",
       {{"model", "gpt-test"},
        {"max_completion_tokens", 4096},
        {"messages", QJsonArray{QJsonObject{{"role", "system"}, {"content", prompt}},
                                QJsonObject{{"role", "user"}, {"content", "Generate the quiz JSON now."}}}}}},
  };
  for (const auto& c : cases) {
    useProvider(c.provider);
    server.enqueue(ScriptedReply::json(200, c.reply));
    const Result<GeneratedQuiz> quiz = generate(longContext, 0, DeepQuizQuestionMode::cloze);
    GeneratedQuiz expected = expectedQuiz;
    // Only the OpenAI path keeps the explanation as written.
    if (QString(c.provider) == "openai") expected.questions[0].explanation = " Rome. ";
    ASSERT_TRUE(quiz) << c.provider << ": " << quiz.error().message.toStdString();
    EXPECT_EQ(*quiz, expected) << c.provider;
    EXPECT_EQ(server.requests().last().target, c.target) << c.provider;
    EXPECT_EQ(lastBody(), c.body) << c.provider << ": " << jsonText(lastBody());
  }
}

TEST_F(QuizGenerationTest, FailuresSayWhatWentWrong) {
  const struct {
    const char* name;
    const char* provider;
    const char* emptyKey;  // a key variable to empty first, or none
    std::optional<ScriptedReply> reply;
    const char* message;  // empty: the reply itself could not be read
  } cases[] = {
      {"gemini without key", "gemini", "GEMINI_API_KEY", std::nullopt, "Set GEMINI_API_KEY to generate quizzes."},
      {"on-device", "local", nullptr, std::nullopt, "Set GEMINI_API_KEY to generate quizzes."},
      {"claude without key", "claude", "CLAUDE_API_KEY", std::nullopt, "Set CLAUDE_API_KEY to generate quizzes."},
      {"openai without key", "openai", "OPENAI_API_KEY", std::nullopt, "Set OPENAI_API_KEY in settings to use OpenAI."},
      {"gemini 429", "gemini", nullptr, ScriptedReply{429, R"({"error":{"message":"quota"}})"}, "Gemini HTTP 429"},
      {"claude 401", "claude", nullptr, ScriptedReply{401, "{}"}, "Claude HTTP 401"},
      {"openai 500", "openai", nullptr, ScriptedReply{500, "{}"}, "OpenAI HTTP error: 500"},
      {"gemini without candidates", "gemini", nullptr, ScriptedReply{200, "{}"}, "Could not parse quiz response"},
      {"claude empty content", "claude", nullptr, ScriptedReply{200, R"({"content":[]})"},
       "Could not parse Claude quiz response"},
      {"openai prose", "openai", nullptr, ScriptedReply{200, R"({"choices":[{"message":{"content":"No."}}]})"},
       "Could not parse quiz response"},
      {"gemini body not JSON", "gemini", nullptr, ScriptedReply{200, "<html>"}, ""},
  };
  for (const auto& c : cases) {
    ScopedEnvironment local;
    useProvider(c.provider);
    if (c.emptyKey) local.set(c.emptyKey, "");
    const int before = server.requestCount();
    if (c.reply) server.enqueue(*c.reply);
    const Result<GeneratedQuiz> quiz = generate();
    ASSERT_FALSE(quiz) << c.name;
    if (*c.message) {
      EXPECT_EQ(quiz.error().message, c.message) << c.name;
    } else {
      EXPECT_TRUE(quiz.error().message.contains("could not be read")) << c.name;
    }
    EXPECT_EQ(server.requestCount(), before + (c.reply ? 1 : 0)) << c.name;
  }
}

}  // namespace
