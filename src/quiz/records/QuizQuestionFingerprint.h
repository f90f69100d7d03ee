#pragma once

#include "quiz/records/QuizQuestionState.h"

#include <QString>

// The comparison key of a prompt: lower-cased, every run of white space made one space, trimmed.
QString normalizedQuizPromptKey(const QString& prompt);

// 64-bit FNV-1a over the UTF-8 bytes, in lower-case hex without leading zeros.
QString stableQuizHash(const QString& text);

// The question bank's key of a question (with the document id): the hash of its prompt key.
// Options, answer, page and type do not enter it.
QString quizQuestionFingerprint(const QuizQuestionState& question);
