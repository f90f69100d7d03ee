#pragma once

#include "artifacts/records/StudyArtifact.h"
#include "base/Clock.h"

#include <QList>
#include <QString>
#include <QUrl>

// Each document's study artifacts, one compact JSON array per document in
// $XDG_DATA_HOME/Tarnwick/Artifacts, named by the SHA-256 of the document id. No state of its
// own and nothing reported: a file that cannot be read reads as an empty list, a write that
// fails leaves the old file. Main thread.

// The folder, created on every call (under the temporary folder when there is no data folder).
QUrl studyArtifactsFolderURL();
// "<sha256 of the key's UTF-8>.json" in that folder; the key is taken as given.
QUrl studyArtifactFileURL(const QString& key);

// Replaces the key's file with the whole list in one step; an empty key writes nothing. A file
// there that cannot be read is first moved aside (".unreadable-<time>") rather than written over,
// so a damaged file never costs the artifacts it still holds.
void saveStudyArtifacts(const QList<StudyArtifact>& artifacts, const QString& key, Clock& clock = Clock::shared());

// The key's list, newest first; empty for an empty key or a missing or unreadable file.
QList<StudyArtifact> loadStudyArtifacts(const QString& key);

// By createdAt, newest first; equal dates keep their order.
QList<StudyArtifact> sortNewestFirst(QList<StudyArtifact> artifacts);
