/*
 * Gives each UTF-16 unit of a source text a role and turns roles into CSS and HTML. The roles
 * function starts with base everywhere and lets paint overwrite it pass by pass, so the order of
 * the calls decides which rule wins. From its result tokens builds runs, while lineHtml wraps the
 * coloured runs of a single line in spans. Those spans carry the names from cssClass, which
 * styleRules ties to the values from color, so both tables must keep the order of Role. Patterns
 * are compiled once, on first use, and then shared as constants.
 */
#include "documents/CodeHighlighter.h"

#include <QRegularExpression>

namespace CodeHighlighter {

namespace {

using Options = QRegularExpression::PatternOptions;
// With the multiline option ^ and $ match at every line, which the decorator and comment rules
// need. Unicode properties make \b and \d follow Unicode, so an accented letter counts as part of
// a word.
constexpr Options kLineAnchors = QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption;
// Without the multiline option ^ matches only at the start of the searched text. The parameter
// rule relies on this: a default value continued on a new line is not taken for a parameter name.
constexpr Options kPlain = QRegularExpression::UseUnicodePropertiesOption;

bool isJavaScriptFamily(const QString& language) {
  return language == QLatin1String("JavaScript") || language == QLatin1String("TypeScript");
}

// Colours every match (or only its first group) in [from, to) of the text.
void paint(QList<Role>& out, const QString& text, const QRegularExpression& pattern, Role role, bool groupOnly,
           qsizetype from = 0, qsizetype to = -1) {
  if (!pattern.isValid()) return;
  if (to < 0) to = text.size();
  // A part of the text is copied out before matching, so match positions count from its start and
  // need from added back. It also lets ^ match at the start of the part.
  const QString scope = (from == 0 && to == text.size()) ? text : text.mid(from, to - from);
  auto it = pattern.globalMatch(scope);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    const int group = groupOnly ? 1 : 0;
    // A group that took no part in the match has no position, and its start of -1 must not become
    // an index.
    if (groupOnly && (match.lastCapturedIndex() < 1 || match.capturedStart(1) < 0)) continue;
    const qsizetype start = from + match.capturedStart(group);
    const qsizetype end = from + match.capturedEnd(group);
    // Overwrites whatever role an earlier pass left there, which is how later passes win.
    for (qsizetype i = start; i < end; ++i) out[i] = role;
  }
}

const QRegularExpression& stringPattern() {
  // For each quote: the quote, then escaped characters or anything but that quote, a
  // backslash or a line break, then the same quote.
  static const QRegularExpression pattern(QStringLiteral(R"RE("(?:\\[^\r\n]|[^"\\\r\n])*")RE"
                                                         R"RE(|'(?:\\[^\r\n]|[^'\\\r\n])*')RE"
                                                         R"RE(|`(?:\\[^\r\n]|[^`\\\r\n])*`)RE"),
                                          kLineAnchors);
  return pattern;
}

// The word boundaries keep "for" from matching inside "format". They also make the order of the
// words harmless: for "async" the shorter "as" fails at its closing boundary and the search goes
// on to the longer word.
QRegularExpression keywordPatternOf(const QStringList& words) {
  QStringList escaped;
  for (const QString& word : words) escaped << QRegularExpression::escape(word);
  return QRegularExpression(QStringLiteral("\\b(?:") + escaped.join(QLatin1Char('|')) + QStringLiteral(")\\b"),
                            kLineAnchors);
}

// The dot does not match a line feed, so a comment ends with its line.
QRegularExpression commentPatternOf(const QString& marker) {
  return QRegularExpression(QRegularExpression::escape(marker) + QStringLiteral(".*$"), kLineAnchors);
}

constexpr const char* kPythonDefinition = R"(\b(?:def|class)\s+([A-Za-z_][A-Za-z0-9_]*))";
constexpr const char* kSwiftDefinition = R"(\b(?:func|class|struct|enum|protocol|actor)\s+([A-Za-z_][A-Za-z0-9_]*))";
constexpr const char* kScriptDefinition = R"(\b(?:function|class|interface|type)\s+([A-Za-z_$][A-Za-z0-9_$]*))";
// The group starts after the @ and takes dots, so for "@app.route" this rule covers "app.route"
// and leaves the @ as it was.
constexpr const char* kDecorator = R"((?m)^\s*@([A-Za-z_][A-Za-z0-9_.]*))";
constexpr const char* kMember = R"(\.([A-Za-z_][A-Za-z0-9_]*))";
// The call rules' name and spaces never give back what they took: a shorter name would end before
// a name character, which is no "(", so the matches are the same without the retries.
constexpr const char* kCall = R"(\b([A-Za-z_][A-Za-z0-9_]*+)\s*+(?=\())";
// Unlike the plain call rule, names here may hold a $.
constexpr const char* kScriptCall = R"(\b([A-Za-z_$][A-Za-z0-9_$]*+)\s*+(?=\())";
constexpr const char* kPythonBuiltin =
    R"(\b(?:abs|all|any|bool|bytes|dict|enumerate|filter|float|int|len|list|map|max|min|open|print|range|)"
    R"(repr|reversed|set|sorted|str|sum|super|tuple|type|zip)\b)";
// The list runs to the first closing bracket and may span lines. For "def f(a, *b, **c)" the group
// is "a, *b, **c".
constexpr const char* kPythonParameterList = R"(\bdef\s+[A-Za-z_][A-Za-z0-9_]*\s*\(([^)]*)\))";
// Takes the name after the start of the list or after a comma, past up to two stars. In "a, b=1"
// it finds a and b, while the 1 keeps its number role.
constexpr const char* kPythonParameterName = R"((?:^|,)\s*\*{0,2}([A-Za-z_][A-Za-z0-9_]*))";

// Compiled once; matching a shared compiled pattern is safe from any thread, and drivers are
// built off the main thread.
struct Rules {
  // The boundaries leave the digit in "x2" alone. "0x1F" and "3.14" are each matched whole.
  QRegularExpression number{QStringLiteral(R"(\b(?:0x[0-9A-Fa-f]+|\d+(?:\.\d+)?)\b)"), kLineAnchors};
  QRegularExpression pythonDefinition{QString::fromLatin1(kPythonDefinition), kLineAnchors};
  QRegularExpression swiftDefinition{QString::fromLatin1(kSwiftDefinition), kLineAnchors};
  QRegularExpression scriptDefinition{QString::fromLatin1(kScriptDefinition), kLineAnchors};
  QRegularExpression decorator{QString::fromLatin1(kDecorator), kLineAnchors};
  QRegularExpression member{QString::fromLatin1(kMember), kLineAnchors};
  QRegularExpression call{QString::fromLatin1(kCall), kLineAnchors};
  QRegularExpression scriptCall{QString::fromLatin1(kScriptCall), kLineAnchors};
  QRegularExpression pythonBuiltin{QString::fromLatin1(kPythonBuiltin), kLineAnchors};
  QRegularExpression pythonParameterList{QString::fromLatin1(kPythonParameterList), kPlain};
  QRegularExpression pythonParameterName{QString::fromLatin1(kPythonParameterName), kPlain};
};

const Rules& rules() {
  static const Rules compiled;
  return compiled;
}

// The keyword and comment patterns of every language, compiled once: a language picks one of
// five keyword lists and one of three comment markers.
struct LanguagePatterns {
  // Each pattern is stored beside the address of its word list. This works because keywords
  // returns references to static lists, whose addresses never change.
  QList<std::pair<const QStringList*, QRegularExpression>> keywords;
  QList<std::pair<QString, QRegularExpression>> comments;

  LanguagePatterns() {
    // One name stands for each list: TypeScript shares the list of JavaScript, and "Other" reaches
    // the shared list because no branch in keywords knows it.
    for (const char* language : {"Python", "Swift", "JavaScript", "Rust", "Other"}) {
      const QStringList& words = CodeHighlighter::keywords(QLatin1String(language));
      keywords.append({&words, keywordPatternOf(words)});
    }
    for (const char* marker : {"#", "--", "//"}) {
      comments.append({QLatin1String(marker), commentPatternOf(QLatin1String(marker))});
    }
  }
};

const LanguagePatterns& languagePatterns() {
  static const LanguagePatterns compiled;
  return compiled;
}

const QRegularExpression& keywordPattern(const QString& language) {
  const QStringList& words = CodeHighlighter::keywords(language);
  for (const auto& [list, pattern] : languagePatterns().keywords) {
    // Compares addresses, not words, so the lookup is cheap and two lists with equal words would
    // still be told apart.
    if (list == &words) return pattern;
  }
  // Reaching this point is undefined behaviour. A new list in keywords therefore needs a language
  // name in the LanguagePatterns constructor as well.
  Q_UNREACHABLE();
}

const QRegularExpression& commentPattern(const QString& language) {
  const QString marker = CodeHighlighter::lineCommentMarker(language);
  for (const auto& [known, pattern] : languagePatterns().comments) {
    if (known == marker) return pattern;
  }
  // The same holds here: a marker newly returned by lineCommentMarker must also be added to the
  // constructor's marker list.
  Q_UNREACHABLE();
}

// Works in two steps because one match cannot capture a varying number of names: the first pattern
// finds each parameter list, the second walks the names inside its bounds.
void paintPythonParameters(QList<Role>& out, const QString& text) {
  const QRegularExpression& lists = rules().pythonParameterList;
  const QRegularExpression& names = rules().pythonParameterName;
  auto it = lists.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    if (match.capturedStart(1) < 0) continue;
    paint(out, text, names, Role::parameter, true, match.capturedStart(1), match.capturedEnd(1));
  }
}

// Channels run from 0 to 1, the light colour's three first and then the dark colour's.
DynamicColor rgb(double lr, double lg, double lb, double dr, double dg, double db) {
  return {QColor::fromRgbF(float(lr), float(lg), float(lb)), QColor::fromRgbF(float(dr), float(dg), float(db))};
}

}  // namespace

