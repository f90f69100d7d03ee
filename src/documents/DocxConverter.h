#pragma once

#include "base/Error.h"

#include <QByteArray>
#include <QString>

// Word documents (.docx, transitional or strict) as Markdown, read with a streaming XML reader
// over the archive's members:
// - headings ("Heading1" to "Heading6", "Title", or styles named "heading N"), paragraphs,
//   bulleted and numbered paragraphs as "- " items indented by their level, tables as pipe
//   tables of plain text (what a cell cannot hold, such as a picture or a note mark, follows
//   its table), line breaks;
// - bold, italic, strikethrough ("~~"), underline ("<u>"), superscript and subscript, and
//   hyperlinks to addresses or to bookmarks of the document;
// - code: paragraphs in a code style ("Source Code", "Code", "HTML Preformatted", ...) or set
//   wholly in a monospaced font as fenced code, consecutive ones one block, and code runs
//   as code spans;
// - footnotes and endnotes as footnote references and definitions ("[^1]"), marked as the
//   document numbers them (endnotes in small roman numerals unless it says otherwise) or with
//   the mark the text gives a note ("*"), the endnotes' definitions after the footnotes';
//   comments as notes after the commented text,
//   marked with the author's initials and a number ("[^AL1]"), their text opening with
//   "Comment by AUTHOR, DATE:", after the endnotes;
// - pictures, embedded (written out of the archive into the picture folder) or linked to a file
//   in the document's own folder (copied there), as images with their alternative text; a
//   picture that cannot be shown leaves its alternative text and a note saying why;
// - text boxes as paragraphs after the paragraph they are anchored in, taking one branch of
//   each mc:AlternateContent.
namespace DocxConverter {

// Reads the document; pictures go into `pictureFolder`, named by their place in the archive
// ("word/media/image1.png"), and the Markdown names them relative to it. An archive with an
// unsafe member name, without a main document, or whose document has no text and no picture,
// is refused with a sentence naming the file.
Result<QString> markdownFromFile(const QString& path, const QString& pictureFolder);
// The conversion of a main document part alone: no styles, notes or pictures.
Result<QString> markdownFromDocumentXml(const QByteArray& xml);

}  // namespace DocxConverter
