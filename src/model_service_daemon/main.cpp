// TarnwickModelService: answers the application's speech requests over a per-user Unix socket.
// Launched by the application on demand, with no arguments; it ends with the application.

#include "ServiceOperations.h"
#include "base/PerformanceSwitch.h"
#include "model_service/ModelServicePaths.h"
#include "model_service/ModelServiceServer.h"

#include <QDateTime>

#include <csignal>
#include <cstdio>

namespace {
void serviceLog(const QString& message) {
  const QString line = QStringLiteral("[TarnwickModelService] ") +
                       QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + QLatin1Char(' ') + message;
  std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

// Routine lines (listening, what was synthesised, the transcriber's models): only with the
// performance switch, which the service inherits from the application; failures are always written.
void serviceNote(const QString& message) {
  if (PerformanceSwitch::on()) serviceLog(message);
}
}  // namespace

int main() {
  std::setvbuf(stderr, nullptr, _IOLBF, 0);
  std::signal(SIGPIPE, SIG_IGN);

  const auto socket = ModelServicePaths::socketPath();
  if (!socket) {
    serviceLog(socket.error().message);
    return 1;
  }
  ServiceOperations operations(serviceNote);
  ModelServiceServer server([&operations](const ModelServiceRequest& request,
                                          const QByteArray& payload) { return operations.handle(request, payload); },
                            serviceLog);
  if (auto listening = server.listen(*socket); !listening) {
    serviceLog(listening.error().message);
    return 1;
  }
  serviceNote(QStringLiteral("listening socket=%1").arg(*socket));
  server.run();
  serviceNote(QStringLiteral("stopped"));
  return 0;
}
