/*
 * Converts a session manifest to and from JSON. Reading takes the keys in a fixed order and
 * returns the first error, so a manifest comes back complete or not at all. The optional keys may
 * be absent, and an audio file name that is not plain is dropped without failing the rest. Status
 * is stored as text and mapped back to its enum value.
 */
#include "live/records/LiveSessionManifest.h"

#include "base/InternetDateTime.h"
#include "base/JsonFields.h"

QJsonObject LiveSessionManifest::toJson() const {
  QJsonObject object{
      {QStringLiteral("id"), id},
      {QStringLiteral("documentTitle"), documentTitle},
      {QStringLiteral("documentSource"), documentSource},
      {QStringLiteral("startedAt"), InternetDateTime::toText(startedAt)},
      {QStringLiteral("lastHeartbeatAt"), InternetDateTime::toText(lastHeartbeatAt)},
      {QStringLiteral("durationMs"), durationMs},
      {QStringLiteral("status"), storedText(status)},
  };
  // Optional members without a value are left out rather than written as null, so reading the
  // object back leaves them unset again.
  if (stoppedAt) object.insert(QStringLiteral("stoppedAt"), InternetDateTime::toText(*stoppedAt));
  if (audioFile) object.insert(QStringLiteral("audioFile"), *audioFile);
  if (importedAudioPath) object.insert(QStringLiteral("importedAudioPath"), *importedAudioPath);
  return object;
}

Result<LiveSessionManifest> LiveSessionManifest::fromJson(const QJsonValue& value) {
  if (!value.isObject()) return fail(QStringLiteral("A session manifest must be a JSON object."));
  const QJsonObject object = value.toObject();
  LiveSessionManifest manifest;

  const auto id = JsonFields::requireString(object, QStringLiteral("id"));
  if (!id) return std::unexpected(id.error());
  manifest.id = *id;
  const auto title = JsonFields::requireString(object, QStringLiteral("documentTitle"));
  if (!title) return std::unexpected(title.error());
  manifest.documentTitle = *title;
  const auto source = JsonFields::requireString(object, QStringLiteral("documentSource"));
  if (!source) return std::unexpected(source.error());
  manifest.documentSource = *source;
  const auto startedAt = JsonFields::requireInternetDate(object, QStringLiteral("startedAt"));
  if (!startedAt) return std::unexpected(startedAt.error());
  manifest.startedAt = *startedAt;
  const auto heartbeat = JsonFields::requireInternetDate(object, QStringLiteral("lastHeartbeatAt"));
  if (!heartbeat) return std::unexpected(heartbeat.error());
  manifest.lastHeartbeatAt = *heartbeat;
  // Only absence is forgiven: a stoppedAt that is present but not a valid date fails the whole
  // manifest. The other two optional keys treat a wrong type the same way.
  if (!JsonFields::absent(object, QStringLiteral("stoppedAt"))) {
    const auto stoppedAt = JsonFields::requireInternetDate(object, QStringLiteral("stoppedAt"));
    if (!stoppedAt) return std::unexpected(stoppedAt.error());
    manifest.stoppedAt = *stoppedAt;
  }
  const auto duration = JsonFields::requireInteger(object, QStringLiteral("durationMs"));
  if (!duration) return std::unexpected(duration.error());
  manifest.durationMs = *duration;
  const auto statusText = JsonFields::requireString(object, QStringLiteral("status"));
  if (!statusText) return std::unexpected(statusText.error());
  // Text that matches no known status is an error, not a default, and the message quotes it.
  const auto status = fromStoredText<Status>(*statusText);
  if (!status) return fail(QStringLiteral("The session status \"%1\" is not known.").arg(*statusText));
  manifest.status = *status;
  if (!JsonFields::absent(object, QStringLiteral("audioFile"))) {
    const auto audioFile = JsonFields::requireString(object, QStringLiteral("audioFile"));
    if (!audioFile) return std::unexpected(audioFile.error());
    // "a.wav" is kept, while "../a.wav" leaves audioFile unset and the manifest still loads,
    // looking the same as one that names no audio file.
    if (isPlainFileName(*audioFile)) manifest.audioFile = *audioFile;
  }
  if (!JsonFields::absent(object, QStringLiteral("importedAudioPath"))) {
    const auto imported = JsonFields::requireString(object, QStringLiteral("importedAudioPath"));
    if (!imported) return std::unexpected(imported.error());
    manifest.importedAudioPath = *imported;
  }
  return manifest;
}

bool LiveSessionManifest::isPlainFileName(const QString& name) {
  // The name must be a single path component. A slash would lead into another folder, "." and ".."
  // name folders, and a null character would end the path early in system calls. Only the exact
  // names "." and ".." are refused, so "a..b.wav" passes.
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}
