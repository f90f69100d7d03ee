#pragma once

#include "base/Error.h"

#include <QByteArray>
#include <QString>

// The text of a document file, without its byte-order mark: the encoding a mark names, else
// UTF-8. A file without a mark that is not valid UTF-8 is read as Latin-1, so every byte still
// shows as a character and nothing is lost.
Result<QString> readDocumentTextFile(const QString& path);
// The same text as UTF-8 bytes: a UTF-8 file's own bytes (without its mark), so a large file is
// held once rather than twice over as UTF-16.
Result<QByteArray> readDocumentTextUtf8(const QString& path);
