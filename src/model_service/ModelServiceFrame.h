#pragma once

#include "model_service/ClientError.h"

#include <QByteArray>
#include <QString>

// One message on the model-service socket, the same in both directions:
// [JSON length, u32 big-endian][binary length, u32 big-endian][JSON, UTF-8][binary].
struct ModelServiceFrame {
  QByteArray json;
  QByteArray binary;
};

// Writes one frame to a connected socket; refuses oversized parts before writing anything.
ClientResult<void> writeFrame(int fd, const QByteArray& json, const QByteArray& binary = {});
// Reads one frame; an announced size over the limits fails before any body byte is read.
ClientResult<ModelServiceFrame> readFrame(int fd);

// The platform's text for an error number (thread-safe).
QString errnoText(int error);
