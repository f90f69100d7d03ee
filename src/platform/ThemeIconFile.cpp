#include "platform/ThemeIconFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <mutex>
#include <optional>

namespace {
struct ThemeFolder {
  QString name;
  bool scalable = false;
};

// The theme's folders as its index.theme lists them ("Directories" and "ScaledDirectories"),
// each with whether its Type is Scalable (the default type is Threshold).
QList<ThemeFolder> readIndex(const QString& indexPath) {
  QFile file(indexPath);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  QStringList listed;
  QHash<QString, QString> types;
  QString section;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    if (line.startsWith(u'[') && line.endsWith(u']')) {
      section = line.mid(1, line.size() - 2);
      continue;
    }
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0) continue;
    const QString key = line.left(equals).trimmed();
    const QString value = line.mid(equals + 1).trimmed();
    if (section == QLatin1String("Icon Theme") &&
        (key == QLatin1String("Directories") || key == QLatin1String("ScaledDirectories"))) {
      for (const QString& folder : value.split(u',', Qt::SkipEmptyParts)) listed.append(folder.trimmed());
    } else if (key == QLatin1String("Type")) {
      types.insert(section, value);
    }
  }
  QList<ThemeFolder> folders;
  folders.reserve(listed.size());
  for (const QString& folder : listed) {
    folders.append({folder, types.value(folder).compare(QLatin1String("Scalable"), Qt::CaseInsensitive) == 0});
  }
  return folders;
}

struct Theme {
  QStringList roots;  // every <search path>/<theme> folder, in search order
  QList<ThemeFolder> folders;
};

// Read once per search paths and theme: the index does not change while the program runs.
Theme theme(const QStringList& searchPaths, const QString& name) {
  static std::mutex lock;
  static QHash<QString, Theme> read;
  const QString key = searchPaths.join(u'\n') + u'\n' + name;
  std::lock_guard guard(lock);
  if (const auto found = read.constFind(key); found != read.cend()) return *found;
  Theme made;
  for (const QString& path : searchPaths) {
    const QString root = QDir(path).filePath(name);
    if (!QFileInfo(root).isDir()) continue;
    made.roots.append(root);
    // The first index found is the theme's, as the loader reads it.
    if (made.folders.isEmpty()) made.folders = readIndex(QDir(root).filePath(QStringLiteral("index.theme")));
  }
  read.insert(key, made);
  return made;
}
}  // namespace

namespace ThemeIconFile {
QString onlyScalableSvg(const QStringList& searchPaths, const QString& themeName, const QString& iconName) {
  if (iconName.isEmpty() || iconName.contains(u'/')) return {};
  const Theme found = theme(searchPaths, themeName);
  QStringList files;
  for (const QString& root : found.roots) {
    for (const ThemeFolder& folder : found.folders) {
      const QString base = root + u'/' + folder.name + u'/' + iconName;
      for (const char* suffix : {".png", ".svg", ".xpm"}) {
        const QString path = base + QLatin1String(suffix);
        if (!QFileInfo::exists(path)) continue;
        if (!folder.scalable || !path.endsWith(QLatin1String(".svg"))) return {};
        files.append(path);
      }
    }
  }
  if (files.isEmpty()) return {};
  // Copies of one file in several folders (a theme's legacy names) draw the same whichever the
  // loader picks.
  const auto contents = [](const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? std::optional<QByteArray>(file.readAll()) : std::nullopt;
  };
  const std::optional<QByteArray> first = contents(files.first());
  for (qsizetype i = 1; i < files.size(); ++i) {
    if (!first || contents(files.at(i)) != first) return {};
  }
  return files.first();
}
}  // namespace ThemeIconFile
