/*
 * Finds the names in a source that would collide if it were compiled in one batch with others, and
 * maps a file path to a target name. fileLocalNames() blanks comments and literals, collects
 * macros, then scans the text one character at a time, gathering a statement until `;` or `{` and
 * keeping a stack of scopes. Each finished statement goes to internalName(), which decides whether
 * it defines a clashing name; the scanner then adds the line. Bodies of functions and types are
 * skipped by following their braces.
 */
#include "structure/UnityNames.h"

#include "structure/SourceText.h"

#include <QRegularExpression>
#include <QSet>

namespace UnityNames {

namespace {

// `block` stands for a brace that opens no namespace: a function or type body, or a braced
// initialiser. An `extern "C"` block is pushed as `named`.
enum class Scope { global, named, anonymous, block };

bool isIdentifierCharacter(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// The identifier that ends just before `end` (spaces, `*` and `&` skipped), or empty.
QString identifierBefore(const QString& text, qsizetype end, qsizetype* start = nullptr) {
  // For `static int* count ` with end after the last space, the first loop steps over that space
  // and the second walks back to the c, which is where start then points.
  qsizetype i = end;
  while (i > 0 && (text[i - 1].isSpace() || text[i - 1] == QLatin1Char('*') || text[i - 1] == QLatin1Char('&'))) --i;
  const qsizetype last = i;
  while (i > 0 && isIdentifierCharacter(text[i - 1])) --i;
  if (start) *start = i;
  const QString name = text.mid(i, last - i);
  return name.isEmpty() || name[0].isDigit() ? QString() : name;
}

// `template <…>` and `[[…]]` in front of a declaration.
QString withoutPrefixes(QString text) {
  // Repeats because prefixes can be stacked: `template <typename T> [[nodiscard]] T f()` ends up
  // as `T f()`.
  for (bool changed = true; changed;) {
    changed = false;
    text = text.trimmed();
    if (text.startsWith(QLatin1String("[["))) {
      const qsizetype end = text.indexOf(QLatin1String("]]"));
      if (end < 0) return {};
      text = text.mid(end + 2);
      changed = true;
    } else if (text.startsWith(QLatin1String("template")) && text.mid(8).trimmed().startsWith(QLatin1Char('<'))) {
      qsizetype i = text.indexOf(QLatin1Char('<'));
      int depth = 0;
      for (; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('<')) ++depth;
        if (text[i] == QLatin1Char('>') && --depth == 0) break;
      }
      text = text.mid(i + 1);
      changed = true;
    }
  }
  return text;
}

// The name a declaration at namespace scope defines, when a second source of its batch may not
// define it again. `opensBody`: the declaration ends at `{` (a definition) rather than at `;`.
Name internalName(const QString& statement, bool anonymous, bool opensBody) {
  static const QRegularExpression type(
      QStringLiteral(R"(^(?:(?:static|inline|constexpr|const)\s+)*(?:struct|class|union|enum(?:\s+class|\s+struct)?))"
                     R"(\s+(\w+)\s*(?:final\s*)?(?::.*)?$)"),
      QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression alias(QStringLiteral(R"(^using\s+(\w+)\s*=\s*(.*)$)"));
  static const QRegularExpression macro(QStringLiteral(R"(^[A-Z][A-Z0-9_]*$)"));
  static const QRegularExpression word(QStringLiteral(R"(\b(\w+)\b)"));
  static const QRegularExpression constWord(QStringLiteral(R"(\bconst\b)"));
  const QString text = withoutPrefixes(statement.simplified());
  if (text.isEmpty() || text.startsWith(QLatin1String("using namespace")) ||
      text.startsWith(QLatin1String("static_assert")) || text.startsWith(QLatin1String("friend "))) {
    return {};
  }
  if (const QRegularExpressionMatch match = type.match(text); match.hasMatch()) {
    // Any type a source defines clashes with a second definition in its batch; a forward
    // declaration defines nothing.
    return opensBody ? Name{0, match.captured(1)} : Name{};
  }
  if (const QRegularExpressionMatch match = alias.match(text); match.hasMatch()) {
    // The aliased text goes along as the third value, so `using Id = int` gives Id and int.
    return Name{0, match.captured(1), match.captured(2).trimmed()};
  }
  if (text.startsWith(QLatin1String("typedef "))) return Name{0, identifierBefore(text, text.size())};
  // A using declaration brings in the last part of its name: `using a::b` counts as b, but only in
  // an anonymous namespace.
  if (text.startsWith(QLatin1String("using "))) {
    return anonymous ? Name{0, identifierBefore(text, text.size())} : Name{};
  }

  // The declarator ends at the first `=`, `(` or `[` outside template arguments.
  qsizetype end = text.size();
  QChar delimiter;
  // Brackets inside template arguments do not end the declarator: in `std::function<void(int)>
  // handler = f` the first `(` is at depth 1, so the end falls at `=` and the name is handler.
  int angles = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('<')) ++angles;
    if (c == QLatin1Char('>') && angles > 0) --angles;
    if (angles == 0 && (c == QLatin1Char('=') || c == QLatin1Char('(') || c == QLatin1Char('['))) {
      end = i;
      delimiter = c;
      break;
    }
  }
  qsizetype start = 0;
  const QString name = identifierBefore(text, end, &start);
  // `bool operator==(…)` stops at the first `=` and leaves the word operator as its name.
  if (name.isEmpty() || name == QLatin1String("operator")) return {};
  // A macro's invocation (`TEST_F(…) {`, `Q_LOGGING_CATEGORY(…)`) defines what the macro says.
  if (delimiter == QLatin1Char('(') && macro.match(name).hasMatch()) return {};
  // A member or a name of another namespace (`Type::member`) is defined elsewhere.
  if (start >= 2 && text.mid(start - 2, 2) == QLatin1String("::")) return {};
  const QString declarator = text.left(start);
  // Catches conversions such as `operator bool()`, where the name found is bool.
  if (declarator.contains(QLatin1String("operator"))) return {};

