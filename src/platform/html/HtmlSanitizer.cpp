/*
 * Strips active content from a parsed tree in place, in two passes. Elements on the policy's list
 * are removed first, subtrees included; then a recursive walk over what remains drops attributes
 * by name or by value. The document and element forms of sanitize() share both the lists and the
 * walk, and sanitizeFragment() wraps parsing and printing around them.
 */
#include "platform/html/HtmlSanitizer.h"

#include "platform/html/CssSelector.h"
#include "platform/html/HtmlDocument.h"

#include <QRegularExpression>
#include <QSet>

#include <libxml/tree.h>

namespace HtmlSanitizer {

namespace {
const char* const kRemovedElements = "script, iframe, object, embed";
const char* const kRemovedFromSavedPages = "script, iframe, object, embed, applet, base, meta, link, style";

// Each list is parsed once, on first use. The results are dereferenced unchecked, so both
// constants must stay selectors that CssSelector can read.
const CssSelector& removedElements(Policy policy) {
  static const CssSelector reader = *CssSelector::parse(QString::fromLatin1(kRemovedElements));
  static const CssSelector savedPage = *CssSelector::parse(QString::fromLatin1(kRemovedFromSavedPages));
  return policy == Policy::savedPage ? savedPage : reader;
}

// Browsers skip white space and control characters inside a scheme, so they are skipped here too.
QString compacted(const QString& value) {
  QString compact;
  for (const QChar c : value) {
    // Lower-casing lets callers compare with lower-case literals: "Java Script:x" becomes
    // "javascript:x".
    if (c.unicode() > 0x20) compact += c.toLower();
  }
  return compact;
}

void cleanAttributes(xmlNode* node, Policy policy) {
  if (node->type != XML_ELEMENT_NODE) return;
  HtmlElement element(node);
  // The list is a copy, so removing attributes inside the loop does not disturb it.
  for (const QString& name : element.attributeNames()) {
    // Takes the part after the last colon, so "xlink:href" is treated as "href".
    const QString local = name.section(QLatin1Char(':'), -1);
    const QString value = element.attribute(name);
    const bool link = local.compare(QLatin1String("href"), Qt::CaseInsensitive) == 0 ||
                      local.compare(QLatin1String("src"), Qt::CaseInsensitive) == 0;
    // The name prefix and script tests apply to every attribute under both policies; the link test
    // applies only to href and src in saved pages.
    if (local.startsWith(QLatin1String("on"), Qt::CaseInsensitive) || isScriptURL(value) ||
        (policy == Policy::savedPage && link && !isSafeLinkTarget(value))) {
      element.removeAttribute(name);
    }
  }
  for (xmlNode* child = node->children; child; child = child->next) cleanAttributes(child, policy);
}
}  // namespace

bool isScriptURL(const QString& value) { return compacted(value).startsWith(QLatin1String("javascript:")); }

bool isSafeLinkTarget(const QString& value) {
  static const QRegularExpression scheme(QStringLiteral("^([a-z][a-z0-9+.-]*):"));
  // "data:text/html" yields the scheme "data" and is refused, while "a/b.html" has no scheme and
  // is accepted.
  const QRegularExpressionMatch match = scheme.match(compacted(value));
  if (!match.hasMatch()) return true;  // a fragment or a relative reference
  const QString name = match.captured(1);
  return name == QLatin1String("http") || name == QLatin1String("https") || name == QLatin1String("mailto");
}

// The view is passed by value: if the element itself is on the list it is freed, and the caller's
// own view is not nulled.
void sanitize(HtmlElement element, Policy policy) {
  if (element.isNull()) return;
  // select() looks only at descendants, so the element itself is tested separately.
  if (element.matches(removedElements(policy))) {
    element.remove();
    return;
  }
  // Only outermost matches are freed: a nested one dies with its ancestor, so it is skipped.
  const QList<HtmlElement> found = element.select(removedElements(policy));
  QSet<xmlNode*> matched;
  for (const HtmlElement& match : found) matched.insert(match.node());
  QList<HtmlElement> outermost;
  for (const HtmlElement& match : found) {
    bool nested = false;
    for (xmlNode* up = match.node()->parent; up && !nested; up = up->parent) nested = matched.contains(up);
    if (!nested) outermost << match;
  }
  for (HtmlElement match : outermost) match.remove();
  cleanAttributes(element.node(), policy);
}

void sanitize(HtmlDocument& document, Policy policy) {
  document.remove(removedElements(policy));
  const HtmlElement root = document.root();
  // The root may itself have been on the list, leaving nothing to walk.
  if (!root.isNull()) cleanAttributes(root.node(), policy);
}

QString sanitizeFragment(const QString& html) {
  HtmlDocument document = HtmlDocument::parseFragment(html);
  sanitize(document);
  return document.body().innerHtml();
}

}  // namespace HtmlSanitizer
