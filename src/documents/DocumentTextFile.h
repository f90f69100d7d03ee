#pragma once

#include "base/Error.h"

#include <QString>

// The text of a document file, without its byte-order mark: the encoding a mark names, else
// UTF-8. A file without a mark that is not valid UTF-8 is read as Latin-1, so every byte still
// shows as a character and nothing is lost.
Result<QString> readDocumentTextFile(const QString& path);
