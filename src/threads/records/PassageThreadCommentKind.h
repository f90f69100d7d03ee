#pragma once

#include <QString>

// Who wrote a thread comment, as its author_kind column names it: what the reader wrote, a model
// reply with its stored steps, a reply that failed (with the text to send again), and a quiz
// started together with the thread.
namespace PassageThreadCommentKind {
inline QString user() { return QStringLiteral("user"); }
inline QString agent() { return QStringLiteral("agent"); }
inline QString agentError() { return QStringLiteral("agent-error"); }
inline QString quizAction() { return QStringLiteral("quiz-action"); }
}  // namespace PassageThreadCommentKind
