/*
 * Wraps libxml2 trees in Qt types: HtmlDocument owns the xmlDoc and frees it, while HtmlElement is
 * a bare node pointer into that tree and owns nothing. The parse functions turn text or bytes into
 * a tree, the constructor fills in an empty page or a missing body, and queries walk the tree with
 * a parsed CssSelector. Edits change the tree in place, so a view of a freed element, or of a
 * destroyed document, must not be used again. Output goes through the HTML or the XML writer
 * according to the kind of tree, since parseXhtml can yield either.
 */
#include "platform/html/HtmlDocument.h"

#include "platform/html/CssSelector.h"

#include <QRegularExpression>
#include <QSet>

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <functional>

namespace {

// The pointer borrows the array's buffer. For a temporary such as value.toUtf8() it lasts until
// the end of the full expression, so it may go straight into a call but must not be kept in a
// variable.
const xmlChar* xml(const QByteArray& bytes) { return reinterpret_cast<const xmlChar*>(bytes.constData()); }
QString qs(const xmlChar* text) { return QString::fromUtf8(reinterpret_cast<const char*>(text)); }

// RECOVER builds a tree from broken markup instead of giving up, and NONET keeps the parser from
// fetching anything over the network.
constexpr int kHtmlOptions =
    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_COMPACT;

// An XML tree stores prefix and local name apart, so they are joined again here: prefix "epub" and
// name "type" give "epub:type".
QString qualifiedName(const xmlAttr* attr) {
  QString name = qs(attr->name);
  if (attr->ns && attr->ns->prefix) name = qs(attr->ns->prefix) + QLatin1Char(':') + name;
  return name;
}

// Compares whole qualified names without regard to case and returns the first hit. A null node
// gives null, which lets hasAttribute() and attribute() work on a null view.
xmlAttr* findAttribute(xmlNode* node, const QString& name) {
  if (!node) return nullptr;
  for (xmlAttr* attr = node->properties; attr; attr = attr->next) {
    if (qualifiedName(attr).compare(name, Qt::CaseInsensitive) == 0) return attr;
  }
  return nullptr;
}

// Visits the tree depth first, testing a node before its children, which yields document order.
// The starting node itself is not tested. The walk also goes on below a match, so nested matches
// are listed too, and callers that free nodes must allow for that.
void collectMatches(xmlNode* node, const CssSelector& selector, QList<HtmlElement>& out) {
  for (xmlNode* child = node ? node->children : nullptr; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    if (selector.matches(child)) out << HtmlElement(child);
    collectMatches(child, selector, out);
  }
}

xmlNode* findElement(xmlNode* node, const char* name) {
  for (xmlNode* child = node ? node->children : nullptr; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    if (xmlStrcasecmp(child->name, reinterpret_cast<const xmlChar*>(name)) == 0) return child;
    if (xmlNode* found = findElement(child, name)) return found;
  }
  return nullptr;
}

QString dumpNode(xmlDoc* doc, xmlNode* node) {
  xmlBufferPtr buffer = xmlBufferCreate();
  // The two writers differ on void elements: the HTML one leaves a br tag open, the XML one closes
  // it.
  if (doc && doc->type == XML_HTML_DOCUMENT_NODE) {
    xmlOutputBufferPtr out = xmlOutputBufferCreateBuffer(buffer, nullptr);
    htmlNodeDumpFormatOutput(out, doc, node, "UTF-8", 0);
    // Closing flushes pending output into the buffer, so it has to come before the content is
    // read. It frees the output object but not the buffer, which is freed separately below.
    xmlOutputBufferClose(out);
  } else {
    xmlNodeDump(buffer, doc, node, 0, 0);
  }
  const QString result = QString::fromUtf8(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                                           static_cast<qsizetype>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  return result;
}

void ignoreGenericError(void*, const char*, ...) {}

// libxml2 reports problems through a global handler; parsing untrusted pages must stay quiet.
void silence() {
  // The initialiser of a local static runs once, and concurrent first callers wait for it, so
  // xmlInitParser() has finished before any of them goes on to parse.
  static const bool done = [] {
    xmlInitParser();
    xmlSetGenericErrorFunc(nullptr, ignoreGenericError);
    xmlSetStructuredErrorFunc(nullptr, [](void*, xmlErrorPtr) {});
    return true;
  }();
  (void)done;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

QString HtmlElement::tagName() const { return node_ ? qs(node_->name).toLower() : QString(); }

// An absent class attribute reads as "", which splits into an empty list; " a  b " gives "a" and
// "b".
QStringList HtmlElement::classNames() const {
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  return attribute(QStringLiteral("class")).split(spaces, Qt::SkipEmptyParts);
}

bool HtmlElement::hasAttribute(const QString& name) const { return findAttribute(node_, name) != nullptr; }

// Absent and empty attributes both come back as a non-null empty string; only hasAttribute() tells
// them apart.
QString HtmlElement::attribute(const QString& name) const {
  xmlAttr* attr = findAttribute(node_, name);
  if (!attr) return QStringLiteral("");
  // libxml2 returns a newly allocated copy with entities resolved, which must be released with
  // xmlFree once it has been converted.
  xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNode*>(attr));
  const QString result = value ? qs(value) : QString();
  xmlFree(value);
  return result.isNull() ? QStringLiteral("") : result;
}

void HtmlElement::setAttribute(const QString& name, const QString& value) {
  if (!node_) return;
  // An existing attribute is changed in place, so it keeps its namespace and its stored spelling
  // even when the caller's name differs in case.
  if (xmlAttr* attr = findAttribute(node_, name)) {
    xmlNodeSetContent(reinterpret_cast<xmlNode*>(attr), nullptr);
    // xmlNodeSetContent reads entity references in its text, so special characters are escaped
    // first: "a&b" goes in as "a&amp;b" and reads back as "a&b". xmlSetProp below takes the value
    // raw and needs no escaping.
    xmlChar* encoded = xmlEncodeSpecialChars(node_->doc, xml(value.toUtf8()));
    xmlNodeSetContent(reinterpret_cast<xmlNode*>(attr), encoded);
    xmlFree(encoded);
    return;
  }
  xmlSetProp(node_, xml(name.toUtf8()), xml(value.toUtf8()));
}

// Repeats until no match is left, because an XML tree can hold names that differ only in case.
// xmlRemoveProp frees the attribute, so each round searches afresh.
void HtmlElement::removeAttribute(const QString& name) {
  while (xmlAttr* attr = findAttribute(node_, name)) xmlRemoveProp(attr);
}

// The names are copies, so a caller may remove attributes while going through the list.
QStringList HtmlElement::attributeNames() const {
  QStringList names;
  for (const xmlAttr* attr = node_ ? node_->properties : nullptr; attr; attr = attr->next) names << qualifiedName(attr);
  return names;
}

QString HtmlElement::rawText() const {
  if (!node_) return {};
  xmlChar* content = xmlNodeGetContent(node_);
  const QString result = qs(content);
  xmlFree(content);
  return result;
}

QString HtmlElement::text() const { return rawText().simplified(); }

QString HtmlElement::outerHtml() const { return node_ ? dumpNode(node_->doc, node_) : QString(); }

// Writes each child in turn, text and comments included, which leaves out the element's own tags.
QString HtmlElement::innerHtml() const {
  QString out;
  for (xmlNode* child = node_ ? node_->children : nullptr; child; child = child->next)
    out += dumpNode(node_->doc, child);
  return out;
}

// The root element's parent is the document node, not an element, so the root gives a null view.
HtmlElement HtmlElement::parent() const {
  xmlNode* parent = node_ ? node_->parent : nullptr;
  return HtmlElement(parent && parent->type == XML_ELEMENT_NODE ? parent : nullptr);
}

QList<HtmlElement> HtmlElement::childElements() const {
  QList<HtmlElement> result;
  for (xmlNode* child = node_ ? node_->children : nullptr; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) result << HtmlElement(child);
  }
  return result;
}

QList<HtmlElement> HtmlElement::select(const QString& selector) const {
  QList<HtmlElement> result;
  const auto parsed = CssSelector::parse(selector);
  if (parsed && node_) collectMatches(node_, *parsed, result);
  return result;
}

QList<HtmlElement> HtmlElement::select(const CssSelector& selector) const {
  QList<HtmlElement> result;
  if (node_) collectMatches(node_, selector, result);
  return result;
}

bool HtmlElement::matches(const CssSelector& selector) const { return node_ && selector.matches(node_); }

// Gathers every match before taking the first, so it costs as much as a full select().
HtmlElement HtmlElement::selectFirst(const QString& selector) const {
  const QList<HtmlElement> all = select(selector);
  return all.isEmpty() ? HtmlElement() : all.first();
}

// xmlFreeNode does not detach the node, so it is unlinked first; otherwise its parent and siblings
// would still point at freed memory. The whole subtree goes with it. Only this view is nulled:
// copies of it and views of descendants are left dangling.
void HtmlElement::remove() {
  if (!node_) return;
  xmlUnlinkNode(node_);
  xmlFreeNode(node_);
  node_ = nullptr;
}

HtmlElement HtmlElement::replaceWith(const QString& tag, const QList<std::pair<QString, QString>>& attributes,
                                     const QString& text) {
  if (!node_ || !node_->parent) return HtmlElement();
  xmlNode* made = xmlNewDocNode(node_->doc, nullptr, xml(tag.toUtf8()), nullptr);
  // Setting a name twice overwrites it, so with duplicates in the list the last value stays.
  for (const auto& [name, value] : attributes) xmlSetProp(made, xml(name.toUtf8()), xml(value.toUtf8()));
  // The text is added as a node of its own because xmlNewDocText takes it literally, whereas the
  // content argument of xmlNewDocNode would be read for entity references.
  if (!text.isEmpty()) xmlAddChild(made, xmlNewDocText(node_->doc, xml(text.toUtf8())));
  // This puts the new node in place and only unlinks the old one, which still has to be freed.
  xmlReplaceNode(node_, made);
  xmlFreeNode(node_);
  node_ = nullptr;
  return HtmlElement(made);
}

// ---------------------------------------------------------------------------------------------

HtmlDocument::HtmlDocument(xmlDoc* doc, const QUrl& baseURL) : doc_(doc), baseURL_(baseURL) {
  if (!doc_) {
    // Never fails: an unreadable page is an empty one.
    const QByteArray empty("<html><head></head><body></body></html>");
    doc_ = htmlReadMemory(empty.constData(), static_cast<int>(empty.size()), nullptr, "UTF-8", kHtmlOptions);
  }
  xmlNode* root = xmlDocGetRootElement(doc_);
  // Only an HTML tree gets a body added. An XML tree stays as it was read, so body() can return a
  // null view for it.
  if (root && !findElement(root, "body") && doc_->type == XML_HTML_DOCUMENT_NODE) {
    xmlNewChild(root, nullptr, reinterpret_cast<const xmlChar*>("body"), nullptr);
  }
}

// The nodes themselves do not move, so existing element views stay valid. Clearing the source
// pointer keeps the tree from being freed twice.
HtmlDocument::HtmlDocument(HtmlDocument&& other) noexcept : doc_(other.doc_), baseURL_(other.baseURL_) {
  other.doc_ = nullptr;
}

HtmlDocument& HtmlDocument::operator=(HtmlDocument&& other) noexcept {
  // Without this check, assigning a document to itself would free the very tree it is about to
  // keep.
  if (this != &other) {
    if (doc_) xmlFreeDoc(doc_);
    doc_ = other.doc_;
    baseURL_ = other.baseURL_;
    other.doc_ = nullptr;
  }
  return *this;
}

HtmlDocument::~HtmlDocument() {
  if (doc_) xmlFreeDoc(doc_);
}

// The text is encoded as UTF-8 and the parser is told so, which means a charset declared in the
// markup does not decide how it is decoded.
HtmlDocument HtmlDocument::parse(const QString& html, const QUrl& baseURL) {
  silence();
  const QByteArray utf8 = html.toUtf8();
  const QByteArray url = baseURL.toString().toUtf8();
  xmlDoc* doc = htmlReadMemory(utf8.constData(), static_cast<int>(utf8.size()),
                               url.isEmpty() ? nullptr : url.constData(), "UTF-8", kHtmlOptions);
  return HtmlDocument(doc, baseURL);
}

HtmlDocument HtmlDocument::parseBytes(const QByteArray& bytes, const QUrl& baseURL) {
  silence();
  // Matches both the short form with a charset attribute and the older one where it sits inside
  // content: "text/html; charset=windows-1251" captures "windows-1251".
  static const QRegularExpression charset(QStringLiteral("<meta[^>]+charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9_:.-]+)"),
                                          QRegularExpression::CaseInsensitiveOption);
  // Latin-1 maps every byte to one character, so the search works before the encoding is known.
  // Only the first 4096 bytes are looked at.
  const auto match = charset.match(QString::fromLatin1(bytes.left(4096)));
  const QByteArray encoding = match.hasMatch() ? match.captured(1).toLatin1() : QByteArray("UTF-8");
  const QByteArray url = baseURL.toString().toUtf8();
  xmlDoc* doc = htmlReadMemory(bytes.constData(), static_cast<int>(bytes.size()),
                               url.isEmpty() ? nullptr : url.constData(), encoding.constData(), kHtmlOptions);
  // If the declared encoding yields no tree, UTF-8 is tried; if that fails too, the constructor
  // supplies an empty page.
  if (!doc) {
    doc = htmlReadMemory(bytes.constData(), static_cast<int>(bytes.size()), nullptr, "UTF-8", kHtmlOptions);
  }
  return HtmlDocument(doc, baseURL);
}

HtmlDocument HtmlDocument::parseFragment(const QString& html) {
  return parse(QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>") + html +
               QStringLiteral("</body></html>"));
}

// There is no RECOVER flag here, so markup that is not well formed yields no document and the page
// goes to parseBytes(). NOCDATA turns CDATA sections into ordinary text nodes.
HtmlDocument HtmlDocument::parseXhtml(const QByteArray& bytes, const QUrl& baseURL) {
  silence();
  // No network, no entity expansion, no DTD loading: chapters come from untrusted archives.
  xmlDoc* doc = xmlReadMemory(bytes.constData(), static_cast<int>(bytes.size()), nullptr, "UTF-8",
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA);
  if (!doc || !xmlDocGetRootElement(doc)) {
    // No HtmlDocument owns this tree yet, so it is freed by hand before falling back.
    if (doc) xmlFreeDoc(doc);
    return parseBytes(bytes, baseURL);
  }
  return HtmlDocument(doc, baseURL);
}

HtmlElement HtmlDocument::root() const { return HtmlElement(doc_ ? xmlDocGetRootElement(doc_) : nullptr); }

// xmlDoc starts with the same fields as xmlNode, children included, so the walk can begin at the
// document and test the root element as well.
HtmlElement HtmlDocument::body() const { return HtmlElement(findElement(reinterpret_cast<xmlNode*>(doc_), "body")); }

QString HtmlDocument::title() const {
  return HtmlElement(findElement(reinterpret_cast<xmlNode*>(doc_), "title")).text();
}

QList<HtmlElement> HtmlDocument::select(const QString& selector) const {
  QList<HtmlElement> result;
  const auto parsed = CssSelector::parse(selector);
  if (parsed && doc_) collectMatches(reinterpret_cast<xmlNode*>(doc_), *parsed, result);
  return result;
}

// Starts at the document node, so the root element can match, unlike in HtmlElement::select().
QList<HtmlElement> HtmlDocument::select(const CssSelector& selector) const {
  QList<HtmlElement> result;
  if (doc_) collectMatches(reinterpret_cast<xmlNode*>(doc_), selector, result);
  return result;
}

HtmlElement HtmlDocument::selectFirst(const QString& selector) const {
  const QList<HtmlElement> all = select(selector);
  return all.isEmpty() ? HtmlElement() : all.first();
}

int HtmlDocument::remove(const QString& selector) {
  const auto parsed = CssSelector::parse(selector);
  return parsed ? remove(*parsed) : 0;
}

int HtmlDocument::remove(const CssSelector& selector) {
  const QList<HtmlElement> matches = select(selector);
  QSet<xmlNode*> matched;
  for (const HtmlElement& element : matches) matched.insert(element.node());
  // Only the outermost matches are freed; nested ones go with their ancestor. They are all found
  // before any is freed, since a nested match's node dies with its ancestor.
  QList<xmlNode*> outermost;
  for (const HtmlElement& element : matches) {
    bool nested = false;
    // Checks all ancestors, not just the parent, since unmatched elements may lie between two
    // matches.
    for (xmlNode* up = element.node()->parent; up && !nested; up = up->parent) nested = matched.contains(up);
    if (!nested) outermost.append(element.node());
  }
  for (xmlNode* node : outermost) HtmlElement(node).remove();
  // Nested matches are not counted: for a div inside a div, the selector "div" returns 1.
  return int(outermost.size());
}

QString HtmlDocument::outerHtml() const {
  if (!doc_) return {};
  // For an XML tree only the root element is written, without declaration or doctype; the HTML
  // branch below writes the whole document.
  if (doc_->type != XML_HTML_DOCUMENT_NODE) return root().outerHtml();
  xmlBufferPtr buffer = xmlBufferCreate();
  xmlOutputBufferPtr out = xmlOutputBufferCreateBuffer(buffer, nullptr);
  htmlDocContentDumpFormatOutput(out, doc_, "UTF-8", 0);
  xmlOutputBufferClose(out);
  const QString result = QString::fromUtf8(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                                           static_cast<qsizetype>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  return result;
}
