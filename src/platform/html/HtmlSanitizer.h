#pragma once

#include <QString>

class HtmlDocument;
class HtmlElement;

// Makes document content safe to show in the reader's web view, which carries the
// application's script bridge: script, iframe, object and embed elements go, and so do
// event-handler attributes ("on…") and attributes whose value is a "javascript:" address.
namespace HtmlSanitizer {

void sanitize(HtmlDocument& document);
void sanitize(HtmlElement element);
// Markup meant as body content, returned as cleaned body content.
QString sanitizeFragment(const QString& html);
// Whether the value is a "javascript:" address, however it is disguised with case,
// white space or control characters (which browsers skip in a scheme).
bool isScriptURL(const QString& value);

}  // namespace HtmlSanitizer
