/*
 * Marks the word being read aloud and keeps it in sight. In a web view every step is a script call
 * and the page does the marking, with its answer stored for a later call. For a PDF, showKaraoke
 * turns the pages into a weighted list of words, picks the one at the given fraction and
 * highlights it. followKaraoke and revealKaraoke then work from that highlight through
 * karaokeBounds, so for a PDF they do nothing until a word has been marked. clearKaraoke takes the
 * mark away but leaves the word list for reuse.
 */
#include "base/Graphemes.h"
#include "platform/pdf/PdfViewSurface.h"
#include "platform/web/WebViewSurface.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/PdfTextRanges.h"
#include "viewer/WebScripts.h"

#include <algorithm>
#include <cmath>

namespace {
// A position within 0...1; anything not a number counts as the start.
double unit(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0; }

std::optional<FoldedString::Range> firstMatch(const QRegularExpression& pattern, const QString& text) {
  if (!pattern.isValid()) return std::nullopt;
  const QRegularExpressionMatch match = pattern.match(text);
  if (!match.hasMatch()) return std::nullopt;
  return FoldedString::Range{int(match.capturedStart()), int(match.capturedEnd())};
}

// The Unicode option lets \s match spaces beyond ASCII, such as the no-break space.
constexpr auto caseBlind = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;
}  // namespace

QColor DocumentViewportController::karaokeColor() {
  QColor orange(255, 149, 0);
  orange.setAlphaF(0.48f);
  return orange;
}

const QRegularExpression& DocumentViewportController::karaokeWordPattern() {
  // An apostrophe or hyphen between letters or digits keeps a word whole: "don't" and "twenty-one"
  // are one token each, while "3.5" becomes "3" and "5".
  static const QRegularExpression pattern(QStringLiteral("[\\p{L}\\p{N}]+(?:['’\\-][\\p{L}\\p{N}]+)*"));
  return pattern;
}

// Finds the part of a page that a selection covers, in three tries: the whole text as a folded
// match, then its words with any white space between them, then the first word alone. The range
// refers to pageText as passed in. The selection must not be empty, which the caller checks.
std::optional<FoldedString::Range> DocumentViewportController::karaokeSelectionScope(const QString& trimmedSelection,
                                                                                     const QString& pageText) {
  const QList<FoldedString::Range> literal = FoldedString::fold(pageText).find(trimmedSelection);
  if (!literal.isEmpty()) return literal.first();
  // Line breaks and spacing often differ between a selection and the page's text.
  static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
  const QStringList words = trimmedSelection.split(whiteSpace, Qt::SkipEmptyParts);
  if (words.isEmpty()) return std::nullopt;
  QStringList escaped;
  // Escaped so that brackets, dots and the like in the selection match themselves.
  for (const QString& word : words) escaped.append(QRegularExpression::escape(word));
  if (auto spaced = firstMatch(QRegularExpression(escaped.join(QStringLiteral("\\s+")), caseBlind), pageText)) {
    return spaced;
  }
  return firstMatch(QRegularExpression(escaped.first(), caseBlind), pageText);
}

