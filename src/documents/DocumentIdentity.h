#pragma once

#include <QHash>
#include <QString>
#include <QUrl>

#include <optional>

class DocumentDriver;

// How documents are named: the document id that study records are filed under, the
// normalised source, and the key of a saved reading position.
namespace DocumentIdentity {

// Lower-case hex SHA-256 of the UTF-8 text; names the id and every per-document cache file.
QString sha256Hex(const QString& text);

// "~" expanded, a relative path resolved against TARNWICK_LAUNCH_CWD (the folder the user
// launched from) or else the current folder, then cleaned ("." and ".." folded).
QString standardizedPath(const QString& path);

// Whether the source names a web page (an http or https address) rather than a local file.
bool isWebSource(const QString& source);

// The address text for a web source, the standardized path for a local one (a "file:" URL
// counts as local), "" for an empty source.
QString normalizedSource(const QString& source);

// The document id: the stable id recorded for the source when there is one, else the
// SHA-256 of title + "|" + source, where title is the driver's (possibly empty) title or
// "untitled" without a driver. Empty when nothing is open (no driver and no source).
QString documentId(const std::optional<QString>& driverTitle, const QString& source,
                   const QHash<QString, QString>& stableIds = {});
QString documentId(const DocumentDriver* driver, const QString& source, const QHash<QString, QString>& stableIds = {});

// "reading_position_v1_" + sha256Hex(normalizedSource(source)).
QString readingPositionKey(const QString& source);

}  // namespace DocumentIdentity

// The file URL of an existing file or folder at the path (trimmed, "~" expanded, relative
// paths resolved as standardizedPath does); nothing for an empty path or nothing there.
std::optional<QUrl> existingFileURL(const QString& path);
