#pragma once

#include "base/Error.h"
#include "base/StoredEnum.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// A small reasoning graph tied to its source: steps that carry page evidence and typed
// relations between them. It travels as compact JSON attached to a thread comment; every kind
// is drawn the same way, so the kind is only stored, compared and hashed.
enum class FragmentArtifactKind { proofMap, flow, comparison };

template <>
struct StoredEnumCases<FragmentArtifactKind> {
  static constexpr std::array<std::pair<FragmentArtifactKind, std::string_view>, 3> cases{{
      {FragmentArtifactKind::proofMap, "proofMap"},
      {FragmentArtifactKind::flow, "flow"},
      {FragmentArtifactKind::comparison, "comparison"},
  }};
};

// How the `from` step relates to the `to` step. `andJoin` is never drawn as an arrow: it makes
// `to` a conclusion where the legs meet.
enum class ArtifactEdgeKind { supports, implies, assumes, equalityCondition, andJoin };

template <>
struct StoredEnumCases<ArtifactEdgeKind> {
  static constexpr std::array<std::pair<ArtifactEdgeKind, std::string_view>, 5> cases{{
      {ArtifactEdgeKind::supports, "supports"},
      {ArtifactEdgeKind::implies, "implies"},
      {ArtifactEdgeKind::assumes, "assumes"},
      {ArtifactEdgeKind::equalityCondition, "equalityCondition"},
      {ArtifactEdgeKind::andJoin, "andJoin"},
  }};
};

// A quoted passage on a page; the page index is 0-based (the user sees pageIndex + 1).
struct SourceAnchor {
  qint64 pageIndex = 0;
  QString quote;

  bool operator==(const SourceAnchor&) const = default;
};

// One step. Steps with the same leg form one column; an absent leg is a value of its own,
// distinct from every text, the empty one included.
struct ArtifactNode {
  QString id;
  QString label;
  std::optional<QString> justification;
  QList<SourceAnchor> evidence;
  std::optional<QString> leg;
  bool verified = false;

  bool operator==(const ArtifactNode&) const = default;
};

// A relation between two steps by id; an id that names no step is kept and simply not drawn.
struct ArtifactEdge {
  QString from;
  QString to;
  ArtifactEdgeKind kind = ArtifactEdgeKind::supports;

  bool operator==(const ArtifactEdge&) const = default;
};

struct FragmentArtifact {
  QUuid id;
  FragmentArtifactKind kind = FragmentArtifactKind::proofMap;
  QString title;
  QList<ArtifactNode> nodes;  // drawing order within each leg
  QList<ArtifactEdge> edges;  // the first of several edges between two steps is the one drawn

  bool operator==(const FragmentArtifact&) const = default;

  // Compact UTF-8 JSON; absent optional fields are left out, the id is upper-case.
  QByteArray toJson() const;
  // The whole artifact or an error, never a partial one: every required key must be there
  // with its JSON type, kinds must match exactly, the id must be 36-character UUID text in
  // either case. Unknown keys are ignored.
  static Result<FragmentArtifact> fromJson(const QByteArray& json);
};

// Hashes agree with equality: every field in order, a presence marker before an optional
// value, the element count before a list, kinds as their texts.
size_t qHash(const SourceAnchor& anchor, size_t seed = 0) noexcept;
size_t qHash(const ArtifactNode& node, size_t seed = 0) noexcept;
size_t qHash(const ArtifactEdge& edge, size_t seed = 0) noexcept;
size_t qHash(const FragmentArtifact& artifact, size_t seed = 0) noexcept;
