/*
 * Builds the socket's name from protocol version and user id, separating users' services.
 */
#include "model_service/TarnwickModelServiceProtocol.h"

#include <unistd.h>

QString TarnwickModelServiceProtocol::socketFileName() {
  return QStringLiteral("tarnwick-model-service-v%1-%2.sock").arg(version).arg(static_cast<qulonglong>(getuid()));
}
