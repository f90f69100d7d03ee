/*
 * Checks which role the highlighter gives each character of a piece of code, and that neighbouring
 * characters of one role are joined into tokens. The table names a language, some code and a part
 * of it, and every character of that part must carry the expected role. Many rows hold text that
 * more than one pass could claim, so they pin down the order in which passes overwrite each other.
 */
#include "documents/CodeHighlighter.h"

#include <gtest/gtest.h>

namespace {

using Role = CodeHighlighter::Role;

// Lets a failure print a word instead of a number. The names are indexed by the value of the enum,
// so a role that is added or moved there needs the same change here.
const char* roleName(Role role) {
  static const char* const names[] = {"base",      "string", "number", "keyword",   "comment", "definition",
                                      "decorator", "member", "call",   "parameter", "builtin"};
  return names[static_cast<int>(role)];
}

TEST(CodeHighlighterTest, PassesOverlapTheWayTheEditorColours) {
  // A later pass overwrites an earlier one. In s = 'a#b' the whole literal is first a string, then
  // the comment pass claims everything from the #, which leaves only 'a as string.
  const struct {
    const char* language;
    const char* code;
    const char* part;  // first occurrence in the code
    Role role;
  } cases[] = {
      {"Python", "s = 'a#b'", "'a", Role::string},
      {"Python", "s = 'a#b'", "#b'", Role::comment},  // comments come last and know nothing of strings
      {"JavaScript", "u = \"a//b\"", "//b\"", Role::comment},
      {"Python", "x = \"import\"", "import", Role::string},
      {"Python", "# import os", "import", Role::comment},
      {"Python", "x1 = 3.14 + 0x1F + 1e5", "1", Role::base},
      {"Python", "x1 = 3.14 + 0x1F + 1e5", "3.14", Role::number},
      {"Python", "x1 = 3.14 + 0x1F + 1e5", "0x1F", Role::number},
      {"Python", "x1 = 3.14 + 0x1F + 1e5", "1e5", Role::base},
      {"Python", "def load(path, *args, **opts):", "load", Role::definition},
      {"Python", "def load(path, *args, **opts):", "path", Role::parameter},
      {"Python", "def load(path, *args, **opts):", "args", Role::parameter},
      {"Python", "def load(path, *args, **opts):", "opts", Role::parameter},
      {"Python", "def load(path, *args, **opts):", "*", Role::base},
      {"Python", "print(x)", "print", Role::builtin},
      {"Swift", "func go() {}", "go", Role::call},
      {"JavaScript", "function run() {}", "run", Role::call},
      {"JavaScript", "if (ready) {}", "if", Role::call},
      {"Rust", "if (ready) {}", "if", Role::keyword},
      {"Python", "  @app.route", "@", Role::base},
      {"Python", "  @app.route", "app.", Role::decorator},
      {"Python", "  @app.route", "route", Role::member},
      {"SQL", "select 1 -- note", "-- note", Role::comment},
      {"GO", "x := 1 // note", "// note", Role::comment},
      {"Ruby", "x = 1 # note", "# note", Role::comment},
      {"Ruby", "x = 'unterminated", "'unterminated", Role::base},
      {"Rust", "let s = \"a\\\"b\";", "\"a\\\"b\"", Role::string},
  };
  for (const auto& c : cases) {
    const QString code = QString::fromUtf8(c.code);
    const QString part = QString::fromUtf8(c.part);
    const auto roles = CodeHighlighter::roles(code, QString::fromLatin1(c.language));
    // There is one role for each UTF-16 unit, so offsets found in the code index the roles
    // directly. A wrong size stops the test before the loop could read past the end.
    ASSERT_EQ(roles.size(), code.size());
    // The first match decides what a row tests: "1" in the x1 rows finds the digit inside the name
    // at index 1, not the one in 3.14.
    const qsizetype at = code.indexOf(part);
    ASSERT_GE(at, 0);
    for (qsizetype i = at; i < at + part.size(); ++i) {
      EXPECT_STREQ(roleName(roles[i]), roleName(c.role)) << c.language << ": '" << c.code << "' at " << i;
    }
  }
}

TEST(CodeHighlighterTest, TokensAreRunsCoveringTheText) {
  const QString code = QStringLiteral("return x # done");
  const auto tokens = CodeHighlighter::tokens(code, QStringLiteral("Python"));
  // A token is start, length and role. Each starts where the one before ended (0+6, 6+3, 9+6 =
  // 15), so plain text gets a token too and nothing is left uncovered.
  const QList<CodeHighlighter::Token> expected = {{0, 6, Role::keyword}, {6, 3, Role::base}, {9, 6, Role::comment}};
  EXPECT_EQ(tokens, expected);
  EXPECT_TRUE(CodeHighlighter::tokens(QString(), QStringLiteral("Python")).isEmpty());
}

}  // namespace
