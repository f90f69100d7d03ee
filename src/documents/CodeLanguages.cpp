/*
 * Decides which file extensions open as code and turns an extension into a language name. Both
 * lookups lower-case their input, so "PY" and "py" give the same result, and entries in either
 * table must be lower case to be found. The names also choose the colouring rules: CodeHighlighter
 * compares them exactly, so a changed spelling here would silently drop a language to the shared
 * rules.
 */
#include "documents/CodeLanguages.h"

#include <QHash>

namespace CodeLanguages {

const QSet<QString>& codeFileExtensions() {
  static const QSet<QString> extensions = {
      QStringLiteral("c"),    QStringLiteral("cc"),  QStringLiteral("cpp"),   QStringLiteral("cs"),
      QStringLiteral("css"),  QStringLiteral("go"),  QStringLiteral("h"),     QStringLiteral("hpp"),
      QStringLiteral("java"), QStringLiteral("js"),  QStringLiteral("jsx"),   QStringLiteral("json"),
      QStringLiteral("kt"),   QStringLiteral("kts"), QStringLiteral("m"),     QStringLiteral("mm"),
      QStringLiteral("php"),  QStringLiteral("py"),  QStringLiteral("rb"),    QStringLiteral("rs"),
      QStringLiteral("sh"),   QStringLiteral("sql"), QStringLiteral("swift"), QStringLiteral("toml"),
      QStringLiteral("ts"),   QStringLiteral("tsx"), QStringLiteral("xml"),   QStringLiteral("yaml"),
      QStringLiteral("yml"),
  };
  return extensions;
}

bool isCodeExtension(const QString& extension) { return codeFileExtensions().contains(extension.toLower()); }

QString languageName(const QString& extension) {
  static const QHash<QString, QString> names = {
      {QStringLiteral("py"), QStringLiteral("Python")},      {QStringLiteral("js"), QStringLiteral("JavaScript")},
      {QStringLiteral("jsx"), QStringLiteral("JavaScript")}, {QStringLiteral("ts"), QStringLiteral("TypeScript")},
      {QStringLiteral("tsx"), QStringLiteral("TypeScript")}, {QStringLiteral("rs"), QStringLiteral("Rust")},
      {QStringLiteral("rb"), QStringLiteral("Ruby")},        {QStringLiteral("sh"), QStringLiteral("Shell")},
      {QStringLiteral("yml"), QStringLiteral("YAML")},       {QStringLiteral("yaml"), QStringLiteral("YAML")},
      {QStringLiteral("swift"), QStringLiteral("Swift")},
  };
  const QString lower = extension.toLower();
  // An extension without an entry becomes its own name in upper case: "go" gives "GO". SQL depends
  // on this, as "sql" has no entry yet must come out as "SQL" to get its "--" comment marker.
  return names.value(lower, lower.toUpper());
}

}  // namespace CodeLanguages
