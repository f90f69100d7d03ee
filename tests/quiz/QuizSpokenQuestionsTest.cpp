/*
 * Checks the texts the quiz controller derives for spoken questions: the words to be said, the
 * content and identity keys for question audio, and the live trace line. The first two tests feed
 * it questions that differ in one detail at a time and compare whole strings, so a changed
 * separator or field order fails them. The key test shares one settings object through the
 * runtime, and each later comparison depends on the voice set just before it. The trace test reads
 * its switch from the environment and captures standard output around the call.
 */
#include "persistence/SettingsStore.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/QuizController.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace {
QuizQuestionState spokenTestQuestion(const QString& id, const QString& prompt, const QStringList& options,
                                     int correctIndex = 0) {
  QuizQuestionState question;
  question.id = id;
  question.prompt = prompt;
  question.options = options;
  question.correctIndex = correctIndex;
  return question;
}
}  // namespace

TEST(QuizSpokenQuestionsTest, TheSpokenTextIsThePromptThenTheNumberedOptions) {
  // The prompt is followed by ". " whatever it ends with, so a question mark gives "?. " before
  // the first option.
  EXPECT_EQ(QuizController::spokenQuestionText(
                spokenTestQuestion("q", "What do plants release?", {"oxygen", "carbon dioxide"})),
            "What do plants release?. 1. oxygen. 2. carbon dioxide");
  // With no options the separator after the prompt stays, trailing space included.
  EXPECT_EQ(QuizController::spokenQuestionText(spokenTestQuestion("q", "Name the organelle", {})),
            "Name the organelle. ");
  // U+2003 is an em space, so Unicode spaces collapse like tabs and newlines, and both ends are
  // trimmed.
  EXPECT_EQ(QuizController::collapsedWhitespace("  two\t\n words \u2003 here \n"), "two words here");
}

TEST(QuizSpokenQuestionsTest, AudioKeysNameWhatIsSaidAndTheVoiceThatSaysIt) {
  SettingsStore settings;
  settings.setQuizTTSProvider(" Kokoro ");
  settings.setKokoroEngine("Onnx");
  settings.setKokoroVoice("AF_Heart");
  settings.setKokoroModelPath(" /Models/Kokoro.onnx ");
  QuizRuntime runtime;
  runtime.settings = &settings;

  // The two questions differ only in id and spacing, so after collapsing they have the same
  // content but different identities.
  const QuizQuestionState first = spokenTestQuestion("ID-1", "What  produces\nATP?", {"Mitochondria", "Ribosomes"}, 0);
  const QuizQuestionState second =
      spokenTestQuestion("ID-2", " What produces ATP? ", {"Mitochondria ", "Ribosomes\n"}, 0);
  const QString content = QuizController::questionAudioContentKey("question", "", first, runtime);
  // The empty second argument leaves the gap after "question". Options are joined with "||" and
  // followed by the correct option's text. Provider and engine are lowercased, while the model
  // path is trimmed but keeps its case.
  EXPECT_EQ(
      content,
      "v2|question||What produces ATP?|Mitochondria||Ribosomes|Mitochondria|kokoro|onnx|af_heart|/Models/Kokoro.onnx");
  EXPECT_EQ(QuizController::questionAudioContentKey("question", "", second, runtime), content)
      << "other ids and other spacing read the same";
  // The identity key keeps the id and the raw settings, with their case and outer spaces.
  EXPECT_EQ(QuizController::questionAudioIdentityKey(first, runtime),
            "ID-1| Kokoro |Onnx|AF_Heart| /Models/Kokoro.onnx ");
  EXPECT_NE(QuizController::questionAudioIdentityKey(second, runtime),
            QuizController::questionAudioIdentityKey(first, runtime));

  QuizQuestionState otherAnswer = first;
  otherAnswer.correctIndex = 1;
  EXPECT_NE(QuizController::questionAudioContentKey("question", "", otherAnswer, runtime), content);
  // Index 7 lies past two options, so the answer field is empty and "Ribosomes" is followed
  // directly by "||kokoro".
  otherAnswer.correctIndex = 7;
  EXPECT_TRUE(QuizController::questionAudioContentKey("question", "", otherAnswer, runtime)
                  .endsWith("|Mitochondria||Ribosomes||kokoro|onnx|af_heart|/Models/Kokoro.onnx"))
      << "an answer outside the options names none";

  const QString identity = QuizController::questionAudioIdentityKey(first, runtime);
  settings.setKokoroVoice("bf_emma");
  const QString emma = QuizController::questionAudioContentKey("question", "", first, runtime);
  EXPECT_NE(emma, content);
  EXPECT_NE(QuizController::questionAudioIdentityKey(first, runtime), identity);

  // The key names the voice that speaks: a setting naming no voice is spoken by the default one,
  // so its audio must not be served once the setting names the voice it meant.
  settings.setKokoroVoice("BF_Emma");
  // "BF_Emma" differs from "bf_emma" only in case, yet gives the af_heart key again: voice names
  // must match exactly.
  EXPECT_EQ(QuizController::questionAudioContentKey("question", "", first, runtime), content);
  EXPECT_NE(QuizController::questionAudioContentKey("question", "", first, runtime), emma);
}

TEST(QuizSpokenQuestionsTest, TheLiveQuizTraceIsPrintedOnlyWhenSwitchedOn) {
  QuizStore quiz;
  quiz.setQuestions({spokenTestQuestion("0123456789-question", "Q?", {"a", "b"})});
  quiz.setLiveVoicePhase(QuizLiveVoicePhase::listeningForAnswer);
  const QString turn = quiz.liveTurnID().toString(QUuid::WithoutBraces).toUpper().left(8);

  struct Case {
    std::optional<QString> value;
    bool on;
  };
  // Case is ignored for "true", but nothing is trimmed, so " 1" and "true " leave the trace off.
  for (const Case& c : {Case{"TRUE", true}, Case{"1", true}, Case{"true", true}, Case{"0", false}, Case{"yes", false},
                        Case{" 1", false}, Case{"true ", false}, Case{"", false}, Case{std::nullopt, false}}) {
    ScopedEnvironment environment;
    if (c.value) {
      environment.set("TARNWICK_LIVE_QUIZ_DEBUG", *c.value);
    } else {
      environment.unset("TARNWICK_LIVE_QUIZ_DEBUG");
    }
    const std::string label = c.value ? c.value->toStdString() : "unset";
    EXPECT_EQ(QuizController::liveQuizDebugEnabled(), c.on) << label;
    testing::internal::CaptureStdout();
    const bool printed = QuizController::logLiveQuizEvent("answered", "correct", quiz);
    const QString output = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_EQ(printed, c.on) << label;
    // Turn and question ids are cut to eight characters: "0123456789-question" becomes "01234567".
    EXPECT_EQ(output, c.on ? QStringLiteral("[LiveQuiz] answered · phase=listeningForAnswer · turn=") + turn +
                                 QStringLiteral(" · q=01234567 · correct\n")
                           : QString())
        << label;
  }

  ScopedEnvironment environment;
  environment.set("TARNWICK_LIVE_QUIZ_DEBUG", "1");
  // Index 5 is past the only question, so the trace prints "q=none", and the empty detail drops
  // its separator too.
  quiz.setIndex(5);
  testing::internal::CaptureStdout();
  QuizController::logLiveQuizEvent("live_off", "", quiz);
  EXPECT_EQ(
      QString::fromStdString(testing::internal::GetCapturedStdout()),
      QStringLiteral("[LiveQuiz] live_off · phase=listeningForAnswer · turn=") + turn + QStringLiteral(" · q=none\n"))
      << "no current question, no detail";
}
