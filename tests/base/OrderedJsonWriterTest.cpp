/*
 * Builds JSON values in memory and compares the writer's bytes exactly, since key order, spacing
 * and number form are all part of the result. One sample value serves the compact, sorted and
 * pretty forms; strings are also read back with Qt's own parser.
 */
#include "base/OrderedJsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

namespace {
using Writer = OrderedJsonWriter;
using Value = OrderedJsonValue;

// The keys are deliberately out of alphabetical order, in the nested object too, so that insertion
// order and sorted order give different text.
Value sample() {
  return Value::object({{"zeta", 1},
                        {"alpha", Value::array({true, false, Value()})},
                        {"mid", Value::object({{"b", 2.5}, {"a", "x/y"}})},
                        {"empty list", Value::array()},
                        {"empty object", Value::object()}});
}
}  // namespace

TEST(OrderedJsonWriterTest, CompactKeepsInsertionOrderOrSortsOnRequest) {
  EXPECT_EQ(Writer::write(sample()),
            R"({"zeta":1,"alpha":[true,false,null],"mid":{"b":2.5,"a":"x/y"},"empty list":[],"empty object":{}})");
  // Sorting reaches into nested objects, where a now comes before b, but leaves array elements in
  // their order.
  EXPECT_EQ(Writer::write(sample(), {.keyOrder = Writer::KeyOrder::sorted}),
            R"({"alpha":[true,false,null],"empty list":[],"empty object":{},"mid":{"a":"x/y","b":2.5},"zeta":1})");
}

TEST(OrderedJsonWriterTest, PrettyIndentsByTwoAndWritesEmptyContainersOnOneLine) {
  const QByteArray expected = R"({
  "zeta" : 1,
  "alpha" : [
    true,
    false,
    null
  ],
  "mid" : {
    "b" : 2.5,
    "a" : "x\/y"
  },
  "empty list" : [],
  "empty object" : {}
})";
  // No key order is given, so insertion order holds here as well.
  EXPECT_EQ(Writer::write(sample(), {.format = Writer::Format::pretty, .escapeSlashes = true}), expected);
  EXPECT_EQ(Writer::write(Value::array(), {.format = Writer::Format::pretty}), "[]");
  EXPECT_EQ(Writer::write(Value(7), {.format = Writer::Format::pretty}), "7");
}

TEST(OrderedJsonWriterTest, NumbersAreShortestRoundTripAndNonFiniteIsNull) {
  // The sum of 0.1 and 0.2 needs all 17 digits to read back as the same double. The large negative
  // integer is one beyond 2^53 in size, which a double cannot hold, so it would come out changed
  // if integers were written through one.
  const struct {
    Value value;
    const char* written;
  } cases[] = {
      {612.0, "612"},
      {514.08, "514.08"},
      {-0.5, "-0.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e21, "1e+21"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {qint64(-9007199254740993), "-9007199254740993"},
      {42u, "42"},
  };
  for (const auto& c : cases) EXPECT_EQ(Writer::write(c.value), c.written);
}

TEST(OrderedJsonWriterTest, StringsReadBackEqual) {
  const QString tricky = QStringLiteral("say \"hi\"\\ back/slash\n\t\r\b\f\x01\x1f caf\u00e9 \u2014 \U0001F600 \u2028");
  // Used as key and as value, since both need the same escaping.
  const QByteArray written = Writer::write(Value::object({{tricky, tricky}}), {.escapeSlashes = true});
  EXPECT_TRUE(written.contains("\\u0001") && written.contains("\\u001f") && written.contains("back\\/slash"));
  EXPECT_TRUE(written.contains(QStringLiteral("caf\u00e9 \u2014 \U0001F600").toUtf8()));  // kept as UTF-8

  QJsonParseError error;
  const QJsonDocument read = QJsonDocument::fromJson(written, &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << written.toStdString();
  EXPECT_EQ(read.object().value(tricky).toString(), tricky);

  // Without the request a slash stays as it is.
  EXPECT_EQ(Writer::string(QStringLiteral("a/b")), "\"a/b\"");
  EXPECT_EQ(Writer::string(QStringLiteral("a/b"), true), "\"a\\/b\"");
}

TEST(OrderedJsonWriterTest, BuildingInPlaceReplacesARepeatedKeyWhereItStood) {
  Value object = Value::object({{"a", 1}, {"b", 2}});
  // The repeated key a gets the value 3 but keeps its place ahead of b; new keys go to the end.
  object.insert("a", 3).insert("c", Value::array({1}));
  Value list = Value::array();
  list.append("x").append(Value::object());
  object.insert("list", list);
  Value scalar(5);
  scalar.append(1).insert("k", 2);  // neither an array nor an object: left alone
  EXPECT_EQ(Writer::write(object), R"({"a":3,"b":2,"c":[1],"list":["x",{}]})");
  EXPECT_EQ(Writer::write(scalar), "5");
}