// Fills the word list for pages counted from 1, both ends included. The key is stored before the
// work starts, so an empty outcome is kept as well, and the same document, pages and selection are
// not scanned again.
void DocumentViewportController::rebuildKaraokeTokensIfNeeded(const PdfDocument& document, int pageStart, int pageEnd,
                                                              const std::optional<QString>& selectionText) {
  std::optional<QString> key;
  QString selection;
  if (selectionText) {
    selection = selectionText->trimmed();
    // Length and hash stand in for the text, so the cache need not hold a long selection. A blank
    // selection has a key too, different from that of no selection, though both read whole pages.
    key = QString::number(graphemeCount(selection)) + u':' + QString::number(qHash(selection));
  }
  const std::pair<int, int> range{pageStart, pageEnd};
  if (karaokeCacheDocument_ == document && karaokeCacheRange_ == range && karaokeCacheSelectionKey_ == key) return;
  karaokeCacheDocument_ = document;
  karaokeCacheRange_ = range;
  karaokeCacheSelectionKey_ = key;
  karaokeTokens_.clear();
  // An index into the old list could equal the new one and make showKaraoke take a new word for
  // the one already marked.
  karaokeTokenIndex_.reset();

  PdfViewSurface* view = pdfView();
  const QRegularExpression& pattern = karaokeWordPattern();
  if (!view || !pattern.isValid()) return;
  QList<KaraokeToken> tokens;
  double total = 0;
  for (int number = pageStart; number <= pageEnd; ++number) {
    const int page = number - 1;
    if (page < 0 || page >= document.pageCount()) continue;
    const PdfPageText* text = view->pageText(page);
    if (!text) continue;
    FoldedString::Range scope{0, int(text->text.size())};
    if (!selection.isEmpty()) {
      const auto found = karaokeSelectionScope(selection, text->text);
      // With a selection, a page where it is not found adds no words.
      if (!found) continue;
      scope = *found;
    }
    const QString scoped = text->text.mid(scope.start, scope.length());
    for (auto it = pattern.globalMatch(scoped); it.hasNext();) {
      const QRegularExpressionMatch match = it.next();
      const int length = int(match.capturedLength());
      // A word weighs its length plus one, and each token holds the sum so far. "a cat sat" weighs
      // 2, 4 and 4, giving sums 2, 6 and 10, which the division by the total turns into 0.2, 0.6
      // and 1.
      total += std::max(length, 1) + 1;
      // The match counts from the scope's start; adding that start makes the location valid in the
      // whole page text.
      tokens.append({page, scope.start + int(match.capturedStart()), length, match.captured(), total});
    }
  }
  // Without words the total is 0, and the list stays empty.
  if (total <= 0) return;
  for (KaraokeToken& token : tokens) token.cumulativeWeight /= total;
  karaokeTokens_ = std::move(tokens);
}

