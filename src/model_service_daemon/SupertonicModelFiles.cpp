/*
 * Records on disk which local voice speaks for each voice style. write checks the style and looks
 * up every voice first, and only then writes the style's file and the manifest through writeJson,
 * so a failed lookup leaves the disk untouched. Each call rewrites the whole manifest but only the
 * one style's file.
 */
#include "SupertonicModelFiles.h"

#include "model_service/ModelServicePaths.h"
#include "platform/speech/LocalVoices.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace SupertonicModelFiles {
namespace {
// Both lookups use English, so the recorded names are Flite voices, as the engine entries say.
const QString language = QStringLiteral("en");

Result<void> writeJson(const QString& path, const QJsonObject& content) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    return fail(QStringLiteral("Could not create the folder %1").arg(QFileInfo(path).absolutePath()));
  }
  // QSaveFile replaces the target only on commit. The checks run in order, so a failed open or a
  // short write never reaches commit and the old file stays as it was.
  QSaveFile file(path);
  const QByteArray bytes = QJsonDocument(content).toJson(QJsonDocument::Indented);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    return fail(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
  }
  return {};
}
}  // namespace

Result<void> write(const QString& style) {
  const auto stylePath = ModelServicePaths::supertonicVoiceStylePath(style);
  const auto styleVoice = LocalVoices::forStyle(style, language);
  if (!stylePath || !styleVoice) return fail(QStringLiteral("Unknown voice style: %1").arg(style));

  QJsonObject voices;
  for (const QString& each : ModelServicePaths::supertonicVoiceStyles()) {
    const auto voice = LocalVoices::forStyle(each, language);
    if (!voice) return std::unexpected(voice.error());
    voices.insert(each, voice->name);
  }
  // What speaks: Flite in English; text in another language goes to espeak-ng.
  const QJsonObject manifest{{QStringLiteral("engine"), QStringLiteral("flite")},
                             {QStringLiteral("otherLanguages"), QStringLiteral("espeak-ng")},
                             {QStringLiteral("model"), QStringLiteral("supertonic-3")},
                             {QStringLiteral("language"), language},
                             {QStringLiteral("voices"), voices}};
  const QJsonObject styleFile{{QStringLiteral("style"), style},
                              {QStringLiteral("engine"), QStringLiteral("flite")},
                              {QStringLiteral("voice"), styleVoice->name}};
  // The style first: a manifest without its style would read as a model missing only that voice.
  if (auto written = writeJson(*stylePath, styleFile); !written) return written;
  // If this fails, the style's file already written stays; a later successful call replaces both.
  return writeJson(ModelServicePaths::supertonicManifestPath(), manifest);
}

}  // namespace SupertonicModelFiles
