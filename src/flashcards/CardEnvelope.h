#pragma once

#include "base/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The JSON object a model returns for flashcards: {"cards": [{"front", "back"}]}. Every member may
// be missing or null; one of another JSON type (a "front" written as a number) makes the whole
// envelope unreadable. Other members are ignored.
struct CardEnvelope {
  struct Item {
    std::optional<QString> front;
    std::optional<QString> back;
  };
  std::optional<QList<Item>> cards;

  static Result<CardEnvelope> decode(const QByteArray& json);
};
