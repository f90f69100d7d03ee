#include "ai/LocalAgentClient.h"
#include "ai/PromptTemplates.h"
#include "support/ScriptedLocalModel.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace {

const QString context =
    "Photosynthesis converts sunlight into chemical energy inside the leaves of green plants. "
    "Mitochondria release stored energy from glucose during cellular respiration in animal cells. "
    "The committee met on Tuesday afternoon to discuss the annual budget.";

// The JSON inside a fenced reply block; fails the test when the text is not exactly one block.
QJsonObject block(const QString& text) {
  const QString open = "```tarnwick_response\n";
  const QString close = "\n```";
  EXPECT_TRUE(text.startsWith(open) && text.endsWith(close)) << text.toStdString();
  QJsonParseError error{};
  const QJsonDocument document =
      QJsonDocument::fromJson(text.mid(open.size(), text.size() - open.size() - close.size()).toUtf8(), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
  EXPECT_TRUE(document.isObject());
  return document.object();
}

QJsonArray array(const QString& text) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
  EXPECT_TRUE(document.isArray()) << text.toStdString();
  return document.array();
}

TEST(LocalAgentClientTest, ReplyLinesDropListMarksOrFallBackToSentences) {
  const struct {
    const char* name;
    QString text;
    QStringList lines;
  } cases[] = {
      {"marks",
       "1. First point here\n2)   Second point\n- Third point\n\u2022 Fourth\n   \n3.no space kept",
       {"First point here", "Second point", "Third point", "Fourth", "3.no space kept"}},
      {"only the first number goes", "12. 3) nested\nplain", {"3) nested", "plain"}},
      {"blank lines and CR", "  \r\nalpha\r\n\r\nbeta\u2028gamma  ", {"alpha", "beta", "gamma"}},
      {"one line, two sentences",
       "Plants turn light into sugar every day. Animals break that sugar down again later.",
       {"Plants turn light into sugar every day.", "Animals break that sugar down again later."}},
      {"one short line", "Too short.", {}},
      {"short sentences dropped",
       "Yes. Plants turn light into sugar every day.",
       {"Plants turn light into sugar every day."}},
      {"nothing", " \n\t", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(LocalAgentClient::replyLines(c.text), c.lines) << c.name;
}

TEST(LocalAgentClientTest, AnswerBlockHasCalloutStepsAnswerAndHighlights) {
  const QString reply =
      "1. Plants use photosynthesis to turn sunlight into energy.\n"
      "2. Mitochondria release energy from glucose.\n"
      "3. Zebras gallop across open grassland.\n"
      "line four\nline five\nline six\nline seven";
  const QString packaged = LocalAgentClient::packageResponse(reply, context);
  const QJsonObject payload = block(packaged);
  EXPECT_TRUE(packaged.indexOf("\"callout\"") < packaged.indexOf("\"steps\"") &&
              packaged.indexOf("\"steps\"") < packaged.indexOf("\"answer\"") &&
              packaged.indexOf("\"answer\"") < packaged.indexOf("\"highlights\""))
      << "members in the record's order";

  const QString first = "Photosynthesis converts sunlight into chemical energy inside the leaves of green plants.";
  const QString second = "Mitochondria release stored energy from glucose during cellular respiration in animal cells.";
  EXPECT_EQ(payload["callout"].toString(), "Plants use photosynthesis to turn sunlight into energy.");
  EXPECT_EQ(payload["highlights"].toArray(), QJsonArray{first});
  EXPECT_EQ(payload["answer"].toString(),
            "Plants use photosynthesis to turn sunlight into energy. Mitochondria release energy from glucose. "
            "Zebras gallop across open grassland. line four line five line six line seven");
  const QJsonArray steps = payload["steps"].toArray();
  ASSERT_EQ(steps.size(), 4);
  EXPECT_EQ(steps[0].toObject(),
            (QJsonObject{{"title", ""}, {"say", "Mitochondria release energy from glucose."}, {"quote", second}}));
  EXPECT_EQ(steps[1].toObject(), (QJsonObject{{"title", ""}, {"say", "Zebras gallop across open grassland."}}))
      << "no sentence grounds it: no quote key";
  EXPECT_EQ(steps[3]["say"].toString(), "line five") << "lines past the fifth are in the answer only";

  const QJsonObject single = block(LocalAgentClient::packageResponse("Zebras gallop across open grassland.", context));
  EXPECT_EQ(single["callout"].toString(), single["answer"].toString());
  EXPECT_TRUE(single["steps"].toArray().isEmpty());
  EXPECT_TRUE(single["highlights"].toArray().isEmpty());

  EXPECT_EQ(block(LocalAgentClient::packageResponse("Too short.", context))["callout"].toString(),
            "The on-device model returned an empty response \u2014 try again.");
}

TEST(LocalAgentClientTest, ThreadReplyCitesPageOneForGroundedLines) {
  const QString reply =
      "Plants use photosynthesis to turn sunlight into energy.\n"
      "Zebras gallop across open grassland.\n"
      "Mitochondria release energy from glucose.\nfour\nfive";
  const QJsonArray steps = array(LocalAgentClient::packageThreadReply(reply, context));
  ASSERT_EQ(steps.size(), 4);
  EXPECT_EQ(steps[0]["citation"].toObject(),
            (QJsonObject{{"quote",
                          "Photosynthesis converts sunlight into chemical energy inside the leaves of green "
                          "plants."},
                         {"page", 1}}));
  EXPECT_EQ(steps[1].toObject(), (QJsonObject{{"text", "Zebras gallop across open grassland."}}));
  EXPECT_EQ(steps[2]["citation"]["page"].toInt(), 1);
  EXPECT_EQ(steps[3]["text"].toString(), "four");
  EXPECT_EQ(LocalAgentClient::packageThreadReply(" \n ", context), "[]");
}

TEST(LocalAgentClientTest, FailureBlockIsValidJsonWhateverTheMessage) {
  for (const QString& message : {QString("plain"), QString("a \"quoted\" word"), QString("back\\slash\nnew line\ttab"),
                                 QString("\u00e9\u4e2d</script>")}) {
    const QJsonObject payload = block(LocalAgentClient::failureBlock(message));
    QString shown = message;
    shown.replace('"', '\'');
    EXPECT_EQ(
        payload,
        (QJsonObject{{"callout", shown}, {"answer", shown}, {"steps", QJsonArray()}, {"highlights", QJsonArray()}}))
        << message.toStdString();
  }
}

TEST(LocalAgentClientTest, GateModelFailureAndPrompts) {
  QDir().mkpath(promptOverrideFolder());
  QFile instructions(promptOverrideFolder() + "/agent_system_local_text.md");
  ASSERT_TRUE(instructions.open(QIODevice::WriteOnly | QIODevice::Truncate));
  instructions.write("Answer plainly.");
  instructions.close();

  ScriptedLocalModel model;
  const auto answer = [&](const QString& question, const QString& text) {
    return QCoro::waitFor(LocalAgentClient::answer(model, question, text));
  };
  const auto thread = [&](const QString& question, const QString& text) {
    return QCoro::waitFor(LocalAgentClient::threadReply(model, question, text));
  };
  // What a thread shows in place of "[]".
  const auto threadFailure = [&](const QString& question, const QString& text) {
    const Result<QString> steps = QCoro::waitFor(LocalAgentClient::threadReplySteps(model, question, text));
    return steps ? QString() : steps.error().message;
  };

  model.reason = "The on-device model is not available on this system.";
  EXPECT_EQ(block(answer("Q", context))["callout"].toString(), *model.reason);
  EXPECT_EQ(thread("Q", context), "[]");
  EXPECT_EQ(threadFailure("Q", context), *model.reason);
  model.reason.reset();
  EXPECT_EQ(block(answer("Q", " \n "))["callout"].toString(), "I can answer this better after a document is open.");
  EXPECT_EQ(thread("Q", " \n "), "[]");
  EXPECT_EQ(model.calls, 0);

  model.reply = fail("the \"engine\" stopped");
  EXPECT_EQ(block(answer("Q", context))["answer"].toString(), "On-device model error: the 'engine' stopped");
  EXPECT_EQ(thread("Q", context), "[]");
  EXPECT_EQ(threadFailure("Q", context), "On-device model error: the \"engine\" stopped");

  model.reply = QString(
      "Plants use photosynthesis to turn sunlight into energy.\n"
      "Zebras gallop across open grassland.");
  const QString longContext = QString(5990, 'a') + " " + context;
  const QJsonObject payload = block(answer("What happens?", longContext));
  EXPECT_EQ(payload["highlights"].toArray().size(), 1) << "grounded in the whole context, past the prompt's cut";
  EXPECT_EQ(model.instructions, "Answer plainly.");
  EXPECT_EQ(model.prompt, "Document text:\n" + longContext.left(6000) + "\n\nUser question: What happens?");

  const QString threadText = thread("What happens?", context);
  EXPECT_EQ(array(threadText).size(), 2) << threadText.toStdString();
  EXPECT_EQ(model.prompt, "Document text:\n" + context +
                              "\n\nUser question: What happens?\n\nReply in 1-4 short "
                              "sentences, one per line \u2014 each will become its own grounded step.");
}

}  // namespace
