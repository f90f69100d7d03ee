#pragma once

#include "base/OrderedJsonWriter.h"
#include "base/StoredEnum.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

enum class StudyArtifactKind { flow, comparison };

template <>
struct StoredEnumCases<StudyArtifactKind> {
  static constexpr std::array<std::pair<StudyArtifactKind, std::string_view>, 2> cases{{
      {StudyArtifactKind::flow, "flow"},
      {StudyArtifactKind::comparison, "comparison"},
  }};
};

// Where a claim of an artifact was found: a 1-based page and a short quotation of it.
struct StudyArtifactEvidence {
  int page = 1;
  QString excerpt;

  bool operator==(const StudyArtifactEvidence&) const = default;

  OrderedJsonValue toJson() const;
  static std::optional<StudyArtifactEvidence> fromJson(const QJsonValue& json);
};

struct StudyArtifactStep {
  QUuid id;
  QString label;
  QString detail;
  StudyArtifactEvidence evidence;

  bool operator==(const StudyArtifactStep&) const = default;

  OrderedJsonValue toJson() const;
  static std::optional<StudyArtifactStep> fromJson(const QJsonValue& json);
};

// One attribute across the compared items: a value and an evidence entry per item, the entry
// absent exactly where the value is "Not stated".
struct StudyArtifactComparisonRow {
  QUuid id;
  QString attribute;
  QStringList values;
  QList<std::optional<StudyArtifactEvidence>> evidence;

  bool operator==(const StudyArtifactComparisonRow&) const = default;

  OrderedJsonValue toJson() const;
  static std::optional<StudyArtifactComparisonRow> fromJson(const QJsonValue& json);
};

// A flow or a comparison drawn from pages pageStart...pageEnd (1-based, inclusive) of one
// document, every kept claim quoting its page. The JSON object of one artifact has exactly the
// eleven keys of the fields below; files hold a compact array of them.
struct StudyArtifact {
  QUuid id;
  QString documentID;
  QString documentTitle;
  QString title;
  StudyArtifactKind kind = StudyArtifactKind::flow;
  int pageStart = 1;
  int pageEnd = 1;
  // Seconds since 2001-01-01 00:00:00 UTC, kept as the double that is stored: a QDateTime holds
  // only milliseconds, and a record read back must equal the one written.
  double createdAt = 0;
  QList<StudyArtifactStep> steps;                    // flow only
  QStringList comparisonItems;                       // comparison only
  QList<StudyArtifactComparisonRow> comparisonRows;  // comparison only

  bool operator==(const StudyArtifact&) const = default;

  // The value of a comparison cell the source does not support.
  static QString notStated() { return QStringLiteral("Not stated"); }

  // "p.7", or "p.3–5" (en dash) for a range.
  QString pageLabel() const;
  // Flow: "1. label: detail [p.P]" per step. Comparison: "Attribute | A | B", then one line per
  // row. Lines joined by "\n", none after the last.
  QString plainText() const;

  OrderedJsonValue toJson() const;
  // Every key required and of its type; an unknown kind refuses the artifact.
  static std::optional<StudyArtifact> fromJson(const QJsonValue& json);

  // The compact array of a list, in its order.
  static QByteArray encodeList(const QList<StudyArtifact>& artifacts);
  // All or nothing: bytes that are not an array of readable artifacts give none.
  static std::optional<QList<StudyArtifact>> decodeList(const QByteArray& bytes);
};
