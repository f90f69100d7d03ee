#pragma once

#include <QString>
#include <QUuid>
#include <QtGlobal>

#include <optional>

// A quote located on a page of the open document. Every location is a value of its own: two
// locations of the same quote differ by their ids, so they are equal only when the ids are too.
struct AgentResolvedSourceAnchor {
  QUuid id = QUuid::createUuid();
  // The 1-based page the quote was looked for on; 0 when the citing reply named none.
  qint64 page = 0;
  // Where the match starts and ends in that page's text, in user-perceived characters; none when
  // the location is not known to the character.
  std::optional<qint64> startOffset;
  std::optional<qint64> endOffset;
  // The quote as cited (trimmed), and the text taken from the page: "" when nothing matched.
  QString quote;
  QString matchedQuote;
  // How well matchedQuote matches quote, 0 to 1.
  double matchConfidence = 0;

  bool operator==(const AgentResolvedSourceAnchor&) const = default;
};
