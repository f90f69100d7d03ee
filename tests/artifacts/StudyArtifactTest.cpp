/*
 * Checks the stored form of study artifacts and the detection of pages that suggest making one.
 * Artifacts are written with encodeList, read back with decodeList and compared as whole values.
 * To test refusals, the written JSON is parsed into an object, damaged in one place and passed to
 * the reader again, which must then return no list at all. Further tests fix the exact wording of
 * page labels, plain text and suggestions, since callers get these strings as they are.
 */
#include "artifacts/records/StudyArtifact.h"
#include "artifacts/records/StudyArtifactSuggestion.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

StudyArtifactEvidence evidence(int page, const QString& excerpt) { return {page, excerpt}; }

// A braced list in member order: ids and titles, kind, first and last page, creation time, steps,
// comparison items, rows. Reordering the members of StudyArtifact would break it. The ids are new
// on every call, so a test that compares values must keep one artifact instead of calling twice.
StudyArtifact flowArtifact() {
  return {QUuid::createUuid(),
          QStringLiteral("doc-1"),
          QStringLiteral("Physiology"),
          QStringLiteral("How urine forms"),
          StudyArtifactKind::flow,
          12,
          14,
          // Sub-millisecond: a date type rounding to milliseconds would not read back equal.
          788918400.123456789,
          {{QUuid::createUuid(), QStringLiteral("Filtration"), QStringLiteral("Blood is filtered."),
            evidence(12, QStringLiteral("blood is filtered in the glomerulus"))},
           {QUuid::createUuid(), QStringLiteral("Reabsorption"), QStringLiteral("Water returns."),
            evidence(14, QStringLiteral("most water is reabsorbed"))}},
          {},
          {}};
}

// Values and evidence run parallel to the items: B has "Not stated" as its value and an empty
// optional in the same place.
StudyArtifact comparisonArtifact() {
  return {QUuid::createUuid(),
          QStringLiteral("doc-1"),
          QStringLiteral("Physiology"),
          QStringLiteral("Organs"),
          StudyArtifactKind::comparison,
          3,
          5,
          788918400.000250,
          {},
          {QStringLiteral("A"), QStringLiteral("B")},
          {{QUuid::createUuid(),
            QStringLiteral("Size"),
            {QStringLiteral("large"), StudyArtifact::notStated()},
            {evidence(4, QStringLiteral("A is large")), std::nullopt}}}};
}

// Starts from the real writer's output, so a test that changes one key knows that the rest is
// valid.
QJsonArray encodedArray(const StudyArtifact& artifact) {
  return QJsonDocument::fromJson(StudyArtifact::encodeList({artifact})).array();
}

std::optional<QList<StudyArtifact>> decodeArray(const QJsonArray& array) {
  return StudyArtifact::decodeList(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

}  // namespace

TEST(StudyArtifactRecord, BothKindsRoundTripToEqualValues) {
  const QList<StudyArtifact> written{flowArtifact(), comparisonArtifact()};
  const QByteArray bytes = StudyArtifact::encodeList(written);
  // None of the sample texts contains these three patterns, so a match could only come from
  // spacing between JSON tokens.
  EXPECT_FALSE(bytes.contains('\n') || bytes.contains("\": ") || bytes.contains(", \""))
      << "compact: " << bytes.toStdString();
  // Looks at the raw bytes because parsing would lose the order of page and excerpt. The null must
  // be written too: without it, later evidence would move to the wrong item.
  EXPECT_TRUE(bytes.contains(R"("evidence":[{"page":4,"excerpt":"A is large"},null])")) << bytes.toStdString();

  const auto read = StudyArtifact::decodeList(bytes);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, written);
}

TEST(StudyArtifactRecord, WritesTheElevenKeysWithUpperCaseIdsAndReferenceSeconds) {
  const StudyArtifact artifact = flowArtifact();
  const QJsonObject json = encodedArray(artifact).first().toObject();
  // QJsonObject returns its keys sorted, so this checks the set of keys and not their written
  // order. A flow has no comparison items or rows, yet both keys are present.
  EXPECT_EQ(json.keys(), (QStringList{"comparisonItems", "comparisonRows", "createdAt", "documentID", "documentTitle",
                                      "id", "kind", "pageEnd", "pageStart", "steps", "title"}));
  const QString id = json.value("id").toString();
  EXPECT_EQ(id, id.toUpper());
  // 32 hex digits and 4 hyphens make 36 characters, which leaves no room for braces.
  EXPECT_EQ(id.size(), 36);
  EXPECT_EQ(QUuid::fromString(id), artifact.id);
  EXPECT_EQ(json.value("kind").toString(), "flow");
  EXPECT_DOUBLE_EQ(json.value("createdAt").toDouble(), 788918400.123456789);
  EXPECT_EQ(json.value("steps").toArray().first().toObject().keys(),
            (QStringList{"detail", "evidence", "id", "label"}));
}

