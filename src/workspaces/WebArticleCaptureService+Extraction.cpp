#include "base/Graphemes.h"
#include "platform/html/CssSelector.h"
#include "platform/html/HtmlSanitizer.h"
#include "workspaces/ArticleMeasures.h"
#include "workspaces/WebArticleCaptureService.h"

#include <QHash>

#include <algorithm>
#include <map>

namespace {
// Every selector here ignores letter case in values and class names, as sites vary it.
const CssSelector& selector(const QString& text) {
  // A map, whose elements stay where they are as it grows, so references handed out stay good.
  thread_local std::map<QString, CssSelector> parsed;
  auto found = parsed.find(text);
  if (found == parsed.end()) {
    found = parsed.emplace(text, *CssSelector::parse(text, CssSelector::ValueCase::ignored)).first;
  }
  return found->second;
}

int countIncludingSelf(const HtmlElement& element, const QString& selectorText) {
  const CssSelector& matcher = selector(selectorText);
  return int(element.select(matcher).size()) + (element.matches(matcher) ? 1 : 0);
}

QString trimmedValue(const HtmlDocument& document, const QString& selectorText) {
  const QList<HtmlElement> found = document.select(selector(selectorText));
  return found.isEmpty() ? QString() : found.first().attribute(QStringLiteral("content")).trimmed();
}

// The reference resolved against the page address, or nothing when it does not parse.
std::optional<QString> resolved(const QUrl& base, const QString& reference) {
  const QUrl url(reference);
  if (!url.isValid()) return std::nullopt;
  return base.resolved(url).toString(QUrl::FullyEncoded);
}
}  // namespace

ArticleMeasures ArticleMeasures::of(const HtmlElement& element) {
  ArticleMeasures measures;
  measures.textChars = graphemeCount(element.text());
  measures.paragraphs = countIncludingSelf(element, QStringLiteral("p"));
  measures.headings = countIncludingSelf(element, QStringLiteral("h1,h2,h3"));
  QList<HtmlElement> links = element.select(selector(QStringLiteral("a")));
  if (element.matches(selector(QStringLiteral("a")))) links.prepend(element);
  for (const HtmlElement& link : links) measures.linkChars += graphemeCount(link.text());
  return measures;
}

std::expected<ArticleCandidate, WebArticleCaptureError> ArticleCandidate::choose(const HtmlDocument& document) {
  QList<HtmlElement> listed;
  for (const QString& candidate : WebArticleCaptureService::articleCandidateSelectors()) {
    listed << document.select(selector(candidate));
  }
  if (listed.isEmpty() && !document.body().isNull()) listed << document.body();
  if (listed.isEmpty()) return std::unexpected(WebArticleCaptureError::articleNotFound());

  // An element listed by several selectors is measured once.
  QHash<const void*, ArticleMeasures> measured;
  std::optional<ArticleCandidate> best;
  for (const HtmlElement& element : listed) {
    auto found = measured.find(element.node());
    if (found == measured.end()) found = measured.insert(element.node(), ArticleMeasures::of(element));
    if (!best || found->contentScore() > best->measures.contentScore()) best = ArticleCandidate{element, *found};
  }
  return *best;
}

QString WebArticleCaptureService::articleRemovalSelectors() {
  return QStringList{
      QStringLiteral("script, style, noscript, iframe, canvas, svg, nav, aside, footer, form,"),
      QStringLiteral("[role=navigation], [role=banner], [role=contentinfo],"),
      QStringLiteral(".newsletter, .subscribe, .subscription, .comments, .comment,"),
      QStringLiteral("[class*=cookie], [id*=cookie], [class*=paywall], [id*=paywall],"),
      QStringLiteral("[class*=advert], [id*=advert], [class*=social], [class*=share]"),
  }
      .join(QLatin1Char('\n'));
}

QStringList WebArticleCaptureService::articleCandidateSelectors() {
  return {QStringLiteral("article"),       QStringLiteral("main article"),  QStringLiteral("[role=main] article"),
          QStringLiteral("main"),          QStringLiteral("[role=main]"),   QStringLiteral(".article-content"),
          QStringLiteral(".article-body"), QStringLiteral(".post-content"), QStringLiteral(".entry-content"),
          QStringLiteral(".story-body")};
}

qint64 WebArticleCaptureService::contentScore(const HtmlElement& element) {
  return ArticleMeasures::of(element).contentScore();
}

std::expected<HtmlElement, WebArticleCaptureError> WebArticleCaptureService::readableCandidate(
    const HtmlDocument& document) {
  auto chosen = ArticleCandidate::choose(document);
  if (!chosen) return std::unexpected(chosen.error());
  return chosen->element;
}

WebArticleCaptureService::CandidateDiagnostics WebArticleCaptureService::diagnostics(const HtmlElement& element) {
  CandidateDiagnostics values;
  values.tag = element.tagName();
  values.id = element.id();
  QStringList classes;
  for (const QString& name : element.classNames()) {
    if (!classes.contains(name)) classes << name;
  }
  std::sort(classes.begin(), classes.end());
  values.classes = classes.mid(0, 6).join(QLatin1Char('.'));
  const ArticleMeasures measures = ArticleMeasures::of(element);
  values.textChars = measures.textChars;
  values.paragraphs = measures.paragraphs;
  return values;
}

bool WebArticleCaptureService::isAcceptable(int textChars, int paragraphs) {
  return textChars >= 500 || (textChars >= 250 && paragraphs >= 3);
}

void WebArticleCaptureService::absolutizeLinks(HtmlElement element, const QUrl& baseURL) {
  QList<HtmlElement> links = element.select(selector(QStringLiteral("a[href]")));
  if (element.matches(selector(QStringLiteral("a[href]")))) links.prepend(element);
  for (HtmlElement link : links) {
    if (const auto absolute = resolved(baseURL, link.attribute(QStringLiteral("href"))))
      link.setAttribute(QStringLiteral("href"), *absolute);
  }
  QList<HtmlElement> images = element.select(selector(QStringLiteral("img")));
  if (element.matches(selector(QStringLiteral("img")))) images.prepend(element);
  for (HtmlElement image : images) {
    const QString source = image.hasAttribute(QStringLiteral("src")) ? image.attribute(QStringLiteral("src"))
                                                                     : image.attribute(QStringLiteral("data-src"));
    // An empty source would resolve to the page itself; it is left as it is.
    if (!source.trimmed().isEmpty()) {
      if (const auto absolute = resolved(baseURL, source)) image.setAttribute(QStringLiteral("src"), *absolute);
    }
    image.removeAttribute(QStringLiteral("srcset"));
    image.removeAttribute(QStringLiteral("data-srcset"));
  }
}

QString WebArticleCaptureService::articleTitle(const HtmlDocument& document, const QString& fallback) {
  for (const QString& meta :
       {QStringLiteral("meta[property=\"og:title\"]"), QStringLiteral("meta[name=\"twitter:title\"]")}) {
    const QString title = trimmedValue(document, meta);
    if (!title.isEmpty()) return title;
  }
  const QString title = document.title().trimmed();
  return title.isEmpty() ? fallback : title;
}