  QSet<QString> specifiers;
  for (auto it = word.globalMatch(declarator); it.hasNext();) specifiers.insert(it.next().captured(1));
  // Declarations count as well as definitions here, so a static function that is declared and
  // later defined is returned twice.
  if (anonymous || specifiers.contains(QStringLiteral("static"))) return Name{0, name};
  // A constant of a namespace: internal unless declared extern or inline. `const Type& f() {`
  // returns a constant and `const char* p` points at constants: only a variable whose own type is
  // const (a `const` after its last `*`) is one.
  const bool variable = delimiter != QLatin1Char('(');
  const qsizetype pointer = declarator.lastIndexOf(QLatin1Char('*'));
  // Without a `*`, pointer is -1 and the whole declarator is searched, so `const int limit`
  // matches. `const char* p` leaves no const after the star, `const char* const p` does.
  const bool constant =
      specifiers.contains(QStringLiteral("constexpr")) || declarator.mid(pointer + 1).contains(constWord);
  const bool external = specifiers.contains(QStringLiteral("extern")) || specifiers.contains(QStringLiteral("inline"));
  if (variable && constant && !external) return Name{0, name};
  return {};
}

QList<Name> macros(const QString& code) {
  static const QRegularExpression define(QStringLiteral(R"(^[ \t]*#[ \t]*define[ \t]+(\w+))"),
                                         QRegularExpression::MultilineOption);
  static const QRegularExpression undefine(QStringLiteral(R"(^[ \t]*#[ \t]*undef[ \t]+(\w+))"),
                                           QRegularExpression::MultilineOption);
  QSet<QString> undefined;
  // An #undef anywhere in the file, even before the #define, drops the macro from the result.
  for (auto it = undefine.globalMatch(code); it.hasNext();) undefined.insert(it.next().captured(1));
  QList<Name> result;
  for (auto it = define.globalMatch(code); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    if (!undefined.contains(match.captured(1))) {
      result.append({SourceText::lineAt(code, match.capturedStart()), match.captured(1)});
    }
  }
  return result;
}

}  // namespace

