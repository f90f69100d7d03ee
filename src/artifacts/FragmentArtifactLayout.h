#pragma once

#include "artifacts/FragmentArtifact.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// What the artifact view draws, worked out from the artifact alone so it can be checked
// without widgets. The kind plays no part.
namespace FragmentArtifactLayout {
// The `to` ids of every `andJoin` edge.
QSet<QString> joinTargetIDs(const FragmentArtifact& artifact);
// The steps drawn in the legs: every step that is no join target, in artifact order.
QList<ArtifactNode> legNodes(const FragmentArtifact& artifact);
// The conclusions: the join targets that name a step, in artifact order.
QList<ArtifactNode> joinNodes(const FragmentArtifact& artifact);
// The distinct legs of the leg steps in order of first appearance; absent is a leg of its own.
QList<std::optional<QString>> legs(const FragmentArtifact& artifact);

// One column of steps: its heading (absent for an absent or empty leg) and its steps.
struct Column {
  std::optional<QString> heading;
  QList<ArtifactNode> nodes;

  bool operator==(const Column&) const = default;
};

// The whole drawing: side-by-side columns for two or more legs, else one column of every leg
// step without heading; the merge mark only with columns and conclusions.
struct Plan {
  QList<Column> columns;
  bool showsMergeSymbol = false;
  QList<ArtifactNode> conclusions;

  bool operator==(const Plan&) const = default;
};
Plan plan(const FragmentArtifact& artifact);

// The caption of the arrow from step `from` to the next step `to` of its list: that of the
// first edge from one to the other, none for `supports`, `andJoin` or no edge.
std::optional<QString> connectorCaption(const FragmentArtifact& artifact, const QString& from, const QString& to);

// The 1-based page a step card shows and jumps to: its first anchor's page; none without evidence
// or when that anchor's page index is negative.
std::optional<qint64> cardPage(const ArtifactNode& node);
// The card's tooltip: the first anchor's quote, else the label.
QString cardTooltip(const ArtifactNode& node);
}  // namespace FragmentArtifactLayout