const QStringList& keywords(const QString& languageName) {
  static const QStringList python = {"and",    "as",     "async",  "await",  "break",   "class", "continue", "def",
                                     "elif",   "else",   "except", "False",  "finally", "for",   "from",     "if",
                                     "import", "in",     "is",     "lambda", "None",    "not",   "or",       "pass",
                                     "raise",  "return", "True",   "try",    "while",   "with",  "yield"};
  static const QStringList swift = {"actor",  "as",   "async",     "await",  "case",   "catch",   "class",    "do",
                                    "else",   "enum", "extension", "false",  "for",    "func",    "guard",    "if",
                                    "import", "in",   "init",      "let",    "nil",    "private", "protocol", "public",
                                    "return", "self", "static",    "struct", "switch", "throw",   "throws",   "true",
                                    "try",    "var",  "where",     "while"};
  static const QStringList script = {"async",   "await", "case", "catch",  "class",    "const",  "else",   "export",
                                     "extends", "false", "for",  "from",   "function", "if",     "import", "interface",
                                     "let",     "new",   "null", "return", "static",   "switch", "this",   "throw",
                                     "true",    "try",   "type", "var",    "while"};
  static const QStringList rust = {"as",    "async", "await", "const",  "crate", "else",  "enum",   "false",  "fn",
                                   "for",   "if",    "impl",  "in",     "let",   "loop",  "match",  "mod",    "move",
                                   "mut",   "pub",   "ref",   "return", "self",  "Self",  "static", "struct", "super",
                                   "trait", "true",  "type",  "unsafe", "use",   "where", "while"};
  static const QStringList other = {"break", "case",     "class",  "const",  "else",   "enum",   "false",
                                    "for",   "function", "if",     "import", "let",    "new",    "nil",
                                    "null",  "private",  "public", "return", "static", "struct", "switch",
                                    "throw", "true",     "try",    "var",    "while"};
  // Names are compared exactly, case included, so "python" would get the shared list.
  if (languageName == QLatin1String("Python")) return python;
  if (languageName == QLatin1String("Swift")) return swift;
  if (isJavaScriptFamily(languageName)) return script;
  if (languageName == QLatin1String("Rust")) return rust;
  return other;
}

