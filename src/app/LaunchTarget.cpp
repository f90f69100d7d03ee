#include "app/LaunchTarget.h"

#include "documents/AppURL.h"
#include "documents/DocumentIdentity.h"

std::optional<QString> launchTarget(const QStringList& arguments) {
  const QString fromEnvironment = qEnvironmentVariable("TARNWICK_LAUNCH_TARGET").trimmed();
  if (!fromEnvironment.isEmpty()) return fromEnvironment;
  for (const QString& argument : arguments) {
    // Options are Qt's and ours; they never name a document.
    if (argument.startsWith(QLatin1Char('-'))) continue;
    if (!argument.trimmed().isEmpty()) return argument.trimmed();
  }
  return std::nullopt;
}

QString absoluteLaunchTarget(const QString& target) {
  if (target.isEmpty() || urlScheme(target)) return target;
  return DocumentIdentity::standardizedPath(target);
}
