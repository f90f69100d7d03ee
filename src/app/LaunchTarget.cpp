#include "app/LaunchTarget.h"

#include "app/CommandLine.h"

#include "documents/AppURL.h"
#include "documents/DocumentIdentity.h"

std::optional<QString> launchTarget(const QStringList& arguments) {
  const QString fromEnvironment = qEnvironmentVariable("TARNWICK_LAUNCH_TARGET").trimmed();
  if (!fromEnvironment.isEmpty()) return fromEnvironment;
  // Options are Qt's and ours, and never name a document; nor does the value of one of Qt's.
  return CommandLine::parse(arguments).target;
}

QString absoluteLaunchTarget(const QString& target) {
  if (target.isEmpty() || urlScheme(target)) return target;
  return DocumentIdentity::standardizedPath(target);
}
