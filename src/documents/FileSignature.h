#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What the first bytes of a file say it holds, so that a file named for one type that holds
// another ("fake.pdf" that is a PNG picture) is named as such instead of failing in a reader.
// Only formats with an unmistakable signature are known; anything else is "unknown", never a
// refusal on its own.
namespace FileSignature {

// "a PNG image", "a ZIP archive", "a PDF" and so on for the bytes a file starts with; none when
// they match no signature known here.
std::optional<QString> kindOf(const QByteArray& head);

// Whether the file has the "%PDF-" header within its first kilobyte, where readers look for it.
bool hasPdfHeader(const QString& path);

// For a file about to be read as `docType` (the document controller's types): the end of a
// sentence saying it is something else ("is not a PDF (it looks like a PNG image)"), or none when
// its first bytes do not contradict the type. Reads at most the first kilobyte.
std::optional<QString> mismatch(const QString& path, const QString& docType);

}  // namespace FileSignature
