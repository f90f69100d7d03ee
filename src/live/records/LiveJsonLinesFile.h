#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QJsonObject>
#include <QString>

#include <memory>

// A JSON Lines log of a live session, kept open and only appended to. Each record goes out with
// its line feed in one write, so a failed write can never glue the next record onto it; after a
// failure the next record starts on a fresh line, and readers skip the broken one. The first
// failure of a file is logged, later ones are not, and the session goes on.
class LiveJsonLinesFile {
 public:
  // `name` identifies the file in the log.
  LiveJsonLinesFile(std::unique_ptr<QIODevice> device, QString name);
  ~LiveJsonLinesFile();
  LiveJsonLinesFile(const LiveJsonLinesFile&) = delete;
  LiveJsonLinesFile& operator=(const LiveJsonLinesFile&) = delete;

  // Whether the record reached the device whole.
  bool append(const QJsonObject& record);
  // Whether any record failed to reach the device whole.
  bool hasFailed() const { return failed_; }
  void close();

 private:
  std::unique_ptr<QIODevice> device_;
  QString name_;
  bool lineBroken_ = false;  // the last write failed, maybe half way
  bool failed_ = false;  // some write failed; only the first is logged
};
