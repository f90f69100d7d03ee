#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

struct cmark_node;

enum class MarkdownNodeType {
  document,
  blockQuote,
  list,
  item,
  codeBlock,
  htmlBlock,
  paragraph,
  heading,
  thematicBreak,
  table,
  tableRow,
  tableCell,
  text,
  softBreak,
  lineBreak,
  code,
  htmlInline,
  emphasis,
  strong,
  strikethrough,
  link,
  image,
  footnoteReference,
  footnoteDefinition,
  other,
};

enum class MarkdownAlignment { none, left, center, right };

// A read-only view of one node of a MarkdownTree; valid while the tree lives.
class MarkdownNode {
 public:
  explicit MarkdownNode(cmark_node* node = nullptr) : node_(node) {}

  bool isNull() const { return node_ == nullptr; }
  MarkdownNodeType type() const;
  bool isBlock() const;

  MarkdownNode parent() const;
  MarkdownNode firstChild() const;
  MarkdownNode next() const;
  QList<MarkdownNode> children() const;

  // Text of text, code, code-block and raw-HTML nodes.
  QString literal() const;
  int headingLevel() const;
  bool isOrderedList() const;
  int listStart() const;
  bool isTightList() const;
  QString fenceInfo() const;  // the code block's language line
  QString url() const;        // links and images
  QString title() const;
  // For a list item written "- [ ]" or "- [x]": whether it is checked; nothing otherwise.
  std::optional<bool> taskChecked() const;
  bool isHeaderRow() const;
  // Column alignments of a table.
  QList<MarkdownAlignment> tableAlignments() const;
  int startLine() const;

  // The text of the node's inline content without markup (images give their alt text).
  QString plainInlineText() const;

  bool operator==(const MarkdownNode& other) const { return node_ == other.node_; }

 private:
  cmark_node* node_;
};

// Visits nodes depth-first in document order.
class MarkdownVisitor {
 public:
  virtual ~MarkdownVisitor() = default;
  // Return false to skip the node's children (leave() is still called).
  virtual bool enter(const MarkdownNode& node) = 0;
  virtual void leave(const MarkdownNode& node) { (void)node; }
};

// One heading of the document, in order, with the id its HTML element gets.
struct MarkdownHeading {
  QString title;
  int level = 1;
  QString anchor;
  int block = 0;  // index into plainTextBlocks()

  bool operator==(const MarkdownHeading&) const = default;
};

// A parsed Markdown document with the extensions for tables, strikethrough, autolinks,
// task lists and the tag filter, and footnotes ("[^label]" with a "[^label]: text" definition).
// A footnote is marked with its label as written, and the definitions follow the document in
// the order they are written; a definition nothing refers to is left out.
class MarkdownTree {
 public:
  static MarkdownTree parse(const QString& markdown);

  MarkdownTree(MarkdownTree&&) noexcept;
  MarkdownTree& operator=(MarkdownTree&&) noexcept;
  ~MarkdownTree();

  MarkdownNode root() const;
  void walk(MarkdownVisitor& visitor) const;

  struct HtmlOptions {
    // Block quotes that open with "Note:", "Tip:", "Warning:" and the like become asides.
    bool asides = true;
    // Heading elements get ids (the anchors of headings()).
    bool headingIds = true;
    // Raw HTML blocks and inline HTML pass through (with the tag filter's tags disarmed); when
    // false they are left out, so the output holds only the HTML the Markdown itself makes.
    bool rawHtml = true;
  };
  // HTML of the document. Raw HTML passes through except the tags the tag filter disarms
  // (script, style, iframe, ...), so output shown to a user still goes through a sanitiser,
  // unless `rawHtml` leaves it out.
  QString html(const HtmlOptions& options) const;
  QString html() const { return html(HtmlOptions{}); }

  // The document as plain text blocks in order: paragraphs, headings, code blocks, a list
  // (items prefixed "- ", nested ones indented), a table (cells joined by " | "); markup
  // removed, code kept.
  QStringList plainTextBlocks() const;
  // The blocks joined by blank lines.
  QString plainText() const { return plainTextBlocks().join(QStringLiteral("\n\n")); }

  QList<MarkdownHeading> headings() const;

  // The label of footnote `number` (1 for the first referred to, as a reference node's literal
  // says), or the number itself when its definition cannot be found.
  QString footnoteLabel(int number) const;

 private:
  struct Impl;
  explicit MarkdownTree(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};
