/*
 * Reads CSS text into a tree of rules and writes such a tree back as text. A scanner steps over
 * strings, escapes and comments; parseRules and readAtRule share it and call each other for nested
 * blocks, while declaration blocks are cut out as text and scanned again by parseDeclarations.
 * Reading is lenient and keeps odd pieces, so writing does the checking: a selector, at-rule
 * prelude or declaration that could spill into its surroundings is left out. Splitting at
 * top-level separators is a separate helper with its own small loop.
 */
#include "platform/html/CssStyleSheet.h"

#include <QSet>

namespace CssStyleSheet {
namespace {

// The white space of CSS, narrower than QChar::isSpace: a no-break space is not skipped as
// spacing.
bool isSpace(QChar c) {
  return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
         c == QLatin1Char('\f');
}

// Walks CSS text one token-ish piece at a time: strings, escapes and comments are taken whole,
// so the structural characters ({ } ; and brackets) are only ever seen where they are real.
class Scanner {
 public:
  // Keeps a reference, so the text must outlive the scanner.
  explicit Scanner(const QString& text) : text_(text) {}

  bool atEnd() const { return pos_ >= text_.size(); }
  QChar peek() const { return atEnd() ? QChar() : text_.at(pos_); }
  void advance() { ++pos_; }

  void skipSpaceAndComments() {
    while (!atEnd()) {
      if (isSpace(peek())) {
        ++pos_;
      } else if (startsWith("/*")) {
        skipComment();
      } else if (startsWith("<!--")) {
        // Just the markers "<!--" and "-->" are dropped; the rules between them are read as usual.
        pos_ += 4;
      } else if (startsWith("-->")) {
        pos_ += 3;
      } else {
        return;
      }
    }
  }

  // May be empty, as for "@ x"; readAtRule then drops the rule.
  QString identifier() {
    QString name;
    while (!atEnd()) {
      const QChar c = peek();
      if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c.unicode() >= 0x80) {
        name += c;
        ++pos_;
      } else {
        break;
      }
    }
    return name;
  }

  // Text up to the first stop character outside brackets, strings and comments (the stop is
  // not consumed). Comments become a space.
  QString until(const QString& stops) {
    QString out;
    int depth = 0;
    while (!atEnd()) {
      const QChar c = peek();
      // Stops count at depth 0: with ";" as the stop, "url(a;b);c" gives "url(a;b)".
      if (depth == 0 && stops.contains(c)) break;
      if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
        out += string();
        continue;
      }
      if (c == QLatin1Char('\\')) {
        out += c;
        ++pos_;
        // Both characters are copied, so an escaped stop, quote or bracket has no effect.
        if (!atEnd()) out += text_.at(pos_++);
        continue;
      }
      if (startsWith("/*")) {
        skipComment();
        out += QLatin1Char(' ');
        continue;
      }
      if (c == QLatin1Char('(') || c == QLatin1Char('[')) ++depth;
      // A stray closing bracket must not take the depth below 0, or the stops would no longer be
      // seen.
      if ((c == QLatin1Char(')') || c == QLatin1Char(']')) && depth > 0) --depth;
      // A brace always ends what brackets were open: a block cannot start or end inside them.
      if (c == QLatin1Char('{') || c == QLatin1Char('}')) {
        // This catches a brace inside open brackets, which the depth test above let through:
        // "a(b{" ends before the "{".
        if (stops.contains(c)) break;
        depth = 0;
      }
      out += c;
      ++pos_;
    }
    return out;
  }

