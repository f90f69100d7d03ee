#pragma once

#include <QString>

// The page every web-shown document is displayed in: the doctype, a head with the charset,
// the viewport and the reader stylesheet (light by default, dark under the 'tarnwick-dark'
// class on the root element), then the given body markup. No <body> start tag is written;
// the parser makes one.
QString readerHTMLPage(const QString& body);
