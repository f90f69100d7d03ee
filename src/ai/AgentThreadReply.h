#pragma once

#include <QString>

// A passage-thread reply: the steps as JSON text (an array of {text, relevance, citation,
// annotations}, passed on unvalidated) and everything the document tools returned to the model
// while it was written, in call order and separated by blank lines. The caller locates the
// steps' quotes in its context followed by that text; it belongs to this reply alone, so replies
// written at the same time never mix their grounding.
struct AgentThreadReply {
  QString steps;
  QString retrievedText;

  bool operator==(const AgentThreadReply&) const = default;
};
