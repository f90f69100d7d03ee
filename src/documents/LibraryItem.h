#pragma once

#include <QString>
#include <QUuid>

// A recent document as the library lists it. The id is new for every built item and only
// tells rows apart.
struct LibraryItem {
  QUuid id = QUuid::createUuid();
  QString title;
  QString source;

  static LibraryItem make(const QString& title, const QString& source) {
    LibraryItem item;
    item.title = title;
    item.source = source;
    return item;
  }

  bool operator==(const LibraryItem&) const = default;
};