  // The text of a block whose "{" was consumed, up to its matching "}" (consumed too).
  QString block() {
    QString out;
    // Counts inner braces only. For "a{b}c}" the depth goes to 1 and back to 0, and the last "}"
    // ends the block, giving "a{b}c".
    int depth = 0;
    while (!atEnd()) {
      const QChar c = peek();
      if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
        out += string();
        continue;
      }
      if (c == QLatin1Char('\\')) {
        out += c;
        ++pos_;
        if (!atEnd()) out += text_.at(pos_++);
        continue;
      }
      if (startsWith("/*")) {
        skipComment();
        out += QLatin1Char(' ');
        continue;
      }
      ++pos_;
      if (c == QLatin1Char('{')) ++depth;
      if (c == QLatin1Char('}')) {
        if (depth == 0) return out;
        --depth;
      }
      out += c;
    }
    // The text ended before the block was closed; what was read still counts as its content.
    return out;
  }

 private:
  bool startsWith(const char* what) const { return QStringView(text_).mid(pos_).startsWith(QLatin1String(what)); }

  void skipComment() {
    const qsizetype end = text_.indexOf(QLatin1String("*/"), pos_ + 2);
    pos_ = end < 0 ? text_.size() : end + 2;
  }

  // A quoted string, quotes included; an unclosed one ends at its line's end, and is closed.
  QString string() {
    const QChar quote = text_.at(pos_);
    QString out(quote);
    ++pos_;
    while (!atEnd()) {
      const QChar c = text_.at(pos_);
      if (c == QLatin1Char('\\')) {
        out += c;
        ++pos_;
        // An escaped line break is copied here and so does not end the string.
        if (!atEnd()) out += text_.at(pos_++);
        continue;
      }
      // The line break is left for the caller, and the missing quote is added below: an unclosed
      // "ab at a line's end becomes "ab".
      if (c == QLatin1Char('\n')) break;
      ++pos_;
      out += c;
      if (c == quote) return out;
    }
    return out + quote;
  }

  const QString& text_;
  qsizetype pos_ = 0;
};

QList<CssRule> parseRules(Scanner& in, bool nested);

// Reads one at-rule, with the scanner on its "@". What follows the prelude decides the form: ";"
// or the end of the text makes a statement, "{" a block whose content depends on the name.
void readAtRule(Scanner& in, QList<CssRule>& out) {
  in.advance();  // "@"
  CssRule rule;
  // Lower case, because holdsRules compares exactly.
  rule.atName = in.identifier().toLower();
  rule.prelude = in.until(QStringLiteral(";{}")).trimmed();
  if (in.atEnd() || in.peek() == QLatin1Char(';')) {
    if (!in.atEnd()) in.advance();
    rule.kind = CssRule::Kind::statementAtRule;
  } else if (in.peek() == QLatin1Char('}')) {
    rule.kind = CssRule::Kind::statementAtRule;  // ended by its parent's close; left for the parent
  } else {
    in.advance();  // "{"
    if (holdsRules(rule.atName)) {
      rule.kind = CssRule::Kind::blockAtRule;
      // The nested call also consumes this block's closing "}".
      rule.rules = parseRules(in, true);
    } else {
      rule.kind = CssRule::Kind::declarationAtRule;
      rule.declarations = parseDeclarations(in.block());
    }
  }
  // A rule without a name has been read past like the others, so the scanner is in the right place
  // even though nothing is kept.
  if (!rule.atName.isEmpty()) out << rule;
}

// Reads rules up to the end of the text or, when nested, through the "}" that closes the enclosing
// block.
QList<CssRule> parseRules(Scanner& in, bool nested) {
  QList<CssRule> rules;
  while (true) {
    in.skipSpaceAndComments();
    if (in.atEnd()) break;
    const QChar c = in.peek();
    if (c == QLatin1Char('}')) {
      in.advance();
      if (nested) break;
      continue;  // a stray close at the top level
    }
    if (c == QLatin1Char('@')) {
      readAtRule(in, rules);
      continue;
    }
    CssRule rule;
    // A semicolon does not end a selector, so "x; a {}" yields the one prelude "x; a", which
    // serializeInto later leaves out.
    rule.prelude = in.until(QStringLiteral("{}")).trimmed();
    // The "}" is not consumed: the next round either ends the nested list with it or skips it as
    // stray.
    if (in.atEnd() || in.peek() == QLatin1Char('}')) continue;  // a selector without a block
    in.advance();
    rule.declarations = parseDeclarations(in.block());
    if (!rule.prelude.isEmpty()) rules << rule;
  }
  return rules;
}