// Marks the word at a position and returns it. The position is a fraction of all the words or,
// when chunkRange is given, chunkFraction of that chunk. In a web view chunkText decides instead,
// and the word returned is the last one the page reported.
std::optional<QString> DocumentViewportController::showKaraoke(int pageStart, int pageEnd,
                                                               const std::optional<QString>& selectionText,
                                                               std::optional<FoldedString::Range> chunkRange,
                                                               const std::optional<QString>& chunkText, double fraction,
                                                               double chunkFraction) {
  if (WebViewSurface* web = webView()) {
    // A page shown a window at a time holds the pages read, or asks for them now, for the words
    // to come.
    if (webPageBlocks()) {
      // The test before the call makes the script harmless on a page that does not define the
      // function. Page numbers count from 1 here and from 0 in the script.
      web->evaluateScript(QStringLiteral("window.tarnwickShowPages && window.tarnwickShowPages(%1, %2);")
                              .arg(std::max(pageStart - 1, 0))
                              .arg(std::max(pageEnd - 1, 0)));
    }
    const QString text = (chunkText ? *chunkText : selectionText.value_or(QString())).trimmed();
    QString script;
    if (!text.isEmpty()) {
      // The fraction has to belong to the text sent: the chunk's own with a chunk, the overall one
      // with a selection.
      const double position = chunkText ? unit(chunkFraction) : unit(fraction);
      script = QStringLiteral("window.tarnwickShowKaraokeChunk && window.tarnwickShowKaraokeChunk(") +
               WebScripts::javaScriptStringLiteral(text) + QStringLiteral(", ") + WebScripts::number(position) +
               QStringLiteral(");");
    } else if (webPageBlocks()) {
      // A page shown a window at a time holds the pages read, not the whole document.
      script = QStringLiteral("window.tarnwickShowKaraokeInPages && window.tarnwickShowKaraokeInPages(%1, %2, %3);")
                   .arg(std::max(pageStart - 1, 0))
                   .arg(std::max(pageEnd - 1, 0))
                   .arg(WebScripts::number(unit(fraction)));
    } else {
      // The narration's position as a share of the whole web document.
      const int span = std::max(pageEnd - pageStart + 1, 1);
      const int pages = webPageCount_ < 2 ? 1 : webPageCount_;
      // For pages 3 to 4 of 10, halfway through: the span is 2, so (0.5 * 2 + 2) / 10 gives 0.3.
      const double ratio = (unit(fraction) * span + std::max(pageStart - 1, 0)) / pages;
      script = QStringLiteral("window.tarnwickShowKaraoke && window.tarnwickShowKaraoke(") + WebScripts::number(ratio) +
               QStringLiteral(");");
    }
    const QPointer<DocumentViewportController> self(this);
    // The answer may arrive after the controller is gone, hence the guarded pointer.
    web->evaluateBridgeScript(script, [self](const QVariant& word) {
      if (self) self->lastWebKaraokeWord_ = word.typeId() == QMetaType::QString ? word.toString() : QString();
    });
    // The page answers later: the caller gets the word of an earlier call.
    return lastWebKaraokeWord_;
  }

  PdfViewSurface* view = pdfView();
  if (!view || !view->document()) return std::nullopt;
  rebuildKaraokeTokensIfNeeded(*view->document(), pageStart, pageEnd, selectionText);
  if (karaokeTokens_.isEmpty()) return std::nullopt;

  const int count = int(karaokeTokens_.size());
  double target = unit(fraction);
  if (chunkRange) {
    // A selection's chunks count from where its first word was found.
    const int start = chunkRange->start + (selectionText ? karaokeTokens_.first().location : 0);
    const int end = start + chunkRange->length();
    // If no word starts at or after the chunk's start, the first word of the list stands in;
    // likewise the last word if none ends before the chunk does.
    int first = 0;
    for (int i = 0; i < count; ++i) {
      if (karaokeTokens_[i].location >= start) {
        first = i;
        break;
      }
    }
    int last = count - 1;
    for (int i = count - 1; i >= 0; --i) {
      if (karaokeTokens_[i].location + karaokeTokens_[i].length <= end) {
        last = i;
        break;
      }
    }
    // A chunk lying inside a single word can put first after last; the smaller index keeps the
    // share between them from going negative.
    const int from = std::min(first, last);
    const double base = from == 0 ? 0.0 : karaokeTokens_[from - 1].cumulativeWeight;
    // With shares 0.2, 0.6 and 1 and a chunk over the last two words, the base is 0.2. A quarter
    // of the way in, the target is 0.2 + 0.25 * 0.8 = 0.4, which falls on the second word.
    target = base + unit(chunkFraction) * (karaokeTokens_[last].cumulativeWeight - base);
  }
  int index = 0;
  if (count >= 2) {
    // The shares rise along the list, so a binary search finds the first word whose share reaches
    // the target. A target past the last share, as rounding may cause, takes the last word.
    const auto found =
        std::lower_bound(karaokeTokens_.begin(), karaokeTokens_.end(), target,
                         [](const KaraokeToken& token, double value) { return token.cumulativeWeight < value; });
    index = found == karaokeTokens_.end() ? count - 1 : int(found - karaokeTokens_.begin());
  }

  const KaraokeToken& token = karaokeTokens_[index];
  // The word is marked already, so repeated calls within one word do not touch the highlights.
  if (karaokeTokenIndex_ == index) return token.text;
  karaokeTokenIndex_ = index;
  // Cleared before the lookup, so a word without a range on the page leaves no older word marked.
  removeKaraokeHighlight();
  if (const PdfPageText* text = view->pageText(token.page)) {
    if (const auto range = PdfTextRanges::selection(*text, token.page, token.location, token.location + token.length)) {
      karaokeHighlight_ = PdfHighlight{PdfSelection{{*range}}, karaokeColor(), {}, karaokeOutset};
      karaokePage_ = token.page;
    }
  }
  applyHighlights();
  return token.text;
}

// Clears only the record; the mark leaves the view when the caller runs applyHighlights.
void DocumentViewportController::removeKaraokeHighlight() {
  karaokeHighlight_.reset();
  karaokePage_.reset();
}

