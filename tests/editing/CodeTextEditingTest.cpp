#include "editing/CodeTextEditing.h"

#include <gtest/gtest.h>

using CodeTextEditing::Edit;
using CodeTextEditing::Span;

namespace {
// The text after an edit.
QString applied(const QString& text, const Edit& edit) {
  return text.left(edit.range.start) + edit.text + text.mid(edit.range.end());
}
}  // namespace

TEST(CodeLineComments, OnlyTheFilesOwnMarkerCountsAsAComment) {
  const struct {
    const char* marker;
    const char* before;
    const char* after;
  } cases[] = {
      // "# " comes off with its space, a bare "#" alone.
      {"#", "# a = 1\n#b = 2\n", "a = 1\nb = 2\n"},
      // A Python file's "//" lines are code to comment.
      {"#", "// a\n// b", "# // a\n# // b"},
      // A mix comments every line, the commented ones a second time.
      {"#", "# a\nb", "# # a\n# b"},
      // Blank lines and indentation stay.
      {"#", "def f():\n\n    return 1\n   \n", "# def f():\n\n    # return 1\n   \n"},
      {"#", "    # x\n\t# y", "    x\n\ty"},
      // In C a preprocessor line is code, commented with the C marker; "//" lines come back.
      {"//", "#include <stdio.h>\n#define N 3", "// #include <stdio.h>\n// #define N 3"},
      {"//", "// int a;\n  //int b;", "int a;\n  int b;"},
      // Only blank lines: nothing to uncomment, and blank lines are never commented.
      {"#", "\n  \n", "\n  \n"},
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf8(c.before);
    const Edit edit = CodeTextEditing::toggleLineComments(text, {0, text.size()}, QString::fromLatin1(c.marker));
    EXPECT_EQ(applied(text, edit), QString::fromUtf8(c.after)) << c.before;
    EXPECT_EQ(edit.selection, (Span{0, edit.text.size()})) << "the rewritten lines are selected: " << c.before;
  }
}

TEST(CodeLineComments, ACaretTogglesItsWholeLineAndLeavesTheOthers) {
  const QString text = QStringLiteral("a = 1\nb = 2\nc = 3\n");
  const Edit edit = CodeTextEditing::toggleLineComments(text, {8, 0}, QStringLiteral("#"));
  EXPECT_EQ(applied(text, edit), "a = 1\n# b = 2\nc = 3\n");
  EXPECT_EQ(edit.selection, (Span{6, 8})) << "the line with its line feed";
}

TEST(CodeLineCommands, DuplicateAndDeleteWorkOnWholeLines) {
  const struct {
    const char* text;
    Span selection;
    const char* duplicated;
    Span copy;
    const char* deleted;
  } cases[] = {
      {"a\nb\n", {0, 0}, "a\na\nb\n", {2, 2}, "b\n"},
      // The last line without a line feed: the copy starts a line of its own.
      {"a\nb", {3, 0}, "a\nb\nb", {4, 1}, "a\n"},
      {"one", {1, 1}, "one\none", {4, 3}, ""},
      // A selection over two lines that ends on a line feed takes just those lines.
      {"a\nb\nc", {0, 4}, "a\nb\na\nb\nc", {4, 4}, "c"},
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    const Edit duplicate = CodeTextEditing::duplicateLines(text, c.selection);
    EXPECT_EQ(applied(text, duplicate), QString::fromUtf8(c.duplicated)) << c.text;
    EXPECT_EQ(duplicate.selection, c.copy) << c.text;
    const Edit removal = CodeTextEditing::deleteLines(text, c.selection);
    EXPECT_EQ(applied(text, removal), QString::fromUtf8(c.deleted)) << c.text;
    EXPECT_EQ(removal.selection, (Span{removal.range.start, 0})) << c.text;
  }
}

TEST(CodeIndentation, ReturnKeepsTheIndentationUpToTheCaretAndAddsOneAfterAColonOrBrace) {
  const struct {
    const char* line;
    qsizetype caret;
    const char* inserted;
  } cases[] = {
      {"    if x:", 9, "\n        "},
      {"foo {", 5, "\n    "},
      {"\tbar", 4, "\n\t"},
      // Only what stands before the caret counts.
      {"  x = f:", 3, "\n  "},
      {"if x:   ", 8, "\n    "},
      {"", 0, "\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodeTextEditing::newlineWithIndentation(QString::fromUtf8(c.line), c.caret),
              QString::fromUtf8(c.inserted))
        << c.line;
  }
}

