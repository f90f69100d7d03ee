#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <stop_token>
#include <system_error>

// The folder walks under the omnibar's file searches. They touch nothing but the file system and
// the values handed in, so they run on worker threads; each polls its stop token as it walks and
// returns what it found so far when asked to stop.
namespace OmnibarFolderScan {

// Opens one folder for listing. The real one opens it with permission errors skipped; tests stand
// in one that fails for a folder of their choice (as root, no folder is ever unreadable).
using FolderOpener =
    std::function<std::filesystem::directory_iterator(const std::filesystem::path& folder, std::error_code& error)>;
FolderOpener fileSystemOpener();

// Folders the recursive search never enters, compared exactly (case matters).
bool isSkippedFolderName(const QString& name);
// Whether the file opens as a document here: its last extension, lower-cased, is a document or
// code type.
bool isOpenableDocument(const QString& path);

// Every regular file below the folder whose name matches the pattern ("*" any run, "?" one
// character, the whole name, both sides lower-cased), at most `limit` (the first met by a walk that
// takes each folder's entries by name ignoring case, depth first), sorted by path ignoring case. Hidden names and
// symbolic links are neither listed nor entered, nor the skipped folders; a folder that cannot be opened is passed over
// and the walk goes on. A missing folder gives none.
QStringList findFiles(const QString& folder, const QString& pattern, int limit, std::stop_token stop = {},
                      const FolderOpener& open = {});

// A file a multi-folder scan found, and the searched folder it was found under.
struct ScanHit {
  QString file;
  QString folder;
  bool operator==(const ScanHit&) const = default;
};
// The openable files whose names contain the query (ignoring case; "*" and "?" in it keep their
// meaning), folder by folder in order, each path once under the first folder that reached it, at
// most perFolderLimit asked of each folder and totalLimit in all.
QList<ScanHit> scanFolders(const QStringList& folders, const QString& query, int perFolderLimit, int totalLimit,
                           std::stop_token stop = {}, const FolderOpener& open = {});

// One entry of a one-level listing.
struct ListingEntry {
  QString path;
  bool isFolder = false;
  bool operator==(const ListingEntry&) const = default;
};
// The folder's own folders and openable files, hidden names and links left out, whose names pass
// the name test (empty: all; with "*" or "?": the wildcard, ignoring case; else containment,
// ignoring case). Folders first, each group by name ignoring case; at most `limit`. A folder that
// cannot be read gives none.
QList<ListingEntry> listFolder(const QString& folder, const QString& name, int limit, std::stop_token stop = {},
                               const FolderOpener& open = {});

}  // namespace OmnibarFolderScan
