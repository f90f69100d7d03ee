#pragma once

#include "base/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The JSON object a model returns for a quiz: {"title", "questions": [{"question", "choices",
// "answer", "explanation", "source": {"page", "section", "passage"}}]}. Every member may be
// missing or null; a member of another JSON type (a "page" written as text, a choice that is not
// a string) makes the whole envelope unreadable. Other members are ignored.
struct QuizEnvelope {
  struct Source {
    std::optional<int> page;
    std::optional<QString> section;
    std::optional<QString> passage;
  };
  struct Item {
    std::optional<QString> question;
    std::optional<QStringList> choices;
    std::optional<QString> answer;
    std::optional<QString> explanation;
    std::optional<Source> source;
  };
  std::optional<QString> title;
  std::optional<QList<Item>> questions;

  static Result<QuizEnvelope> decode(const QByteArray& json);
};
