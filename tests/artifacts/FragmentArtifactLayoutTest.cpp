/*
 * Checks how a fragment artifact's steps and edges are turned into a plan for drawing: columns by
 * leg, conclusions after them, a merge mark and captions between steps. Small builders make the
 * artifacts, and two helpers flatten the resulting nodes and columns into strings that can be
 * compared at once. The functions under test are given plain values and their results are compared
 * directly, so no window is needed.
 */
#include "artifacts/FragmentArtifactLayout.h"

#include <gtest/gtest.h>

namespace {
// The second field is the id in capitals, which the tooltip test relies on. An absent leg and an
// empty one are different inputs.
ArtifactNode layoutStep(const QString& id, std::optional<QString> leg = std::nullopt) {
  return ArtifactNode{id, id.toUpper(), std::nullopt, {}, std::move(leg), true};
}

ArtifactEdge edge(const QString& from, const QString& to, ArtifactEdgeKind kind) { return {from, to, kind}; }

FragmentArtifact layoutArtifact(QList<ArtifactNode> nodes, QList<ArtifactEdge> edges = {}) {
  return FragmentArtifact{QUuid::createUuid(), FragmentArtifactKind::proofMap, QStringLiteral("t"), std::move(nodes),
                          std::move(edges)};
}

QStringList ids(const QList<ArtifactNode>& nodes) {
  QStringList result;
  for (const ArtifactNode& node : nodes) result << node.id;
  return result;
}

// Writes a column as its heading, a colon and its step ids, with "-" for no heading. An empty
// heading would read ":1", so "-:1" proves that it is absent.
QStringList columnIds(const FragmentArtifactLayout::Plan& plan) {
  QStringList result;
  for (const auto& column : plan.columns)
    result << column.heading.value_or(QStringLiteral("-")) + ":" + ids(column.nodes).join(',');
  return result;
}
}  // namespace

