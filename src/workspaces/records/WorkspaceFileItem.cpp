/*
 * Compares scanned nodes, picks a document kind from a file name and gives each kind its text
 * name.
 */
#include "workspaces/records/WorkspaceFileItem.h"

#include "documents/CodeLanguages.h"

#include <QFileInfo>

// Comparing children calls this operator again for each child, so the cost grows with the subtree;
// the cheaper fields are compared first.
bool WorkspaceFileItem::operator==(const WorkspaceFileItem& other) const {
  return id == other.id && name == other.name && url == other.url && relativePath == other.relativePath &&
         kind == other.kind && children == other.children;
}

std::optional<WorkspaceFileItem::Kind> WorkspaceFileItem::kindForFile(const QString& path) {
  // The text after the last "." of the name; QFileInfo::suffix() gives exactly that.
  const QString extension = QFileInfo(path).suffix().toLower();
  // The fixed extensions are tested before the code list, so they win if both hold one. Only the
  // last suffix counts: "notes.pdf.txt" is text.
  if (extension == QLatin1String("pdf")) return Kind::pdf;
  // An EPUB has no kind of its own and shares html.
  if (extension == QLatin1String("epub")) return Kind::html;
  if (extension == QLatin1String("md") || extension == QLatin1String("markdown") ||
      extension == QLatin1String("docx")) {
    return Kind::markdown;
  }
  if (extension == QLatin1String("html") || extension == QLatin1String("htm")) return Kind::html;
  if (extension == QLatin1String("txt")) return Kind::text;
  if (extension == QLatin1String("csv")) return Kind::csv;
  if (!extension.isEmpty() && CodeLanguages::codeFileExtensions().contains(extension)) return Kind::code;
  return std::nullopt;
}

QString WorkspaceFileItem::kindName(Kind kind) {
  switch (kind) {
    case Kind::folder: return QStringLiteral("folder");
    case Kind::pdf: return QStringLiteral("pdf");
    case Kind::markdown: return QStringLiteral("markdown");
    case Kind::html: return QStringLiteral("html");
    case Kind::text: return QStringLiteral("text");
    case Kind::code: return QStringLiteral("code");
    case Kind::csv: return QStringLiteral("csv");
    case Kind::liveSession: return QStringLiteral("liveSession");
  }
  // Reached only for a value outside the enum, as the switch names every kind.
  return {};
}
