#pragma once

#include "artifacts/records/StudyArtifact.h"

#include <QString>

#include <optional>

// An offer to build an artifact from the page the reader is on, made from the page's text alone:
// a comparison for a table with comparison columns, a flow for a page full of sequence words.
struct StudyArtifactSuggestion {
  StudyArtifactKind kind = StudyArtifactKind::flow;
  int page = 1;  // 1-based
  QString title;
  QString reason;

  bool operator==(const StudyArtifactSuggestion&) const = default;

  static StudyArtifactSuggestion comparison(int page);
  static StudyArtifactSuggestion flow(int page);

  // "flow-12", "comparison-3": one offer per kind and page.
  QString id() const;
  // What the artifact command is given when the offer is taken: "compare --pages 12".
  QString commandArguments() const;

  // The comparison when a column-header line and a table reference are both on the page, else
  // the flow when 3 of the sequence markers are, else none.
  static std::optional<StudyArtifactSuggestion> detect(const QString& pageText, int page);
  // 2 to 8 words, at least 2 of them (repeats counted) exactly a column word after lower-casing.
  static bool isColumnHeaderLine(const QString& line);
};
