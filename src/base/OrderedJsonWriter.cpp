/*
 * Builds JSON values in memory and turns them into UTF-8 bytes. A value is a tree held in one
 * variant; the factory functions start an array or object and append and insert grow it, leaving a
 * value of the wrong kind unchanged. The writer walks the tree depth first and hands one output
 * buffer and the nesting depth down the recursion, so the whole text grows in a single byte array.
 * Keys and string values share the same escaping.
 */
#include "base/OrderedJsonWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>

OrderedJsonValue OrderedJsonValue::array(std::vector<OrderedJsonValue> elements) {
  OrderedJsonValue value;
  value.data_ = std::move(elements);
  return value;
}

OrderedJsonValue OrderedJsonValue::array(std::initializer_list<OrderedJsonValue> elements) {
  // Elements(...) selects the vector overload; passing the list on as it is would call this
  // function again without end.
  return array(Elements(elements));
}

OrderedJsonValue OrderedJsonValue::object(std::initializer_list<Member> members) {
  OrderedJsonValue value;
  // Without this the value would stay null and insert would ignore every member.
  value.data_ = Members();
  // Going through insert merges repeated keys: a=1, b=2, a=3 ends as a=3, b=2.
  for (const Member& member : members) value.insert(member.first, member.second);
  return value;
}

OrderedJsonValue& OrderedJsonValue::append(OrderedJsonValue element) {
  if (auto* elements = std::get_if<Elements>(&data_)) elements->push_back(std::move(element));
  return *this;
}

OrderedJsonValue& OrderedJsonValue::insert(const QString& key, OrderedJsonValue value) {
  auto* members = std::get_if<Members>(&data_);
  if (!members) return *this;
  // A linear search for each insert, so building an object costs time quadratic in its number of
  // members.
  const auto existing =
      std::find_if(members->begin(), members->end(), [&](const Member& member) { return member.first == key; });
  if (existing != members->end()) {
    existing->second = std::move(value);
  } else {
    members->emplace_back(key, std::move(value));
  }
  return *this;
}

namespace {

void appendString(QByteArray& out, const QString& text, bool escapeSlashes) {
  static constexpr char hex[] = "0123456789abcdef";
  const QByteArray utf8 = text.toUtf8();
  out.reserve(out.size() + utf8.size() + 2);
  out.append('"');
  for (const char byte : utf8) {
    // Where char is signed, bytes from 0x80 up would be negative and wrongly pass the c < 0x20
    // test below.
    const auto c = static_cast<unsigned char>(byte);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      case '/': out.append(escapeSlashes ? "\\/" : "/"); break;
      default:
        if (c < 0x20) {
          out.append("\\u00");
          out.append(hex[c >> 4]);
          out.append(hex[c & 0xF]);
        } else {
          out.append(byte);  // the bytes of a UTF-8 sequence pass through unchanged
        }
    }
  }
  out.append('"');
}

void appendDouble(QByteArray& out, double value) {
  // The shortest form of a double takes at most 24 characters, so the buffer suffices. NaN and
  // infinity bypass to_chars, which would write them as words, and take the error path instead.
  char buffer[32];
  const auto [end, error] = std::isfinite(value) ? std::to_chars(buffer, buffer + sizeof buffer, value)
                                                 : std::to_chars_result{buffer, std::errc::invalid_argument};
  if (error != std::errc()) {
    out.append("null");
    return;
  }
  out.append(buffer, end - buffer);
}

void newline(QByteArray& out, const OrderedJsonWriter::Options& options, int depth) {
  if (options.format != OrderedJsonWriter::Format::pretty) return;
  out.append('\n');
  out.append(QByteArray(qsizetype(depth) * 2, ' '));
}

}  // namespace

QByteArray OrderedJsonWriter::write(const OrderedJsonValue& value, const Options& options) {
  QByteArray out;
  append(out, value, options, 0);
  return out;
}

QByteArray OrderedJsonWriter::string(const QString& text, bool escapeSlashes) {
  QByteArray out;
  appendString(out, text, escapeSlashes);
  return out;
}

void OrderedJsonWriter::append(QByteArray& out, const OrderedJsonValue& value, const Options& options, int depth) {
  using Elements = OrderedJsonValue::Elements;
  using Members = OrderedJsonValue::Members;
  using Member = OrderedJsonValue::Member;
  if (const auto* flag = std::get_if<bool>(&value.data_)) {
    out.append(*flag ? "true" : "false");
  } else if (const auto* integer = std::get_if<qint64>(&value.data_)) {
    out.append(QByteArray::number(*integer));
  } else if (const auto* number = std::get_if<double>(&value.data_)) {
    appendDouble(out, *number);
  } else if (const auto* text = std::get_if<QString>(&value.data_)) {
    appendString(out, *text, options.escapeSlashes);
  } else if (const auto* elements = std::get_if<Elements>(&value.data_)) {
    out.append('[');
    for (size_t i = 0; i < elements->size(); ++i) {
      if (i > 0) out.append(',');
      newline(out, options, depth + 1);
      append(out, (*elements)[i], options, depth + 1);
    }
    // The closing bracket returns to the parent's indentation; an empty array skips this and stays
    // "[]".
    if (!elements->empty()) newline(out, options, depth);
    out.append(']');
  } else if (const auto* members = std::get_if<Members>(&value.data_)) {
    // Sorting pointers leaves the value itself in insertion order and copies no subtree.
    std::vector<const Member*> order;
    order.reserve(members->size());
    for (const Member& member : *members) order.push_back(&member);
    if (options.keyOrder == KeyOrder::sorted) {
      std::sort(order.begin(), order.end(), [](const Member* a, const Member* b) { return a->first < b->first; });
    }
    out.append('{');
    for (size_t i = 0; i < order.size(); ++i) {
      if (i > 0) out.append(',');
      newline(out, options, depth + 1);
      appendString(out, order[i]->first, options.escapeSlashes);
      out.append(options.format == Format::pretty ? " : " : ":");
      append(out, order[i]->second, options, depth + 1);
    }
    if (!order.empty()) newline(out, options, depth);
    out.append('}');
  } else {
    out.append("null");
  }
}