QString lineCommentMarker(const QString& languageName) {
  static const QStringList hashLanguages = {"Python", "Ruby", "Shell", "YAML"};
  if (hashLanguages.contains(languageName)) return QStringLiteral("#");
  if (languageName == QLatin1String("SQL")) return QStringLiteral("--");
  return QStringLiteral("//");
}

QList<Role> roles(const QString& text, const QString& languageName) {
  // The list is as long as the text, and match positions are UTF-16 units too, so they index it
  // directly.
  QList<Role> out(text.size(), Role::base);
  if (text.isEmpty()) return out;

  paint(out, text, stringPattern(), Role::string, false);
  const Rules& r = rules();
  paint(out, text, r.number, Role::number, false);
  paint(out, text, keywordPattern(languageName), Role::keyword, false);

  if (languageName == QLatin1String("Python")) {
    paint(out, text, r.pythonDefinition, Role::definition, true);
    paint(out, text, r.decorator, Role::decorator, true);
    // Members come before calls, so "run" in "obj.run()" ends as a call while "size" in "obj.size"
    // stays a member.
    paint(out, text, r.member, Role::member, true);
    paint(out, text, r.call, Role::call, true);
    paintPythonParameters(out, text);
    // Runs after the call and parameter passes, so "len" in "len(x)" ends as a builtin, and so
    // does a parameter named "list".
    paint(out, text, r.pythonBuiltin, Role::builtin, false);
    // The call rule matched the defined names too; they keep the definition colour.
    paint(out, text, r.pythonDefinition, Role::definition, true);
  } else if (languageName == QLatin1String("Swift")) {
    paint(out, text, r.swiftDefinition, Role::definition, true);
    // The call rule needs a bracket after the name. In "func run()" the name therefore ends as a
    // call, while in "struct Point {" it keeps the definition role.
    paint(out, text, r.call, Role::call, true);
  } else if (isJavaScriptFamily(languageName)) {
    paint(out, text, r.scriptDefinition, Role::definition, true);
    paint(out, text, r.scriptCall, Role::call, true);
  }

  // Text inside strings loses what the keyword, number and language rules gave it.
  paint(out, text, stringPattern(), Role::string, false);
  // Comments come last, so words, numbers and quoted text after the marker all take the comment
  // colour.
  paint(out, text, commentPattern(languageName), Role::comment, false);
  return out;
}

