#pragma once

#include <QByteArray>
#include <QString>

#include <concepts>
#include <initializer_list>
#include <utility>
#include <variant>
#include <vector>

// A JSON value whose objects keep their members in the order they were added, for files and
// replies whose readers expect keys in a fixed order (QJsonObject sorts them). Written by
// OrderedJsonWriter.
class OrderedJsonValue {
 public:
  using Member = std::pair<QString, OrderedJsonValue>;

  // null
  OrderedJsonValue() = default;
  template <std::same_as<bool> T>
  OrderedJsonValue(T value) : data_(value) {}
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  OrderedJsonValue(T value) : data_(static_cast<qint64>(value)) {}
  template <std::floating_point T>
  OrderedJsonValue(T value) : data_(static_cast<double>(value)) {}
  OrderedJsonValue(const QString& text) : data_(text) {}
  OrderedJsonValue(const char* utf8) : data_(QString::fromUtf8(utf8)) {}

  static OrderedJsonValue array(std::vector<OrderedJsonValue> elements = {});
  static OrderedJsonValue array(std::initializer_list<OrderedJsonValue> elements);
  // Members in the order given; a repeated key keeps its first place and takes the later value.
  static OrderedJsonValue object(std::initializer_list<Member> members = {});

  // Adds an element to an array; a value of another kind is left as it is.
  OrderedJsonValue& append(OrderedJsonValue element);
  // Adds a member to an object, or replaces the value of a member with that key in its place;
  // a value of another kind is left as it is.
  OrderedJsonValue& insert(const QString& key, OrderedJsonValue value);

  bool isNull() const { return std::holds_alternative<std::monostate>(data_); }
  bool isArray() const { return std::holds_alternative<Elements>(data_); }
  bool isObject() const { return std::holds_alternative<Members>(data_); }

 private:
  friend class OrderedJsonWriter;
  using Elements = std::vector<OrderedJsonValue>;
  using Members = std::vector<Member>;

  std::variant<std::monostate, bool, qint64, double, QString, Elements, Members> data_;
};

// Writes OrderedJsonValues as UTF-8 JSON.
//
// Strings escape what JSON requires (quotation mark, backslash, control characters) and keep
// every other character as UTF-8; "/" becomes "\/" only when asked. Numbers are written in the
// shortest form that reads back as the same double (612, 514.08, 1e+21); a NaN or an infinity,
// which JSON cannot hold, is written as null. Sorted keys compare by UTF-16 code unit.
//
// The pretty form indents by two spaces, puts " : " between a key and its value, one member or
// element per line, and writes an empty array or object as "[]" or "{}". Neither form ends with
// a line break.
class OrderedJsonWriter {
 public:
  enum class Format { compact, pretty };
  enum class KeyOrder { insertion, sorted };

  struct Options {
    Format format = Format::compact;
    KeyOrder keyOrder = KeyOrder::insertion;
    bool escapeSlashes = false;
  };

  static QByteArray write(const OrderedJsonValue& value, const Options& options);
  static QByteArray write(const OrderedJsonValue& value) { return write(value, Options{}); }
  // One JSON string literal, quotes included.
  static QByteArray string(const QString& text, bool escapeSlashes = false);

 private:
  static void append(QByteArray& out, const OrderedJsonValue& value, const Options& options, int depth);
};
