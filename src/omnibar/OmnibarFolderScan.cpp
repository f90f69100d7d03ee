#include "omnibar/OmnibarFolderScan.h"

#include "commands/CommandRouter.h"
#include "workspaces/QuickOpenLibrary.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <vector>

namespace fs = std::filesystem;

namespace {

QString omnibarScanPath(const fs::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.native())); }

QString omnibarScanName(const fs::path& path) { return omnibarScanPath(path.filename()); }

fs::directory_iterator omnibarOpenFolder(const OmnibarFolderScan::FolderOpener& open, const fs::path& folder,
                                         std::error_code& error) {
  if (open) return open(folder, error);
  return fs::directory_iterator(folder, fs::directory_options::skip_permission_denied, error);
}

// A name passes when it matches the wildcard, or, without one, when it contains the text.
struct OmnibarNameTest {
  explicit OmnibarNameTest(const QString& text) : text(text), wildcard(text.contains(u'*') || text.contains(u'?')) {
    if (wildcard) expression = CommandRouter::wildcardExpression(text.toLower());
  }
  bool passes(const QString& name) const {
    if (text.isEmpty()) return true;
    return wildcard ? expression.match(name.toLower()).hasMatch() : name.contains(text, Qt::CaseInsensitive);
  }
  QString text;
  bool wildcard = false;
  QRegularExpression expression;
};

QCollator omnibarCaseBlindCollator() {
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  return collator;
}

// One entry of a folder's listing, with the types the listing gave (an entry whose type cannot be
// read is neither a folder nor a file).
struct OmnibarListedEntry {
  fs::path path;
  QString name;
  bool isLink = false;
  bool isFolder = false;
  bool isRegularFile = false;
};

struct OmnibarListing {
  std::vector<OmnibarListedEntry> entries;
  size_t next = 0;
};

// The whole of one folder's listing, by name ignoring case (the exact name breaks ties). A listing
// that fails part way gives what it had; a stop request ends it early.
OmnibarListing omnibarReadListing(fs::directory_iterator listing, const QCollator& collator, std::stop_token stop) {
  OmnibarListing read;
  std::error_code error;
  for (; listing != fs::directory_iterator() && !stop.stop_requested(); listing.increment(error)) {
    if (error) break;
    const fs::directory_entry& entry = *listing;
    OmnibarListedEntry listed{entry.path(), omnibarScanName(entry.path())};
    std::error_code typeError;
    listed.isLink = entry.is_symlink(typeError) || typeError;
    if (!listed.isLink) {
      listed.isFolder = entry.is_directory(typeError) && !typeError;
      listed.isRegularFile = !listed.isFolder && !typeError && entry.is_regular_file(typeError) && !typeError;
    }
    read.entries.push_back(std::move(listed));
  }
  std::sort(read.entries.begin(), read.entries.end(),
            [&collator](const OmnibarListedEntry& a, const OmnibarListedEntry& b) {
              const int order = collator.compare(a.name, b.name);
              return order != 0 ? order < 0 : a.name < b.name;
            });
  return read;
}

}  // namespace

