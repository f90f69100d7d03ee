#pragma once

#include <QString>

// Where the program's own helper files sit (the model service executable, the web engine's
// library): beside the executable in a build tree, in `lib/tarnwick/` beside `bin/` once installed
// (`cmake --install`, the package). Both are found from the executable's own folder, so an
// installed tree runs from any prefix and no path of the build is kept in the program.
namespace ProgramFiles {
// The installed folder of the helper files, relative to the executable's folder.
inline constexpr const char* installedFolder = "../lib/tarnwick";

// The helper file `name` for the executable in `executableFolder`: the one beside it when that
// exists, else the installed one when that exists, else none (empty).
QString locate(const QString& executableFolder, const QString& name);

// Every place `locate` looks, in order (for a message that says where the file was looked for).
QStringList candidates(const QString& executableFolder, const QString& name);
}  // namespace ProgramFiles
