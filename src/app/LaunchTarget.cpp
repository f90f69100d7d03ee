#include "app/LaunchTarget.h"

std::optional<QString> launchTarget(const QStringList& arguments) {
  for (const QString& argument : arguments) {
    if (argument.startsWith(QLatin1Char('-'))) continue;
    if (!argument.trimmed().isEmpty()) return argument.trimmed();
  }
  const QString fromEnvironment = qEnvironmentVariable("TARNWICK_LAUNCH_TARGET").trimmed();
  if (!fromEnvironment.isEmpty()) return fromEnvironment;
  return std::nullopt;
}