// The tests sit in the namespace they test, so its names read unqualified without a using-directive
// that would reach the other sources of a unity batch.
namespace FragmentArtifactLayout {

TEST(FragmentArtifactLayout, LegsMakeColumnsInOrderOfFirstAppearance) {
  const struct {
    const char* name;
    QList<ArtifactNode> nodes;
    QStringList columns;
  } cases[] = {
      {"a, a, absent, b",
       {layoutStep("1", "a"), layoutStep("2", "a"), layoutStep("3"), layoutStep("4", "b")},
       {"a:1,2", "-:3", "b:4"}},
      {"empty and absent", {layoutStep("1", ""), layoutStep("2")}, {"-:1", "-:2"}},
      {"interleaved", {layoutStep("1", "x"), layoutStep("2", "y"), layoutStep("3", "x")}, {"x:1,3", "y:2"}},
      {"one named leg", {layoutStep("1", "x"), layoutStep("2", "x")}, {"-:1,2"}},
      {"no legs", {layoutStep("1"), layoutStep("2")}, {"-:1,2"}},
      {"no steps", {}, {}},
  };
  // A leg that returns later joins its first column, so x, y, x gives "x:1,3" and "y:2". An empty
  // and an absent leg make separate columns, both without a heading. A single column loses its
  // heading even when its leg has a name, and no steps make no columns.
  for (const auto& c : cases) {
    EXPECT_EQ(columnIds(plan(layoutArtifact(c.nodes))), c.columns) << c.name;
  }
  // The second empty leg is a duplicate and is dropped, while the absent one stays a value of its
  // own.
  EXPECT_EQ(legs(layoutArtifact({layoutStep("1", ""), layoutStep("2"), layoutStep("3", "")})),
            (QList<std::optional<QString>>{QString(), std::nullopt}));
}

TEST(FragmentArtifactLayout, JoinTargetsBecomeConclusionsAndBringTheMergeMarkOnlyWithColumns) {
  const QList<ArtifactNode> nodes = {layoutStep("l1", "left"), layoutStep("c", "left"), layoutStep("r1", "right")};
  const FragmentArtifact joined =
      layoutArtifact(nodes, {edge("l1", "c", ArtifactEdgeKind::andJoin), edge("r1", "c", ArtifactEdgeKind::andJoin)});
  // Both edges lead to "c", which becomes one conclusion and leaves the left column, so that
  // column keeps only "l1".
  const Plan withJoin = plan(joined);
  EXPECT_EQ(ids(withJoin.conclusions), QStringList{"c"});
  EXPECT_EQ(columnIds(withJoin), (QStringList{"left:l1", "right:r1"})) << "a conclusion is never in a column";
  EXPECT_TRUE(withJoin.showsMergeSymbol);
  EXPECT_EQ(joinTargetIDs(joined), QSet<QString>{"c"});

  // The edge points to an id that no step has. There is then no conclusion and no mark, although
  // two columns exist, and "c" is an ordinary step again.
  const Plan dangling = plan(layoutArtifact(nodes, {edge("l1", "ghost", ArtifactEdgeKind::andJoin)}));
  EXPECT_TRUE(dangling.conclusions.isEmpty());
  EXPECT_FALSE(dangling.showsMergeSymbol);
  EXPECT_EQ(dangling.columns.size(), 2);

  // One leg: a single list without heading, no merge mark, the conclusion after it.
  const Plan single = plan(layoutArtifact({layoutStep("a", "x"), layoutStep("b", "x"), layoutStep("c", "x")},
                                          {edge("a", "c", ArtifactEdgeKind::andJoin)}));
  EXPECT_EQ(columnIds(single), QStringList{"-:a,b"});
  EXPECT_FALSE(single.showsMergeSymbol);
  EXPECT_EQ(ids(single.conclusions), QStringList{"c"});
}

TEST(FragmentArtifactLayout, ConnectorCaptionFollowsTheFirstEdgeFromOneStepToTheNext) {
  const struct {
    const char* name;
    QList<ArtifactEdge> edges;
    std::optional<QString> caption;
  } cases[] = {
      {"supports", {edge("a", "b", ArtifactEdgeKind::supports)}, std::nullopt},
      {"implies", {edge("a", "b", ArtifactEdgeKind::implies)}, QStringLiteral("⇒ implies")},
      {"assumes", {edge("a", "b", ArtifactEdgeKind::assumes)}, QStringLiteral("assumes")},
      {"equality", {edge("a", "b", ArtifactEdgeKind::equalityCondition)}, QStringLiteral("equality holds when")},
      {"andJoin", {edge("a", "b", ArtifactEdgeKind::andJoin)}, std::nullopt},
      {"first of two",
       {edge("a", "b", ArtifactEdgeKind::assumes), edge("a", "b", ArtifactEdgeKind::implies)},
       QStringLiteral("assumes")},
      {"first of two, plain first",
       {edge("a", "b", ArtifactEdgeKind::supports), edge("a", "b", ArtifactEdgeKind::implies)},
       std::nullopt},
      {"only backwards", {edge("b", "a", ArtifactEdgeKind::implies)}, std::nullopt},
      {"none", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    // Only edges from "a" to "b" count, and the first of them decides even if its kind has no
    // caption: supports followed by implies gives none, not "⇒ implies". An edge from "b" to "a"
    // is passed over.
    EXPECT_EQ(connectorCaption(layoutArtifact({layoutStep("a"), layoutStep("b")}, c.edges), "a", "b"), c.caption)
        << c.name;
  }
}

TEST(FragmentArtifactLayout, CardPageAndTooltipComeFromTheFirstAnchorOnly) {
  ArtifactNode node = layoutStep("a");
  // Without evidence there is no page, and the tooltip falls back to the step's own text.
  EXPECT_EQ(cardPage(node), std::nullopt);
  EXPECT_EQ(cardTooltip(node), "A");
  node.evidence = {SourceAnchor{0, QStringLiteral("first")}, SourceAnchor{9, QStringLiteral("later")}};
  // Anchors count pages from zero and the card from one, so index 0 shows page 1. The later anchor
  // would have given 10.
  EXPECT_EQ(cardPage(node), 1);
  EXPECT_EQ(cardTooltip(node), "first");
  // A negative index names no page: no "p.0" and no jump to a page before the first.
  node.evidence = {SourceAnchor{-1, QStringLiteral("before")}, SourceAnchor{9, QStringLiteral("later")}};
  // The second anchor is not tried when the first has no usable page, yet the first one's text
  // still serves as the tooltip.
  EXPECT_EQ(cardPage(node), std::nullopt);
  EXPECT_EQ(cardTooltip(node), "before");
}

}  // namespace FragmentArtifactLayout
