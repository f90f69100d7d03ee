#pragma once

#include "documents/text/PageSignals.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// What a pressed chip asks of the application: the assistant's marks cleared, then a question
// about a passage of the current page (anchored at the quote when there is one).
struct ChipActions {
  std::function<void()> clearAgentHighlights;
  std::function<void(const QString& question, const std::optional<QString>& quote)> askAgentAboutPassage;
};

// One question chip of the strip over the page. `prompt` and `quote` are what pressing it asks;
// `action` asks it.
struct ChipItem {
  QString id;
  QString icon;  // a symbol name (platform/Symbols)
  QString title;
  QString prompt;
  std::optional<QString> quote;
  std::function<void()> action;
};

namespace ProactiveChips {

// The chips built from a page's cues, in their fixed order (figure, entity, definition or term,
// process, mechanism, comparison, statistic, then significance or summary): every chip whose
// cue is there, so at most seven; none for the empty signals. `page` is 1-based. Pure.
QList<ChipItem> templateChips(const PageSignals& cues, const QString& documentId, int page,
                              const ChipActions& actions = {});

// "is" or "are" for a term in the term chip's question.
QString questionVerb(const QString& term);

// Clears the assistant's marks, then asks the generated question anchored at its grounding (an
// empty grounding anchors nowhere).
void runGeneratedChip(const QString& title, const QString& grounding, const ChipActions& actions);

// A text's hash as chip ids carry it: equal for equal texts within a run, never stored.
QString idHash(const QString& text);

}  // namespace ProactiveChips