QList<Name> fileLocalNames(const QString& source) {
  const QString code = SourceText::blanked(source);
  QList<Name> names = macros(code);
  QList<Scope> scopes;
  QString statement;
  qsizetype statementStart = -1;
  // Inside parentheses `{`, `}` and `;` are plain text, so `int a = f({1, 2});` remains one
  // statement up to its last `;`.
  int parentheses = 0;

  // Looks through the whole stack, since a named namespace within an anonymous one is just as
  // local to its file.
  const auto insideAnonymous = [&] { return scopes.contains(Scope::anonymous); };
  const auto finish = [&](bool opensBody) {
    Name name = internalName(statement, insideAnonymous(), opensBody);
    if (!name.name.isEmpty()) {
      name.line = SourceText::lineAt(code, statementStart);
      names.append(name);
    }
    statement.clear();
    statementStart = -1;
    parentheses = 0;
  };

  qsizetype i = 0;
  while (i < code.size()) {
    const QChar c = code[i];
    // Preprocessor lines, with their continuations.
    if (c == QLatin1Char('#') &&
        QStringView(code)
            .mid(code.lastIndexOf(QLatin1Char('\n'), i - 1) + 1, i - code.lastIndexOf(QLatin1Char('\n'), i - 1) - 1)
            .trimmed()
            .isEmpty()) {
      qsizetype end = i;
      // A line that ends in a backslash continues, so the loop moves on to the next line break;
      // with none left, the scan jumps to the end of the text.
      do {
        end = code.indexOf(QLatin1Char('\n'), end + 1);
      } while (end > 0 && code[end - 1] == QLatin1Char('\\'));
      i = end < 0 ? code.size() : end + 1;
      continue;
    }
    // Until the matching brace only nesting is followed: names declared inside do not reach
    // namespace scope.
    if (!scopes.isEmpty() && scopes.last() == Scope::block) {
      if (c == QLatin1Char('{')) scopes.append(Scope::block);
      if (c == QLatin1Char('}')) scopes.removeLast();
      ++i;
      continue;
    }
    if (c == QLatin1Char('(')) ++parentheses;
    if (c == QLatin1Char(')') && parentheses > 0) --parentheses;
    if (c == QLatin1Char('{') && parentheses == 0) {
      const QString opening = statement.simplified();
      // What comes before on the line may be a macro's invocation without a semicolon.
      static const QRegularExpression anonymousNamespace(QStringLiteral(R"((?:^|[\s;)}])(?:inline )?namespace$)"));
      // blanked() has replaced the C of `extern "C"` by a space, which is why the pattern expects
      // spaces between the quotes.
      static const QRegularExpression namedNamespace(
          QStringLiteral(R"((?:^|[\s;)}])(?:inline )?namespace [\w:]+$|^extern " *"$)"));
      if (anonymousNamespace.match(opening).hasMatch()) {
        scopes.append(Scope::anonymous);
        statement.clear();
        statementStart = -1;
      } else if (namedNamespace.match(opening).hasMatch()) {
        scopes.append(Scope::named);
        statement.clear();
        statementStart = -1;
      } else {
        // Also reached for `static int x[] = {1, 2};`, which yields x here; the `;` after the
        // closing brace then finishes an empty statement and adds nothing.
        finish(true);
        scopes.append(Scope::block);
      }
    } else if (c == QLatin1Char('}') && parentheses == 0) {
      if (!scopes.isEmpty()) scopes.removeLast();
      statement.clear();
      statementStart = -1;
    } else if (c == QLatin1Char(';') && parentheses == 0) {
      finish(false);
    } else {
      if (statementStart < 0 && !c.isSpace()) statementStart = i;
      statement += c;
    }
    ++i;
  }
  return names;
}

QList<Name> fileScopeUsingDirectives(const QString& source) {
  // No leading blanks are allowed, so a directive is found when it starts in the first column; an
  // indented one, as in a function body, is not.
  static const QRegularExpression directive(QStringLiteral(R"(^using\s+namespace\s+([\w:]+)\s*;)"),
                                            QRegularExpression::MultilineOption);
  // Literal operators (std::chrono_literals, Qt::StringLiterals) mean the same wherever they reach.
  static const QRegularExpression literals(QStringLiteral(R"((^|::)\w*[Ll]iterals$)"));
  const QString code = SourceText::blanked(source);
  QList<Name> result;
  for (auto it = directive.globalMatch(code); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    if (!literals.match(match.captured(1)).hasMatch()) {
      result.append({SourceText::lineAt(code, match.capturedStart()), match.captured(1)});
    }
  }
  return result;
}

QString targetOf(const QString& relativePath, const QStringList& ownLibraries) {
  const QStringList parts = relativePath.split(QLatin1Char('/'));
  if (parts.size() < 2) return {};
  if (relativePath.endsWith(QLatin1String(".h"))) {
    // Of the headers, just those in a test folder get a target: `tests/sync/Fake.h` gives
    // tests/sync, while `tests/Fake.h` has two parts and gives none.
    const bool testFolderHeader = parts[0] == QLatin1String("tests") && parts.size() >= 3 &&
                                  parts[1] != QLatin1String("support") && parts[1] != QLatin1String("structure");
    return testFolderHeader ? QStringLiteral("tests/") + parts[1] : QString();
  }
  if (!relativePath.endsWith(QLatin1String(".cpp"))) return {};
  if (parts[0] == QLatin1String("src")) {
    if (relativePath == QLatin1String("src/app/main.cpp")) return {};
    // Tested before the libraries, so a views folder inside a library still counts as views.
    if (parts.contains(QStringLiteral("views"))) return QStringLiteral("views");
    for (const QString& library : ownLibraries) {
      // The closing slash keeps a library `net` from claiming `src/network/`; the first match in
      // the list wins.
      if (relativePath.startsWith(QStringLiteral("src/") + library + QLatin1Char('/'))) return library;
    }
    return QStringLiteral("core");
  }
  if (parts[0] == QLatin1String("tests")) {
    if (parts.size() < 3 || relativePath.startsWith(QLatin1String("tests/support/crash_writer/"))) return {};
    return QStringLiteral("tests/") + parts[1];
  }
  if (parts[0] == QLatin1String("bench")) return parts.size() == 2 ? QStringLiteral("bench") : QString();
  return {};
}

}  // namespace UnityNames
