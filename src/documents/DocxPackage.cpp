#include "documents/DocxPackage.h"

#include <QDir>
#include <QIODevice>
#include <QRegularExpression>

namespace DocxXml {

bool isWord(const QXmlStreamReader& reader) {
  const QStringView uri = reader.namespaceUri();
  return uri == u"http://schemas.openxmlformats.org/wordprocessingml/2006/main" ||
         uri == u"http://purl.oclc.org/ooxml/wordprocessingml/main";
}

bool isWord(const QXmlStreamReader& reader, const char* localName) {
  return reader.name() == QLatin1String(localName) && isWord(reader);
}

bool isMarkupCompatibility(const QXmlStreamReader& reader) {
  return reader.namespaceUri() == u"http://schemas.openxmlformats.org/markup-compatibility/2006";
}

QString attribute(const QXmlStreamReader& reader, const char* localName, bool relationships) {
  for (const QXmlStreamAttribute& attribute : reader.attributes()) {
    if (attribute.name() != QLatin1String(localName)) continue;
    if (relationships &&
        attribute.namespaceUri() != u"http://schemas.openxmlformats.org/officeDocument/2006/relationships" &&
        attribute.namespaceUri() != u"http://purl.oclc.org/ooxml/officeDocument/relationships") {
      continue;
    }
    return attribute.value().toString();
  }
  return {};
}

bool toggleValue(const QXmlStreamReader& reader) {
  const QString value = attribute(reader, "val").toLower();
  return value != QLatin1String("0") && value != QLatin1String("false") && value != QLatin1String("off") &&
         value != QLatin1String("none");
}

Result<void> enterRoot(QXmlStreamReader& reader) {
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::StartElement: return {};
      case QXmlStreamReader::DTD: return fail(QStringLiteral("declares a document type, which Word never writes"));
      default: break;
    }
  }
  return fail(reader.hasError() ? QStringLiteral("is not readable XML (%1)").arg(reader.errorString())
                                : QStringLiteral("is empty"));
}

QString readError(const QXmlStreamReader& reader, const QString& partName) {
  const QIODevice* device = reader.device();
  if (device && !device->errorString().isEmpty() && device->errorString() != QLatin1String("Unknown error")) {
    return device->errorString();
  }
  return QStringLiteral("%1 is not readable XML (%2)").arg(partName, reader.errorString());
}

}  // namespace DocxXml

namespace DocxPackage {

QString relationshipsPath(const QString& partName) {
  const qsizetype slash = partName.lastIndexOf(QLatin1Char('/'));
  return partName.left(slash + 1) + QStringLiteral("_rels/") + partName.mid(slash + 1) + QStringLiteral(".rels");
}

std::optional<QString> memberName(const QString& partName, const QString& target) {
  if (target.isEmpty()) return std::nullopt;
  const QString folder = partName.left(partName.lastIndexOf(QLatin1Char('/')) + 1);
  QString path = target.startsWith(QLatin1Char('/')) ? target.mid(1) : folder + target;
  path = QDir::cleanPath(path);
  if (path.isEmpty() || path.startsWith(QLatin1String("..")) || path.startsWith(QLatin1Char('/'))) return std::nullopt;
  return path;
}

DocxRelationships readRelationships(QIODevice& device) {
  DocxRelationships relationships;
  QXmlStreamReader reader(&device);
  if (!DocxXml::enterRoot(reader)) return relationships;
  while (!reader.atEnd()) {
    if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != u"Relationship") continue;
    const QString type = DocxXml::attribute(reader, "Type");
    relationships.insert(
        DocxXml::attribute(reader, "Id"),
        DocxRelationship{
            type.mid(type.lastIndexOf(QLatin1Char('/')) + 1), DocxXml::attribute(reader, "Target"),
            DocxXml::attribute(reader, "TargetMode").compare(QLatin1String("External"), Qt::CaseInsensitive) == 0});
  }
  return relationships;
}

}  // namespace DocxPackage

