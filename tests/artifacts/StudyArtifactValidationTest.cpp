/*
 * Checks how a free-form reply is turned into a study artifact whose content is backed by quotes
 * from the pages. The tests follow the stages: cutting the first JSON object out of the text,
 * normalising words for matching, deciding whether an excerpt is supported by its page, and
 * finally validatedArtifact, which relies on all of these. Unsupported steps are dropped and
 * unsupported cells become "Not stated", whereas a value of the wrong JSON type refuses the whole
 * reply. A flow needs two kept steps, a comparison two items and two rows.
 */
#include "artifacts/StudyArtifactController.h"
#include "base/JsonFields.h"

#include <gtest/gtest.h>

namespace {

using RequestedKind = StudyArtifactController::RequestedKind;

// Pages 3 to 5 of a small physiology text; page 6 lies outside every requested range below.
const QHash<int, QString> pages{
    {3, "The kidney filters blood in the glomerulus.\nWater is then reabsorbed in the proximal tubule."},
    {4, "The liver stores glycogen for later use. The heart pumps blood through the arteries."},
    {5, "Urine leaves through the ureter into the bladder, where it is stored."},
    {6, "Outside the range: the spleen filters old red cells."},
};

// The blanks around label, detail and evidence are deliberate: BuildsAFlowOfTheSupportedSteps
// expects them to be trimmed.
const QString kidneyStep =
    R"({"label":" Filtration ","detail":" Blood is filtered. ","page":3,"evidence":" filters blood in the glomerulus "})";
const QString tubuleStep =
    R"({"label":"Reabsorption","detail":"Water returns.","page":3,"evidence":"reabsorbed in the proximal tubule"})";
const QString ureterStep =
    R"({"label":"Excretion","detail":"Urine leaves.","page":5,"evidence":"leaves through the ureter"})";

// Inserts the texts into the JSON without escaping, so they must hold no quotes or backslashes,
// and no % followed by a digit, which a later arg() would replace. The cell counts as supported
// only if the evidence really is on that page; some tests pass a quote that is not.
QString supportedCell(const QString& value, int page, const QString& evidence) {
  return QStringLiteral(R"({"value":"%1","page":%2,"evidence":"%3"})").arg(value).arg(page).arg(evidence);
}

// Runs the whole validation with fixed surroundings, so that a test varies only the reply and the
// requested kind.
class StudyArtifactValidation : public ::testing::Test {
 protected:
  // The range is always pages 3 to 5. Page 6 is still passed in the texts, so a quote from it can
  // fail only because of the range. With the default kind the reply's own "kind" decides.
  std::optional<StudyArtifact> validate(const QString& reply, RequestedKind kind = RequestedKind::bestSupported) {
    return controller.validatedArtifact(reply, kind, 3, 5, pages, QStringLiteral("doc-7"),
                                        QStringLiteral("Physiology"));
  }

  // Must be declared before the controller, which is built from it: members are initialised in
  // order of declaration. The flow test compares createdAt with this clock's time.
  ManualClock clock;
  StudyArtifactController controller{clock};
};

}  // namespace

TEST(StudyArtifactExtraction, FindsTheFirstCompleteObject) {
  struct Case {
    const char* name;
    QString text;
    std::optional<QByteArray> expected;
  };
  // A plain count of braces is not enough: those inside strings must be skipped, and a backslash
  // must protect the character after it. In the case with two backslashes the second is the
  // escaped one, so the quote after it does end the string. The unterminated text opens two
  // objects and closes one, so it has no complete object.
  const std::vector<Case> cases{
      {"prose and a fenced block", "Here you go:\n```json\n{\"a\":{\"b\":1}}\n```\nHope it helps.", R"({"a":{"b":1}})"},
      {"brace inside a string", R"({"a":"x}y","b":1} trailing)", R"({"a":"x}y","b":1})"},
      {"escaped quote inside a string", R"({"a":"say \"}\" now","b":2})", R"({"a":"say \"}\" now","b":2})"},
      {"escaped backslash before the closing quote", R"({"a":"dir\\"} rest})", R"({"a":"dir\\"})"},
      {"only the first object", R"({"a":1} {"b":2})", R"({"a":1})"},
      {"no brace", "no JSON here", std::nullopt},
      {"unterminated", R"(text {"a":{"b":1})", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(StudyArtifactController::extractJSONObject(c.text), c.expected) << c.name;
}

