#include "artifacts/FragmentArtifact.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {
const QByteArray validId = "6f1c2a3e-9b4d-4c8e-a1f2-3b4c5d6e7f80";

// One artifact with a step that has every field and one with only the required ones.
QByteArray artifactJson(const QByteArray& firstNode, const QByteArray& kind = "\"flow\"",
                        const QByteArray& edges = R"([{"from":"a","to":"b","kind":"implies"}])") {
  return R"({"id":")" + validId + R"(","kind":)" + kind + R"(,"title":"Why it holds","nodes":[)" + firstNode +
         R"(,{"id":"b","label":"Then","evidence":[],"verified":false}],"edges":)" + edges + "}";
}

const QByteArray fullNode =
    R"({"id":"a","label":"If","justification":"given","evidence":[{"pageIndex":0,"quote":"q"}],"leg":"L","verified":true})";

FragmentArtifact sample() {
  ArtifactNode a{QStringLiteral("a"),     QStringLiteral("If"),
                 QStringLiteral("given"), {SourceAnchor{0, QStringLiteral("q")}},
                 QStringLiteral("L"),     true};
  ArtifactNode b{QStringLiteral("b"), QStringLiteral("Then"), std::nullopt, {}, std::nullopt, false};
  return FragmentArtifact{QUuid::fromString(QString::fromLatin1(validId)),
                          FragmentArtifactKind::flow,
                          QStringLiteral("Why it holds"),
                          {a, b},
                          {ArtifactEdge{QStringLiteral("a"), QStringLiteral("b"), ArtifactEdgeKind::implies}}};
}

QJsonObject nodeObject(const QByteArray& json, int index) {
  return QJsonDocument::fromJson(json).object().value(QStringLiteral("nodes")).toArray().at(index).toObject();
}
}  // namespace

TEST(FragmentArtifactJson, ReadsEveryFieldAndWritesItBackTheSame) {
  const auto read = FragmentArtifact::fromJson(artifactJson(fullNode));
  ASSERT_TRUE(read.has_value()) << read.error().message.toStdString();
  EXPECT_EQ(*read, sample());
  const auto again = FragmentArtifact::fromJson(read->toJson());
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *read);
  const QByteArray written = read->toJson();
  for (const char* loose : {"\n", ": ", ", ", "{ ", "[ "}) {
    EXPECT_FALSE(written.contains(loose)) << "compact: " << written.toStdString();
  }
}

TEST(FragmentArtifactJson, OptionalFieldsAreLeftOutWhenAbsentAndNullReadsAsAbsent) {
  const struct {
    const char* name;
    QByteArray node;
  } cases[] = {
      {"missing", R"({"id":"a","label":"If","evidence":[],"verified":true})"},
      {"null", R"({"id":"a","label":"If","justification":null,"evidence":[],"leg":null,"verified":true})"},
  };
  for (const auto& c : cases) {
    const auto read = FragmentArtifact::fromJson(artifactJson(c.node));
    ASSERT_TRUE(read.has_value()) << c.name;
    EXPECT_EQ(read->nodes[0].justification, std::nullopt) << c.name;
    EXPECT_EQ(read->nodes[0].leg, std::nullopt) << c.name;
    const QJsonObject written = nodeObject(read->toJson(), 0);
    EXPECT_FALSE(written.contains(QStringLiteral("justification"))) << c.name;
    EXPECT_FALSE(written.contains(QStringLiteral("leg"))) << c.name;
  }
  // An empty text is a value, not an absence.
  const auto empty =
      FragmentArtifact::fromJson(artifactJson(R"({"id":"a","label":"If","evidence":[],"leg":"","verified":true})"));
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->nodes[0].leg, QString());
  EXPECT_EQ(nodeObject(empty->toJson(), 0).value(QStringLiteral("leg")), QJsonValue(QString()));
}

