#pragma once

#include "documents/tabs/WebArticleCapture.h"
#include "platform/html/HtmlDocument.h"

#include <expected>

// What the article choice measures of an element: user-perceived characters of its normalised
// text, its paragraphs and headings, and the characters of the link text inside it.
struct ArticleMeasures {
  int textChars = 0;
  int paragraphs = 0;
  int headings = 0;
  qint64 linkChars = 0;

  static ArticleMeasures of(const HtmlElement& element);
  qint64 contentScore() const { return textChars + 120LL * paragraphs + 80LL * headings - 2 * linkChars; }
};

// The element chosen as the article, with its measures (each element is measured once).
struct ArticleCandidate {
  HtmlElement element;
  ArticleMeasures measures;

  static std::expected<ArticleCandidate, WebArticleCaptureError> choose(const HtmlDocument& document);
};
