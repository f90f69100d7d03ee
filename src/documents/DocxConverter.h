#pragma once

#include "base/Error.h"

#include <QByteArray>
#include <QString>

// Word documents (.docx) as Markdown: headings ("Heading1" to "Heading6", "Title"),
// paragraphs, bold and italic runs, bulleted and numbered paragraphs as "- " items indented
// by their level, tables as pipe tables, line breaks; hyperlinks keep their text.
namespace DocxConverter {

// Reads word/document.xml from the archive; an archive with an unsafe member name, or
// without that part, is refused.
Result<QString> markdownFromFile(const QString& path);
// The conversion of a document.xml text.
Result<QString> markdownFromDocumentXml(const QByteArray& xml);

}  // namespace DocxConverter
