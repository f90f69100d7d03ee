#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

typedef struct _xmlNode xmlNode;
typedef struct _xmlDoc xmlDoc;

class CssSelector;

// A view of one element of an HtmlDocument; valid while the document lives and the
// element has not been removed.
class HtmlElement {
 public:
  explicit HtmlElement(xmlNode* node = nullptr) : node_(node) {}

  bool isNull() const { return node_ == nullptr; }
  xmlNode* node() const { return node_; }

  QString tagName() const;  // lower case
  QString id() const { return attribute(QStringLiteral("id")); }
  QStringList classNames() const;

  bool hasAttribute(const QString& name) const;
  QString attribute(const QString& name) const;  // "" when absent
  void setAttribute(const QString& name, const QString& value);
  void removeAttribute(const QString& name);
  // Every attribute name, with its prefix where it has one ("epub:type").
  QStringList attributeNames() const;

  // The text content with runs of white space collapsed to one space, trimmed.
  QString text() const;
  // The raw text content.
  QString rawText() const;

  QString outerHtml() const;
  QString innerHtml() const;

  HtmlElement parent() const;
  QList<HtmlElement> childElements() const;

  // Descendants matching the selector, in document order; nothing for a selector that
  // does not read.
  QList<HtmlElement> select(const QString& selector) const;
  // With a selector parsed once, for queries repeated over many elements.
  QList<HtmlElement> select(const CssSelector& selector) const;
  HtmlElement selectFirst(const QString& selector) const;
  // Whether this element itself matches.
  bool matches(const CssSelector& selector) const;

  // Unlinks and frees the element; this view becomes null.
  void remove();
  // Puts a new element with these attributes and this text in the element's place and frees
  // the element (this view becomes null); returns the new one, or null for an element without
  // a parent.
  HtmlElement replaceWith(const QString& tag, const QList<std::pair<QString, QString>>& attributes,
                          const QString& text = {});

  bool operator==(const HtmlElement& other) const { return node_ == other.node_; }

 private:
  xmlNode* node_;
};

// A parsed HTML page. Parsing never fails: malformed markup is repaired the way browsers
// do, and an empty text gives an empty page with a body.
class HtmlDocument {
 public:
  // Text already decoded.
  static HtmlDocument parse(const QString& html, const QUrl& baseURL = {});
  // Bytes from a file or the network; the page's own charset declaration decides the
  // encoding, UTF-8 when it has none.
  static HtmlDocument parseBytes(const QByteArray& bytes, const QUrl& baseURL = {});
  // Markup meant as the content of a body.
  static HtmlDocument parseFragment(const QString& html);
  // An XHTML page (EPUB chapters) read as XML, falling back to the HTML parser when it is
  // not well formed.
  static HtmlDocument parseXhtml(const QByteArray& bytes, const QUrl& baseURL = {});

  HtmlDocument(HtmlDocument&&) noexcept;
  HtmlDocument& operator=(HtmlDocument&&) noexcept;
  ~HtmlDocument();

  QUrl baseURL() const { return baseURL_; }
  HtmlElement root() const;
  HtmlElement body() const;  // the body element (made when the page has none)
  QString title() const;     // the title element's text, normalised

  QList<HtmlElement> select(const QString& selector) const;
  QList<HtmlElement> select(const CssSelector& selector) const;
  HtmlElement selectFirst(const QString& selector) const;
  // Removes every element the selector matches; returns how many.
  int remove(const QString& selector);
  int remove(const CssSelector& selector);

  QString outerHtml() const;

 private:
  HtmlDocument(xmlDoc* doc, const QUrl& baseURL);
  xmlDoc* doc_ = nullptr;
  QUrl baseURL_;
};
