/*
 * Writes records to a device it owns, carrying from one append to the next whether the last line
 * went out whole.
 */
#include "live/records/LiveJsonLinesFile.h"

#include "live/records/LiveSessionLog.h"

#include <QJsonDocument>

LiveJsonLinesFile::LiveJsonLinesFile(std::unique_ptr<QIODevice> device, QString name)
    : device_(std::move(device)), name_(std::move(name)) {}

LiveJsonLinesFile::~LiveJsonLinesFile() { close(); }

bool LiveJsonLinesFile::append(const QJsonObject& record) {
  if (!device_ || !device_->isOpen()) return false;
  QByteArray line;
  // Ends the partial line left by a failed write; if none of it was written, this only adds an
  // empty line.
  if (lineBroken_) line.append('\n');
  line.append(QJsonDocument(record).toJson(QJsonDocument::Compact));
  line.append('\n');
  const qint64 written = device_->write(line);
  // Catches both an error (-1) and a short count.
  lineBroken_ = written != line.size();
  if (lineBroken_ && !failed_) {
    failed_ = true;
    qCWarning(lcLiveSessions).noquote() << "Couldn't append to" << name_ << "(" << device_->errorString()
                                        << "); records that fail to write are dropped";
  }
  return !lineBroken_;
}

void LiveJsonLinesFile::close() {
  if (device_ && device_->isOpen()) device_->close();
}
