#pragma once

#include <QString>
#include <QVariant>

// The user-defaults store (QSettings, organisation and application "Tarnwick": Tarnwick.conf in
// the user's configuration folder).
namespace StoredPreference {
// Makes every default-made QSettings of the process keep Tarnwick.conf line by line: a line that is
// not UTF-8 text or not a setting (junk, a value of a kind it does not read) is passed over when
// read and put back as it was when written, each write replaces the file in one rename and keeps
// the one before as Tarnwick.conf.bak (mode 0600), and only lines of changed keys are rewritten.
// Once, before the first QSettings is made.
void install();

// Stores `value` under `key` unless the store holds it already (compared as text, the form the
// settings file keeps): each write rewrites the whole file and waits for the disk, on the main
// thread, and the choices a window restores at start would otherwise be written back at once.
void write(const QString& key, const QVariant& value);

// A stored value its reader cannot use (of the wrong kind, a folder of the system): the reader
// goes on without it, the file keeps it, and it is said once, with the others, by refusals().
void refuse(const QString& key, const QVariant& value, const QString& why);
// One sentence naming what the store's file holds that could not be used since the last call
// (its unreadable lines and the refused values); empty when there is nothing. `headline`, when
// given, gets its point in a few words that name the first of them, for a toast's one line.
QString takeRefusals(QString* headline = nullptr);
}  // namespace StoredPreference
