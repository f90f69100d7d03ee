#pragma once

#include "base/Error.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

// One timed piece of a live transcript, fixed once made. Identity is the id; equality compares
// every field. Its JSON object ("id", "startMs", "endMs", "text", all required) is one line of
// a session's transcript.jsonl.
class LiveTranscriptSegment {
 public:
  LiveTranscriptSegment(const QUuid& id, qint64 startMs, qint64 endMs, const QString& text)
      : id_(id), startMs_(startMs), endMs_(endMs), text_(text) {}

  const QUuid& id() const { return id_; }
  qint64 startMs() const { return startMs_; }
  qint64 endMs() const { return endMs_; }
  const QString& text() const { return text_; }

  QJsonObject toJson() const;
  static Result<LiveTranscriptSegment> fromJson(const QJsonValue& value);

  bool operator==(const LiveTranscriptSegment&) const = default;

 private:
  QUuid id_;
  qint64 startMs_ = 0;
  qint64 endMs_ = 0;
  QString text_;
};
