#pragma once

#include <QList>
#include <QString>

#include <optional>

typedef struct _xmlNode xmlNode;

// A small CSS selector matcher over libxml2 element trees: type and "*", ".class", "#id",
// attribute presence and "=", "~=", "*=", "^=", "$=" (values quoted or bare), descendant and
// child (">") combinators, and comma-separated lists. Names compare case-insensitively;
// an attribute may be named with its prefix ("epub:type"). Attribute values, ids and class
// names compare exactly, as in a browser, unless the selector is made to ignore their case.
class CssSelector {
 public:
  enum class ValueCase { exact, ignored };

  // Nothing for a selector outside that subset, so a typo is not silently read as
  // matching nothing.
  static std::optional<CssSelector> parse(const QString& text, ValueCase valueCase = ValueCase::exact);

  bool matches(const xmlNode* element) const;

 private:
  struct AttributeTest {
    enum class Op { exists, equals, includesWord, contains, prefix, suffix };
    QString name;
    Op op = Op::exists;
    QString value;
  };
  struct Compound {
    QString tag;  // empty or "*" for any
    QList<QString> classes;
    QString id;
    QList<AttributeTest> attributes;
    bool childOfPrevious = false;  // joined to the compound before it by ">"
  };
  using Complex = QList<Compound>;  // left to right

  bool matchesCompound(const Compound& compound, const xmlNode* element) const;
  bool matchesComplex(const Complex& complex, qsizetype index, const xmlNode* element) const;

  QList<Complex> alternatives_;
  Qt::CaseSensitivity valueCase_ = Qt::CaseSensitive;
};
