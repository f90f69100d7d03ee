#pragma once

#include <QString>
#include <QStringList>

// The file an icon theme holds for an icon name, found from any thread by reading the theme's
// own index, but only where whichever file the icon loader chooses draws the same.
namespace ThemeIconFile {
// The SVG file that theme `theme`, looked for under `searchPaths` in their order, has for
// `iconName` in its scalable folders (where it has copies of one file in several, the first);
// empty when it has none, has the name in another format or in another folder, holds two
// different files of that name, or has no index.
QString onlyScalableSvg(const QStringList& searchPaths, const QString& theme, const QString& iconName);
}  // namespace ThemeIconFile