std::optional<QRectF> DocumentViewportController::karaokeBounds() const {
  PdfViewSurface* view = pdfView();
  if (!view || !karaokeHighlight_ || !karaokePage_ || karaokeHighlight_->selection.isEmpty()) return std::nullopt;
  const PdfSelectionRange& range = karaokeHighlight_->selection.ranges.first();
  const PdfPageText* text = view->pageText(range.page);
  if (!text) return std::nullopt;
  const QRectF bounds = PdfTextRanges::bounds(*text, range.start, range.end, view->pageSize(range.page).height());
  if (bounds.isEmpty()) return std::nullopt;
  // Grown by the outset given to the highlight, so the bounds take in the margin around the word.
  // The result is in page space.
  return bounds.adjusted(-karaokeOutset.width(), -karaokeOutset.height(), karaokeOutset.width(),
                         karaokeOutset.height());
}

void DocumentViewportController::beginKaraoke(const QString& anchorText) {
  WebViewSurface* web = webView();
  const QString text = anchorText.trimmed();
  if (!web || text.isEmpty()) return;
  web->evaluateBridgeScript(QStringLiteral("window.tarnwickBeginKaraoke && window.tarnwickBeginKaraoke(") +
                            WebScripts::javaScriptStringLiteral(text) + QStringLiteral(");"));
}

// Returns true when a scroll was started or, in a web view, asked for. False means there is no
// marked word, it is well placed already, or the last correction was too recent.
bool DocumentViewportController::followKaraoke() {
  if (WebViewSurface* web = webView()) {
    web->evaluateBridgeScript(QStringLiteral("window.tarnwickFollowKaraoke && window.tarnwickFollowKaraoke(false);"));
    return true;
  }
  PdfViewSurface* view = pdfView();
  const std::optional<QRectF> bounds = karaokeBounds();
  if (!view || !bounds) return false;
  // The conversion gives a place relative to the visible area; adding the scroll position makes it
  // one in the whole document, comparable with top.
  const QRectF word = view->convertRectFromPage(*bounds, *karaokePage_).translated(view->scrollPosition());
  const double top = view->scrollPosition().y();
  const double height = view->viewBounds().height();
  const double middle = word.center().y();
  // The middle 40 % of the visible height is comfortable: no scroll.
  if (middle >= top + 0.3 * height && middle <= top + 0.7 * height) return false;
  Clock& clock = Clock::shared();
  const Clock::TimePoint now = clock.now();
  if (karaokeFollowLastCorrection_ && now - *karaokeFollowLastCorrection_ < karaokeFollowInterval) return false;
  karaokeFollowLastCorrection_ = now;
  // Puts the word at half height, within the document's ends. In a view 1000 high, a word centred
  // at 2900 scrolls to 2400.
  const double target = std::clamp(middle - 0.5 * height, 0.0, std::max(view->documentSize().height() - height, 0.0));
  animateScrollTo(target, karaokeFollowDuration, true);
  // Once the glide has ended, the rest of the window hears of the new position.
  clock.schedule(karaokeFollowDuration + std::chrono::milliseconds(10), this, [this] { postViewportChanged(); });
  return true;
}

// Unlike followKaraoke, this moves at once, without regard to where the word stands or when the
// last correction was.
bool DocumentViewportController::revealKaraoke() {
  if (WebViewSurface* web = webView()) {
    web->evaluateBridgeScript(QStringLiteral("window.tarnwickFollowKaraoke && window.tarnwickFollowKaraoke(true);"));
    return true;
  }
  PdfViewSurface* view = pdfView();
  const std::optional<QRectF> bounds = karaokeBounds();
  if (!view || !bounds) return false;
  // The top centre of the word (page space grows upwards).
  view->goToPagePoint(*karaokePage_, QPointF(bounds->center().x(), bounds->bottom()));
  return true;
}

void DocumentViewportController::clearKaraoke() {
  lastWebKaraokeWord_.clear();
  if (WebViewSurface* web = webView()) {
    web->evaluateBridgeScript(QStringLiteral("window.tarnwickClearKaraoke && window.tarnwickClearKaraoke();"));
  }
  removeKaraokeHighlight();
  applyHighlights();
  // Without this, marking the same word again would return early in showKaraoke and no highlight
  // would appear.
  karaokeTokenIndex_.reset();
  // Lets the next reading scroll at once instead of waiting out the interval.
  karaokeFollowLastCorrection_.reset();
}
