/*
 * Checks how a reply, a JSON array of steps, is parsed against a page's text, and how the parsed
 * steps are stored and read back. Parsing is lenient: a bad element is dropped, an ungrounded
 * quote loses its citation, and loose texts serve as a fallback. Reading stored steps is strict:
 * one bad step rejects the whole list. Most tests turn steps into short lines through one helper,
 * so a table can list the expected results as plain strings.
 */
#include "threads/PassageThreadReplyParser.h"

#include <gtest/gtest.h>

namespace {

const QString body = QStringLiteral(
    "The heart pumps blood through the arteries of the body. Lungs exchange oxygen and carbon dioxide with the air. "
    "Kidneys filter waste from the blood every hour. Bones store calcium and give the body its shape. Muscles "
    "contract whenever nerves send them signals.");

// One line per step: its text, then " @p<page> <matched sentence>", " ~<relevance>" and
// " +<annotation>" for what it has.
QStringList summary(const QList<PassageThreadReplyStep>& steps) {
  QStringList lines;
  for (const PassageThreadReplyStep& step : steps) {
    QString line = step.text;
    // Only the page and the matched sentence are shown. The cited quote, confidence, offset and
    // ids do not appear, so tests that care about those must check the fields themselves.
    if (step.citation) line += " @p" + QString::number(step.citation->page) + " " + step.citation->matchedQuote;
    if (step.relevance) line += " ~" + *step.relevance;
    for (const QString& annotation : step.annotationQuotes) line += " +" + annotation;
    lines << line;
  }
  return lines;
}

// These must equal sentences of body character for character, full stop included, because the
// parser returns the whole sentence that matched and not the words that were quoted.
const QString heart = QStringLiteral("The heart pumps blood through the arteries of the body.");
const QString lungs = QStringLiteral("Lungs exchange oxygen and carbon dioxide with the air.");
const QString kidneys = QStringLiteral("Kidneys filter waste from the blood every hour.");
const QString bones = QStringLiteral("Bones store calcium and give the body its shape.");

}  // namespace

TEST(PassageThreadReplyParser, RepliesAreReadElementByElement) {
  // Pages that cannot be read become 0 and the citation stays. In the annotation case four of six
  // quotes are grounded: heart, lungs, kidneys and bones. The first three are kept and bones is
  // dropped, while the zebra and blank entries use up no place. The fallback runs only when no
  // element could be read; it joins the texts it finds with a line break into a single step, as in
  // "X\nY". It needs an array at the top, so a lone object gives nothing.
  const struct {
    const char* name;
    const char* reply;
    QStringList expected;
  } cases[] = {
      {"a page written as text",
       R"([{"text":" A ","citation":{"quote":"heart pumps blood","page":"p. 7"}}])",
       {"A @p7 " + heart}},
      {"a page as a number, and a range",
       R"([{"text":"A","citation":{"quote":"heart pumps blood","page":4}},
         {"text":"B","citation":{"quote":"kidneys filter waste","page":"12-14"}}])",
       {"A @p4 " + heart, "B @p12 " + kidneys}},
      {"no page, a fractional page, a roman page",
       R"([{"text":"A","citation":{"quote":"heart pumps blood"}},
         {"text":"B","citation":{"quote":"heart pumps blood","page":7.5}},
         {"text":"C","citation":{"quote":"heart pumps blood","page":"vii"}}])",
       {"A @p0 " + heart, "B @p0 " + heart, "C @p0 " + heart}},
      {"a quote found nowhere, or blank, loses only its citation",
       R"([{"text":"A","citation":{"quote":"volcanic basalt eruption"}},{"text":"B","citation":{"quote":"  "}},
         {"text":"C","citation":{"page":2}}])",
       {"A", "B", "C"}},
      {"a citation that is a string spoils only its element",
       R"([{"text":"A","citation":"heart"},{"text":"B","citation":null,"relevance":" why "}])",
       {"B ~why"}},
      {"blank relevance is none; a number fails its element",
       R"([{"text":"A","relevance":"   "},{"text":"B","relevance":3}])",
       {"A"}},
      {"three grounded annotations at most; ungrounded ones do not count",
       R"([{"text":"A","annotations":["zebra quantum","heart pumps blood","oxygen carbon dioxide",
         "  ","kidneys filter waste","calcium bones shape"]}])",
       {"A +" + heart + " +" + lungs + " +" + kidneys}},
      {"annotations of another type fail the element", R"([{"text":"A","annotations":["x",2]},{"text":"B"}])", {"B"}},
      {"blank texts and non-objects are dropped", R"([{"text":"  "},7,"A",{"text":"B"}])", {"B"}},
      {"an empty array", "[]", {}},
      {"only a blank text", R"([{"text":" \n "}])", {}},
      {"nothing readable: the texts found under other keys", R"([{"text":5,"reply":{"text":" B "}}])", {"B"}},
      {"a failed element's own text comes first in the fallback",
       R"([{"text":"X","relevance":1,"more":{"text":"Y"}}])",
       {"X\nY"}},
      {"no text anywhere", R"([{"answer":"A"}])", {}},
      {"prose", "The heart pumps blood.", {}},
      {"a top-level object", R"({"text":"A"})", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(summary(PassageThreadReplyParser::parseSteps(QString::fromUtf8(c.reply), body)), c.expected) << c.name;
  }
}