TEST(CodeIndentation, OutdentTakesFourSpacesOrOneTabFromEveryLine) {
  const QString text = QStringLiteral("\tone\n  two\n      three\nfour");
  const Edit edit = CodeTextEditing::outdentLines(text, {0, text.size()});
  EXPECT_EQ(applied(text, edit), "one\n  two\n  three\nfour");
  EXPECT_EQ(edit.selection, (Span{0, edit.text.size()}));
  // A caret stays where it stood in its line's text.
  const QString line = QStringLiteral("a\n        b");
  const Edit caret = CodeTextEditing::outdentLines(line, {10, 0});
  EXPECT_EQ(applied(line, caret), "a\n    b");
  EXPECT_EQ(caret.selection, (Span{6, 0}));
}

TEST(CodeBrackets, TheCharacterBeforeTheCaretIsTriedFirstAndDepthIsCounted) {
  const struct {
    const char* text;
    qsizetype caret;
    std::optional<std::pair<qsizetype, qsizetype>> match;
  } cases[] = {
      // Between ")" and "(": the closer before the caret wins.
      {"f()(x)", 3, std::pair<qsizetype, qsizetype>{2, 1}},
      {"f()(x)", 4, std::pair<qsizetype, qsizetype>{3, 5}},
      {"{ a[1] }", 8, std::pair<qsizetype, qsizetype>{7, 0}},
      {"((a)b)", 0, std::pair<qsizetype, qsizetype>{0, 5}},
      // Brackets in strings count like any other.
      {"f(\")\")", 2, std::pair<qsizetype, qsizetype>{1, 3}},
      // An unmatched opener, and no bracket at all.
      {"(a", 1, std::nullopt},
      {"abc", 1, std::nullopt},
      {"", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodeTextEditing::matchingBracket(QString::fromUtf8(c.text), c.caret), c.match)
        << c.text << " at " << c.caret;
  }
}

TEST(CodePassages, AQuoteIsLookedForOnItsPageFirstThenAnywhere) {
  // Three pages of two lines; "x = 1" stands on the first and the last page.
  const QString text = QStringLiteral("x = 1\na\nb\nc\nd\nx = 1\n");
  EXPECT_EQ(CodeTextEditing::locatePassage(text, QStringLiteral("x = 1"), 2, 2), (Span{14, 5}))
      << "the copy on the page asked for";
  EXPECT_EQ(CodeTextEditing::locatePassage(text, QStringLiteral("x = 1"), 0, 2), (Span{0, 5}));
  EXPECT_EQ(CodeTextEditing::locatePassage(text, QStringLiteral("b\nc"), 0, 2), (Span{8, 3}))
      << "not on its page: its first place anywhere";
  EXPECT_EQ(CodeTextEditing::locatePassage(text, QStringLiteral("y = 2"), 0, 2), std::nullopt);
  EXPECT_EQ(CodeTextEditing::locatePassage(text, QString(), 0, 2), std::nullopt);
}

TEST(CodeQuotes, TheStringALinePositionLiesInGoesByTheQuotesBeforeIt) {
  const struct {
    const char* before;
    std::optional<char> open;
  } cases[] = {
      {"x = ", std::nullopt},
      {"x = \"ab", '"'},
      {"x = \"ab\"", std::nullopt},
      {"quote = '\"", '\''},          // the other kind is part of the string
      {"quote = '\"' + \"", '"'},     // and does not count once the string ends
      {"s = 'it\\'s", '\''},          // an escaped quote ends nothing
      {"p = \"C:\\\\", '"'},          // an escaped backslash escapes nothing after it
      {"p = \"C:\\\\\"", std::nullopt},
      {"doc = \"\"\"", '"'},           // two quotes make an empty string, the third opens one
      {"# it's", '\''},                // comments are not told apart: the apostrophe opens
  };
  for (const auto& c : cases) {
    const std::optional<QChar> open = CodeTextEditing::openQuoteAtEnd(QString::fromUtf8(c.before));
    EXPECT_EQ(open, c.open ? std::optional(QChar::fromLatin1(*c.open)) : std::nullopt) << c.before;
  }
}
