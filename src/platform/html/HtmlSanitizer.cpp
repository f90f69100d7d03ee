#include "platform/html/HtmlSanitizer.h"

#include "platform/html/HtmlDocument.h"

#include <libxml/tree.h>

namespace HtmlSanitizer {

namespace {
const char* const kRemovedElements = "script, iframe, object, embed";

void cleanAttributes(xmlNode* node) {
  if (node->type != XML_ELEMENT_NODE) return;
  HtmlElement element(node);
  for (const QString& name : element.attributeNames()) {
    const QString local = name.section(QLatin1Char(':'), -1);
    if (local.startsWith(QLatin1String("on"), Qt::CaseInsensitive) || isScriptURL(element.attribute(name))) {
      element.removeAttribute(name);
    }
  }
  for (xmlNode* child = node->children; child; child = child->next) cleanAttributes(child);
}
}  // namespace

bool isScriptURL(const QString& value) {
  QString compact;
  for (const QChar c : value) {
    if (c.unicode() > 0x20) compact += c.toLower();
  }
  return compact.startsWith(QLatin1String("javascript:"));
}

void sanitize(HtmlElement element) {
  if (element.isNull()) return;
  const QString tag = element.tagName();
  if (tag == QLatin1String("script") || tag == QLatin1String("iframe") || tag == QLatin1String("object") ||
      tag == QLatin1String("embed")) {
    element.remove();
    return;
  }
  // The first match in document order is an outermost one, so nothing freed is touched again.
  for (HtmlElement found = element.selectFirst(QString::fromLatin1(kRemovedElements)); !found.isNull();
       found = element.selectFirst(QString::fromLatin1(kRemovedElements))) {
    found.remove();
  }
  cleanAttributes(element.node());
}

void sanitize(HtmlDocument& document) {
  document.remove(QString::fromLatin1(kRemovedElements));
  const HtmlElement root = document.root();
  if (!root.isNull()) cleanAttributes(root.node());
}

QString sanitizeFragment(const QString& html) {
  HtmlDocument document = HtmlDocument::parseFragment(html);
  sanitize(document);
  return document.body().innerHtml();
}

}  // namespace HtmlSanitizer
