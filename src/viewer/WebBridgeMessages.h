#pragma once

#include <QJsonValue>
#include <QRectF>
#include <QString>

#include <optional>
#include <utility>

// The two messages a web document's bridge script sends, read defensively: the page is outside
// input, so every field is checked for its type, its range and its length.

// "tarnwickViewport": where the page's window is, both ratios within 0...1, and the logical page
// on screen when the page finds its pages itself (a book laid out in pages).
struct WebViewportReport {
  double centerRatio = 0;
  double scrollRatio = 0;
  std::optional<int> page;  // 1-based

  bool operator==(const WebViewportReport&) const = default;
};

// "tarnwickSelection": the selected text, up to 500 characters before it, and the anchor
// rectangle in the page window's CSS pixels (none when the message lacks a usable one).
struct WebSelectionReport {
  QString text;
  QString prefix;
  std::optional<QRectF> anchor;
  // The top and bottom of all the selection's lines, when the page says: the anchor's line alone
  // would let a popover above it cover the lines selected before it.
  std::optional<std::pair<double, double>> lines;
  std::optional<int> page;  // the logical page the selection starts on, 1-based, when the page says

  bool operator==(const WebSelectionReport&) const = default;
};

// "tarnwickLink": the reader clicked a link (its address as the document wrote it) and whether
// they asked for a new tab (Ctrl or the middle button); "tarnwickLinkHover": the pointer went onto
// a link (its address) or off one (empty).
struct WebLinkReport {
  QString href;
  bool newTab = false;

  bool operator==(const WebLinkReport&) const = default;
};

namespace WebBridgeMessages {
inline const QString viewportChannel = QStringLiteral("tarnwickViewport");
inline const QString selectionChannel = QStringLiteral("tarnwickSelection");
inline const QString linkChannel = QStringLiteral("tarnwickLink");
inline const QString linkHoverChannel = QStringLiteral("tarnwickLinkHover");
inline const QString blocksChannel = QStringLiteral("tarnwickBlocks");

// The most blocks of a long page one message may ask for.
constexpr int maxBlocksAsked = 16;

// Longer than any address worth following (a data: picture, say): refused.
constexpr qsizetype maxLinkLength = 8 * 1024;

// A selection longer than this (about a thick book) is refused rather than copied around.
constexpr qsizetype maxSelectionLength = 4 * 1024 * 1024;
constexpr qsizetype maxPrefixLength = 500;
// Coordinates beyond this are no window's; such a rectangle counts as missing.
constexpr double maxCoordinate = 1.0e6;
// No document has more logical pages than this; a larger page number is no page's.
constexpr int maxPage = 10'000'000;

// None unless the body is an object with finite numbers centerRatio and scrollRatio; the
// ratios are clamped to 0...1. A "page" that is not a whole number from 1 to maxPage is left out.
std::optional<WebViewportReport> parseViewport(const QJsonValue& body);

// Text: the body's string "text", or the body itself when it is a string, else empty. Prefix:
// the body's string "prefix" (only its last 500 characters are kept), else empty. The anchor
// needs four finite numbers of sensible size. None only for a text or prefix too long to take.
std::optional<WebSelectionReport> parseSelection(const QJsonValue& body);

// None unless the body is an object with a string "href" of at most maxLinkLength characters;
// "newTab" counts only when it is true.
std::optional<WebLinkReport> parseLink(const QJsonValue& body);

// "tarnwickBlocks": the blocks (0-based) a long page shown a window at a time wants, each below
// `blockCount`, each once, in the order asked; at most maxBlocksAsked of them. None unless the
// body is an object whose "blocks" is an array.
std::optional<QList<int>> parseBlocks(const QJsonValue& body, int blockCount);

// The zero-based logical page a web selection is published on: the current page, kept within
// 1...max(pageCount, 1), minus one; 0 without a current page.
int selectionPageIndex(std::optional<int> currentPageNumber, int webPageCount);
}  // namespace WebBridgeMessages
