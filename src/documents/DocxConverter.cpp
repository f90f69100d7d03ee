#include "documents/DocxConverter.h"

#include "documents/ZipArchive.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace DocxConverter {

namespace {

bool is(const xmlNode* node, const char* localName) {
  return node && node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, reinterpret_cast<const xmlChar*>(localName));
}

const xmlNode* child(const xmlNode* node, const char* localName) {
  for (const xmlNode* c = node ? node->children : nullptr; c; c = c->next) {
    if (is(c, localName)) return c;
  }
  return nullptr;
}

// The w:val attribute, matched by local name so either WordprocessingML namespace works.
QString val(const xmlNode* node) {
  for (const xmlAttr* attr = node ? node->properties : nullptr; attr; attr = attr->next) {
    if (xmlStrEqual(attr->name, reinterpret_cast<const xmlChar*>("val"))) {
      xmlChar* value = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(attr));
      const QString result = QString::fromUtf8(reinterpret_cast<const char*>(value));
      xmlFree(value);
      return result;
    }
  }
  return {};
}

// A toggle property (w:b, w:i) is on unless its value says off.
bool toggleOn(const xmlNode* properties, const char* name) {
  const xmlNode* toggle = child(properties, name);
  if (!toggle) return false;
  const QString value = val(toggle).toLower();
  return value != QLatin1String("0") && value != QLatin1String("false") && value != QLatin1String("off") &&
         value != QLatin1String("none");
}

QString escapeMarkdown(const QString& text) {
  static const QString specials = QStringLiteral("\\`*_[]<>$~|&");
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (specials.contains(c)) out += QLatin1Char('\\');
    out += c;
  }
  return out;
}

// Escapes what would start a block (heading, list, quote, rule) at the start of a line.
QString escapeLineStarts(const QString& text) {
  static const QRegularExpression blockStart(QStringLiteral("^\\s*([#+=-]|\\d+[.)])"));
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& line : lines) {
    const auto match = blockStart.match(line);
    if (!match.hasMatch()) continue;
    // "1." is escaped at its dot, "#" and the like before themselves.
    const bool numbered = line.at(match.capturedStart(1)).isDigit();
    line.insert(numbered ? match.capturedEnd(1) - 1 : match.capturedStart(1), QLatin1Char('\\'));
  }
  return lines.join(QLatin1Char('\n'));
}

struct DocxRun {
  QString text;  // "\n" marks a line break
  bool bold = false;
  bool italic = false;
};

void collectRuns(const xmlNode* node, QList<DocxRun>& runs) {
  for (const xmlNode* c = node->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    if (is(c, "r")) {
      const xmlNode* properties = child(c, "rPr");
      DocxRun run{QString(), toggleOn(properties, "b"), toggleOn(properties, "i")};
      for (const xmlNode* part = c->children; part; part = part->next) {
        if (is(part, "t")) {
          xmlChar* content = xmlNodeGetContent(part);
          run.text += QString::fromUtf8(reinterpret_cast<const char*>(content));
          xmlFree(content);
        } else if (is(part, "tab")) {
          run.text += QLatin1Char(' ');
        } else if (is(part, "br") || is(part, "cr")) {
          run.text += QLatin1Char('\n');
        } else if (is(part, "noBreakHyphen")) {
          run.text += QLatin1Char('-');
        }
      }
      if (!run.text.isEmpty()) runs << run;
    } else if (is(c, "hyperlink") || is(c, "smartTag") || is(c, "ins") || is(c, "fldSimple") || is(c, "customXml") ||
               is(c, "sdtContent")) {
      collectRuns(c, runs);
    } else if (is(c, "sdt")) {
      if (const xmlNode* content = child(c, "sdtContent")) collectRuns(content, runs);
    }
  }
}

// Runs merged by format, each wrapped in its emphasis markers with the spaces at its edges
// kept outside them (a marker next to a space would not read as emphasis).
QString inlineMarkdown(const QList<DocxRun>& runs, const QString& lineBreak) {
  QList<DocxRun> merged;
  for (const DocxRun& run : runs) {
    if (!merged.isEmpty() && merged.last().bold == run.bold && merged.last().italic == run.italic) {
      merged.last().text += run.text;
    } else {
      merged << run;
    }
  }
  QString out;
  for (const DocxRun& run : merged) {
    QString marker;
    if (run.bold) marker += QStringLiteral("**");
    if (run.italic) marker += QLatin1Char('*');
    const QStringList lines = run.text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
      if (i > 0) out += lineBreak;
      const QString& line = lines[i];
      const QString core = line.trimmed();
      if (core.isEmpty() || marker.isEmpty()) {
        out += escapeMarkdown(line);
        continue;
      }
      const qsizetype lead = line.indexOf(core);
      out += line.left(lead) + marker + escapeMarkdown(core) + marker + line.mid(lead + core.size());
    }
  }
  return out;
}

QString plainText(const QList<DocxRun>& runs) {
  QString out;
  for (const DocxRun& run : runs) out += run.text;
  return out;
}

