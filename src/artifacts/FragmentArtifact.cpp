/*
 * Converts the reasoning graph to JSON and back, and hashes it. Writing builds the objects from
 * the inside out: anchors into nodes, then nodes and edges into the root. Reading goes the other
 * way and checks each field, and the first error is handed up unchanged through every level. The
 * key names are repeated in the writing and reading helpers, so a key must be changed in both.
 * Kinds pass through their stored texts in both JSON and hashes, so renumbering an enum doesn't
 * affect saved data.
 */
#include "artifacts/FragmentArtifact.h"

#include "base/JsonFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
QJsonObject anchorJson(const SourceAnchor& anchor) {
  return {{QStringLiteral("pageIndex"), anchor.pageIndex}, {QStringLiteral("quote"), anchor.quote}};
}

// The evidence array is written even when empty, because readNode requires the key. Absent
// optionals are left out and read back as absent, while an empty leg is written as an empty text,
// so the two stay distinct after a round trip.
QJsonObject nodeJson(const ArtifactNode& node) {
  QJsonArray evidence;
  for (const SourceAnchor& anchor : node.evidence) evidence.append(anchorJson(anchor));
  QJsonObject json{{QStringLiteral("id"), node.id},
                   {QStringLiteral("label"), node.label},
                   {QStringLiteral("evidence"), evidence},
                   {QStringLiteral("verified"), node.verified}};
  if (node.justification) json.insert(QStringLiteral("justification"), *node.justification);
  if (node.leg) json.insert(QStringLiteral("leg"), *node.leg);
  return json;
}

QJsonObject edgeJson(const ArtifactEdge& edge) {
  return {{QStringLiteral("from"), edge.from},
          {QStringLiteral("to"), edge.to},
          {QStringLiteral("kind"), storedText(edge.kind)}};
}

// toObject returns an empty object for a value of another type, so without this check a wrong
// element would be reported as a missing field.
Result<QJsonObject> element(const QJsonValue& value, const QString& arrayKey) {
  if (!value.isObject()) return fail(QStringLiteral("An element of \"%1\" is not an object.").arg(arrayKey));
  return value.toObject();
}

// Missing or null is absent; anything else must be a text.
Result<std::optional<QString>> optionalText(const QJsonObject& json, const QString& key) {
  // Has to come before requireString, which treats the field as required.
  if (JsonFields::absent(json, key)) return std::optional<QString>();
  const auto text = JsonFields::requireString(json, key);
  if (!text) return std::unexpected(text.error());
  return std::optional<QString>(*text);
}

// The kind type can't be deduced from the arguments, so callers name it. A field that is no text
// and a text that matches no kind fail with different errors.
template <typename E>
Result<E> requireKind(const QJsonObject& json, const QString& key) {
  const auto text = JsonFields::requireString(json, key);
  if (!text) return std::unexpected(text.error());
  const std::optional<E> kind = fromStoredText<E>(*text);
  if (!kind) return fail(QStringLiteral("The field \"%1\" names no known kind.").arg(key));
  return *kind;
}

// The page index isn't checked for its sign; a negative one is kept here, and the layout's
// cardPage later treats it as no page.
Result<SourceAnchor> readAnchor(const QJsonObject& json) {
  const auto pageIndex = JsonFields::requireInteger(json, QStringLiteral("pageIndex"));
  if (!pageIndex) return std::unexpected(pageIndex.error());
  const auto quote = JsonFields::requireString(json, QStringLiteral("quote"));
  if (!quote) return std::unexpected(quote.error());
  return SourceAnchor{*pageIndex, *quote};
}

// The order of the checks decides which error is reported when several fields are wrong. One bad
// anchor fails the whole node.
Result<ArtifactNode> readNode(const QJsonObject& json) {
  ArtifactNode node;
  const auto id = JsonFields::requireString(json, QStringLiteral("id"));
  if (!id) return std::unexpected(id.error());
  const auto label = JsonFields::requireString(json, QStringLiteral("label"));
  if (!label) return std::unexpected(label.error());
  const auto justification = optionalText(json, QStringLiteral("justification"));
  if (!justification) return std::unexpected(justification.error());
  const auto evidence = JsonFields::requireArray(json, QStringLiteral("evidence"));
  if (!evidence) return std::unexpected(evidence.error());
  for (const QJsonValue& item : *evidence) {
    const auto object = element(item, QStringLiteral("evidence"));
    if (!object) return std::unexpected(object.error());
    const auto anchor = readAnchor(*object);
    if (!anchor) return std::unexpected(anchor.error());
    node.evidence.append(*anchor);
  }
  const auto leg = optionalText(json, QStringLiteral("leg"));
  if (!leg) return std::unexpected(leg.error());
  const auto verified = JsonFields::requireBool(json, QStringLiteral("verified"));
  if (!verified) return std::unexpected(verified.error());
  node.id = *id;
  node.label = *label;
  node.justification = *justification;
  node.leg = *leg;
  node.verified = *verified;
  return node;
}

