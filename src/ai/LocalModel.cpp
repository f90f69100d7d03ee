#include "ai/LocalModel.h"

const QString UnavailableLocalModel::reason = QStringLiteral("The on-device model is not available on this system.");

QCoro::Task<Result<QString>> UnavailableLocalModel::respond(QString, QString) { co_return fail(reason); }

LocalModel& LocalModel::system() {
  static UnavailableLocalModel model;
  return model;
}
