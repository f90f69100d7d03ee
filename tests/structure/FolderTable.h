#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <expected>

// The table of allowed folder dependencies (src/FolderDependencies.txt): each row names a folder
// and the folders right below it. A folder may use everything it reaches through the rows.
class FolderTable {
 public:
  // Rows are "folder: below below …"; a line that starts with white space continues the row
  // above; "#" starts a comment. A second row for one folder, a row naming itself, or a line
  // without a colon is an error naming its line.
  static std::expected<FolderTable, QString> parse(const QString& text);

  bool has(const QString& folder) const { return below_.contains(folder); }
  QStringList folders() const { return below_.keys(); }
  // The folders named in rows that have no row of their own.
  QStringList unknownNames() const;
  // Whether `from` may include `to`: the same folder, or one it reaches through the rows.
  bool allows(const QString& from, const QString& to) const;
  // A cycle through the rows (its folders in order, the first repeated at the end), or empty.
  QStringList cycle() const;

 private:
  QMap<QString, QStringList> below_;
  mutable QMap<QString, QSet<QString>> reach_;
};
