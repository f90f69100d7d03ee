#pragma once

#include "ai/AgentThreadReply.h"
#include "ai/AgentTurn.h"
#include "base/Error.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>

#include <functional>

// Who writes a thread's replies: AgentClient::threadReply's shape (the prompt, the document
// context, the conversation ending with the prompt as a user turn). The application binds its
// provider client; tests hand in their own.
using PassageThreadReplyProvider = std::function<QCoro::Task<Result<AgentThreadReply>>(
    QString prompt, QString documentContext, QList<AgentTurn> history)>;
