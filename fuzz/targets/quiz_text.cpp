// What a model writes for a quiz or for reading questions, as text: the JSON found in it, the
// quiz envelope's questions and the question chips. Whatever comes back must be gradable.
#include "FuzzInput.h"
#include "ai/AgentReplyDecoding.h"

#include <QJsonDocument>

#include <cstdlib>

namespace {

void checkQuiz(const Result<GeneratedQuiz>& quiz) {
  if (!quiz) return;
  if (quiz->title && quiz->title->trimmed() != *quiz->title) std::abort();
  for (const GeneratedQuizQuestion& question : quiz->questions) {
    if (question.prompt.trimmed().isEmpty() || question.options.size() != 4 || question.correctIndex < 0 ||
        question.correctIndex > 3) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = FuzzInput::text(data, size);
  if (const std::optional<QByteArray> json = AgentReplyDecoding::jsonData(text)) {
    const QJsonDocument document = QJsonDocument::fromJson(*json);
    if (!document.isObject() && !document.isArray()) std::abort();
  }
  checkQuiz(AgentReplyDecoding::quizFromText(text, QStringLiteral("failure"), true));
  checkQuiz(AgentReplyDecoding::quizFromText(text, QStringLiteral("failure"), false));
  if (AgentReplyDecoding::readingQuestions(text).size() > 5) std::abort();
  return 0;
}
