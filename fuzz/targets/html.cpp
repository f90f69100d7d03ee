// The HTML parser, the sanitiser and the CSS selectors: the first line is a selector, the rest
// a page it is matched against.
#include "FuzzInput.h"
#include "platform/html/CssSelector.h"
#include "platform/html/HtmlDocument.h"
#include "platform/html/HtmlSanitizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzInput::Split input = FuzzInput::splitAtNewline(FuzzInput::bytes(data, size));
  const QString selector = QString::fromUtf8(input.head);

  HtmlDocument page = HtmlDocument::parseBytes(input.rest, QUrl(QStringLiteral("https://example.org/a/")));
  (void)CssSelector::parse(selector);
  for (const HtmlElement& element : page.select(selector)) {
    (void)element.outerHtml();
  }
  HtmlSanitizer::sanitize(page);
  (void)page.select(QStringLiteral("body")).size();

  HtmlDocument chapter = HtmlDocument::parseXhtml(input.rest);
  (void)chapter.select(selector);
  (void)HtmlSanitizer::sanitizeFragment(QString::fromUtf8(input.rest));
  return 0;
}
