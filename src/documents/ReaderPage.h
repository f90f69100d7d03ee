#pragma once

#include <QString>

// The page every web-shown document is displayed in. In order: the doctype; a head with the
// charset, the viewport, the content security policy, the math stylesheet, the math script,
// the reader script (ready flag, math rendering, in-page find) and the reader stylesheet
// (light by default, dark under the 'tarnwick-dark' class on the root element); then
// "</head>", the given body markup and the closing tags. No <body> start tag is written; the
// parser makes one, or the body markup brings its own to carry a class.
//
// The head holds exactly two style elements and no other "</style>" text: the assistant's
// message pages insert their own style and script after each of them. After the reader
// stylesheet a second policy forbids every further script, so nothing in the body markup
// ever runs, whatever a document smuggles past the sanitiser.
QString readerHTMLPage(const QString& body);

namespace ReaderPage {
// A page that may load nothing from the network: a policy placed first in its head lets every
// image, medium, font, style and frame come only from the page's own address (its document's
// folder and the application's page resources) or from data and blob addresses. Documents
// opened from a local file, and any page made without a web address, are shown this way, so
// a document cannot tell a remote server when, where and how often it is read.
QByteArray withLocalResourcesOnly(const QByteArray& html);

// What readerHTMLPage writes before and after the body markup, for a page made in pieces.
const QString& pageStart();
const QString& pageEnd();

// The parts of the head, for pages that need them on their own.
const QString& mathStylesheet();  // empty when the resource is missing
const QString& mathScript();      // empty when the resource is missing
const QString& readerScript();
const QString& readerStylesheet();

// A bundled page resource (":/web/…") made safe to place inside a style or script element;
// empty when the resource is missing.
QString inlinedResource(const QString& path);
// Text made safe to place inside a style or script element: it can neither close the element
// early nor add a "</style>" of its own.
QString inlineSafe(QString text);
}  // namespace ReaderPage
