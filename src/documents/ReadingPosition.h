#pragma once

#include <QString>

#include <optional>

class Database;

// Where the reader last stood in a document, kept in app_state under
// DocumentIdentity::readingPositionKey(source) as {"page", "zoom", "scrollRatio", "savedAt"}.
struct ReadingPosition {
  int page = 1;  // 1-based
  double zoom = 1.0;
  double scrollRatio = 0.0;
  double savedAt = 0;  // seconds since 1970

  QString toJson() const;
  // None for text that is not such an object or whose page is not a number.
  static std::optional<ReadingPosition> fromJson(const QString& json);

  // The saved position of the source, fitted to the document: the page kept within
  // 1…pageCount (when the count is known), the scroll ratio within 0…1, a zoom that is not a
  // positive number dropped to 0 (the viewer then keeps its own). None when nothing usable is saved.
  static std::optional<ReadingPosition> load(const Database& database, const QString& source, int pageCount);
  // Stamps savedAt with the wall clock and writes; false when the database refused.
  static bool save(Database& database, const QString& source, ReadingPosition position);
  // What is kept under `from` goes to `to` as it stands, and `from` keeps nothing; false, changing
  // nothing, when `from` keeps no position or the database refused.
  static bool move(Database& database, const QString& from, const QString& to);

  bool operator==(const ReadingPosition&) const = default;
};