int docxHeadingLevel(const xmlNode* paragraphProperties) {
  static const QRegularExpression heading(QStringLiteral("^heading\\s*([1-6])$"),
                                          QRegularExpression::CaseInsensitiveOption);
  const QString style = val(child(paragraphProperties, "pStyle"));
  if (style.compare(QLatin1String("Title"), Qt::CaseInsensitive) == 0) return 1;
  const auto match = heading.match(style);
  return match.hasMatch() ? match.captured(1).toInt() : 0;
}

struct Block {
  QString text;
  bool listItem = false;
};

QString tableMarkdown(const xmlNode* table) {
  QList<QStringList> rows;
  for (const xmlNode* row = table->children; row; row = row->next) {
    if (!is(row, "tr")) continue;
    QStringList cells;
    for (const xmlNode* cell = row->children; cell; cell = cell->next) {
      if (!is(cell, "tc")) continue;
      QStringList paragraphs;
      for (const xmlNode* p = cell->children; p; p = p->next) {
        if (!is(p, "p")) continue;
        QList<DocxRun> runs;
        collectRuns(p, runs);
        const QString text = plainText(runs).simplified();
        if (!text.isEmpty()) paragraphs << text;
      }
      QString text = paragraphs.join(QLatin1Char(' '));
      cells << text.replace(QLatin1Char('|'), QStringLiteral("\\|"));
    }
    rows << cells;
  }
  if (rows.isEmpty()) return {};
  qsizetype columns = 0;
  for (const QStringList& row : rows) columns = std::max(columns, row.size());
  if (columns == 0) return {};
  auto line = [&](QStringList cells) {
    while (cells.size() < columns) cells << QString();
    return QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |");
  };
  QStringList lines{line(rows.first()), line(QStringList(columns, QStringLiteral("---")))};
  for (qsizetype i = 1; i < rows.size(); ++i) lines << line(rows[i]);
  return lines.join(QLatin1Char('\n'));
}

void convertBlocks(const xmlNode* container, QList<Block>& blocks) {
  for (const xmlNode* node = container->children; node; node = node->next) {
    if (is(node, "p")) {
      const xmlNode* properties = child(node, "pPr");
      QList<DocxRun> runs;
      collectRuns(node, runs);
      if (plainText(runs).trimmed().isEmpty()) continue;
      if (const int level = docxHeadingLevel(properties); level > 0) {
        blocks << Block{QString(level, QLatin1Char('#')) + QLatin1Char(' ') +
                        escapeMarkdown(plainText(runs).simplified())};
      } else if (const xmlNode* numbering = child(properties, "numPr")) {
        const int depth = std::clamp(val(child(numbering, "ilvl")).toInt(), 0, 8);
        const QString indent(depth * 2, QLatin1Char(' '));
        QString text = inlineMarkdown(runs, QStringLiteral("\\\n") + indent + QStringLiteral("  ")).trimmed();
        blocks << Block{indent + QStringLiteral("- ") + text, true};
      } else {
        blocks << Block{escapeLineStarts(inlineMarkdown(runs, QStringLiteral("\\\n")).trimmed())};
      }
    } else if (is(node, "tbl")) {
      const QString table = tableMarkdown(node);
      if (!table.isEmpty()) blocks << Block{table};
    } else if (is(node, "sdt")) {
      if (const xmlNode* content = child(node, "sdtContent")) convertBlocks(content, blocks);
    } else if (is(node, "customXml")) {
      convertBlocks(node, blocks);
    }
  }
}

}  // namespace

Result<QString> markdownFromDocumentXml(const QByteArray& xml) {
  // No network, no entities expanded, no DTD: the XML comes from an untrusted file.
  xmlDoc* doc = xmlReadMemory(xml.constData(), static_cast<int>(xml.size()), nullptr, nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) return fail(QStringLiteral("The document text is not readable XML"));
  const xmlNode* root = xmlDocGetRootElement(doc);
  const xmlNode* body = child(root, "body");
  if (!is(root, "document") || !body) {
    xmlFreeDoc(doc);
    return fail(QStringLiteral("The document text has no body"));
  }
  QList<Block> blocks;
  convertBlocks(body, blocks);
  xmlFreeDoc(doc);

  QString out;
  for (qsizetype i = 0; i < blocks.size(); ++i) {
    if (i > 0) out += blocks[i].listItem && blocks[i - 1].listItem ? QStringLiteral("\n") : QStringLiteral("\n\n");
    out += blocks[i].text;
  }
  if (!out.isEmpty()) out += QLatin1Char('\n');
  return out;
}

Result<QString> markdownFromFile(const QString& path) {
  const auto archive = ZipArchive::open(path);
  if (!archive) return std::unexpected(archive.error());
  const QString part = QStringLiteral("word/document.xml");
  if (!archive->contains(part)) {
    return fail(QStringLiteral("%1 is not a Word document (it has no %2)").arg(QFileInfo(path).fileName(), part));
  }
  const auto xml = archive->read(part);
  if (!xml) return std::unexpected(xml.error());
  return markdownFromDocumentXml(*xml);
}

}  // namespace DocxConverter
