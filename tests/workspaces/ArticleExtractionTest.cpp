#include "CaptureWorkspace.h"

#include "platform/html/CssSelector.h"
#include "platform/html/HtmlDocument.h"
#include "platform/html/HtmlSanitizer.h"

namespace {

using Service = WebArticleCaptureService;

const QString kLong = QString(600, QLatin1Char('w'));

HtmlDocument cleaned(const QString& html, const QUrl& base = QUrl("https://example.org/blog/post/")) {
  HtmlDocument document = HtmlDocument::parse(html, base);
  document.remove(*CssSelector::parse(Service::articleRemovalSelectors(), CssSelector::ValueCase::ignored));
  return document;
}

QString chosenTag(const QString& html) {
  const HtmlDocument document = cleaned(html);
  const auto chosen = Service::readableCandidate(document);
  return chosen ? chosen->tagName() + '#' + chosen->id() : QStringLiteral("none");
}

class ArticleExtractionTest : public CaptureWorkspace {};

}  // namespace

TEST(ArticleSelectors, AreTheFiveRemovalLinesAndTheTenCandidatesInOrder) {
  const QStringList lines = Service::articleRemovalSelectors().split('\n');
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines.first(), "script, style, noscript, iframe, canvas, svg, nav, aside, footer, form,");
  EXPECT_EQ(lines.last(), "[class*=advert], [id*=advert], [class*=social], [class*=share]");
  EXPECT_FALSE(Service::articleRemovalSelectors().endsWith('\n'));
  EXPECT_EQ(Service::articleCandidateSelectors(),
            (QStringList{"article", "main article", "[role=main] article", "main", "[role=main]", ".article-content",
                         ".article-body", ".post-content", ".entry-content", ".story-body"}));
}

TEST(ArticleSelectors, RemoveFurnitureWhateverTheLetterCase) {
  const HtmlDocument document = cleaned(
      "<BODY><DIV ID=keep>kept</DIV><div class='Shared-Story'>a</div><div class='CookieBanner'>b</div>"
      "<div role='NAVIGATION'>c</div><div class='COMMENTS'>d</div><div id='PayWall-box'>e</div><NAV>f</NAV>"
      "<div class='ADVERTISING'>g</div></BODY>");
  EXPECT_EQ(document.body().text(), "kept");
  // The same selectors match values exactly unless asked not to, as a browser does.
  const HtmlDocument exact = HtmlDocument::parse("<div class='Comments'>x</div>");
  EXPECT_TRUE(exact.select(".comments").isEmpty());
}

TEST(ArticleCandidate, ScoresAndTiesPickTheArticle) {
  struct Case {
    const char* name;
    QString html;
    QString expected;
  };
  const QString links = QStringLiteral("<a href='/x'>") + QString(200, 'l') + QStringLiteral("</a>");
  const QList<Case> cases = {
      // The article is listed twice and the main once; the main's own links count against it.
      {"article inside main", "<main id=m><article id=a>" + kLong + "</article>" + links + "</main>", "article#a"},
      // Enough of the main's own text outweighs its links, and then it wins.
      {"main with more text", "<main id=m><article id=a>" + kLong + "</article><p>" + QString(300, 'm') + "</p></main>",
       "main#m"},
      {"equal scores keep the earlier",
       "<div class='post-content' id=p>" + kLong + "</div><div class='entry-content' id=e>" + kLong + "</div>",
       "div#p"},
      {"case-insensitive class", "<div CLASS='Article-Body' id=b>" + kLong + "</div><div>" + kLong + kLong + "</div>",
       "div#b"},
      {"the body as last resort", "<div>" + kLong + "</div>", "body#"},
  };
  for (const Case& c : cases) EXPECT_EQ(chosenTag(c.html), c.expected) << c.name;
}

TEST(ArticleCandidate, ScoreCountsTextParagraphsHeadingsAndLinks) {
  const HtmlDocument document =
      HtmlDocument::parse("<div id=s><h1>ab</h1><h3>c</h3><h4>d</h4><p>ef</p><p>kl</p><a href=x>gh</a><a>ij</a></div>");
  // 12 characters, 2 paragraphs, 2 headings (h4 is not one), 4 characters of links.
  EXPECT_EQ(Service::contentScore(document.selectFirst("#s")), 12 + 2 * 120 + 2 * 80 - 2 * 4);
  EXPECT_EQ(Service::contentScore(HtmlDocument::parse("<p>é👍🏽</p>").selectFirst("p")), 2 + 120)
      << "characters are what a reader sees; a paragraph counts itself";
}

TEST(ArticleCandidate, DiagnosticsSortTheClassesAndKeepSix) {
  const HtmlDocument document = HtmlDocument::parse(
      "<article id=one class='b a b c'>text</article><main class='h g f e d c b a'>x</main><section>y</section>");
  EXPECT_EQ(Service::diagnostics(document.selectFirst("article")).classes, "a.b.c");
  EXPECT_EQ(Service::diagnostics(document.selectFirst("article")).id, "one");
  EXPECT_EQ(Service::diagnostics(document.selectFirst("main")).classes, "a.b.c.d.e.f");
  EXPECT_EQ(Service::diagnostics(document.selectFirst("section")).classes, "");
}