// Whether text written back holds its shape: every string and bracket closed, no brace outside
// a string and no semicolon outside brackets, so a browser reads it as the one value or
// selector it was here.
bool isSelfContained(const QString& text, bool allowSemicolon) {
  // The brackets still open, innermost last, so that a wrongly crossed pair such as "([)]" is
  // refused as well as an unclosed one.
  QList<QChar> open;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('\\')) {
      // A backslash at the end would escape whatever is written after this text.
      if (i + 1 >= text.size()) return false;
      const QChar next = text.at(i + 1);
      if (next == QLatin1Char('{') || next == QLatin1Char('}') || next == QLatin1Char('\n')) return false;
      ++i;
      continue;
    }
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      qsizetype j = i + 1;
      for (; j < text.size() && text.at(j) != c; ++j) {
        // Steps over the escaped character, so an escaped quote does not end the string. A line
        // break is refused even when escaped.
        if (text.at(j) == QLatin1Char('\\')) ++j;
        if (j < text.size() && text.at(j) == QLatin1Char('\n')) return false;
      }
      if (j >= text.size()) return false;
      i = j;
      continue;
    }
    if (c == QLatin1Char('{') || c == QLatin1Char('}')) return false;
    // Inside brackets a semicolon is part of the value, as in url(a;b).
    if (c == QLatin1Char(';') && !allowSemicolon && open.isEmpty()) return false;
    // An opened comment would swallow the text written after it.
    if (c == QLatin1Char('/') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('*')) return false;
    if (c == QLatin1Char('(') || c == QLatin1Char('[')) open << c;
    if (c == QLatin1Char(')') || c == QLatin1Char(']')) {
      const QChar opener = c == QLatin1Char(')') ? QLatin1Char('(') : QLatin1Char('[');
      if (open.isEmpty() || open.last() != opener) return false;
      open.removeLast();
    }
  }
  return open.isEmpty();
}

// Appends the rules to out, one after another. A rule whose prelude is not self-contained is
// skipped together with its content, and the loop goes on with the next.
void serializeInto(const QList<CssRule>& rules, QString& out) {
  for (const CssRule& rule : rules) {
    const bool preludeOk = isSelfContained(rule.prelude, false);
    switch (rule.kind) {
      case CssRule::Kind::style:
        if (rule.prelude.isEmpty() || !preludeOk) continue;
        out += rule.prelude + QStringLiteral(" {") + serializeDeclarations(rule.declarations) + QStringLiteral("}\n");
        break;
      case CssRule::Kind::blockAtRule:
        if (!preludeOk) continue;
        out += QLatin1Char('@') + rule.atName + (rule.prelude.isEmpty() ? QString() : QLatin1Char(' ') + rule.prelude) +
               QStringLiteral(" {\n");
        // Inner rules go into the same string and are checked one by one, so a bad one does not
        // cost the whole block.
        serializeInto(rule.rules, out);
        out += QStringLiteral("}\n");
        break;
      case CssRule::Kind::declarationAtRule:
        if (!preludeOk) continue;
        out += QLatin1Char('@') + rule.atName + (rule.prelude.isEmpty() ? QString() : QLatin1Char(' ') + rule.prelude) +
               QStringLiteral(" {") + serializeDeclarations(rule.declarations) + QStringLiteral("}\n");
        break;
      case CssRule::Kind::statementAtRule:
        if (!preludeOk) continue;
        out += QLatin1Char('@') + rule.atName + (rule.prelude.isEmpty() ? QString() : QLatin1Char(' ') + rule.prelude) +
               QStringLiteral(";\n");
        break;
    }
  }
}

}  // namespace

