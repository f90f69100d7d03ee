#include "documents/HtmlTextBlocks.h"

#include <QSet>

#include <utility>

#include <libxml/tree.h>

namespace {

const QSet<QString>& blockTags() {
  static const QSet<QString> tags = {
      "address", "article", "aside",    "blockquote", "body",   "caption", "center", "dd",  "details", "dialog", "div",
      "dl",      "dt",      "fieldset", "figcaption", "figure", "footer",  "form",   "h1",  "h2",      "h3",     "h4",
      "h5",      "h6",      "header",   "hgroup",     "hr",     "li",      "main",   "nav", "ol",      "p",      "pre",
      "section", "summary", "table",    "tbody",      "thead",  "tfoot",   "tr",     "ul",  "html",
  };
  return tags;
}

const QSet<QString>& skippedTags() {
  static const QSet<QString> tags = {"script", "style",  "head",   "template", "noscript",
                                     "title",  "iframe", "object", "embed"};
  return tags;
}

class Walker {
 public:
  Walker(HtmlTextBlocks& out, HtmlTextBlocks::HeadingIds ids) : out_(out), ids_(ids) {}

  void walk(xmlNode* node, bool preformatted) {
    for (xmlNode* child = node->children; child; child = child->next) {
      if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
        buffer_ += QString::fromUtf8(reinterpret_cast<const char*>(child->content));
        if (preformatted) pre_ = true;
        continue;
      }
      if (child->type != XML_ELEMENT_NODE) continue;
      HtmlElement element(child);
      const QString tag = element.tagName();
      if (skippedTags().contains(tag)) continue;
      if (tag == QLatin1String("br")) {
        buffer_ += QChar(0x2028);  // a line break that survives white-space collapsing
        continue;
      }
      const bool block = blockTags().contains(tag);
      if (block) flush();
      const QString id = element.id();
      if (!id.isEmpty() && !out_.anchors.contains(id)) out_.anchors.insert(id, static_cast<int>(out_.blocks.size()));
      if (!id.isEmpty()) idsBeforeText_ << id;
      if (tag == QLatin1String("td") || tag == QLatin1String("th")) {
        if (!cellOpen_) {
          cellOpen_ = true;
        } else {
          buffer_ += QStringLiteral(" | ");
        }
      }
      if (tag == QLatin1String("tr")) cellOpen_ = false;
      walk(child, preformatted || tag == QLatin1String("pre"));
      if (block) {
        const int index = flush();
        if (tag.size() == 2 && tag.at(0) == QLatin1Char('h') && tag.at(1) >= QLatin1Char('1') &&
            tag.at(1) <= QLatin1Char('6') && index >= 0) {
          out_.headings << HtmlTextBlocks::Heading{out_.blocks.at(index), tag.at(1).digitValue(), index,
                                                   headingAnchor(element)};
        }
      }
    }
  }

  // Closes the running block; returns its index, or -1 when it held no text.
  int flush() {
    const int index = closeBlock();
    if (index >= 0) idsOfLastBlock_ = std::exchange(idsBeforeText_, {});
    return index;
  }

 private:
  QString headingAnchor(HtmlElement& heading) {
    if (const QString own = heading.id(); !own.isEmpty()) return own;
    if (!idsOfLastBlock_.isEmpty()) return idsOfLastBlock_.first();
    if (ids_ == HtmlTextBlocks::HeadingIds::kept) return {};
    QString given;
    do {
      given = QStringLiteral("tw-heading-%1").arg(++givenIds_);
    } while (out_.anchors.contains(given));
    heading.setAttribute(QStringLiteral("id"), given);
    out_.anchors.insert(given, static_cast<int>(out_.blocks.size()) - 1);
    return given;
  }

  int closeBlock() {
    QString text;
    if (pre_) {
      text = buffer_;
      while (text.endsWith(QLatin1Char('\n'))) text.chop(1);
      while (text.startsWith(QLatin1Char('\n'))) text.remove(0, 1);
    } else {
      QStringList lines;
      for (const QString& line : buffer_.split(QChar(0x2028))) lines << line.simplified();
      text = lines.join(QLatin1Char('\n')).trimmed();
    }
    text.replace(QChar(0x2028), QLatin1Char('\n'));
    buffer_.clear();
    pre_ = false;
    cellOpen_ = false;
    if (text.trimmed().isEmpty()) return -1;
    out_.blocks << text;
    return static_cast<int>(out_.blocks.size()) - 1;
  }

  HtmlTextBlocks& out_;
  HtmlTextBlocks::HeadingIds ids_;
  // The ids met since the last block with text, and those that stood before the last block.
  QStringList idsBeforeText_;
  QStringList idsOfLastBlock_;
  int givenIds_ = 0;
  QString buffer_;
  bool pre_ = false;
  bool cellOpen_ = false;
};

}  // namespace

void HtmlTextBlocks::append(const HtmlElement& element, HeadingIds ids) {
  if (element.isNull()) return;
  Walker walker(*this, ids);
  walker.walk(element.node(), element.tagName() == QLatin1String("pre"));
  walker.flush();
}

HtmlTextBlocks HtmlTextBlocks::of(const HtmlElement& element, HeadingIds ids) {
  HtmlTextBlocks blocks;
  blocks.append(element, ids);
  return blocks;
}
