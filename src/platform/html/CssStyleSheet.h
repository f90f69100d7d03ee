#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A forgiving reader and writer of CSS style sheets, enough to rewrite a document's own styles
// before they are shown: rules with their selector text and declarations, at-rules with a block
// of rules (@media, @supports, @layer and the like), at-rules with declarations (@font-face,
// @page) and statements (@import, @charset, @namespace). Comments go; strings, escapes and
// brackets are respected, so a brace or a semicolon inside a string or url() never splits a rule.
// Malformed input never fails: an unclosed block ends at the end of the text and a stray "}" is
// skipped, roughly as a browser recovers.
struct CssDeclaration {
  QString property;  // lower case
  QString value;     // without "!important"
  bool important = false;
};

struct CssRule {
  enum class Kind { style, blockAtRule, declarationAtRule, statementAtRule };
  Kind kind = Kind::style;
  QString atName;   // lower case, without "@"; empty for a style rule
  QString prelude;  // a style rule's selector list, or what follows the at-keyword
  QList<CssDeclaration> declarations;
  QList<CssRule> rules;  // a block at-rule's content
};

namespace CssStyleSheet {
QList<CssRule> parse(const QString& text);
// The declarations of a block or of a style attribute ("color: red; margin: 0").
QList<CssDeclaration> parseDeclarations(const QString& text);
QString serialize(const QList<CssRule>& rules);
QString serializeDeclarations(const QList<CssDeclaration>& declarations);
// Splits at the top-level commas (outside brackets and strings), each part trimmed.
QStringList splitTopLevel(const QString& text, QChar separator = QLatin1Char(','));
// Which at-rules hold rules rather than declarations.
bool holdsRules(const QString& atName);
}  // namespace CssStyleSheet