namespace OmnibarFolderScan {

FolderOpener fileSystemOpener() {
  return [](const fs::path& folder, std::error_code& error) {
    return fs::directory_iterator(folder, fs::directory_options::skip_permission_denied, error);
  };
}

bool isSkippedFolderName(const QString& name) {
  static const QSet<QString> skipped = {
      QStringLiteral(".git"),  QStringLiteral(".build"), QStringLiteral("node_modules"), QStringLiteral("DerivedData"),
      QStringLiteral(".venv"), QStringLiteral("venv"),   QStringLiteral("__pycache__"),  QStringLiteral(".cache"),
  };
  return skipped.contains(name);
}

bool isOpenableDocument(const QString& path) {
  static const QSet<QString> accepted = QuickOpenLibrary::acceptedExtensions();
  return accepted.contains(QFileInfo(path).suffix().toLower());
}

QStringList findFiles(const QString& folder, const QString& pattern, int limit, std::stop_token stop,
                      const FolderOpener& open) {
  QStringList found;
  if (limit <= 0 || folder.isEmpty()) return found;
  const QRegularExpression expression = CommandRouter::wildcardExpression(pattern.toLower());
  const QCollator collator = omnibarCaseBlindCollator();
  // A stack of one-level listings rather than the recursive iterator: a folder that fails to open
  // is passed over and the walk goes on, where the recursive iterator ends the whole walk on any
  // error but a denied permission. Each listing is taken in name order, so that which files a limit
  // keeps never depends on the order in which the file system happens to list a folder.
  std::vector<OmnibarListing> walk;
  std::error_code error;
  fs::directory_iterator top = omnibarOpenFolder(open, fs::path(QFile::encodeName(folder).toStdString()), error);
  if (error) return found;
  walk.push_back(omnibarReadListing(std::move(top), collator, stop));
  while (!walk.empty() && found.size() < limit && !stop.stop_requested()) {
    OmnibarListing& listing = walk.back();
    if (listing.next >= listing.entries.size()) {
      walk.pop_back();
      continue;
    }
    const OmnibarListedEntry entry = listing.entries[listing.next++];
    if (entry.name.startsWith(u'.')) continue;
    // The entry's type comes with the listing; a link is neither followed nor listed.
    if (entry.isLink) continue;
    if (entry.isFolder) {
      if (isSkippedFolderName(entry.name)) continue;
      std::error_code openError;
      fs::directory_iterator inner = omnibarOpenFolder(open, entry.path, openError);
      if (!openError) walk.push_back(omnibarReadListing(std::move(inner), collator, stop));
      continue;
    }
    if (!entry.isRegularFile) continue;
    if (expression.match(entry.name.toLower()).hasMatch()) found.append(omnibarScanPath(entry.path));
  }
  std::stable_sort(found.begin(), found.end(),
                   [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
  return found;
}

QList<ScanHit> scanFolders(const QStringList& folders, const QString& query, int perFolderLimit, int totalLimit,
                           std::stop_token stop, const FolderOpener& open) {
  QList<ScanHit> hits;
  QSet<QString> seen;
  const QString pattern = u'*' + query + u'*';
  for (const QString& folder : folders) {
    if (stop.stop_requested() || hits.size() >= totalLimit) break;
    for (const QString& file : findFiles(folder, pattern, perFolderLimit, stop, open)) {
      if (!isOpenableDocument(file)) continue;
      const QString path = QDir::cleanPath(file);
      if (seen.contains(path)) continue;
      seen.insert(path);
      hits.append({file, folder});
      if (hits.size() >= totalLimit) break;
    }
  }
  return hits;
}

QList<ListingEntry> listFolder(const QString& folder, const QString& name, int limit, std::stop_token stop,
                               const FolderOpener& open) {
  QList<ListingEntry> entries;
  std::error_code error;
  fs::directory_iterator listing = omnibarOpenFolder(open, fs::path(QFile::encodeName(folder).toStdString()), error);
  if (error) return entries;
  const OmnibarNameTest test(name);
  for (; listing != fs::directory_iterator() && !stop.stop_requested(); listing.increment(error)) {
    if (error) break;
    const fs::directory_entry& entry = *listing;
    const QString entryName = omnibarScanName(entry.path());
    if (entryName.startsWith(u'.') || !test.passes(entryName)) continue;
    std::error_code typeError;
    if (entry.is_symlink(typeError) || typeError) continue;
    if (entry.is_directory(typeError)) {
      entries.append({omnibarScanPath(entry.path()), true});
    } else if (!typeError && entry.is_regular_file(typeError) && !typeError && isOpenableDocument(entryName)) {
      entries.append({omnibarScanPath(entry.path()), false});
    }
  }
  const QCollator collator = omnibarCaseBlindCollator();
  std::stable_sort(entries.begin(), entries.end(), [&collator](const ListingEntry& a, const ListingEntry& b) {
    if (a.isFolder != b.isFolder) return a.isFolder;
    return collator.compare(QFileInfo(a.path).fileName(), QFileInfo(b.path).fileName()) < 0;
  });
  if (entries.size() > limit) entries.resize(std::max(0, limit));
  return entries;
}

}  // namespace OmnibarFolderScan
