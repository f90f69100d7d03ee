/*
 * Parses a selector into comma-separated alternatives, each a left-to-right list of compounds, and
 * tests libxml2 elements against them. The parser drives a small character reader and gives up
 * with no result at the first thing it does not understand. Matching runs the other way: the last
 * compound is tried on the element itself, then the earlier ones on its ancestors. The case rule
 * for values is fixed at parse time and used by each later match.
 */
#include "platform/html/CssSelector.h"

#include "platform/html/HtmlDocument.h"

#include <libxml/tree.h>

namespace {
bool isNameChar(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c.unicode() > 127;
}

// A cursor over the selector text. It holds a reference, so the text must outlive it. At the end,
// peek and take give a null character, which equals none of the characters the parser looks for,
// so truncated input falls into the refusing branches.
class Reader {
 public:
  explicit Reader(const QString& text) : text_(text) {}
  bool atEnd() const { return pos_ >= text_.size(); }
  QChar peek() const { return atEnd() ? QChar() : text_.at(pos_); }
  QChar take() { return atEnd() ? QChar() : text_.at(pos_++); }
  bool skipSpaces() {
    const qsizetype start = pos_;
    while (!atEnd() && peek().isSpace()) ++pos_;
    return pos_ > start;
  }
  // A name; "\:" and a bare ":" inside attribute names are kept (prefixed names).
  QString name(bool allowColon) {
    QString out;
    while (!atEnd()) {
      const QChar c = peek();
      // An escaped character is taken literally whatever it is, so "a\.b" is the one name "a.b". A
      // backslash with nothing after it ends the name.
      if (c == QLatin1Char('\\') && pos_ + 1 < text_.size()) {
        out += text_.at(pos_ + 1);
        pos_ += 2;
      } else if (isNameChar(c) || (allowColon && c == QLatin1Char(':'))) {
        out += c;
        ++pos_;
      } else if (allowColon && c == QLatin1Char('|')) {  // CSS namespace syntax: epub|type
        // Stored with a colon because attributeOf builds names as prefix, colon, local name.
        out += QLatin1Char(':');
        ++pos_;
      } else {
        break;
      }
    }
    return out;
  }
  // Reads an attribute test's value. A quoted value may be empty; an unclosed quote or an empty
  // bare value gives nothing, which makes the whole parse fail.
  std::optional<QString> value() {
    const QChar quote = peek();
    if (quote == QLatin1Char('"') || quote == QLatin1Char('\'')) {
      ++pos_;
      QString out;
      while (!atEnd() && peek() != quote) {
        // Steps over the backslash so that the next character, even the closing quote, is taken as
        // content.
        if (peek() == QLatin1Char('\\') && pos_ + 1 < text_.size()) ++pos_;
        out += take();
      }
      if (atEnd()) return std::nullopt;
      ++pos_;
      return out;
    }
    QString out = name(false);
    if (out.isEmpty()) return std::nullopt;
    return out;
  }

 private:
  const QString& text_;
  qsizetype pos_ = 0;
};

// Whether the white-space separated list holds the word; no list is built, as this runs for
// every element a selector is tried on.
bool containsWord(const QString& list, const QString& word, Qt::CaseSensitivity cs) {
  qsizetype start = 0;
  while (start < list.size()) {
    while (start < list.size() && list.at(start).isSpace()) ++start;
    qsizetype end = start;
    while (end < list.size() && !list.at(end).isSpace()) ++end;
    // The length check keeps trailing white space from yielding an empty word, so an empty search
    // word matches nothing.
    if (end > start && QStringView(list).sliced(start, end - start).compare(word, cs) == 0) return true;
    start = end;
  }
  return false;
}

// The value of the first attribute with this name, prefix included. A null string means the
// attribute is absent and an empty one means it is present without a value; matchesCompound
// depends on that difference.
QString attributeOf(const xmlNode* element, const QString& qualifiedName) {
  for (const xmlAttr* attr = element->properties; attr; attr = attr->next) {
    QString name = QString::fromUtf8(reinterpret_cast<const char*>(attr->name));
    if (attr->ns && attr->ns->prefix)
      name = QString::fromUtf8(reinterpret_cast<const char*>(attr->ns->prefix)) + ':' + name;
    if (name.compare(qualifiedName, Qt::CaseInsensitive) == 0) {
      // libxml2 allocates this copy, so it has to be freed once converted.
      xmlChar* value = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(attr));
      const QString result = QString::fromUtf8(reinterpret_cast<const char*>(value));
      xmlFree(value);
      return result.isNull() ? QStringLiteral("") : result;
    }
  }
  return QString();
}
}  // namespace

