#include "narration/ContinuousNarrationLeases.h"

#include "model_service/TarnwickModelServiceClient.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {
class ModelServiceLeases final : public ContinuousNarrationLeases {
 public:
  void setKokoroActive(bool active) override {
    post([active] { return TarnwickModelServiceClient::shared().setKokoroContinuousActive(active); });
  }
  void setSupertonicActive(bool active) override {
    post([active] { return TarnwickModelServiceClient::shared().setSupertonicContinuousActive(active); });
  }

 private:
  // Started on the next turn, so the caller never waits on the service's socket; the task runs on
  // by itself once its handle is dropped.
  template <typename Start>
  static void post(Start start) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [start] { QCoro::Task<> notice = start(); }, Qt::QueuedConnection);
  }
};
}  // namespace

std::unique_ptr<ContinuousNarrationLeases> ContinuousNarrationLeases::modelService() {
  return std::make_unique<ModelServiceLeases>();
}
