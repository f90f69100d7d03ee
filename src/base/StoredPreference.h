#pragma once

#include <QString>
#include <QVariant>

// The user-defaults store (QSettings, organisation and application "Tarnwick").
namespace StoredPreference {
// Stores `value` under `key` unless the store holds it already (compared as text, the form the
// settings file keeps): each write rewrites the whole file and waits for the disk, on the main
// thread, and the choices a window restores at start would otherwise be written back at once.
void write(const QString& key, const QVariant& value);
}  // namespace StoredPreference
