/*
 * Turns the configured voice into a style name and uses that same name to look for the style file
 * and to warm the model service, so both concern the same style.
 */
#include "narration/synthesis/SupertonicModel.h"

#include "model_service/ModelServicePaths.h"
#include "model_service/TarnwickModelServiceClient.h"

#include <QFileInfo>

// For example, " f2 " gives "F2", while a blank or unlisted voice gives "M1".
QString supertonicVoiceStyle(const QString& configuredVoice) {
  const QString style = configuredVoice.trimmed().toUpper();
  return ModelServicePaths::supertonicVoiceStyles().contains(style) ? style : QStringLiteral("M1");
}

bool supertonicModelInstalled() { return QFileInfo::exists(ModelServicePaths::supertonicManifestPath()); }

bool supertonicVoiceStyleInstalled(const QString& configuredVoice) {
  const auto file = ModelServicePaths::supertonicVoiceStylePath(supertonicVoiceStyle(configuredVoice));
  return file && QFileInfo::exists(*file);
}

QCoro::Task<ClientResult<void>> prepareSupertonicVoice(QString configuredVoice, TarnwickModelServiceClient* client) {
  auto& service = client ? *client : TarnwickModelServiceClient::shared();
  auto warming = service.warmSupertonic(supertonicVoiceStyle(configuredVoice));
  co_return co_await warming;
}