// The ids are only checked to be texts, not looked up among the nodes, so an edge may name a step
// that doesn't exist.
Result<ArtifactEdge> readEdge(const QJsonObject& json) {
  const auto from = JsonFields::requireString(json, QStringLiteral("from"));
  if (!from) return std::unexpected(from.error());
  const auto to = JsonFields::requireString(json, QStringLiteral("to"));
  if (!to) return std::unexpected(to.error());
  const auto kind = requireKind<ArtifactEdgeKind>(json, QStringLiteral("kind"));
  if (!kind) return std::unexpected(kind.error());
  // The values are matched to the fields by position, so this line must follow the declaration
  // order of ArtifactEdge. The same holds for the anchor and artifact built in this way.
  return ArtifactEdge{*from, *to, *kind};
}

// Reads every element of a required array with `read`; the first failure fails the whole list.
template <typename T, typename Read>
Result<QList<T>> readList(const QJsonObject& json, const QString& key, Read read) {
  const auto array = JsonFields::requireArray(json, key);
  if (!array) return std::unexpected(array.error());
  QList<T> items;
  items.reserve(array->size());
  for (const QJsonValue& item : *array) {
    const auto object = element(item, key);
    if (!object) return std::unexpected(object.error());
    // The reader takes one object and returns a Result, so readNode and readEdge can share this
    // loop and its error handling.
    const auto value = read(*object);
    if (!value) return std::unexpected(value.error());
    items.append(*value);
  }
  return items;
}
}  // namespace

// Arrays keep the order of nodes and edges, which the drawing depends on. QJsonObject doesn't keep
// insertion order, so the order of the keys listed here has no effect on the text.
QByteArray FragmentArtifact::toJson() const {
  QJsonArray nodeArray;
  for (const ArtifactNode& node : nodes) nodeArray.append(nodeJson(node));
  QJsonArray edgeArray;
  for (const ArtifactEdge& edge : edges) edgeArray.append(edgeJson(edge));
  const QJsonObject json{{QStringLiteral("id"), JsonFields::uuidText(id)},
                         {QStringLiteral("kind"), storedText(kind)},
                         {QStringLiteral("title"), title},
                         {QStringLiteral("nodes"), nodeArray},
                         {QStringLiteral("edges"), edgeArray}};
  return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

Result<FragmentArtifact> FragmentArtifact::fromJson(const QByteArray& json) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  // Checked before the shape of the document: after a syntax error the document is null, and the
  // next test would then give the wrong reason.
  if (error.error != QJsonParseError::NoError) {
    return fail(QStringLiteral("The artifact is not valid JSON: %1").arg(error.errorString()));
  }
  // Text such as "[1]" is valid JSON but has no fields to read, so it stops here.
  if (!document.isObject()) return fail(QStringLiteral("The artifact is not a JSON object."));
  const QJsonObject root = document.object();

  const auto id = JsonFields::requireUuid(root, QStringLiteral("id"));
  if (!id) return std::unexpected(id.error());
  const auto kind = requireKind<FragmentArtifactKind>(root, QStringLiteral("kind"));
  if (!kind) return std::unexpected(kind.error());
  const auto title = JsonFields::requireString(root, QStringLiteral("title"));
  if (!title) return std::unexpected(title.error());
  // The element type is named because it appears only in the return type and can't be deduced.
  const auto nodes = readList<ArtifactNode>(root, QStringLiteral("nodes"), readNode);
  if (!nodes) return std::unexpected(nodes.error());
  const auto edges = readList<ArtifactEdge>(root, QStringLiteral("edges"), readEdge);
  if (!edges) return std::unexpected(edges.error());
  return FragmentArtifact{*id, *kind, *title, *nodes, *edges};
}

namespace {
// The presence flag is mixed in first, so an absent leg and an empty one feed different input to
// the hash, just as they compare unequal.
template <typename T>
size_t hashOptional(const std::optional<T>& value, size_t seed) {
  seed = qHash(value.has_value(), seed);
  return value ? qHash(*value, seed) : seed;
}

// Each item's hash is the seed for the next, so the order of the items counts, as it does when two
// lists are compared.
template <typename T>
size_t hashList(const QList<T>& list, size_t seed) {
  seed = qHash(list.size(), seed);
  for (const T& item : list) seed = qHash(item, seed);
  return seed;
}
}  // namespace

size_t qHash(const SourceAnchor& anchor, size_t seed) noexcept {
  return qHashMulti(seed, anchor.pageIndex, anchor.quote);
}

// A new field that takes part in equality should be added here too. Leaving it out keeps the hash
// valid but makes nodes that differ only there collide.
size_t qHash(const ArtifactNode& node, size_t seed) noexcept {
  seed = qHashMulti(seed, node.id, node.label);
  seed = hashOptional(node.justification, seed);
  seed = hashList(node.evidence, seed);
  seed = hashOptional(node.leg, seed);
  return qHash(node.verified, seed);
}

size_t qHash(const ArtifactEdge& edge, size_t seed) noexcept {
  // The kind is hashed as its stored text, so the result doesn't depend on the enum's numeric
  // values.
  return qHashMulti(seed, edge.from, edge.to, storedText(edge.kind));
}

size_t qHash(const FragmentArtifact& artifact, size_t seed) noexcept {
  seed = qHashMulti(seed, artifact.id, storedText(artifact.kind), artifact.title);
  seed = hashList(artifact.nodes, seed);
  return hashList(artifact.edges, seed);
}