TEST_F(ArticleExtractionTest, AcceptsEnoughTextOrEnoughParagraphs) {
  struct Case {
    int characters;
    int paragraphs;
    bool accepted;
  };
  for (const Case& c :
       {Case{500, 0, true}, Case{499, 3, true}, Case{499, 2, false}, Case{249, 10, false}, Case{250, 3, true}}) {
    const auto result =
        service.extractArticle(articleOf(c.characters, c.paragraphs), QUrl("https://example.org/a"), root());
    EXPECT_EQ(result.has_value(), c.accepted) << c.characters << " characters in " << c.paragraphs << " paragraphs";
    if (!c.accepted) {
      EXPECT_EQ(result.error().message, "No readable article content was found");
    }
    EXPECT_TRUE(logMessages().contains(QStringLiteral("extract_candidate tag=article id= classes= text_chars=%1 "
                                                      "paragraphs=%2")
                                           .arg(c.characters)
                                           .arg(c.paragraphs)));
  }
  EXPECT_EQ(logMessages().count("extract_rejected reason=insufficient_content"), 2);
}

TEST_F(ArticleExtractionTest, AFormSwallowingThePageLeavesNothingToSave) {
  const auto result = service.extractArticle(
      "<html><body><form><article><p>" + kLong + "</p></article></form></body></html>", QUrl("https://x.org/"), root());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "No readable article content was found");
  EXPECT_TRUE(logMessages().contains("extract_candidate tag=body id= classes= text_chars=0 paragraphs=0"));
  EXPECT_FALSE(QDir(path("web")).exists());
}

TEST(ArticleLinks, BecomeAbsoluteAgainstThePageAddressAlone) {
  HtmlDocument document = HtmlDocument::parse(
      "<base href='https://evil.example/'><article>"
      "<a id=up href='../a.html'>up</a><a id=frag href='#notes'>f</a><a id=mail href='mailto:me@x.org'>m</a>"
      "<img id=lazy data-src='img/l.png' srcset='l.png 2x' data-srcset='l.png 3x'>"
      "<img id=both src='/s.png' data-src='other.png'><img id=empty src=''>"
      "</article>",
      QUrl("https://example.org/blog/post/"));
  Service::absolutizeLinks(document.selectFirst("article"), QUrl("https://example.org/blog/post/"));
  auto attr = [&](const char* id, const char* name) { return document.selectFirst(QString("#") + id).attribute(name); };
  EXPECT_EQ(attr("up", "href"), "https://example.org/blog/a.html");
  EXPECT_EQ(attr("frag", "href"), "https://example.org/blog/post/#notes");
  EXPECT_EQ(attr("mail", "href"), "mailto:me@x.org");
  EXPECT_EQ(attr("lazy", "src"), "https://example.org/blog/post/img/l.png");
  EXPECT_EQ(attr("lazy", "data-src"), "img/l.png");
  EXPECT_FALSE(document.selectFirst("#lazy").hasAttribute("srcset"));
  EXPECT_FALSE(document.selectFirst("#lazy").hasAttribute("data-srcset"));
  EXPECT_EQ(attr("both", "src"), "https://example.org/s.png");
  EXPECT_EQ(attr("both", "data-src"), "other.png");
  EXPECT_EQ(attr("empty", "src"), "") << "an empty source would load the page itself";
}

TEST(ArticleTitle, FallsThroughEmptyValuesInOrder) {
  struct Case {
    const char* head;
    const char* expected;
  };
  const QList<Case> cases = {
      {"<meta property='og:title' content=' One '><meta name='twitter:title' content='Two'><title>Three</title>",
       "One"},
      {"<meta property='OG:Title' content='   '><meta name='twitter:title' content='Two'><title>Three</title>", "Two"},
      {"<meta property='og:title' content=''><meta name='twitter:title' content=''><title>\n Three\n</title>", "Three"},
      // Only the first element of each query counts.
      {"<meta property='og:title' content=' '><meta property='og:title' content='Later'>", "example.org"},
  };
  for (const Case& c : cases) {
    const HtmlDocument document = HtmlDocument::parse(QString("<html><head>") + c.head + "</head><body></body></html>");
    EXPECT_EQ(Service::articleTitle(document, "example.org"), c.expected) << c.head;
  }
}

TEST(SavedPageSanitizer, KeepsOnlySafeLinksAndNoActiveContent) {
  HtmlDocument document = HtmlDocument::parse(
      "<article><img src=x.png onerror='alert(1)'><a id=js href=' JaVa\tscript:alert(1)'>j</a>"
      "<a id=data href='data:text/html,hi'>d</a><a id=ok href='https://a.org/'>o</a><a id=rel href='b.html'>r</a>"
      "<a id=frag href='#t'>t</a><object data=x></object><applet></applet><base href=/><meta http-equiv=refresh>"
      "<link rel=stylesheet><style>p{}</style><script>x()</script></article>");
  HtmlSanitizer::sanitize(document.selectFirst("article"), HtmlSanitizer::Policy::savedPage);
  const QString html = document.selectFirst("article").outerHtml();
  for (const char* gone : {"onerror", "script", "object", "applet", "<base", "<meta", "<link", "<style", "data:"}) {
    EXPECT_FALSE(html.contains(gone, Qt::CaseInsensitive)) << gone << " in " << html.toStdString();
  }
  EXPECT_FALSE(document.selectFirst("#js").hasAttribute("href"));
  for (const char* kept : {"#ok", "#rel", "#frag"}) EXPECT_TRUE(document.selectFirst(kept).hasAttribute("href"));
  EXPECT_TRUE(html.contains("src=\"x.png\""));
}
