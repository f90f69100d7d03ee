#pragma once

#include "app/style/Palette.h"

#include <QList>
#include <QString>

// Syntax colouring of source code by a fixed sequence of regular-expression passes: strings,
// numbers, keywords, the language's own rules (definitions, decorators, members, calls,
// parameters, builtins), strings again, then line comments. A later pass wins where passes
// overlap. There is no parsing, so results are approximate by design: a comment marker inside
// a string still starts a comment.
namespace CodeHighlighter {

enum class Role : unsigned char {
  base,
  string,
  number,
  keyword,
  comment,
  definition,
  decorator,
  member,
  call,
  parameter,
  builtin,
};

inline constexpr int kRoleCount = 11;

// A run of text in one role; runs cover the text without gaps and never join two roles.
struct Token {
  qsizetype start = 0;
  qsizetype length = 0;
  Role role = Role::base;

  bool operator==(const Token&) const = default;
};

// The keywords of a language name ("Python", "Swift", "JavaScript", "TypeScript", "Rust";
// any other name gets the shared list).
const QStringList& keywords(const QString& languageName);
// "#" for Python, Ruby, Shell and YAML; "--" for SQL; "//" for the rest.
QString lineCommentMarker(const QString& languageName);

// The role of every UTF-16 unit of the text.
QList<Role> roles(const QString& text, const QString& languageName);
// The same as runs.
QList<Token> tokens(const QString& text, const QString& languageName);

// The colour of a role in light and dark.
const DynamicColor& color(Role role);
// A short CSS class name per role ("tw-k" for keywords, ...); empty for base text.
QString cssClass(Role role);
// Style rules that colour those classes, light by default and dark under the root's
// 'tarnwick-dark' class.
QString styleRules();

// One line of code as HTML: escaped text with each coloured run in a span of its class.
QString lineHtml(const QString& line, const QList<Role>& lineRoles);

}  // namespace CodeHighlighter
