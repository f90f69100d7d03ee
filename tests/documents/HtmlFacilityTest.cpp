#include "platform/html/CssSelector.h"
#include "platform/html/HtmlDocument.h"
#include "platform/html/HtmlSanitizer.h"

#include <gtest/gtest.h>

namespace {
const char* const kPage = R"(<!DOCTYPE html><html><head><title>  The
  Page </title></head><body>
<div id="main" class="story shared-story"><p class="lead">One <b>two</b></p>
  <section><p data-kind="note">Three</p><a href="https://example.org/a.pdf">pdf</a></section></div>
<nav epub:type="toc"><ol><li><a href="ch1.xhtml#s1">Ch 1</a></li></ol></nav>
<aside class="share-tools"><p>Share</p></aside>
<p>Unclosed <i>italic
</body></html>)";

QStringList idsOrTags(const QList<HtmlElement>& elements) {
  QStringList out;
  for (const HtmlElement& element : elements) out << (element.id().isEmpty() ? element.tagName() : element.id());
  return out;
}
}  // namespace

TEST(HtmlFacilityTest, SelectorsMatchInDocumentOrder) {
  const HtmlDocument page = HtmlDocument::parse(QString::fromUtf8(kPage));
  EXPECT_EQ(page.title(), "The Page");
  const struct {
    const char* selector;
    QStringList expected;
  } cases[] = {
      {"[class*=share]", {"main", "aside"}},
      {"div.shared-story", {"main"}},
      {"#main p", {"p", "p"}},
      {"#main > p", {"p"}},
      {"div > section > p[data-kind=note]", {"p"}},
      {"a[href$=\".pdf\"], a[href^='ch1']", {"a", "a"}},
      {"nav[epub:type=toc] a", {"a"}},
      {"nav[epub|type~=toc]", {"nav"}},
      {"[data-kind]", {"p"}},
      {"P.LEAD", {}},
      {"p.lead", {"p"}},
      {"body > *", {"main", "nav", "aside", "p"}},
      {"section p, p.lead", {"p", "p"}},
      {"[class*=]", {}},
      {"div >", {}},
      {"a[href=", {}},
      {"p:first-child", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(idsOrTags(page.select(QString::fromUtf8(c.selector))), c.expected) << c.selector;
  }
  EXPECT_FALSE(CssSelector::parse("p:first-child")) << "outside the subset is refused, not guessed";
  EXPECT_TRUE(CssSelector::parse("  ul > li a[x^=\"y z\"] ,b  "));

  const HtmlElement lead = page.selectFirst("p.lead");
  EXPECT_EQ(lead.text(), "One two");
  EXPECT_EQ(lead.outerHtml(), "<p class=\"lead\">One <b>two</b></p>");
  EXPECT_EQ(lead.innerHtml(), "One <b>two</b>");
  EXPECT_EQ(page.selectFirst("#main").classNames(), (QStringList{"story", "shared-story"}));
  EXPECT_EQ(page.body().childElements().size(), 4);
}

TEST(HtmlFacilityTest, AttributesAndRemoval) {
  HtmlDocument page = HtmlDocument::parse(QString::fromUtf8(kPage));
  HtmlElement link = page.selectFirst("section a");
  link.setAttribute("href", "x\"y&z");
  link.setAttribute("title", "T");
  EXPECT_EQ(link.attribute("href"), "x\"y&z");
  EXPECT_TRUE(link.hasAttribute("title"));
  link.removeAttribute("title");
  EXPECT_FALSE(link.hasAttribute("title"));
  EXPECT_EQ(link.attribute("missing"), "");
  EXPECT_EQ(page.remove("[class*=share], p"), 3) << "the div, the aside and the last p; nested matches go with them";
  EXPECT_TRUE(page.select("p").isEmpty());
  EXPECT_EQ(idsOrTags(page.body().childElements()), (QStringList{"nav"}));

  const HtmlDocument empty = HtmlDocument::parse("");
  EXPECT_FALSE(empty.body().isNull()) << "an empty text still has a body";
}

TEST(HtmlFacilityTest, SanitiserRemovesScriptsHandlersAndScriptUrls) {
  const QString dirty = QStringLiteral(
      "<p onclick=\"steal()\" class=\"keep\">Hi <a href=\" JaVa\tScript:alert(1)\">x</a>"
      "<a href=\"https://ok.example/\">ok</a></p><script>alert(1)</script>"
      "<object data=\"x.swf\"><embed src=\"y\"><script>nested()</script></object>"
      "<iframe src=\"https://evil.example\"></iframe><img src=\"a.png\" OnError=\"x()\" alt=\"A\">"
      "<svg><a xlink:href=\"javascript:bad()\">s</a></svg><form action=\"javascript:go()\"></form>");
  const QString clean = HtmlSanitizer::sanitizeFragment(dirty);
  for (const char* gone : {"onclick", "OnError", "onerror", "<script", "alert", "<iframe", "<object", "<embed",
                           "nested", "javascript", "JaVa"}) {
    EXPECT_FALSE(clean.contains(QString::fromLatin1(gone), Qt::CaseInsensitive))
        << gone << " in " << clean.toStdString();
  }
  for (const char* kept : {"class=\"keep\"", "href=\"https://ok.example/\"", "src=\"a.png\"", "alt=\"A\"", "Hi "}) {
    EXPECT_TRUE(clean.contains(QString::fromLatin1(kept))) << kept << " in " << clean.toStdString();
  }
  const struct {
    const char* value;
    bool script;
  } urls[] = {{"javascript:x", true}, {" \njavascript:x", true},          {"java\nscript:x", true},
              {"JAVASCRIPT:x", true}, {"https://javascript.info", false}, {"#javascript:", false}};
  for (const auto& c : urls) EXPECT_EQ(HtmlSanitizer::isScriptURL(QString::fromLatin1(c.value)), c.script) << c.value;
}