TEST(PassageThreadReplyParser, GroundedCitationsKeepTheCitedQuote) {
  const QList<PassageThreadReplyStep> steps = PassageThreadReplyParser::parseSteps(
      R"([{"text":"A","citation":{"quote":"  bones store calcium  ","page":2}}])", body);
  // Both assertions stop the test before steps[0] or its citation is read, which would be
  // undefined if either were missing.
  ASSERT_EQ(steps.size(), 1);
  ASSERT_TRUE(steps[0].citation);
  // The cited words are kept, trimmed but in their own lower case, next to the full sentence they
  // matched. A quote whose words stand in the sentence gets confidence 1.0 despite the different
  // case.
  EXPECT_EQ(steps[0].citation->quote, "bones store calcium");
  EXPECT_EQ(steps[0].citation->matchedQuote, bones);
  EXPECT_EQ(steps[0].citation->matchConfidence, 1.0);
  EXPECT_FALSE(steps[0].citation->startOffset);
}

TEST(PassageThreadReplyParser, LeadingPageNumbers) {
  // The first run of ASCII digits counts, wherever it starts, so "12-14" gives 12 and "007" gives
  // 7. Digits of other scripts and Roman numerals give none. The last case is the largest qint64
  // and still fits; the twenty nines above it overflow and give no page rather than a wrapped
  // number.
  const struct {
    const char* text;
    std::optional<qint64> page;
  } cases[] = {
      {"p. 12", 12},
      {"12-14", 12},
      {"page 007", 7},
      {"xii", std::nullopt},
      {"Ⅻ", std::nullopt},
      {"p. ١٢", std::nullopt},
      {"", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"9223372036854775807", 9223372036854775807LL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PassageThreadReplyParser::leadingPageNumber(QString::fromUtf8(c.text)), c.page) << c.text;
  }
}

TEST(PassageThreadReplyParser, StoredStepsRoundTripWithNewIds) {
  PassageThreadReplyStep plain;
  plain.text = "Plain";
  // The annotations array is written even when empty, while a missing relevance or citation leaves
  // out its key.
  EXPECT_EQ(PassageThreadReplyParser::encodeStoredSteps({plain}), R"([{"text":"Plain","annotations":[]}])");

  const QList<PassageThreadReplyStep> parsed = PassageThreadReplyParser::parseSteps(
      R"([{"text":"A","relevance":"r","annotations":["lungs exchange oxygen"],
          "citation":{"quote":"heart pumps blood","page":3}},{"text":"B"}])",
      body);
  const std::optional<QString> stored = PassageThreadReplyParser::encodeStoredSteps(parsed);
  ASSERT_TRUE(stored);
  // The annotation is stored as the full matched sentence, not as the three words of the reply,
  // and the confidence 1.0 is written as 1. Key order is part of the comparison.
  EXPECT_EQ(*stored, "[{\"text\":\"A\",\"relevance\":\"r\",\"annotations\":[\"" + lungs +
                         "\"],\"citation\":{\"quote\":\"heart pumps blood\",\"matchedQuote\":\"" + heart +
                         "\",\"page\":3,\"matchConfidence\":1}},{\"text\":\"B\",\"annotations\":[]}]");

  const std::optional<QList<PassageThreadReplyStep>> first = PassageThreadReplyParser::decodeStoredSteps(*stored);
  const std::optional<QList<PassageThreadReplyStep>> second = PassageThreadReplyParser::decodeStoredSteps(*stored);
  ASSERT_TRUE(first && second);
  // Compared through summary() because the ids differ after every read; comparing the steps
  // themselves would fail, as the last check shows.
  EXPECT_EQ(summary(*first), summary(parsed));
  EXPECT_EQ((*first)[0].citation->quote, "heart pumps blood");
  EXPECT_EQ((*first)[0].citation->matchConfidence, 1.0);
  EXPECT_NE((*first)[0].id, parsed[0].id);
  EXPECT_NE((*first)[0].citation->id, parsed[0].citation->id);
  EXPECT_NE(*first, *second) << "every read makes new ids";
}

TEST(PassageThreadReplyParser, StoredStepsAreReadWholeOrNotAtAll) {
  // An empty array is a valid list without steps and must stay distinct from nullopt, which means
  // unreadable. A null optional counts as absent. In the case without matchedQuote the good step A
  // is lost along with B, and a page of 1.5 is an error here, where parsing a reply turns 7.5 into
  // page 0.
  const struct {
    const char* name;
    const char* stored;
    std::optional<QStringList> expected;
  } cases[] = {
      {"empty", "[]", QStringList{}},
      {"absent and null optionals", R"([{"text":"A","annotations":null,"relevance":null,"citation":null}])",
       QStringList{"A"}},
      {"a citation without matchedQuote", R"([{"text":"A"},{"text":"B","citation":{"quote":"q","page":1,
        "matchConfidence":1}}])",
       std::nullopt},
      {"a fractional page", R"([{"text":"A","citation":{"quote":"q","matchedQuote":"m","page":1.5,
        "matchConfidence":1}}])",
       std::nullopt},
      {"a step without text", R"([{"annotations":[]}])", std::nullopt},
      {"an annotation that is no text", R"([{"text":"A","annotations":[1]}])", std::nullopt},
      {"not an array", R"({"text":"A"})", std::nullopt},
      {"not JSON", "A", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto steps = PassageThreadReplyParser::decodeStoredSteps(QString::fromUtf8(c.stored));
    // The optional type is spelled out because a conditional expression cannot combine a plain
    // QStringList with std::nullopt.
    EXPECT_EQ(steps ? std::optional<QStringList>(summary(*steps)) : std::nullopt, c.expected) << c.name;
  }
}