TEST(FragmentArtifactJson, AnyMissingOrMistypedFieldMakesTheWholeArtifactUnreadable) {
  const struct {
    const char* name;
    QByteArray json;
  } cases[] = {
      {"node without verified", artifactJson(R"({"id":"a","label":"If","evidence":[]})")},
      {"verified as text", artifactJson(R"({"id":"a","label":"If","evidence":[],"verified":"true"})")},
      {"pageIndex as text",
       artifactJson(R"({"id":"a","label":"If","evidence":[{"pageIndex":"0","quote":"q"}],"verified":true})")},
      {"pageIndex not whole",
       artifactJson(R"({"id":"a","label":"If","evidence":[{"pageIndex":1.5,"quote":"q"}],"verified":true})")},
      {"anchor without quote", artifactJson(R"({"id":"a","label":"If","evidence":[{"pageIndex":0}],"verified":true})")},
      {"leg as number", artifactJson(R"({"id":"a","label":"If","evidence":[],"leg":2,"verified":true})")},
      {"kind in another case", artifactJson(fullNode, "\"Flow\"")},
      {"unknown kind", artifactJson(fullNode, "\"diagram\"")},
      {"edge kind in another case", artifactJson(fullNode, "\"flow\"", R"([{"from":"a","to":"b","kind":"andjoin"}])")},
      {"edge without to", artifactJson(fullNode, "\"flow\"", R"([{"from":"a","kind":"supports"}])")},
      {"edges not a list", artifactJson(fullNode, "\"flow\"", R"({})")},
      {"id not a UUID", R"({"id":"abc","kind":"flow","title":"t","nodes":[],"edges":[]})"},
      {"id in braces", R"({"id":"{)" + validId + R"(}","kind":"flow","title":"t","nodes":[],"edges":[]})"},
      {"no title", R"({"id":")" + validId + R"(","kind":"flow","nodes":[],"edges":[]})"},
      {"not an object", "[]"},
      {"not JSON", "{"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(FragmentArtifact::fromJson(c.json).has_value()) << c.name;
  }
}

TEST(FragmentArtifactJson, EmptyListsDanglingEdgesAndUnknownKeys) {
  const QByteArray json = R"({"id":")" + validId.toLower() + R"(","kind":"comparison","title":"t","extra":1,)" +
                          R"("nodes":[],"edges":[{"from":"x","to":"nowhere","kind":"andJoin","weight":2}]})";
  const auto read = FragmentArtifact::fromJson(json);
  ASSERT_TRUE(read.has_value()) << read.error().message.toStdString();
  EXPECT_TRUE(read->nodes.isEmpty());
  ASSERT_EQ(read->edges.size(), 1);
  EXPECT_EQ(read->edges[0], (ArtifactEdge{QStringLiteral("x"), QStringLiteral("nowhere"), ArtifactEdgeKind::andJoin}));

  const QJsonObject written = QJsonDocument::fromJson(read->toJson()).object();
  EXPECT_EQ(written.keys(), (QStringList{"edges", "id", "kind", "nodes", "title"}));
  EXPECT_EQ(written.value("edges").toArray().at(0).toObject().keys(), (QStringList{"from", "kind", "to"}));
  EXPECT_EQ(written.value("id").toString(), QString::fromLatin1(validId.toUpper()));
}

TEST(FragmentArtifactEquality, OrderAndEveryFieldCountAndHashesAgree) {
  const FragmentArtifact original = sample();
  FragmentArtifact swapped = original;
  swapped.nodes.swapItemsAt(0, 1);
  FragmentArtifact unverified = original;
  unverified.nodes[0].verified = false;
  FragmentArtifact otherKind = original;
  otherKind.kind = FragmentArtifactKind::comparison;
  FragmentArtifact noLeg = original;
  noLeg.nodes[0].leg = std::nullopt;
  FragmentArtifact emptyLeg = original;
  emptyLeg.nodes[0].leg = QString();

  const FragmentArtifact copy = original;
  EXPECT_EQ(copy, original);
  EXPECT_EQ(qHash(copy, 7), qHash(original, 7));
  for (const FragmentArtifact& different : {swapped, unverified, otherKind, noLeg, emptyLeg}) {
    EXPECT_NE(different, original);
    EXPECT_NE(qHash(different, 7), qHash(original, 7));
  }
  EXPECT_NE(noLeg, emptyLeg) << "no leg is not the empty leg";
  EXPECT_NE(qHash(noLeg, 7), qHash(emptyLeg, 7));

  const QSet<FragmentArtifact> set{original, copy, swapped};
  EXPECT_EQ(set.size(), 2);
}
