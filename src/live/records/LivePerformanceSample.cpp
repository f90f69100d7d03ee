/*
 * Converts one performance sample to and from a flat JSON object. Writing checks the
 * floating-point measurements first and gives no object if one is unusable. Reading fills a
 * default sample in a fixed order, so the first key that is missing or has the wrong type decides
 * the error returned. Integers and numbers are read through small tables of keys and members, the
 * other fields one by one.
 */
#include "live/records/LivePerformanceSample.h"

#include "base/InternetDateTime.h"
#include "base/JsonFields.h"

#include <cmath>

Result<QJsonObject> LivePerformanceSample::toJson() const {
  // Qt writes NaN and infinity as null, which is not a number when read back. A new double field
  // has to be added to this list as well.
  for (const double measured : {processCPUPercent, residentMemoryMB, systemLoadOneMinute, lastDecodeMs}) {
    if (!std::isfinite(measured)) return fail(QStringLiteral("A performance measurement is not a finite number."));
  }
  return QJsonObject{
      {QStringLiteral("timestamp"), InternetDateTime::toText(timestamp)},
      {QStringLiteral("elapsedMs"), elapsedMs},
      {QStringLiteral("processCPUPercent"), processCPUPercent},
      {QStringLiteral("residentMemoryMB"), residentMemoryMB},
      {QStringLiteral("systemLoadOneMinute"), systemLoadOneMinute},
      {QStringLiteral("thermalState"), thermalState},
      {QStringLiteral("pendingChunks"), pendingChunks},
      {QStringLiteral("pendingFrames"), pendingFrames},
      {QStringLiteral("lastDecodeMs"), lastDecodeMs},
      {QStringLiteral("microphoneEnabled"), microphoneEnabled},
      {QStringLiteral("systemAudioEnabled"), systemAudioEnabled},
  };
}

Result<LivePerformanceSample> LivePerformanceSample::fromJson(const QJsonValue& value) {
  if (!value.isObject()) return fail(QStringLiteral("A performance sample must be a JSON object."));
  const QJsonObject object = value.toObject();
  LivePerformanceSample sample;
  const auto timestamp = JsonFields::requireInternetDate(object, QStringLiteral("timestamp"));
  if (!timestamp) return std::unexpected(timestamp.error());
  sample.timestamp = *timestamp;
  // Pairs a key with the member it fills. The pointers lead into the local sample, which outlives
  // the loop.
  struct IntegerField {
    const char* key;
    qint64* field;
  };
  // The key and the member in a row must belong together: all three members have the same type, so
  // the compiler would not notice a mix-up.
  for (const IntegerField& item :
       {IntegerField{"elapsedMs", &sample.elapsedMs}, IntegerField{"pendingChunks", &sample.pendingChunks},
        IntegerField{"pendingFrames", &sample.pendingFrames}}) {
    const auto read = JsonFields::requireInteger(object, QLatin1String(item.key));
    if (!read) return std::unexpected(read.error());
    *item.field = *read;
  }
  // A second table is needed because these members are doubles and go through requireNumber
  // instead of requireInteger.
  struct NumberField {
    const char* key;
    double* field;
  };
  for (const NumberField& item : {NumberField{"processCPUPercent", &sample.processCPUPercent},
                                  NumberField{"residentMemoryMB", &sample.residentMemoryMB},
                                  NumberField{"systemLoadOneMinute", &sample.systemLoadOneMinute},
                                  NumberField{"lastDecodeMs", &sample.lastDecodeMs}}) {
    const auto read = JsonFields::requireNumber(object, QLatin1String(item.key));
    if (!read) return std::unexpected(read.error());
    *item.field = *read;
  }
  // The text is kept as read; it is not compared with the known states.
  const auto thermal = JsonFields::requireString(object, QStringLiteral("thermalState"));
  if (!thermal) return std::unexpected(thermal.error());
  sample.thermalState = *thermal;
  const auto microphone = JsonFields::requireBool(object, QStringLiteral("microphoneEnabled"));
  if (!microphone) return std::unexpected(microphone.error());
  sample.microphoneEnabled = *microphone;
  const auto systemAudio = JsonFields::requireBool(object, QStringLiteral("systemAudioEnabled"));
  if (!systemAudio) return std::unexpected(systemAudio.error());
  sample.systemAudioEnabled = *systemAudio;
  // Reached only when every key was read, so a default value never stands in for a missing one.
  return sample;
}
