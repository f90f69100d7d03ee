#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// One outline entry. The id tells entries apart in lists; it carries no meaning and is not
// stored, so a section read back from a cache gets a fresh one.
struct Section {
  QUuid id = QUuid::createUuid();
  QString title;
  int pageIndex = 0;  // 0-based page where the section starts
  int level = 1;      // 1 = top level
  // In a web document, the id of the heading's element (or of one that stands right where the
  // heading does): an outline jump puts it at the top. Empty when there is none.
  QString anchor;

  static Section make(const QString& title, int pageIndex, int level, const QString& anchor = {}) {
    Section section;
    section.title = title;
    section.pageIndex = pageIndex;
    section.level = level;
    section.anchor = anchor;
    return section;
  }

  // {"title", "pageIndex", "level"} and "anchor" when there is one: the outline cache's entry.
  QJsonObject toJson() const;
  // Fails on a missing title or a page index or level that is not a sane number.
  static std::optional<Section> fromJson(const QJsonObject& json);

  // Same entry, whatever its id.
  bool sameEntry(const Section& other) const {
    return title == other.title && pageIndex == other.pageIndex && level == other.level && anchor == other.anchor;
  }
  bool operator==(const Section&) const = default;
};
