#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the user asked to open when starting the program: the first command-line argument that
// is not an option (arguments without the program name), else TARNWICK_LAUNCH_TARGET. Blank
// texts count as none. The text is handed on as given; opening it reports what cannot be opened.
std::optional<QString> launchTarget(const QStringList& arguments);