DocxRunProperties DocxRunProperties::overriddenBy(const DocxRunProperties& over) const {
  DocxRunProperties out = *this;
  if (over.bold) out.bold = over.bold;
  if (over.italic) out.italic = over.italic;
  if (over.strike) out.strike = over.strike;
  if (over.underline) out.underline = over.underline;
  if (over.hidden) out.hidden = over.hidden;
  if (over.position) out.position = over.position;
  if (!over.font.isEmpty()) out.font = over.font;
  if (!over.styleId.isEmpty()) out.styleId = over.styleId;
  return out;
}

DocxRunProperties DocxRunProperties::read(QXmlStreamReader& reader) {
  DocxRunProperties properties;
  while (reader.readNextStartElement()) {
    if (!DocxXml::isWord(reader)) {
      reader.skipCurrentElement();
      continue;
    }
    const QStringView name = reader.name();
    if (name == u"b") {
      properties.bold = DocxXml::toggleValue(reader);
    } else if (name == u"i") {
      properties.italic = DocxXml::toggleValue(reader);
    } else if (name == u"strike" || name == u"dstrike") {
      // A single or a double line through: either is struck.
      properties.strike = DocxXml::toggleValue(reader) || properties.strike.value_or(false);
    } else if (name == u"u") {
      properties.underline = DocxXml::toggleValue(reader);
    } else if (name == u"vanish") {
      properties.hidden = DocxXml::toggleValue(reader);
    } else if (name == u"vertAlign") {
      const QString value = DocxXml::attribute(reader, "val");
      properties.position = value == QLatin1String("superscript") ? DocxTextFormat::Position::superscript
                            : value == QLatin1String("subscript") ? DocxTextFormat::Position::subscript
                                                                  : DocxTextFormat::Position::baseline;
    } else if (name == u"rFonts") {
      properties.font = DocxXml::attribute(reader, "ascii");
      if (properties.font.isEmpty()) properties.font = DocxXml::attribute(reader, "hAnsi");
    } else if (name == u"rStyle") {
      properties.styleId = DocxXml::attribute(reader, "val");
    }
    reader.skipCurrentElement();
  }
  return properties;
}

DocxStyles DocxStyles::read(QIODevice& device) {
  DocxStyles styles;
  QXmlStreamReader reader(&device);
  if (!DocxXml::enterRoot(reader)) return styles;
  while (reader.readNextStartElement()) {
    if (!DocxXml::isWord(reader, "style")) {
      reader.skipCurrentElement();
      continue;
    }
    const QString id = DocxXml::attribute(reader, "styleId");
    Style style;
    while (reader.readNextStartElement()) {
      if (DocxXml::isWord(reader, "name")) {
        style.name = DocxXml::attribute(reader, "val");
      } else if (DocxXml::isWord(reader, "basedOn")) {
        style.basedOn = DocxXml::attribute(reader, "val");
      } else if (DocxXml::isWord(reader, "rPr")) {
        style.run = DocxRunProperties::read(reader);
        continue;
      }
      reader.skipCurrentElement();
    }
    if (!id.isEmpty() && !styles.styles_.contains(id)) styles.styles_.insert(id, style);
  }
  return styles;
}

QList<const DocxStyles::Style*> DocxStyles::chain(const QString& styleId) const {
  QList<const Style*> out;
  QString id = styleId;
  // Word keeps chains short; a longer one is a loop.
  for (int i = 0; i < 16 && !id.isEmpty(); ++i) {
    const auto found = styles_.constFind(id);
    if (found == styles_.constEnd() || out.contains(&*found)) break;
    out << &*found;
    id = found->basedOn;
  }
  return out;
}

DocxRunProperties DocxStyles::runProperties(const QString& styleId) const {
  DocxRunProperties properties;
  const QList<const Style*> styles = chain(styleId);
  for (auto it = styles.crbegin(); it != styles.crend(); ++it) properties = properties.overriddenBy((*it)->run);
  properties.styleId.clear();
  return properties;
}

