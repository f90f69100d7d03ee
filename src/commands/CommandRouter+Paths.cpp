/*
 * Completes the path after "open" from the file system, read anew at each call. pathSuggestions
 * has completionBase split the typed text into a folder to list and a filter for names, keeps
 * folders and files of accepted kinds, sorts them, and has displayPath write each in the style the
 * user typed. The listing is one level deep and bounded. An empty result lets
 * CommandRouter::suggestions go on to its other matches.
 */
#include "commands/CommandRouter.h"

#include "documents/DocumentIdentity.h"
#include "workspaces/QuickOpenLibrary.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {
// Only this many entries of a folder are looked at per keystroke, whatever the folder holds.
constexpr int pathCompletionEntryLimit = 160;

// "a*.pd?" becomes "^a.*\.pd.$": anchored at both ends, with other characters escaped so that the
// dot is a plain dot. Case counts, so pathSuggestions lower-cases both pattern and name.
QRegularExpression pathWildcardExpression(const QString& pattern) {
  QString expression = QStringLiteral("^");
  for (const QChar c : pattern) {
    if (c == u'*') {
      expression += QStringLiteral(".*");
    } else if (c == u'?') {
      expression += u'.';
    } else {
      expression += QRegularExpression::escape(QString(c));
    }
  }
  expression += u'$';
  return QRegularExpression(
      expression, QRegularExpression::DotMatchesEverythingOption | QRegularExpression::UseUnicodePropertiesOption);
}

// "/" for the root, which has no name of its own.
QString pathFolderName(const QString& folder) {
  const QString name = QFileInfo(folder).fileName();
  return name.isEmpty() ? QStringLiteral("/") : name;
}

struct PathCandidate {
  QString name;
  QString path;
  bool isDirectory = false;
};
}  // namespace

bool CommandRouter::wildcardMatches(const QString& pattern, const QString& name) {
  return pathWildcardExpression(pattern).match(name).hasMatch();
}

QRegularExpression CommandRouter::wildcardExpression(const QString& pattern) { return pathWildcardExpression(pattern); }

CommandRouter::CompletionBase CommandRouter::completionBase(const QString& token) {
  // The launch folder, "~" and relative paths follow the one rule the opener uses.
  if (token.isEmpty() || token.endsWith(u'/')) {
    return {DocumentIdentity::standardizedPath(token.isEmpty() ? QStringLiteral(".") : token), QString()};
  }
  // A bare "~" is looked up as an entry of its parent: for /home/ann the folder is /home and the
  // filter "ann", so the home folder itself can be a row.
  if (token == u"~") {
    const QString home = DocumentIdentity::standardizedPath(token);
    return {QFileInfo(home).absolutePath(), QFileInfo(home).fileName()};
  }
  // "docs/re" gives the folder part "docs/" and the filter "re"; for "re" alone lastIndexOf
  // answers -1, so the folder part is empty, "." stands in for it and the whole token is the
  // filter.
  const qsizetype slash = token.lastIndexOf(u'/');
  const QString folderPart = token.left(slash + 1);
  return {DocumentIdentity::standardizedPath(folderPart.isEmpty() ? QStringLiteral(".") : folderPart),
          token.mid(slash + 1)};
}

QString CommandRouter::displayPath(const QString& entryPath, const QString& typedToken, bool isDirectory) {
  const QString suffix = isDirectory ? QStringLiteral("/") : QString();
  const QString entry = QDir::cleanPath(entryPath);
  if (typedToken == u"~" || typedToken.startsWith(u"~/")) {
    QString home = QDir::cleanPath(QDir::homePath());
    // With "/" as home this leaves an empty string, so that the test below still holds for an
    // entry such as /etc.
    if (home.endsWith(u'/')) home.chop(1);
    // Inside the home folder only: "/home/ann" is no prefix of "/home/anna".
    if (entry == home || entry.startsWith(home + u'/')) return u'~' + entry.mid(home.size()) + suffix;
  }
  if (typedToken.startsWith(u'/')) return entry + suffix;
  const QString folderPart = typedToken.endsWith(u'/') ? typedToken : typedToken.left(typedToken.lastIndexOf(u'/') + 1);
  return folderPart + QFileInfo(entry).fileName() + suffix;
}

// Works on the whole argument, spaces included, since apply() replaces all of it; the quotes it
// puts around such a path are taken off first.
QList<CommandPaletteItem> CommandRouter::pathSuggestions(const CommandSuggestionContext& context, int limit) {
  const QString token = withoutEnclosingQuotes(context.argumentText.trimmed());
  if (token.startsWith(u"http://", Qt::CaseInsensitive) || token.startsWith(u"https://", Qt::CaseInsensitive)) {
    return {};
  }
  if (limit <= 0) return {};

  const CompletionBase base = completionBase(token);
  if (!QFileInfo(base.folder).isDir()) return {};
  const bool wildcard = base.nameFilter.contains(u'*') || base.nameFilter.contains(u'?');
  const QRegularExpression pattern =
      wildcard ? pathWildcardExpression(base.nameFilter.toLower()) : QRegularExpression();
  const QSet<QString> accepted = QuickOpenLibrary::acceptedExtensions();

  // One level, in the order the file system gives; without QDir::Hidden no dot entries, and
  // System keeps sockets and dangling links in the count of entries looked at.
  QDirIterator listing(base.folder, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
  QList<PathCandidate> kept;
  // Entries the filter turns away count too, so in a larger folder matches beyond the first 160
  // are not found.
  for (int examined = 0; examined < pathCompletionEntryLimit && listing.hasNext(); ++examined) {
    const QString path = listing.next();
    const QFileInfo info = listing.fileInfo();
    const QString name = info.fileName();
    if (!base.nameFilter.isEmpty()) {
      const bool matches =
          wildcard ? pattern.match(name.toLower()).hasMatch() : name.contains(base.nameFilter, Qt::CaseInsensitive);
      if (!matches) continue;
    }
    // A link is neither folder nor file here: it is never followed.
    if (info.isSymLink()) continue;
    // isDir() and isFile() look through a link to its target, so the link test above has to come
    // first.
    if (info.isDir()) {
      kept.append({name, path, true});
    } else if (info.isFile() && accepted.contains(info.suffix().toLower())) {
      kept.append({name, path, false});
    }
  }

  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(kept.begin(), kept.end(), [&](const PathCandidate& a, const PathCandidate& b) {
    if (a.isDirectory != b.isDirectory) return a.isDirectory;
    return collator.compare(a.name, b.name) < 0;
  });

  const QString folderName = pathFolderName(base.folder);
  QList<CommandPaletteItem> rows;
  for (const PathCandidate& candidate : kept.mid(0, limit)) {
    CommandPaletteItem row;
    row.key = candidate.name + (candidate.isDirectory ? QStringLiteral("/") : QString());
    row.description = candidate.isDirectory ? QStringLiteral("Browse folder · ") + folderName
                                            : QStringLiteral("Open ") + QFileInfo(candidate.name).suffix().toUpper() +
                                                  QStringLiteral(" file · ") + folderName;
    // A folder's text ends in "/" and gets no trailing space, so choosing it makes the next
    // completion list what it holds.
    row.insertionText = displayPath(candidate.path, token, candidate.isDirectory);
    row.replacesCurrentToken = true;
    rows.append(std::move(row));
  }
  return rows;
}
