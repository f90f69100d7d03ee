#include "platform/markdown/MarkdownTree.h"

#include <QHash>
#include <QMultiMap>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <mutex>

namespace {

QString fromC(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

const char* const kExtensions[] = {"table", "strikethrough", "autolink", "tasklist", "tagfilter"};

QString escapeHtml(const QString& text) { return text.toHtmlEscaped(); }

// GitHub's tag filter: these tags are disarmed in raw HTML by escaping their "<".
QString filterTags(const QString& html) {
  static const QRegularExpression tags(
      QStringLiteral("<(?=/?(?:title|textarea|style|xmp|iframe|noembed|noframes|script|plaintext)(?:[\\s/>]|$))"),
      QRegularExpression::CaseInsensitiveOption);
  QString out = html;
  return out.replace(tags, QStringLiteral("&lt;"));
}

// Lower-case words joined by "-": the id a heading's element gets.
QString slug(const QString& title) {
  QString out;
  bool dash = false;
  for (const QChar c : title.toLower()) {
    if (c.isLetterOrNumber() || c == QLatin1Char('_')) {
      if (dash && !out.isEmpty()) out += QLatin1Char('-');
      out += c;
      dash = false;
    } else {
      dash = true;
    }
  }
  return out.isEmpty() ? QStringLiteral("section") : out;
}

// Hands out unique anchors in document order: "intro", "intro-1", ...
class AnchorNames {
 public:
  QString next(const QString& title) {
    const QString base = slug(title);
    QString name = base;
    for (int n = 1; used_.contains(name); ++n) name = base + QLatin1Char('-') + QString::number(n);
    used_.insert(name);
    return name;
  }

 private:
  QSet<QString> used_;
};

void walkNode(const MarkdownNode& node, MarkdownVisitor& visitor) {
  const bool descend = visitor.enter(node);
  if (descend) {
    for (MarkdownNode child = node.firstChild(); !child.isNull(); child = child.next()) walkNode(child, visitor);
  }
  visitor.leave(node);
}

const QStringList& asideKinds() {
  static const QStringList kinds = {"note", "tip", "warning", "important", "caution", "info", "hint", "danger"};
  return kinds;
}

// The aside kind of a block quote whose first paragraph opens with "Note:" and the like.
QString asideKind(const MarkdownNode& quote) {
  const MarkdownNode first = quote.firstChild();
  if (first.isNull() || first.type() != MarkdownNodeType::paragraph) return {};
  const QString text = first.plainInlineText().trimmed();
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  if (colon <= 0) return {};
  const QString word = text.left(colon).toLower();
  return asideKinds().contains(word) ? word : QString();
}

QString alignmentAttribute(MarkdownAlignment alignment) {
  switch (alignment) {
    case MarkdownAlignment::left: return QStringLiteral(" align=\"left\"");
    case MarkdownAlignment::center: return QStringLiteral(" align=\"center\"");
    case MarkdownAlignment::right: return QStringLiteral(" align=\"right\"");
    case MarkdownAlignment::none: break;
  }
  return {};
}

bool inTightList(const MarkdownNode& paragraph) {
  const MarkdownNode item = paragraph.parent();
  if (item.isNull() || item.type() != MarkdownNodeType::item) return false;
  const MarkdownNode list = item.parent();
  return !list.isNull() && list.isTightList();
}

// The address form of a label, for links to a footnote and back.
QString labelFragment(const QString& label) { return QString::fromLatin1(QUrl::toPercentEncoding(label)); }

class HtmlFormatter : public MarkdownVisitor {
 public:
  HtmlFormatter(const MarkdownTree::HtmlOptions& options, const MarkdownTree& tree) : options_(options), tree_(tree) {}

  QString result() const { return out_; }

  bool enter(const MarkdownNode& node) override {
    switch (node.type()) {
      case MarkdownNodeType::document: return true;
      case MarkdownNodeType::footnoteReference: {
        const QString label = tree_.footnoteLabel(node.literal().toInt());
        const int seen = ++referencesSeen_[label];
        // Built by joining: a label may hold "%1".
        out_ += QStringLiteral("<sup class=\"footnote-ref\"><a href=\"#fn:") + labelFragment(label) +
                QStringLiteral("\" id=\"fnref:") + escapeHtml(label) + QLatin1Char(':') + QString::number(seen) +
                QStringLiteral("\">") + escapeHtml(label) + QStringLiteral("</a></sup>");
        return false;
      }
      case MarkdownNodeType::footnoteDefinition: {
        // Written aside and put after the document, in the order the definitions stand.
        const QString label = tree_.footnoteLabel(++definitionsSeen_);
        beforeDefinition_ = std::exchange(out_, QString());
        out_ += QStringLiteral("<div class=\"footnote\" id=\"fn:") + escapeHtml(label) +
                QStringLiteral("\"><a class=\"footnote-label\" href=\"#fnref:") + labelFragment(label) +
                QStringLiteral(":1\">") + escapeHtml(label) + QStringLiteral("</a><div class=\"footnote-body\">\n");
        return true;
      }
      case MarkdownNodeType::blockQuote: {
        const QString kind = options_.asides ? asideKind(node) : QString();
        asideStack_ << !kind.isEmpty();
        out_ += kind.isEmpty() ? QStringLiteral("<blockquote>\n")
                               : QStringLiteral("<aside class=\"tw-aside tw-aside-%1\">\n").arg(kind);
        return true;
      }
      case MarkdownNodeType::list:
        if (node.isOrderedList()) {
          out_ += node.listStart() == 1 ? QStringLiteral("<ol>\n")
                                        : QStringLiteral("<ol start=\"%1\">\n").arg(node.listStart());
        } else {
          out_ += QStringLiteral("<ul>\n");
        }
        return true;
      case MarkdownNodeType::item: {
        const auto checked = node.taskChecked();
        if (checked) {
          out_ += QStringLiteral("<li class=\"task-list-item\"><input type=\"checkbox\" disabled=\"\"");
          if (*checked) out_ += QStringLiteral(" checked=\"\"");
          out_ += QStringLiteral(" /> ");
        } else {
          out_ += QStringLiteral("<li>");
        }
        return true;
      }
      case MarkdownNodeType::codeBlock: {
        const QString language = node.fenceInfo().trimmed().section(QLatin1Char(' '), 0, 0);
        out_ += language.isEmpty() ? QStringLiteral("<pre><code>")
                                   : QStringLiteral("<pre><code class=\"language-%1\">").arg(escapeHtml(language));
        out_ += escapeHtml(node.literal()) + QStringLiteral("</code></pre>\n");
        return false;
      }
      case MarkdownNodeType::htmlBlock:
        if (options_.rawHtml) out_ += filterTags(node.literal());
        return false;
      case MarkdownNodeType::paragraph:
        if (!inTightList(node)) out_ += QStringLiteral("<p>");
        return true;
      case MarkdownNodeType::heading: {
        const int level = std::clamp(node.headingLevel(), 1, 6);
        if (options_.headingIds) {
          out_ += QStringLiteral("<h%1 id=\"%2\">").arg(level).arg(escapeHtml(anchors_.next(node.plainInlineText())));
        } else {
          out_ += QStringLiteral("<h%1>").arg(level);
        }
        return true;
      }
      case MarkdownNodeType::thematicBreak: out_ += QStringLiteral("<hr />\n"); return false;
      case MarkdownNodeType::table:
        alignments_ = node.tableAlignments();
        out_ += QStringLiteral("<table>\n");
        return true;
      case MarkdownNodeType::tableRow:
        if (node.isHeaderRow()) {
          out_ += QStringLiteral("<thead>\n");
        } else if (!inBody_) {
          out_ += QStringLiteral("<tbody>\n");
          inBody_ = true;
        }
        out_ += QStringLiteral("<tr>\n");
        cellIndex_ = 0;
        return true;
      case MarkdownNodeType::tableCell: {
        const bool header = node.parent().isHeaderRow();
        const MarkdownAlignment alignment =
            cellIndex_ < alignments_.size() ? alignments_.at(cellIndex_) : MarkdownAlignment::none;
        out_ += QStringLiteral("<%1%2>").arg(header ? "th" : "td", alignmentAttribute(alignment));
        return true;
      }
      case MarkdownNodeType::text: out_ += escapeHtml(node.literal()); return false;
      case MarkdownNodeType::softBreak: out_ += QLatin1Char('\n'); return false;
      case MarkdownNodeType::lineBreak: out_ += QStringLiteral("<br />\n"); return false;
      case MarkdownNodeType::code:
        out_ += QStringLiteral("<code>") + escapeHtml(node.literal()) + QStringLiteral("</code>");
        return false;
      case MarkdownNodeType::htmlInline:
        if (options_.rawHtml) out_ += filterTags(node.literal());
        return false;
      case MarkdownNodeType::emphasis: out_ += QStringLiteral("<em>"); return true;
      case MarkdownNodeType::strong: out_ += QStringLiteral("<strong>"); return true;
      case MarkdownNodeType::strikethrough: out_ += QStringLiteral("<del>"); return true;
      case MarkdownNodeType::link:
        out_ += QStringLiteral("<a href=\"%1\"").arg(escapeHtml(node.url()));
        if (!node.title().isEmpty()) out_ += QStringLiteral(" title=\"%1\"").arg(escapeHtml(node.title()));
        out_ += QLatin1Char('>');
        return true;
      case MarkdownNodeType::image:
        out_ += QStringLiteral("<img src=\"%1\" alt=\"%2\"")
                    .arg(escapeHtml(node.url()), escapeHtml(node.plainInlineText()));
        if (!node.title().isEmpty()) out_ += QStringLiteral(" title=\"%1\"").arg(escapeHtml(node.title()));
        out_ += QStringLiteral(" />");
        return false;
      case MarkdownNodeType::other: return true;
    }
    return true;
  }

  void leave(const MarkdownNode& node) override {
    switch (node.type()) {
      case MarkdownNodeType::footnoteDefinition:
        definitions_.insert(node.startLine(),
                            std::exchange(out_, beforeDefinition_) + QStringLiteral("</div></div>\n"));
        break;
      case MarkdownNodeType::document:
        if (!definitions_.isEmpty()) {
          out_ += QStringLiteral("<section class=\"footnotes\">\n");
          for (const QString& definition : std::as_const(definitions_)) out_ += definition;
          out_ += QStringLiteral("</section>\n");
        }
        break;
      case MarkdownNodeType::blockQuote:
        out_ += asideStack_.takeLast() ? QStringLiteral("</aside>\n") : QStringLiteral("</blockquote>\n");
        break;
      case MarkdownNodeType::list:
        out_ += node.isOrderedList() ? QStringLiteral("</ol>\n") : QStringLiteral("</ul>\n");
        break;
      case MarkdownNodeType::item: out_ += QStringLiteral("</li>\n"); break;
      case MarkdownNodeType::paragraph:
        out_ += inTightList(node) ? QStringLiteral("\n") : QStringLiteral("</p>\n");
        break;
      case MarkdownNodeType::heading:
        out_ += QStringLiteral("</h%1>\n").arg(std::clamp(node.headingLevel(), 1, 6));
        break;
      case MarkdownNodeType::table:
        if (inBody_) out_ += QStringLiteral("</tbody>\n");
        out_ += QStringLiteral("</table>\n");
        inBody_ = false;
        break;
      case MarkdownNodeType::tableRow:
        out_ += QStringLiteral("</tr>\n");
        if (node.isHeaderRow()) out_ += QStringLiteral("</thead>\n");
        break;
      case MarkdownNodeType::tableCell:
        out_ += node.parent().isHeaderRow() ? QStringLiteral("</th>\n") : QStringLiteral("</td>\n");
        ++cellIndex_;
        break;
      case MarkdownNodeType::emphasis: out_ += QStringLiteral("</em>"); break;
      case MarkdownNodeType::strong: out_ += QStringLiteral("</strong>"); break;
      case MarkdownNodeType::strikethrough: out_ += QStringLiteral("</del>"); break;
      case MarkdownNodeType::link: out_ += QStringLiteral("</a>"); break;
      default: break;
    }
  }

 private:
  MarkdownTree::HtmlOptions options_;
  const MarkdownTree& tree_;
  QString out_;
  QString beforeDefinition_;
  QMultiMap<int, QString> definitions_;  // by the line each starts on
  QHash<QString, int> referencesSeen_;
  int definitionsSeen_ = 0;
  AnchorNames anchors_;
  QList<bool> asideStack_;
  QList<MarkdownAlignment> alignments_;
  int cellIndex_ = 0;
  bool inBody_ = false;
};

// Collects plain-text blocks: each top-level block (and each block inside a quote) is one
// entry; a whole list or table is one entry with a line per item or row.
class PlainTextWalker {
 public:
  explicit PlainTextWalker(const MarkdownTree& tree) : tree_(tree) {}

  QStringList blocks;
  QList<MarkdownHeading> headings;

  void walk(const MarkdownNode& root) {
    block(root);
    // Footnotes come last, as the page shows them: "[label] text".
    for (const QString& definition : std::as_const(definitions_)) blocks << definition;
  }

  void block(const MarkdownNode& node) {
    switch (node.type()) {
      case MarkdownNodeType::footnoteDefinition: {
        QStringList parts;
        for (MarkdownNode child = node.firstChild(); !child.isNull(); child = child.next()) {
          const QString text = blockText(child);
          if (!text.trimmed().isEmpty()) parts << text;
        }
        definitions_.insert(node.startLine(), QLatin1Char('[') + tree_.footnoteLabel(++definitionsSeen_) +
                                                  QStringLiteral("] ") + parts.join(QLatin1Char(' ')));
        break;
      }
      case MarkdownNodeType::document:
      case MarkdownNodeType::blockQuote:
        for (MarkdownNode child = node.firstChild(); !child.isNull(); child = child.next()) block(child);
        break;
      case MarkdownNodeType::heading: {
        const QString title = node.plainInlineText().trimmed();
        headings << MarkdownHeading{title, std::clamp(node.headingLevel(), 1, 6), anchors_.next(node.plainInlineText()),
                                    static_cast<int>(blocks.size())};
        blocks << title;
        break;
      }
      case MarkdownNodeType::list: {
        QStringList lines;
        listLines(node, 0, lines);
        blocks << lines.join(QLatin1Char('\n'));
        break;
      }
      case MarkdownNodeType::table: {
        QStringList rows;
        for (MarkdownNode row = node.firstChild(); !row.isNull(); row = row.next()) {
          QStringList cells;
          for (MarkdownNode cell = row.firstChild(); !cell.isNull(); cell = cell.next()) {
            cells << cell.plainInlineText().trimmed();
          }
          rows << cells.join(QStringLiteral(" | "));
        }
        blocks << rows.join(QLatin1Char('\n'));
        break;
      }
      case MarkdownNodeType::thematicBreak: break;
      default: {
        const QString text = blockText(node);
        if (!text.trimmed().isEmpty()) blocks << text;
      }
    }
  }

 private:
  const MarkdownTree& tree_;
  QMultiMap<int, QString> definitions_;
  int definitionsSeen_ = 0;
  AnchorNames anchors_;

  static QString htmlText(const QString& html) {
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    QString text = html;
    text.replace(tags, QString());
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&#39;"), QStringLiteral("'"))
        .replace(QStringLiteral("&nbsp;"), QStringLiteral(" "))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text.trimmed();
  }

  static QString blockText(const MarkdownNode& node) {
    switch (node.type()) {
      case MarkdownNodeType::codeBlock: {
        QString code = node.literal();
        if (code.endsWith(QLatin1Char('\n'))) code.chop(1);
        return code;
      }
      case MarkdownNodeType::htmlBlock: return htmlText(node.literal());
      default: return node.plainInlineText().trimmed();
    }
  }

  // Headings inside items count too, so anchors stay in step with the HTML's ids.
  void listLines(const MarkdownNode& list, int depth, QStringList& lines) {
    const QString indent(depth * 2, QLatin1Char(' '));
    for (MarkdownNode item = list.firstChild(); !item.isNull(); item = item.next()) {
      bool first = true;
      for (MarkdownNode child = item.firstChild(); !child.isNull(); child = child.next()) {
        if (child.type() == MarkdownNodeType::list) {
          listLines(child, depth + 1, lines);
          continue;
        }
        if (child.type() == MarkdownNodeType::heading) {
          headings << MarkdownHeading{child.plainInlineText().trimmed(), std::clamp(child.headingLevel(), 1, 6),
                                      anchors_.next(child.plainInlineText()), static_cast<int>(blocks.size())};
        }
        const QString text = blockText(child);
        for (const QString& line : text.split(QLatin1Char('\n'))) {
          lines << indent + (first ? QStringLiteral("- ") : QStringLiteral("  ")) + line;
          first = false;
        }
      }
      if (first) lines << indent + QStringLiteral("-");
    }
  }
};

void collectInline(const MarkdownNode& node, QString& out) {
  for (MarkdownNode child = node.firstChild(); !child.isNull(); child = child.next()) {
    switch (child.type()) {
      case MarkdownNodeType::text:
      case MarkdownNodeType::code: out += child.literal(); break;
      case MarkdownNodeType::softBreak: out += QLatin1Char(' '); break;
      case MarkdownNodeType::lineBreak: out += QLatin1Char('\n'); break;
      case MarkdownNodeType::htmlInline: break;
      default: collectInline(child, out);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

MarkdownNodeType MarkdownNode::type() const {
  if (!node_) return MarkdownNodeType::other;
  switch (cmark_node_get_type(node_)) {
    case CMARK_NODE_DOCUMENT: return MarkdownNodeType::document;
    case CMARK_NODE_BLOCK_QUOTE: return MarkdownNodeType::blockQuote;
    case CMARK_NODE_LIST: return MarkdownNodeType::list;
    case CMARK_NODE_ITEM: return MarkdownNodeType::item;
    case CMARK_NODE_CODE_BLOCK: return MarkdownNodeType::codeBlock;
    case CMARK_NODE_HTML_BLOCK: return MarkdownNodeType::htmlBlock;
    case CMARK_NODE_PARAGRAPH: return MarkdownNodeType::paragraph;
    case CMARK_NODE_HEADING: return MarkdownNodeType::heading;
    case CMARK_NODE_THEMATIC_BREAK: return MarkdownNodeType::thematicBreak;
    case CMARK_NODE_TEXT: return MarkdownNodeType::text;
    case CMARK_NODE_SOFTBREAK: return MarkdownNodeType::softBreak;
    case CMARK_NODE_LINEBREAK: return MarkdownNodeType::lineBreak;
    case CMARK_NODE_CODE: return MarkdownNodeType::code;
    case CMARK_NODE_HTML_INLINE: return MarkdownNodeType::htmlInline;
    case CMARK_NODE_EMPH: return MarkdownNodeType::emphasis;
    case CMARK_NODE_STRONG: return MarkdownNodeType::strong;
    case CMARK_NODE_LINK: return MarkdownNodeType::link;
    case CMARK_NODE_IMAGE: return MarkdownNodeType::image;
    case CMARK_NODE_FOOTNOTE_REFERENCE: return MarkdownNodeType::footnoteReference;
    case CMARK_NODE_FOOTNOTE_DEFINITION: return MarkdownNodeType::footnoteDefinition;
    default: break;
  }
  // Extension nodes have types assigned at run time; their names are fixed.
  const QByteArray name = cmark_node_get_type_string(node_);
  if (name == "table") return MarkdownNodeType::table;
  if (name == "table_header" || name == "table_row") return MarkdownNodeType::tableRow;
  if (name == "table_cell") return MarkdownNodeType::tableCell;
  if (name == "strikethrough") return MarkdownNodeType::strikethrough;
  return MarkdownNodeType::other;
}

bool MarkdownNode::isBlock() const {
  switch (type()) {
    case MarkdownNodeType::document:
    case MarkdownNodeType::blockQuote:
    case MarkdownNodeType::list:
    case MarkdownNodeType::item:
    case MarkdownNodeType::codeBlock:
    case MarkdownNodeType::htmlBlock:
    case MarkdownNodeType::paragraph:
    case MarkdownNodeType::heading:
    case MarkdownNodeType::thematicBreak:
    case MarkdownNodeType::footnoteDefinition:
    case MarkdownNodeType::table:
    case MarkdownNodeType::tableRow:
    case MarkdownNodeType::tableCell: return true;
    default: return false;
  }
}

MarkdownNode MarkdownNode::parent() const { return MarkdownNode(node_ ? cmark_node_parent(node_) : nullptr); }
MarkdownNode MarkdownNode::firstChild() const { return MarkdownNode(node_ ? cmark_node_first_child(node_) : nullptr); }
MarkdownNode MarkdownNode::next() const { return MarkdownNode(node_ ? cmark_node_next(node_) : nullptr); }

QList<MarkdownNode> MarkdownNode::children() const {
  QList<MarkdownNode> result;
  for (MarkdownNode child = firstChild(); !child.isNull(); child = child.next()) result << child;
  return result;
}

QString MarkdownNode::literal() const { return node_ ? fromC(cmark_node_get_literal(node_)) : QString(); }
int MarkdownNode::headingLevel() const { return node_ ? cmark_node_get_heading_level(node_) : 0; }
bool MarkdownNode::isOrderedList() const { return node_ && cmark_node_get_list_type(node_) == CMARK_ORDERED_LIST; }
int MarkdownNode::listStart() const { return node_ ? cmark_node_get_list_start(node_) : 0; }
bool MarkdownNode::isTightList() const { return node_ && cmark_node_get_list_tight(node_); }
QString MarkdownNode::fenceInfo() const { return node_ ? fromC(cmark_node_get_fence_info(node_)) : QString(); }
QString MarkdownNode::url() const { return node_ ? fromC(cmark_node_get_url(node_)) : QString(); }
QString MarkdownNode::title() const { return node_ ? fromC(cmark_node_get_title(node_)) : QString(); }
int MarkdownNode::startLine() const { return node_ ? cmark_node_get_start_line(node_) : 0; }

std::optional<bool> MarkdownNode::taskChecked() const {
  if (!node_ || cmark_node_get_type(node_) != CMARK_NODE_ITEM) return std::nullopt;
  if (QByteArray(cmark_node_get_type_string(node_)) != "tasklist") return std::nullopt;
  return cmark_gfm_extensions_get_tasklist_item_checked(node_);
}

bool MarkdownNode::isHeaderRow() const {
  return node_ && type() == MarkdownNodeType::tableRow && cmark_gfm_extensions_get_table_row_is_header(node_);
}

QList<MarkdownAlignment> MarkdownNode::tableAlignments() const {
  QList<MarkdownAlignment> result;
  if (!node_ || type() != MarkdownNodeType::table) return result;
  const int columns = cmark_gfm_extensions_get_table_columns(node_);
  const uint8_t* alignments = cmark_gfm_extensions_get_table_alignments(node_);
  for (int i = 0; i < columns; ++i) {
    switch (alignments ? alignments[i] : 0) {
      case 'l': result << MarkdownAlignment::left; break;
      case 'c': result << MarkdownAlignment::center; break;
      case 'r': result << MarkdownAlignment::right; break;
      default: result << MarkdownAlignment::none;
    }
  }
  return result;
}

QString MarkdownNode::plainInlineText() const {
  QString out;
  if (node_) collectInline(*this, out);
  return out;
}

// ---------------------------------------------------------------------------------------------

namespace {

// The parser numbers footnotes in the order they are first referred to and keeps only the
// definitions it uses, moved to the end of the document in that order; each one's label is
// read back from its line, before the column its text starts at.
QStringList footnoteLabels(cmark_node* document, const QByteArray& source) {
  QList<cmark_node*> definitions;
  for (cmark_node* node = cmark_node_first_child(document); node; node = cmark_node_next(node)) {
    if (cmark_node_get_type(node) == CMARK_NODE_FOOTNOTE_DEFINITION) definitions << node;
  }
  if (definitions.isEmpty()) return {};
  const QList<QByteArray> lines = source.split('\n');
  QStringList labels;
  for (cmark_node* node : std::as_const(definitions)) {
    const int line = cmark_node_get_start_line(node) - 1;
    const QByteArray before = line >= 0 && line < lines.size()
                                  ? lines[line].left(std::max(cmark_node_get_start_column(node) - 1, 0))
                                  : QByteArray();
    const qsizetype open = before.lastIndexOf("[^");
    const qsizetype close = before.indexOf("]:", open);
    labels << (open >= 0 && close > open + 2 ? QString::fromUtf8(before.mid(open + 2, close - open - 2))
                                             : QString::number(labels.size() + 1));
  }
  return labels;
}

}  // namespace

struct MarkdownTree::Impl {
  cmark_node* document = nullptr;
  QStringList footnoteLabels;  // by number, from 1
  ~Impl() {
    if (document) cmark_node_free(document);
  }
};

MarkdownTree::MarkdownTree(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MarkdownTree::MarkdownTree(MarkdownTree&&) noexcept = default;
MarkdownTree& MarkdownTree::operator=(MarkdownTree&&) noexcept = default;
MarkdownTree::~MarkdownTree() = default;

MarkdownTree MarkdownTree::parse(const QString& markdown) {
  static std::once_flag registered;
  std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });

  cmark_parser* parser =
      cmark_parser_new(CMARK_OPT_DEFAULT | CMARK_OPT_UNSAFE | CMARK_OPT_VALIDATE_UTF8 | CMARK_OPT_FOOTNOTES);
  for (const char* name : kExtensions) {
    if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
      cmark_parser_attach_syntax_extension(parser, extension);
    }
  }
  const QByteArray utf8 = markdown.toUtf8();
  cmark_parser_feed(parser, utf8.constData(), static_cast<size_t>(utf8.size()));
  auto impl = std::make_unique<Impl>();
  impl->document = cmark_parser_finish(parser);
  cmark_parser_free(parser);
  impl->footnoteLabels = footnoteLabels(impl->document, utf8);
  return MarkdownTree(std::move(impl));
}

MarkdownNode MarkdownTree::root() const { return MarkdownNode(impl_->document); }

void MarkdownTree::walk(MarkdownVisitor& visitor) const { walkNode(root(), visitor); }

QString MarkdownTree::footnoteLabel(int number) const {
  return number >= 1 && number <= impl_->footnoteLabels.size() ? impl_->footnoteLabels.at(number - 1)
                                                               : QString::number(number);
}

QString MarkdownTree::html(const HtmlOptions& options) const {
  HtmlFormatter formatter(options, *this);
  walk(formatter);
  return formatter.result();
}

QStringList MarkdownTree::plainTextBlocks() const {
  PlainTextWalker walker(*this);
  walker.walk(root());
  return walker.blocks;
}

QList<MarkdownHeading> MarkdownTree::headings() const {
  PlainTextWalker walker(*this);
  walker.walk(root());
  return walker.headings;
}