int DocxStyles::headingLevel(const QString& styleId) const {
  static const QRegularExpression heading(QStringLiteral("^heading\\s*([1-9])$"),
                                          QRegularExpression::CaseInsensitiveOption);
  const auto found = styles_.constFind(styleId);
  for (const QString& name : {styleId, found == styles_.constEnd() ? QString() : found->name}) {
    if (name.compare(QLatin1String("Title"), Qt::CaseInsensitive) == 0) return 1;
    const auto match = heading.match(name);
    if (match.hasMatch()) return std::min(match.captured(1).toInt(), 6);
  }
  return 0;
}

bool DocxStyles::isCode(const QString& styleId) const {
  static const QStringList codeNames = {
      "sourcecode",       "code",       "codeblock",    "verbatimchar",   "htmlpreformatted",
      "preformattedtext", "htmlcode",   "htmlkeyboard", "htmltypewriter", "htmlsample",
      "codechar",         "inlinecode", "macrotext",    "plaintext",
  };
  if (styleId.isEmpty()) return false;
  const auto compact = [](QString name) { return name.remove(QLatin1Char(' ')).remove(QLatin1Char('-')).toLower(); };
  if (codeNames.contains(compact(styleId))) return true;
  for (const Style* style : chain(styleId)) {
    if (codeNames.contains(compact(style->name))) return true;
  }
  return isMonospacedFont(runProperties(styleId).font);
}

bool DocxStyles::isMonospacedFont(const QString& font) {
  static const QRegularExpression monospaced(
      QStringLiteral("\\bmono(space)?\\b|courier|consolas|menlo|monaco|lucida console|lucida sans typewriter|"
                     "source code|fira code|inconsolata|fixedsys|andale mono|letter gothic|cascadia|typewriter|"
                     "^(hack|terminal|ocr a|prestige elite)$"),
      QRegularExpression::CaseInsensitiveOption);
  return !font.isEmpty() && monospaced.match(font.trimmed()).hasMatch();
}

DocxNoteNumbering DocxNoteNumbering::read(QIODevice& device) {
  DocxNoteNumbering numbering;
  QXmlStreamReader reader(&device);
  if (!DocxXml::enterRoot(reader)) return numbering;
  while (reader.readNextStartElement()) {
    const bool footnotes = DocxXml::isWord(reader, "footnotePr");
    if (!footnotes && !DocxXml::isWord(reader, "endnotePr")) {
      reader.skipCurrentElement();
      continue;
    }
    while (reader.readNextStartElement()) {
      const QString value = DocxXml::attribute(reader, "val");
      if (DocxXml::isWord(reader, "numFmt") && !value.isEmpty()) {
        (footnotes ? numbering.footnoteFormat : numbering.endnoteFormat) = value;
      } else if (DocxXml::isWord(reader, "numStart") && value.toInt() > 0) {
        (footnotes ? numbering.footnoteStart : numbering.endnoteStart) = std::min(value.toInt(), 100000);
      }
      reader.skipCurrentElement();
    }
  }
  return numbering;
}

QString DocxNoteNumbering::mark(int number, const QString& format) {
  number = std::max(number, 1);
  if (format == QLatin1String("lowerRoman") || format == QLatin1String("upperRoman")) {
    static const std::pair<int, const char*> numerals[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
        {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
    QString out;
    int rest = std::min(number, 3999);
    for (const auto& [value, numeral] : numerals) {
      for (; rest >= value; rest -= value) out += QLatin1String(numeral);
    }
    return format == QLatin1String("upperRoman") ? out.toUpper() : out;
  }
  if (format == QLatin1String("lowerLetter") || format == QLatin1String("upperLetter")) {
    // a … z, then aa … zz, as Word counts.
    const QChar letter(QLatin1Char(static_cast<char>('a' + (number - 1) % 26)));
    const QString out(std::min((number - 1) / 26 + 1, 8), letter);
    return format == QLatin1String("upperLetter") ? out.toUpper() : out;
  }
  if (format == QLatin1String("chicago")) {
    static const QString symbols = QStringLiteral("*\u2020\u2021\u00A7");
    return QString(std::min((number - 1) / 4 + 1, 8), symbols.at((number - 1) % 4));
  }
  return QString::number(number);
}
