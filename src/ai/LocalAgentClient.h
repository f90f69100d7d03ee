#pragma once

// The assistant and passage-thread answers of the on-device model. The model writes free text;
// the structure the cloud providers return (the fenced reply block, the JSON steps) is built
// around it here, each line grounded by the context sentence that shares the most content words.
// Nothing fails: the answer is always a block the user can read, the thread reply an array.

#include "ai/LocalModel.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

namespace LocalAgentClient {

// A fenced `tarnwick_response` block with callout, steps, answer and highlights, or a failure
// block that carries the reason as callout and answer.
QCoro::Task<QString> answer(LocalModel& model, QString question, QString context);
// A JSON array of at most four steps, each cited with page 1 where a sentence grounds it; "[]"
// on every failure.
QCoro::Task<QString> threadReply(LocalModel& model, QString question, QString context);
// The same, with the sentence that says why there is no reply in place of "[]" (no server, no
// model, the server's error), for a thread that shows its failures.
QCoro::Task<Result<QString>> threadReplySteps(LocalModel& model, QString question, QString context);

// The model's text as lines: its non-empty lines, or when there are fewer than two, its
// sentences of at least 20 characters; list numbers and bullets removed.
QStringList replyLines(const QString& text);
QString packageResponse(const QString& text, const QString& context);
QString packageThreadReply(const QString& text, const QString& context);
// The block that says why there is no answer.
QString failureBlock(const QString& message);

}  // namespace LocalAgentClient