TEST(StudyArtifactMatching, NormalisesLettersMarksAndDigitsIntoWords) {
  // Anything that is not a letter, mark or digit separates words, and a run of such characters
  // becomes one space, with none at the ends. Letters are lower-cased but not recomposed: "e" with
  // a combining accent stays two characters and is not turned into the single accented letter.
  const std::vector<std::pair<QString, QString>> cases{
      {"Don't", "don t"},
      {"  Hello,\n\u201CWorld\u201D\u2014again!  ", "hello world again"},
      {"Caf\u00C9 NA\u00CFVE 42x", "caf\u00E9 na\u00EFve 42x"},
      {"e\u0301t\u00E9 \u0661\u0662", "e\u0301t\u00E9 \u0661\u0662"},  // marks and other digits stay in words
      {"-- ** --", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(StudyArtifactController::normalizedForMatching(text), expected);
}

TEST(StudyArtifactMatching, EvidenceMustQuoteItsPage) {
  QStringList twenty;
  for (int i = 1; i <= 20; ++i) twenty << QStringLiteral("word%1").arg(i);
  // Page 1 holds the first 17 words and page 2 only the first 16. The words "and more" occur in
  // neither excerpt.
  const QHash<int, QString> wordPages{{1, twenty.mid(0, 17).join(' ') + " and more"},
                                      {2, twenty.mid(0, 16).join(' ') + " and more"},
                                      {3, "Un caf\u00E9 tr\u00E8s fort, s'il vous pla\u00EEt."}};
  // 17 words of the page and 3 others make 20, a share of 0.85, which is accepted.
  const QString seventeenOfTwenty = twenty.mid(0, 17).join(' ') + " other words here";
  // 16 words of the page and 4 others also make 20, but the share of 0.80 is too low. The two
  // cases enclose the limit.
  const QString sixteenOfTwenty = twenty.mid(0, 16).join(' ') + " some other words here";

  struct Case {
    const char* name;
    QString excerpt;
    int page;
    // A pointer lets each case choose its page texts without copying the hash; both hashes outlive
    // the list of cases.
    const QHash<int, QString>* texts;
    bool expected;
  };
  const std::vector<Case> cases{
      {"verbatim", "filters blood in the glomerulus", 3, &pages, true},
      {"two words never count, even verbatim", "the glomerulus", 3, &pages, false},
      {"case, punctuation, curly quotes, line breaks",
       "\u201CThe KIDNEY filters blood\u201D \u2013 in the\nglomerulus!", 3, &pages, true},
      {"a sentence across a line break", "glomerulus. Water is then", 3, &pages, true},
      {"17 of 20 words", seventeenOfTwenty, 1, &wordPages, true},
      {"16 of 20 words", sixteenOfTwenty, 2, &wordPages, false},
      {"accented words match their own form", "caf\u00E9 tr\u00E8s fort", 3, &wordPages, true},
      {"accents are not dropped", "cafe tres fort", 3, &wordPages, false},
      {"words of another page", "stores glycogen for later use", 3, &pages, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StudyArtifactController::evidenceSupported(c.excerpt, c.page, 1, 5, *c.texts), c.expected) << c.name;
  }
  // These words stand verbatim on page 6, so each refusal below has a single cause: the range, a
  // page without a text, or no texts at all. The last check accepts the same excerpt once range
  // and text are both there.
  const QString verbatim = "the spleen filters old red cells";
  EXPECT_FALSE(StudyArtifactController::evidenceSupported(verbatim, 6, 3, 5, pages)) << "page outside the range";
  EXPECT_FALSE(StudyArtifactController::evidenceSupported(verbatim, 6, 3, 6, {{3, "x"}})) << "page without a text";
  EXPECT_FALSE(StudyArtifactController::evidenceSupported(verbatim, 6, 3, 6, {})) << "no page texts";
  EXPECT_TRUE(StudyArtifactController::evidenceSupported(verbatim, 6, 3, 6, pages));
}

TEST_F(StudyArtifactValidation, ResolvesTheKind) {
  // Both steps are supported on page 3, which is the least a flow needs.
  const QString flowParts = "\"steps\":[" + kidneyStep + "," + tubuleStep + "]";
  const QString comparisonParts = R"("items":["Kidney","Liver"],"rows":[{"attribute":"Job","cells":[)" +
                                  supportedCell("filters blood", 3, "kidney filters blood in") + "," +
                                  supportedCell("stores glycogen", 4, "liver stores glycogen") +
                                  R"(]},{"attribute":"Fluid","cells":[)" +
                                  supportedCell("water", 3, "water is then reabsorbed") + "," +
                                  supportedCell("blood", 4, "pumps blood through") + "]}]";
  // Carries valid parts for both kinds, so the kind of the result depends only on the request and
  // the "kind" field, not on which list happens to be usable.
  const QString both = flowParts + "," + comparisonParts;
  struct Case {
    const char* name;
    QString reply;
    RequestedKind requested;
    std::optional<StudyArtifactKind> expected;
  };
  // With bestSupported the reply's kind is compared without regard to case but is not trimmed, and
  // without a valid kind there is no artifact, even if the lists are good. A specific request
  // overrides the field: the last case says "flow" and has no steps, yet gives a comparison.
  const std::vector<Case> cases{
      {"\"Flow\" is lower-cased", R"({"kind":"Flow",)" + both + "}", RequestedKind::bestSupported,
       StudyArtifactKind::flow},
      {"\"COMPARISON\"", R"({"kind":"COMPARISON",)" + both + "}", RequestedKind::bestSupported,
       StudyArtifactKind::comparison},
      {"\"compare\" is no kind", R"({"kind":"compare",)" + both + "}", RequestedKind::bestSupported, std::nullopt},
      {"the kind is not trimmed", R"({"kind":" flow",)" + both + "}", RequestedKind::bestSupported, std::nullopt},
      {"no kind", "{" + both + "}", RequestedKind::bestSupported, std::nullopt},
      {"a requested flow reads a comparison's steps", R"({"kind":"comparison",)" + both + "}", RequestedKind::flow,
       StudyArtifactKind::flow},
      {"a requested comparison ignores the kind", R"({"kind":"flow",)" + comparisonParts + "}",
       RequestedKind::comparison, StudyArtifactKind::comparison},
  };
  for (const Case& c : cases) {
    const auto artifact = validate(c.reply, c.requested);
    EXPECT_EQ(artifact ? std::optional(artifact->kind) : std::nullopt, c.expected) << c.name;
    // A refused reply has no lists to look at.
    if (!artifact) continue;
    // Only the lists of the chosen kind are filled.
    EXPECT_EQ(artifact->steps.isEmpty(), artifact->kind == StudyArtifactKind::comparison) << c.name;
    EXPECT_EQ(artifact->comparisonRows.isEmpty(), artifact->kind == StudyArtifactKind::flow) << c.name;
  }
}

TEST_F(StudyArtifactValidation, BuildsAFlowOfTheSupportedSteps) {
  // Seven steps, of which the first and the last are kept. The others fail one by one: a blank
  // label, a quote that is not on page 3, a page outside the range although page 6 does hold the
  // words, a null page, and a quote of only two words. The prose and the code fence around the
  // JSON must not matter.
  const QString reply =
      "Sure!\n```json\n{\"title\":\"  Urine  \",\"kind\":\"flow\",\"steps\":[" + kidneyStep +
      R"(,{"label":"","detail":"No label.","page":3,"evidence":"filters blood in the glomerulus"},)"
      R"({"label":"Guess","detail":"Not on the page.","page":3,"evidence":"the spleen filters old"},)"
      R"({"label":"Outside","detail":"Page 6.","page":6,"evidence":"the spleen filters old"},)"
      R"({"label":"No page","detail":"Null page.","page":null,"evidence":"leaves through the ureter"},)"
      R"({"label":"Short","detail":"Two words.","page":5,"evidence":"the ureter"},)" +
      ureterStep + "]}\n```";
  const auto artifact = validate(reply);
  ASSERT_TRUE(artifact);
  EXPECT_EQ(artifact->title, "Urine");
  EXPECT_EQ(artifact->documentID, "doc-7");
  EXPECT_EQ(artifact->documentTitle, "Physiology");
  EXPECT_EQ(artifact->pageLabel(), QStringLiteral("p.3\u20135"));
  EXPECT_DOUBLE_EQ(artifact->createdAt, JsonFields::secondsSinceReferenceDate(clock.wallNow()));
  EXPECT_FALSE(artifact->id.isNull());
  // Dropped steps leave no gaps, and the kept ones stay in the order of the reply.
  ASSERT_EQ(artifact->steps.size(), 2);
  EXPECT_EQ(artifact->steps[0].label, "Filtration");
  EXPECT_EQ(artifact->steps[0].detail, "Blood is filtered.");
  EXPECT_EQ(artifact->steps[0].evidence, (StudyArtifactEvidence{3, "filters blood in the glomerulus"}));
  EXPECT_EQ(artifact->steps[1].label, "Excretion");
  // Every step needs an id of its own, because it is not derived from the content of the reply.
  EXPECT_NE(artifact->steps[0].id, artifact->steps[1].id);
}

TEST_F(StudyArtifactValidation, RefusesTooLittleOrUnreadableReplies) {
  struct Case {
    const char* name;
    QString reply;
  };
  // Some replies just end up with too few steps, others have the wrong shape. The step that is no
  // object shows the difference: two good steps precede it, and the reply is still refused. If the
  // page "3" or 3.5 were converted to 3, the quote would match and the flow would have its two
  // steps, so both must not be converted.
  const std::vector<Case> cases{
      {"one supported step", R"({"kind":"flow","steps":[)" + kidneyStep +
                                 R"(,{"label":"X","detail":"Y","page":3,"evidence":"nothing like it"}]})"},
      {"no steps", R"({"kind":"flow"})"},
      {"a page given as a string",
       R"({"kind":"flow","steps":[)" + kidneyStep +
           R"(,{"label":"X","detail":"Y","page":"3","evidence":"reabsorbed in the proximal tubule"}]})"},
      {"steps given as an object", R"({"kind":"flow","steps":{"a":1}})"},
      {"a step that is no object", R"({"kind":"flow","steps":[)" + kidneyStep + "," + tubuleStep + ",3]}"},
      {"a fractional page",
       R"({"kind":"flow","steps":[)" + kidneyStep +
           R"(,{"label":"X","detail":"Y","page":3.5,"evidence":"reabsorbed in the proximal tubule"}]})"},
      {"no JSON", "I could not find a process on these pages."},
  };
  for (const Case& c : cases) EXPECT_FALSE(validate(c.reply)) << c.name;

  // Unknown keys and nulls are no fault; a missing title is the default one.
  const auto tolerant =
      validate(R"({"kind":"flow","title":null,"confidence":0.9,"steps":[)" + kidneyStep + "," + tubuleStep + "]}");
  ASSERT_TRUE(tolerant);
  EXPECT_EQ(tolerant->title, "Study Artifact");
  // A title of blanks is empty after trimming and is treated like a null one.
  const auto blankTitle = validate(R"({"kind":"flow","title":"  ","steps":[)" + kidneyStep + "," + tubuleStep + "]}");
  ASSERT_TRUE(blankTitle);
  EXPECT_EQ(blankTitle->title, "Study Artifact");
}

TEST_F(StudyArtifactValidation, BuildsAComparisonOfSupportedCells) {
  // A supported cell, reused wherever a row must not fail because of its cells. The row with three
  // of them is therefore dropped for its length alone, and the last row for its blank attribute.
  const QString good = supportedCell("filters blood", 3, "kidney filters blood in");
  const QString reply =
      R"({"kind":"comparison","title":"Organs","items":[" Kidney ","","Liver","Heart","Ureter","Spleen"],"rows":[)"
      // Three cells for four items: dropped.
      R"({"attribute":"Short row","cells":[)" +
      good + "," + good + "," + good +
      "]},"
      // Six cells: the first four are used.
      R"({"attribute":" Job ","cells":[)" +
      good + "," + supportedCell("NOT STATED", 4, "liver stores glycogen for") + "," +
      R"({"value":"pumps","page":null,"evidence":"pumps blood through the"},)" +
      supportedCell("carries urine", 5, "leaves through the ureter") + "," + good + "," + good + "]}," +
      // Unsupported values become "Not stated" whatever they said; the row is kept.
      R"({"attribute":"Colour","cells":[)" + supportedCell("red", 3, "the spleen filters old") + "," +
      R"({"value":"brown"},)" + supportedCell("", 4, "heart pumps blood through") + "," +
      supportedCell("not stated", 5, "into the bladder where") + "]}," + R"({"attribute":"  ","cells":[)" + good + "," +
      good + "," + good + "," + good + "]}]}";

  const auto artifact = validate(reply);
  ASSERT_TRUE(artifact);
  EXPECT_EQ(artifact->kind, StudyArtifactKind::comparison);
  // Blank items are removed before the list is cut to four. Six entries less the blank one leave
  // five, and "Spleen" is the one cut off; cutting first would have left only three.
  EXPECT_EQ(artifact->comparisonItems, (QStringList{"Kidney", "Liver", "Heart", "Ureter"}));
  ASSERT_EQ(artifact->comparisonRows.size(), 2);

  const StudyArtifactComparisonRow& job = artifact->comparisonRows[0];
  EXPECT_EQ(job.attribute, "Job");
  // The second cell has a valid quote, but its value says "NOT STATED", so it gets the standard
  // spelling and loses its evidence. The third has the right words without a page.
  EXPECT_EQ(job.values, (QStringList{"filters blood", "Not stated", "Not stated", "carries urine"}));
  const QList<std::optional<StudyArtifactEvidence>> jobEvidence{StudyArtifactEvidence{3, "kidney filters blood in"},
                                                                std::nullopt, std::nullopt,
                                                                StudyArtifactEvidence{5, "leaves through the ureter"}};
  EXPECT_EQ(job.evidence, jobEvidence);

  const StudyArtifactComparisonRow& colour = artifact->comparisonRows[1];
  // All four cells fail, each in its own way: a quote not on its page, no page or quote at all, an
  // empty value, and a value that itself says "not stated". The last two have valid quotes, which
  // do not help without a value.
  EXPECT_EQ(colour.values, QStringList(4, "Not stated"));
  EXPECT_EQ(colour.evidence, (QList<std::optional<StudyArtifactEvidence>>(4, std::nullopt)));
  // The text form shows values only, without pages or quotes.
  EXPECT_EQ(artifact->plainText(),
            "Attribute | Kidney | Liver | Heart | Ureter\n"
            "Job | filters blood | Not stated | Not stated | carries urine\n"
            "Colour | Not stated | Not stated | Not stated | Not stated");
}

TEST_F(StudyArtifactValidation, ComparisonsNeedTwoItemsAndTwoRows) {
  // Used twice below: two rows with the same attribute still count as two, so duplicates are not
  // merged.
  const QString row = R"({"attribute":"Job","cells":[)" + supportedCell("filters", 3, "kidney filters blood in") + "," +
                      supportedCell("stores", 4, "liver stores glycogen") + "]}";
  EXPECT_TRUE(validate(R"({"kind":"comparison","items":["Kidney","Liver"],"rows":[)" + row + "," + row + "]}"));
  EXPECT_FALSE(validate(R"({"kind":"comparison","items":["Kidney","Liver"],"rows":[)" + row + "]}")) << "one kept row";
  // After the blank item is removed only "Liver" is left, one fewer than a comparison needs.
  EXPECT_FALSE(validate(R"({"kind":"comparison","items":[" ","Liver"],"rows":[)" + row + "," + row + "]}"))
      << "one blank item leaves one";
  // The number is not turned into the text "2"; a wrong type refuses the reply even though both
  // rows are good.
  EXPECT_FALSE(validate(R"({"kind":"comparison","items":["Kidney",2],"rows":[)" + row + "," + row + "]}"))
      << "an item that is no string";
  EXPECT_FALSE(validate(R"({"kind":"comparison","items":["Kidney","Liver"],"rows":{"attribute":"Job"}})"))
      << "rows given as an object";
}
