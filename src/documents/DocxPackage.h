#pragma once

#include "base/Error.h"
#include "documents/DocxInlineMarkdown.h"

#include <QHash>
#include <QString>
#include <QXmlStreamReader>

#include <optional>

class QIODevice;

// The parts of a Word package around its text, read with a streaming XML reader: relationships,
// styles and the note numbering settings. Names are matched by their local name within the
// WordprocessingML namespaces of both the transitional and the strict format.
namespace DocxXml {

bool isWord(const QXmlStreamReader& reader);                 // a w: element
bool isWord(const QXmlStreamReader& reader, const char* localName);
bool isMarkupCompatibility(const QXmlStreamReader& reader);  // an mc: element
// An attribute by local name: `relationships` asks for the r: namespace (either format), else
// any namespace is taken.
QString attribute(const QXmlStreamReader& reader, const char* localName, bool relationships = false);
// A toggle property (w:b, w:strike): on unless its value says off.
bool toggleValue(const QXmlStreamReader& reader);
// Reads up to the root element; a document type declaration is refused, so no entity of any kind
// is ever declared, let alone expanded or fetched. The error says what is wrong with the part,
// after its name ("declares a document type, …").
Result<void> enterRoot(QXmlStreamReader& reader);
// The error a failed read ends with: the device's own (a damaged archive) or the parser's.
QString readError(const QXmlStreamReader& reader, const QString& partName);

}  // namespace DocxXml

struct DocxRelationship {
  QString type;  // the last segment of the type address: "image", "hyperlink", "footnotes", ...
  QString target;
  bool external = false;
};
using DocxRelationships = QHash<QString, DocxRelationship>;

namespace DocxPackage {

// The relationships file of a part ("word/document.xml" → "word/_rels/document.xml.rels").
QString relationshipsPath(const QString& partName);
// A relationship's target as an archive member name, resolved against the part that names it;
// nothing when it climbs out of the package.
std::optional<QString> memberName(const QString& partName, const QString& target);
DocxRelationships readRelationships(QIODevice& device);

}  // namespace DocxPackage

// What a style or a run's own properties say; unset fields inherit.
struct DocxRunProperties {
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<bool> strike;
  std::optional<bool> underline;
  std::optional<bool> hidden;
  std::optional<DocxTextFormat::Position> position;
  QString font;       // the Latin font, empty when unset
  QString styleId;    // w:rStyle, for a run's own properties

  // These properties with every field `over` sets taken from it.
  DocxRunProperties overriddenBy(const DocxRunProperties& over) const;
  // Reads a w:rPr element's children, up to its end.
  static DocxRunProperties read(QXmlStreamReader& reader);
};

// The styles part: names, inheritance and run properties of paragraph and character styles.
class DocxStyles {
 public:
  static DocxStyles read(QIODevice& device);

  // The style's run properties with those it is based on underneath.
  DocxRunProperties runProperties(const QString& styleId) const;
  // 1 to 6 for "heading 1" to "heading 9" (deeper ones are 6) and "Title"; 0 otherwise.
  int headingLevel(const QString& styleId) const;
  // Whether text in this paragraph or character style is code: a code style by name (pandoc's
  // "Source Code" and "Verbatim Char", "Code", "HTML Preformatted", "HTML Code", ...), or a
  // monospaced font.
  bool isCode(const QString& styleId) const;

  static bool isMonospacedFont(const QString& font);

 private:
  struct Style {
    QString name;
    QString basedOn;
    DocxRunProperties run;
  };
  QHash<QString, Style> styles_;
  // The style and those it is based on, nearest first, without loops.
  QList<const Style*> chain(const QString& styleId) const;
};

// How footnotes and endnotes are numbered (the settings part's w:footnotePr and w:endnotePr).
struct DocxNoteNumbering {
  QString footnoteFormat = QStringLiteral("decimal");
  int footnoteStart = 1;
  QString endnoteFormat = QStringLiteral("lowerRoman");
  int endnoteStart = 1;

  static DocxNoteNumbering read(QIODevice& device);
  // The mark of note `number` in a number format ("decimal", "lowerRoman", "upperLetter",
  // "chicago", ...; anything else is decimal).
  static QString mark(int number, const QString& format);
};