// Expects a lower-case name without "@". Names not listed, such as font-face, are read as holding
// declarations. The steps of keyframes count as rules, with "from" or "50%" as their prelude.
bool holdsRules(const QString& atName) {
  static const QSet<QString> names{QStringLiteral("media"),     QStringLiteral("supports"),
                                   QStringLiteral("document"),  QStringLiteral("-moz-document"),
                                   QStringLiteral("layer"),     QStringLiteral("container"),
                                   QStringLiteral("keyframes"), QStringLiteral("-webkit-keyframes")};
  return names.contains(atName);
}

QList<CssRule> parse(const QString& text) {
  Scanner in(text);
  return parseRules(in, false);
}

// Splits at top-level semicolons, then each part at its first colon, so "background: url(a:b)"
// keeps the second colon in the value. Parts with no colon or nothing before it are dropped.
QList<CssDeclaration> parseDeclarations(const QString& text) {
  QList<CssDeclaration> declarations;
  Scanner in(text);
  while (true) {
    in.skipSpaceAndComments();
    if (in.atEnd()) break;
    const QString part = in.until(QStringLiteral(";"));
    if (!in.atEnd()) in.advance();
    const qsizetype colon = part.indexOf(QLatin1Char(':'));
    if (colon <= 0) continue;
    CssDeclaration declaration;
    declaration.property = part.left(colon).trimmed().toLower();
    QString value = part.mid(colon + 1).trimmed();
    static const QLatin1String important("important");
    // The last "!" is the one that can start the flag. Spaces and case do not matter: "red !
    // Important" gives the value "red" with important set.
    const qsizetype bang = value.lastIndexOf(QLatin1Char('!'));
    if (bang >= 0 && value.mid(bang + 1).trimmed().compare(important, Qt::CaseInsensitive) == 0) {
      declaration.important = true;
      value = value.left(bang).trimmed();
    }
    declaration.value = value;
    if (!declaration.property.isEmpty()) declarations << declaration;
  }
  return declarations;
}

// Writes the declarations on one line, such as "color: red !important; margin: 0;". One that is
// not self-contained is left out without affecting the others.
QString serializeDeclarations(const QList<CssDeclaration>& declarations) {
  QString out;
  for (const CssDeclaration& declaration : declarations) {
    if (!isSelfContained(declaration.property, false) || !isSelfContained(declaration.value, false)) continue;
    if (!out.isEmpty()) out += QLatin1Char(' ');
    out += declaration.property + QStringLiteral(": ") + declaration.value +
           (declaration.important ? QStringLiteral(" !important;") : QStringLiteral(";"));
  }
  return out;
}

QString serialize(const QList<CssRule>& rules) {
  QString out;
  serializeInto(rules, out);
  return out;
}

// With a comma, "a, f(b, c)" gives "a" and "f(b, c)". Quotes, brackets and escapes are copied
// unchanged into the parts.
QStringList splitTopLevel(const QString& text, QChar separator) {
  QStringList parts;
  QString current;
  int depth = 0;
  // Null outside a string; inside one it holds the quote that will end it.
  QChar quote;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (!quote.isNull()) {
      current += c;
      if (c == QLatin1Char('\\') && i + 1 < text.size()) {
        // Copies the escaped character at once, so that an escaped quote does not end the string.
        current += text.at(++i);
      } else if (c == quote) {
        quote = QChar();
      }
      continue;
    }
    if (c == QLatin1Char('\\') && i + 1 < text.size()) {
      current += c;
      current += text.at(++i);
      continue;
    }
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) quote = c;
    if (c == QLatin1Char('(') || c == QLatin1Char('[')) ++depth;
    if ((c == QLatin1Char(')') || c == QLatin1Char(']')) && depth > 0) --depth;
    if (c == separator && depth == 0) {
      parts << current.trimmed();
      current.clear();
      continue;
    }
    current += c;
  }
  // Empty text gives an empty list, but once a separator was seen the last part is kept even if
  // empty: "a," gives "a" and "".
  if (!current.trimmed().isEmpty() || !parts.isEmpty()) parts << current.trimmed();
  return parts;
}

}  // namespace CssStyleSheet
