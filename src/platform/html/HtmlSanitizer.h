#pragma once

#include <QString>

class HtmlDocument;
class HtmlElement;

// Makes document content safe to show in the reader's web view, which carries the
// application's script bridge: script, iframe, object and embed elements go, and so do
// event-handler attributes ("on…") and attributes whose value is a "javascript:" address.
//
// A saved page is stricter still, since any browser may open it later: applet, base, meta, link
// and style elements go too, and an href or src stays only when it is an http, https or mailto
// address, a fragment or a relative reference.
namespace HtmlSanitizer {

enum class Policy { reader, savedPage };

void sanitize(HtmlDocument& document, Policy policy = Policy::reader);
void sanitize(HtmlElement element, Policy policy = Policy::reader);
// Markup meant as body content, returned as cleaned body content.
QString sanitizeFragment(const QString& html);
// Whether the value is a "javascript:" address, however it is disguised with case,
// white space or control characters (which browsers skip in a scheme).
bool isScriptURL(const QString& value);
// Whether a saved page may keep this href or src value.
bool isSafeLinkTarget(const QString& value);

}  // namespace HtmlSanitizer
