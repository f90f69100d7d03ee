/*
 * Pins down how a quiz question is identified and stored: the fingerprint made from its normalised
 * prompt, the raw names of its type and origin, and its JSON form. The fingerprint rests on the
 * prompt alone, so questions that differ in options, page or type still share it. Reading is
 * strict: an unknown name or a field of the wrong kind yields an empty optional rather than a
 * default.
 */
#include "quiz/records/QuizQuestionFingerprint.h"
#include "quiz/records/QuizQuestionState.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {
// Aggregate initialisation follows the declared field order, so moving a field of
// QuizQuestionState changes what these values fill.
QuizQuestionState withPrompt(const QString& prompt) {
  return {"id", 0, prompt, {"A", "B"}, 0, "", "", QuizQuestionOrigin::quick, QuizQuestionType::fact, std::nullopt};
}
}  // namespace

TEST(QuizQuestionFingerprintTest, HashIsFnv1aOverTheNormalisedPrompt) {
  // The empty and the blank prompt both normalise to no bytes, which leaves the FNV-1a starting
  // value. FOOBAR is hashed as foobar, and Q12940 yields 13 digits instead of 16.
  const struct {
    const char* prompt;
    const char* fingerprint;
  } cases[] = {
      {"", "cbf29ce484222325"},  // published FNV-1a test vectors
      {" \t\n ", "cbf29ce484222325"}, {"a", "af63dc4c8601ec8c"},
      {"FOOBAR", "85944171f73967e8"}, {"Q12940", "17afbb0ee6e86"},  // leading zeros are not written
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quizQuestionFingerprint(withPrompt(QString::fromUtf8(c.prompt))), c.fingerprint) << c.prompt;
  }
}

TEST(QuizQuestionFingerprintTest, OnlyCaseAndWhiteSpaceAreIgnored) {
  const QString base = quizQuestionFingerprint(withPrompt("What is osmosis?"));
  // No-break space and em space count as white space too; a run shrinks to one space, and none is
  // left at the ends.
  for (const char* same : {"what is osmosis?", "  WHAT   IS\tosmosis?\n", "What\u00a0is\u2003osmosis?"}) {
    EXPECT_EQ(quizQuestionFingerprint(withPrompt(QString::fromUtf8(same))), base) << same;
  }
  // White space is reduced, not removed: a space before the question mark, or a missing one
  // between words, gives another fingerprint.
  for (const char* different : {"What is osmosis", "What is osmosis ?", "What was osmosis?", "Whatis osmosis?"}) {
    EXPECT_NE(quizQuestionFingerprint(withPrompt(QString::fromUtf8(different))), base) << different;
  }
  auto otherOptions = withPrompt("What is osmosis?");
  otherOptions.options = {"x", "y", "z", "w"};
  otherOptions.correctIndex = 3;
  otherOptions.pageIndex = 9;
  otherOptions.questionType = QuizQuestionType::cloze;
  EXPECT_EQ(quizQuestionFingerprint(otherOptions), base);
  // Lower-casing covers letters beyond ASCII: É becomes é.
  EXPECT_EQ(normalizedQuizPromptKey("  ÉCOLE \n Normale "), QString::fromUtf8("école normale"));
}

TEST(QuizQuestionRecordsTest, RawNamesConvertExactly) {
  for (QuizQuestionType type : allQuizQuestionTypes) {
    EXPECT_EQ(quizQuestionTypeFromRaw(quizQuestionTypeRaw(type)), type);
  }
  EXPECT_EQ(quizQuestionTypeRaw(QuizQuestionType::supportedStatement), "supportedStatement");
  EXPECT_EQ(quizQuestionTypeFromRaw("multipleChoice"), QuizQuestionType::multipleChoice);
  // Names match exactly, without case folding or trimming, as "fact " with its trailing space
  // shows.
  for (const char* unknown : {"MultipleChoice", "multiple_choice", "", "fact "}) {
    EXPECT_EQ(quizQuestionTypeFromRaw(unknown), std::nullopt) << unknown;
  }
  EXPECT_EQ(quizQuestionOriginFromRaw("deep"), QuizQuestionOrigin::deep);
  EXPECT_EQ(quizQuestionOriginFromRaw("quick"), QuizQuestionOrigin::quick);
  EXPECT_EQ(quizQuestionOriginFromRaw("Deep"), std::nullopt);
  EXPECT_EQ(quizQuestionOriginRaw(QuizQuestionOrigin::deep), "deep");
}

TEST(QuizQuestionRecordsTest, JsonRoundTripAndRefusals) {
  QuizQuestionState question{"q-1",
                             6,
                             "Which?",
                             {"A", "B", "C"},
                             2,
                             "C is right.",
                             "…C…",
                             QuizQuestionOrigin::deep,
                             QuizQuestionType::codeRecall,
                             std::nullopt};
  const QJsonObject json = question.toJson();
  EXPECT_EQ(json.value("questionType").toString(), "codeRecall");
  EXPECT_EQ(json.value("origin").toString(), "deep");
  EXPECT_EQ(json.value("options").toArray().size(), 3);
  EXPECT_FALSE(json.contains("selectedIndex")) << "absent while unanswered";
  EXPECT_EQ(QuizQuestionState::fromJson(json), question);
  EXPECT_FALSE(question.isAnswered());

  question.selectedIndex = 1;
  EXPECT_EQ(QuizQuestionState::fromJson(question.toJson()), question);
  EXPECT_FALSE(question.isCorrect());

  // Each row spoils one field: a type in the wrong case, an unknown origin, a fractional page, a
  // number among the options, a null prompt, a selection given as text. One bad field is enough to
  // refuse the whole object.
  const struct {
    const char* key;
    QJsonValue value;
  } broken[] = {{"questionType", "Cloze"},       {"origin", "slow"},       {"pageIndex", 1.5},
                {"options", QJsonArray{"A", 3}}, {"prompt", QJsonValue()}, {"selectedIndex", "1"}};
  for (const auto& b : broken) {
    QJsonObject bad = json;
    bad.insert(b.key, b.value);
    EXPECT_EQ(QuizQuestionState::fromJson(bad), std::nullopt) << b.key;
  }
}
