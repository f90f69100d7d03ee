#pragma once

#include "ai/AgentProviderConfig.h"

#include <QMap>
#include <QString>

// The client of the cloud language-model providers. Main thread only.
class AgentClient {
 public:
  // The model name of the on-device provider.
  static const QString onDeviceModel;

  // The settings file as a map; empty when it is missing or not UTF-8. Read anew at each call.
  static QMap<QString, QString> readSettingsFile();

  // The provider, key and model in effect for a request that names no model. The environment
  // wins over the settings file, the file over the defaults; a variable that is set hides the
  // file even when empty.
  static AgentProviderConfig providerConfig();
  // The configuration for a caller that names its model: the provider follows from the name.
  static AgentProviderConfig providerConfig(const QString& model);
};