TEST(StudyArtifactRecord, ExtraKeysAndAnotherKeyOrderReadTheSame) {
  const StudyArtifact artifact = comparisonArtifact();
  QJsonObject json = encodedArray(artifact).first().toObject();
  // A key the reader does not know must not make it refuse the artifact.
  json.insert("addedLater", 42);
  // QJsonDocument writes keys sorted, so the text order differs from the writer's.
  const auto read = decodeArray(QJsonArray{json});
  ASSERT_TRUE(read);
  EXPECT_EQ(read->first(), artifact);
}

// One fault anywhere refuses the whole array, even next to a good artifact.
TEST(StudyArtifactRecord, AnyFaultRefusesTheWholeArray) {
  // The function changes one artifact's JSON in place. The name is printed on failure, because all
  // cases share one expectation.
  struct Case {
    const char* name;
    std::function<void(QJsonObject&)> damage;
  };
  const std::vector<Case> cases{
      {"unknown kind", [](QJsonObject& json) { json["kind"] = "compare"; }},
      {"kind in another case", [](QJsonObject& json) { json["kind"] = "Flow"; }},
      {"missing key", [](QJsonObject& json) { json.remove("documentTitle"); }},
      {"page as a string", [](QJsonObject& json) { json["pageStart"] = "3"; }},
      {"null title", [](QJsonObject& json) { json["title"] = QJsonValue::Null; }},
      {"null step evidence",
       [](QJsonObject& json) {
         // Qt's JSON values are copies, so a nested change has to be written back at each level:
         // the step into the array, the array into the artifact. A null is refused here although a
         // comparison row may hold one.
         QJsonArray steps = json["steps"].toArray();
         QJsonObject step = steps[0].toObject();
         step["evidence"] = QJsonValue::Null;
         steps[0] = step;
         json["steps"] = steps;
       }},
      {"id in braces", [](QJsonObject& json) { json["id"] = "{" + json["id"].toString() + "}"; }},
      {"id that is no UUID", [](QJsonObject& json) { json["id"] = "not-a-uuid-at-all-but-thirty-six-chr"; }},
  };
  for (const Case& c : cases) {
    QJsonObject damaged = encodedArray(flowArtifact()).first().toObject();
    c.damage(damaged);
    const QJsonObject good = encodedArray(comparisonArtifact()).first().toObject();
    // The good artifact comes first, so a reader that returned what it had read up to the fault
    // would fail this.
    EXPECT_FALSE(decodeArray(QJsonArray{good, damaged})) << c.name;
  }
}

TEST(StudyArtifactRecord, RowEvidenceOtherThanAnEntryOrNullIsRefused) {
  QJsonObject json = encodedArray(comparisonArtifact()).first().toObject();
  QJsonArray rows = json["comparisonRows"].toArray();
  QJsonObject row = rows[0].toObject();
  // Both entries keep their places and the null is allowed, so the string is the only fault.
  row["evidence"] = QJsonArray{QJsonValue::Null, "p.4"};
  rows[0] = row;
  json["comparisonRows"] = rows;
  EXPECT_FALSE(decodeArray(QJsonArray{json}));
  EXPECT_FALSE(StudyArtifact::decodeList(R"({"not":"an array"})"));
  // An empty array is a valid list without artifacts, which differs from the empty optional
  // returned for a fault.
  EXPECT_EQ(StudyArtifact::decodeList("[]"), QList<StudyArtifact>{});
}

TEST(StudyArtifactRecord, PageLabel) {
  StudyArtifact artifact = flowArtifact();
  // A range of one page shows a single number; two different pages are joined by an en dash, not a
  // hyphen.
  artifact.pageStart = artifact.pageEnd = 7;
  EXPECT_EQ(artifact.pageLabel(), "p.7");
  artifact.pageStart = 3;
  artifact.pageEnd = 5;
  EXPECT_EQ(artifact.pageLabel(), QStringLiteral("p.3\u20135"));
}