QList<Token> tokens(const QString& text, const QString& languageName) {
  const QList<Role> all = roles(text, languageName);
  QList<Token> runs;
  for (qsizetype i = 0; i < all.size(); ++i) {
    // Extends the last run while the role stays the same, otherwise opens a new one. With "if" as
    // keyword and " x" as base, "if x" gives two runs of length 2, starting at 0 and 2.
    if (!runs.isEmpty() && runs.last().role == all[i]) {
      ++runs.last().length;
    } else {
      runs.append(Token{i, 1, all[i]});
    }
  }
  return runs;
}

const DynamicColor& color(Role role) {
  // Indexed by the numeric value of Role, so a new role needs its entry at the same position here
  // and in cssClass, and a larger kRoleCount.
  static const DynamicColor colors[kRoleCount] = {
      {colorFromHex(QStringLiteral("#2f2a21")), colorFromHex(QStringLiteral("#c8b89a"))},  // base
      rgb(0.18, 0.48, 0.25, 0.62, 0.78, 0.48),                                             // string
      rgb(0.66, 0.36, 0.13, 0.84, 0.65, 0.42),                                             // number
      rgb(0.47, 0.22, 0.70, 0.78, 0.58, 0.96),                                             // keyword
      {colorFromHex(QStringLiteral("#736b5d")), colorFromHex(QStringLiteral("#665e52"))},  // comment
      rgb(0.05, 0.47, 0.46, 0.42, 0.78, 0.72),                                             // definition
      rgb(0.66, 0.28, 0.16, 0.88, 0.61, 0.49),                                             // decorator
      rgb(0.39, 0.31, 0.58, 0.72, 0.68, 0.86),                                             // member
      rgb(0.58, 0.39, 0.05, 0.88, 0.73, 0.43),                                             // call
      rgb(0.68, 0.33, 0.08, 0.91, 0.57, 0.34),                                             // parameter
      rgb(0.12, 0.39, 0.65, 0.42, 0.68, 0.88),                                             // builtin
  };
  return colors[static_cast<int>(role)];
}

QString cssClass(Role role) {
  static const char* const names[kRoleCount] = {"",      "tw-s", "tw-n", "tw-k", "tw-c", "tw-d",
                                                "tw-at", "tw-m", "tw-f", "tw-p", "tw-b"};
  return QString::fromLatin1(names[static_cast<int>(role)]);
}

QString styleRules() {
  QString css;
  css += QStringLiteral(".tw-code { color: %1; }\n:root.tarnwick-dark .tw-code { color: %2; }\n")
             .arg(color(Role::base).light.name(), color(Role::base).dark.name());
  // Starts at 1 because base has an empty class name, which would make an invalid selector; its
  // colour is set on the whole block above.
  for (int i = 1; i < kRoleCount; ++i) {
    const auto role = static_cast<Role>(i);
    css += QStringLiteral(".%1 { color: %2; }\n:root.tarnwick-dark .%1 { color: %3; }\n")
               .arg(cssClass(role), color(role).light.name(), color(role).dark.name());
  }
  return css;
}

QString lineHtml(const QString& line, const QList<Role>& lineRoles) {
  QString html;
  qsizetype i = 0;
  while (i < line.size()) {
    // Units past the end of lineRoles count as base, so a short or empty list still yields the
    // whole line.
    const Role role = i < lineRoles.size() ? lineRoles[i] : Role::base;
    qsizetype end = i + 1;
    while (end < line.size() && (end < lineRoles.size() ? lineRoles[end] : Role::base) == role) ++end;
    // Escaping comes after the cut, because roles count raw units: "<" is one unit in the line but
    // four characters once escaped.
    const QString escaped = line.mid(i, end - i).toHtmlEscaped();
    if (role == Role::base) {
      html += escaped;
    } else {
      html += QStringLiteral("<span class=\"") + cssClass(role) + QStringLiteral("\">") + escaped +
              QStringLiteral("</span>");
    }
    i = end;
  }
  return html;
}

}  // namespace CodeHighlighter
