#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The build compiles the sources of a target in unity batches: several .cpp files included into one
// unit. Two sources of one target that both define the same file-local name then clash, or worse,
// one silently picks up the other's overload. These checks find such names without a compiler.
namespace UnityNames {

struct Name {
  int line = 0;
  QString name;
  // What a type alias names (`QList<QStringList>`), as written with single spaces: several
  // sources may declare one alias of one type. Empty for every other kind of name.
  QString aliasOf = {};
};

// The names a source defines at file scope that a second source of its batch may not define again:
// everything declared at the outer level of an anonymous namespace, every type and type alias of a
// namespace, `static` functions and variables outside classes and functions, `const` and
// `constexpr` variables of a namespace (internal unless `extern` or `inline`), and macros it
// defines and never undefines. Comments, literals and operator overloads are left out.
QList<Name> fileLocalNames(const QString& source);

// `using namespace X;` at file scope, other than the standard literal namespaces: in a batch it
// reaches into every source after it.
QList<Name> fileScopeUsingDirectives(const QString& source);

// The build target a source belongs to ("core", "views", "tests/app", …), by its path from the
// tree's root and the folders under src/ that build libraries of their own (as the build lists
// them): names must differ among the sources of one target only. A test folder's own headers
// count with its sources. Empty for any other header and for a source that is a unit of its own.
QString targetOf(const QString& relativePath, const QStringList& ownLibraries);

}  // namespace UnityNames