// Gathers one compound at a time, closes it at a space, ">" or ",", and closes the complex
// selector at "," or the end. "ul > li.a, p" becomes two alternatives: ul followed by li.a with
// childOfPrevious set, and p alone.
std::optional<CssSelector> CssSelector::parse(const QString& text, ValueCase valueCase) {
  CssSelector selector;
  selector.valueCase_ = valueCase == ValueCase::ignored ? Qt::CaseInsensitive : Qt::CaseSensitive;
  Reader reader(text);
  Complex complex;
  Compound compound;
  bool compoundHasContent = false;
  bool pendingChild = false;

  // Moves the gathered compound into the complex selector and resets the state for the next one.
  // False means there was nothing to close, which callers treat as a misplaced combinator or
  // comma.
  auto closeCompound = [&]() -> bool {
    if (!compoundHasContent) return false;
    compound.childOfPrevious = pendingChild;
    complex << compound;
    compound = Compound{};
    compoundHasContent = false;
    pendingChild = false;
    return true;
  };

  reader.skipSpaces();
  while (!reader.atEnd()) {
    const QChar c = reader.peek();
    // White space may be a descendant combinator or mere padding around ">" and ",", so it is
    // skipped first and the character after it decides.
    if (c.isSpace() || c == QLatin1Char('>') || c == QLatin1Char(',')) {
      reader.skipSpaces();
      const QChar next = reader.peek();
      if (next == QLatin1Char(',')) {
        reader.take();
        // Fails for an empty alternative, as in "a,,b" or "a > , b".
        if (!closeCompound() || pendingChild) return std::nullopt;
        selector.alternatives_ << complex;
        complex.clear();
        reader.skipSpaces();
        continue;
      }
      if (next == QLatin1Char('>')) {
        reader.take();
        if (!closeCompound()) return std::nullopt;
        // Set after closing the left-hand compound, since closeCompound clears the flag; it
        // belongs to the compound still to come.
        pendingChild = true;
        reader.skipSpaces();
        continue;
      }
      // At the end of the text the compound stays open for the final closeCompound below. Closing
      // it here would leave that call nothing and refuse "a " for its trailing space.
      if (compoundHasContent && !reader.atEnd()) closeCompound();
      continue;
    }
    if (c == QLatin1Char('*')) {
      reader.take();
      compound.tag = QStringLiteral("*");
      compoundHasContent = true;
    } else if (c == QLatin1Char('.') || c == QLatin1Char('#')) {
      reader.take();
      const QString name = reader.name(false);
      if (name.isEmpty()) return std::nullopt;
      if (c == QLatin1Char('.')) {
        compound.classes << name;
      } else {
        compound.id = name;
      }
      compoundHasContent = true;
    } else if (c == QLatin1Char('[')) {
      reader.take();
      reader.skipSpaces();
      AttributeTest test;
      test.name = reader.name(true);
      if (test.name.isEmpty()) return std::nullopt;
      reader.skipSpaces();
      // A "]" straight after the name is a presence test, and the operator stays at its default,
      // exists.
      const QChar op = reader.take();
      if (op != QLatin1Char(']')) {
        if (op == QLatin1Char('=')) {
          test.op = AttributeTest::Op::equals;
        } else {
          // The remaining operators are two characters, the second being "=".
          if (reader.take() != QLatin1Char('=')) return std::nullopt;
          if (op == QLatin1Char('*')) {
            test.op = AttributeTest::Op::contains;
          } else if (op == QLatin1Char('^')) {
            test.op = AttributeTest::Op::prefix;
          } else if (op == QLatin1Char('$')) {
            test.op = AttributeTest::Op::suffix;
          } else if (op == QLatin1Char('~')) {
            test.op = AttributeTest::Op::includesWord;
          } else {
            return std::nullopt;
          }
        }
        reader.skipSpaces();
        const auto value = reader.value();
        if (!value) return std::nullopt;
        test.value = *value;
        reader.skipSpaces();
        if (reader.take() != QLatin1Char(']')) return std::nullopt;
      }
      compound.attributes << test;
      compoundHasContent = true;
    } else if (isNameChar(c)) {
      if (compoundHasContent) return std::nullopt;  // a type selector comes first
      compound.tag = reader.name(false);
      compoundHasContent = true;
    } else {
      return std::nullopt;
    }
  }
  // Refuses empty text, a trailing comma and a trailing ">", as each leaves no compound to close.
  if (!closeCompound() || pendingChild) return std::nullopt;
  selector.alternatives_ << complex;
  return selector;
}

