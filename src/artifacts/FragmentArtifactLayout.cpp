/*
 * Works out what to draw for a reasoning graph: which steps stand in columns, which are
 * conclusions, and what each arrow and card says. The split rests on joinTargetIDs, and plan
 * combines the resulting lists into columns. Each function depends only on its arguments, so they
 * can be called in any order.
 */
#include "artifacts/FragmentArtifactLayout.h"

namespace FragmentArtifactLayout {

QSet<QString> joinTargetIDs(const FragmentArtifact& artifact) {
  QSet<QString> ids;
  for (const ArtifactEdge& edge : artifact.edges) {
    if (edge.kind == ArtifactEdgeKind::andJoin) ids.insert(edge.to);
  }
  return ids;
}

namespace {
// A step lands in exactly one of the two lists, depending on the flag. Since only real steps are
// walked, a join target that names no step drops out.
QList<ArtifactNode> nodesWhere(const FragmentArtifact& artifact, bool joinTarget) {
  const QSet<QString> targets = joinTargetIDs(artifact);
  QList<ArtifactNode> result;
  for (const ArtifactNode& node : artifact.nodes) {
    if (targets.contains(node.id) == joinTarget) result.append(node);
  }
  return result;
}
}  // namespace

QList<ArtifactNode> legNodes(const FragmentArtifact& artifact) { return nodesWhere(artifact, false); }

QList<ArtifactNode> joinNodes(const FragmentArtifact& artifact) { return nodesWhere(artifact, true); }

QList<std::optional<QString>> legs(const FragmentArtifact& artifact) {
  QList<std::optional<QString>> result;
  for (const ArtifactNode& node : legNodes(artifact)) {
    // std::optional compares an absent value unequal to every text, "" included.
    if (!result.contains(node.leg)) result.append(node.leg);
  }
  return result;
}

Plan plan(const FragmentArtifact& artifact) {
  Plan result;
  const QList<ArtifactNode> steps = legNodes(artifact);
  const QList<std::optional<QString>> legValues = legs(artifact);
  result.conclusions = joinNodes(artifact);
  // If each leg step has the leg "left", there is one column, and neither that heading nor the
  // merge mark is shown.
  if (legValues.size() < 2) {
    if (!steps.isEmpty()) result.columns.append(Column{std::nullopt, steps});
    return result;
  }
  for (const std::optional<QString>& leg : legValues) {
    Column column;
    if (leg && !leg->isEmpty()) column.heading = *leg;
    for (const ArtifactNode& node : steps) {
      // Compares the leg itself and not the heading: an absent and an empty leg both lack a
      // heading but still get separate columns.
      if (node.leg == leg) column.nodes.append(node);
    }
    result.columns.append(column);
  }
  result.showsMergeSymbol = !result.conclusions.isEmpty();
  return result;
}

// The first matching edge settles it, so a `supports` edge listed before an `implies` edge for the
// same pair gives no caption.
std::optional<QString> connectorCaption(const FragmentArtifact& artifact, const QString& from, const QString& to) {
  for (const ArtifactEdge& edge : artifact.edges) {
    if (edge.from != from || edge.to != to) continue;
    switch (edge.kind) {
      case ArtifactEdgeKind::implies: return QStringLiteral("⇒ implies");
      case ArtifactEdgeKind::assumes: return QStringLiteral("assumes");
      case ArtifactEdgeKind::equalityCondition: return QStringLiteral("equality holds when");
      case ArtifactEdgeKind::supports:
      case ArtifactEdgeKind::andJoin: return std::nullopt;
    }
  }
  return std::nullopt;
}

// Later anchors aren't tried when the first has a negative index. Index 0 gives page 1.
std::optional<qint64> cardPage(const ArtifactNode& node) {
  if (node.evidence.isEmpty()) return std::nullopt;
  // A stored file or a model can give a page before the first: that names no page at all.
  const qint64 index = node.evidence.first().pageIndex;
  if (index < 0) return std::nullopt;
  return index + 1;
}

QString cardTooltip(const ArtifactNode& node) {
  // An empty quote is returned as it is; the label serves only when there is no evidence.
  return node.evidence.isEmpty() ? node.label : node.evidence.first().quote;
}

}  // namespace FragmentArtifactLayout
