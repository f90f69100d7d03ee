#pragma once

#include <QList>
#include <QString>

// GCC 12 destroys a lambda or a temporary written inside a co_await expression twice, so the
// project awaits only plain names: a local or a member (`task`, `this->task_`, `job.future`).
namespace CoroutineRule {

// The 1-based lines of every co_await in the source text whose operand is anything else: a call,
// a lambda, a cast, std::move(…), a parenthesised expression. Comments and literals are ignored.
QList<int> violations(const QString& source);

}  // namespace CoroutineRule