// Each part given in the compound must hold; parts left empty are not tested. The tag goes first,
// as it needs no attribute lookup.
bool CssSelector::matchesCompound(const Compound& compound, const xmlNode* element) const {
  if (!element || element->type != XML_ELEMENT_NODE) return false;
  if (!compound.tag.isEmpty() && compound.tag != QLatin1String("*") &&
      QString::fromUtf8(reinterpret_cast<const char*>(element->name)).compare(compound.tag, Qt::CaseInsensitive) != 0) {
    return false;
  }
  // A missing id comes back as a null string, which never equals the non-empty id wanted.
  if (!compound.id.isEmpty() && attributeOf(element, QStringLiteral("id")).compare(compound.id, valueCase_) != 0)
    return false;
  if (!compound.classes.isEmpty()) {
    const QString classes = attributeOf(element, QStringLiteral("class"));
    for (const QString& name : compound.classes) {
      if (!containsWord(classes, name, valueCase_)) return false;
    }
  }
  for (const AttributeTest& test : compound.attributes) {
    const QString value = attributeOf(element, test.name);
    // Absence fails each operator, while an empty value is still present: [alt] matches alt="".
    if (value.isNull()) return false;
    switch (test.op) {
      case AttributeTest::Op::exists: break;
      case AttributeTest::Op::equals:
        if (value.compare(test.value, valueCase_) != 0) return false;
        break;
      case AttributeTest::Op::includesWord:
        if (!containsWord(value, test.value, valueCase_)) return false;
        break;
      case AttributeTest::Op::contains:
        // An empty search text matches nothing here and in the next two cases, although QString
        // would find it in any value.
        if (test.value.isEmpty() || !value.contains(test.value, valueCase_)) return false;
        break;
      case AttributeTest::Op::prefix:
        if (test.value.isEmpty() || !value.startsWith(test.value, valueCase_)) return false;
        break;
      case AttributeTest::Op::suffix:
        if (test.value.isEmpty() || !value.endsWith(test.value, valueCase_)) return false;
        break;
    }
  }
  return true;
}

// Matches the compounds from index down to 0, going up the tree. For "ul > li a", a link tries
// each ancestor as the li; if the nearest li is not directly in a ul, the walk goes on to the next
// li outwards instead of failing.
bool CssSelector::matchesComplex(const Complex& complex, qsizetype index, const xmlNode* element) const {
  if (!matchesCompound(complex.at(index), element)) return false;
  if (index == 0) return true;
  const bool child = complex.at(index).childOfPrevious;
  // The walk ends at the document node, which is not an element.
  for (const xmlNode* ancestor = element->parent; ancestor && ancestor->type == XML_ELEMENT_NODE;
       ancestor = ancestor->parent) {
    if (matchesComplex(complex, index - 1, ancestor)) return true;
    // With ">" just the direct parent may match, so one failed try settles it.
    if (child) return false;
  }
  return false;
}

// One matching alternative is enough. A null element matches nothing, as matchesCompound turns it
// down.
bool CssSelector::matches(const xmlNode* element) const {
  for (const Complex& complex : alternatives_) {
    if (!complex.isEmpty() && matchesComplex(complex, complex.size() - 1, element)) return true;
  }
  return false;
}
