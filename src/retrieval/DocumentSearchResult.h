#pragma once

#include <QString>

#include <optional>

// One ranked page hit of a document's page index. `pageIndex` (0-based) is also its identity.
struct DocumentSearchResult {
  int pageIndex = 0;
  double score = 0;
  std::optional<QString> heading;
  QString snippet;
  // A substring of the page text as written (case and accents kept), for the find and highlight
  // calls; the snippet's own text is used when it is empty.
  QString highlightTerm;

  bool operator==(const DocumentSearchResult&) const = default;
};