TEST(StudyArtifactRecord, PlainText) {
  EXPECT_EQ(comparisonArtifact().plainText(), "Attribute | A | B\nSize | large | Not stated");
  // Steps are numbered from 1, and each shows the page of its own evidence, here 12 and 14. Lines
  // are joined without a newline at the end.
  EXPECT_EQ(flowArtifact().plainText(),
            "1. Filtration: Blood is filtered. [p.12]\n2. Reabsorption: Water returns. [p.14]");
  StudyArtifact empty = flowArtifact();
  empty.steps.clear();
  EXPECT_EQ(empty.plainText(), "");
  StudyArtifact headerOnly = comparisonArtifact();
  headerOnly.comparisonRows.clear();
  // A comparison without rows keeps its header line, while a flow without steps gives an empty
  // string.
  EXPECT_EQ(headerOnly.plainText(), "Attribute | A | B");
}

TEST(StudyArtifactSuggestion, DetectsTablesAndProcesses) {
  const QString header = QStringLiteral("Organ Function Location\n");
  const QString table = QStringLiteral("The results are summarized in Table 2.\n");
  const QString process = QStringLiteral("First, food enters. It then moves on. Finally, it leaves.\n");
  struct Case {
    const char* name;
    QString page;
    std::optional<StudyArtifactKind> expected;
  };
  // A comparison needs both a short header line with at least two column words and a reference to
  // a table. A flow needs three different markers: "steps", "stages" and "followed by" are enough,
  // while "steps steps steps stages" has only two. "then," with a comma is no marker, which leaves
  // that case with two as well.
  const std::vector<Case> cases{
      {"header and table reference", header + table, StudyArtifactKind::comparison},
      {"header without a reference", header + QStringLiteral("Nothing else here."), std::nullopt},
      {"header without a reference, with markers", header + process, StudyArtifactKind::flow},
      {"both rules: comparison wins", header + table + process, StudyArtifactKind::comparison},
      {"Table 12 at the start", QStringLiteral("Table 12 lists them.\n") + header, StudyArtifactKind::comparison},
      {"table 2.1", header + QStringLiteral("see table 2.1 below"), StudyArtifactKind::comparison},
      {"the following table", header + QStringLiteral("The following table shows"), StudyArtifactKind::comparison},
      {"tables 12", header + QStringLiteral("See tables 12 and 13."), std::nullopt},
      {"timetable 3", header + QStringLiteral("Check timetable 3."), std::nullopt},
      {"9-word header",
       QStringLiteral("organ function location type feature description structure role organ\n") + table, std::nullopt},
      {"one column word", QStringLiteral("Organ Size\n") + table, std::nullopt},
      {"comma stays on the word", QStringLiteral("Organ, Function,\n") + table, std::nullopt},
      {"bullets read as spaces", QStringLiteral("\u2022Organ\u2022Function\n") + table, StudyArtifactKind::comparison},
      {"then followed by a comma", QStringLiteral("First, it starts. And then, it ends. Finally, done."), std::nullopt},
      {"steps, stages, followed by", QStringLiteral("The steps and stages: one followed by another."),
       StudyArtifactKind::flow},
      {"a marker counts once", QStringLiteral("steps steps steps stages"), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto suggestion = StudyArtifactSuggestion::detect(c.page, 9);
    // Turns the suggestion into an optional kind, so that "nothing detected" and a wrong kind are
    // checked by one comparison.
    EXPECT_EQ(suggestion ? std::optional(suggestion->kind) : std::nullopt, c.expected) << c.name;
    if (suggestion) {
      // The page number given to detect is passed on unchanged and is not read from the text, even
      // where that names a table number.
      EXPECT_EQ(suggestion->page, 9) << c.name;
    }
  }
}

TEST(StudyArtifactSuggestion, OffersWordForWord) {
  const StudyArtifactSuggestion comparison = StudyArtifactSuggestion::comparison(12);
  EXPECT_EQ(comparison.id(), "comparison-12");
  // The command word is "compare", while the id uses "comparison". The two are not
  // interchangeable: the artifact reader refuses "compare" as a kind.
  EXPECT_EQ(comparison.commandArguments(), "compare --pages 12");
  EXPECT_EQ(comparison.title, "Turn this table into a comparison");
  EXPECT_EQ(comparison.reason, "An explicit table with comparison columns was detected on p.12.");

  const StudyArtifactSuggestion flow = StudyArtifactSuggestion::flow(3);
  EXPECT_EQ(flow.id(), "flow-3");
  EXPECT_EQ(flow.commandArguments(), "flow --pages 3");
  EXPECT_EQ(flow.title, "Turn this process into a flow");
  EXPECT_EQ(flow.reason, "Several explicit sequence markers were detected on p.3.");
  // The page takes part in the comparison, so the same offer on another page is a different
  // suggestion.
  EXPECT_NE(flow, StudyArtifactSuggestion::flow(4));
}
