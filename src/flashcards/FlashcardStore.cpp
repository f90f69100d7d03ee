/*
 * Turns the session's zero-based position into one-based progress text.
 */
#include "flashcards/FlashcardStore.h"

QString FlashcardStore::progressLabel() const {
  if (sessionCards_.isEmpty()) return {};
  return QStringLiteral("%1/%2").arg(sessionIndex_ + 1).arg(sessionCards_.size());
}
