#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the user asked to open when starting the program: TARNWICK_LAUNCH_TARGET when it is not
// blank, else the first command-line argument that is not an option or the value of one of Qt's
// options (arguments without the program name; see CommandLine). Trimmed; blank texts count as
// none. Whether it can be opened is decided when it is routed.
std::optional<QString> launchTarget(const QStringList& arguments);

// A target as another process, started elsewhere, must read it: a path made absolute from the
// folder this start was launched in ("~" expanded); a URL as it stands.
QString absoluteLaunchTarget(const QString& target);
