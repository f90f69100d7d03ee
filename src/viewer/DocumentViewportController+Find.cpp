/*
 * Runs text finds in the shown PDF or web document, keeps the matches or their count, and steps
 * the reader through them. A running search is stopped by raising a generation number and setting
 * a shared flag; when it resumes it compares the number and drops out if it has moved. PDF matches
 * are held here as a list of spans, whose order is the stepping order, and drawn as highlights.
 * For a web document only a count and an index are held, and script calls make the page show the
 * match. The last query text ties the stored results to the query they answer.
 */
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "base/HopJitter.h"
#include "base/NextTurn.h"
#include "documents/DocumentIdentity.h"
#include "documents/InPageFind.h"
#include "documents/text/PDFDriver.h"
#include "documents/text/PageTextExtractor.h"
#include "platform/pdf/PdfViewSurface.h"
#include "platform/web/WebViewSurface.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/PdfFindQuery.h"
#include "viewer/PdfFindText.h"
#include "viewer/PdfTextRanges.h"
#include "viewer/WebScripts.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVariantMap>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <coroutine>
#include <numeric>

namespace {
// Find matches over the page, translucent so the words show through.
const QColor findColor(255, 214, 10, 110);

PdfHighlight findHighlight(const PdfTextSpan& match) { return PdfHighlight{{}, findColor, {match}}; }

// The guard makes this a no-op in a page that does not define the function.
QString clearFindScript() { return QStringLiteral("window.tarnwickClearFind && window.tarnwickClearFind();"); }

// The page's answer as a whole number; 0 for anything else.
int resultCount(const QVariant& value) {
  // Clamping comes before the cast because converting a double outside the range of int is
  // undefined. So -3 gives 0 and 2.7 gives 2.
  const std::optional<double> number = WebScripts::resultNumber(value);
  return number ? int(std::clamp(*number, 0.0, 1e9)) : 0;
}
}  // namespace

// Sets the driver and id that searchPdf prefers when it has to extract page texts. They are used
// only while the driver's PDF document equals the one in the view, so a pair left from another
// document does no more than send searchPdf to a driver of its own making.
void DocumentViewportController::setPdfTextSource(const QString& documentId, DocumentDriverPtr driver) {
  findSourceId_ = documentId;
  findSourceDriver_ = std::move(driver);
}

// Turns a match into a selection of one range. The selection is empty when there is no PDF view,
// the page has no text to offer, or the stretch holds nothing selectable, so callers must cope
// with an empty one.
PdfSelection DocumentViewportController::selection(const PdfTextSpan& match) const {
  PdfViewSurface* view = pdfView();
  const PdfPageText* text = view ? view->pageText(match.page) : nullptr;
  if (!text) return {};
  const auto range = PdfTextRanges::selection(*text, match.page, match.start, match.end);
  return range ? PdfSelection{{*range}} : PdfSelection{};
}

// Running a find.

void DocumentViewportController::cancelRunningFind() {
  // The background search shares ownership of this flag, so setting it before letting go reaches a
  // search that is still running, and the next find gets a flag of its own.
  if (findCancelled_) findCancelled_->store(true);
  findCancelled_.reset();
  // A search keeps the generation it was started with, so even one that finished its work before
  // seeing the flag is dropped when it resumes. Matches and counts already stored stay in place;
  // only clearFind empties them without a new query.
  ++findGeneration_;
  findReport_ = nullptr;
  waitingWebFind_.reset();
}

// Passes on the total and the 1-based current match, with 0 for none. Nothing is sent once the
// handler is dropped or either store is null.
void DocumentViewportController::reportFind(int matchCount, int currentMatch) {
  // The handler may start another find, which replaces the one held.
  const FindResultHandler report = findReport_;
  if (report && findUI_ && findStatus_) report(matchCount, currentMatch, *findUI_, *findStatus_);
}

// Does not step: asked again for a query that has matches, it reports the position already held,
// and moving on is left to findNextMatch.
void DocumentViewportController::findNext(const QString& query, bool reveal, UIStore& ui, StatusStore& status,
                                          FindResultHandler onResult) {
  startFind(query, reveal, false, ui, status, std::move(onResult));
}

// Counts and marks matches without moving the reader. The keepPlace flag matters only for web
// documents, where the page would otherwise show its first match; for a PDF the false reveal is
// enough.
void DocumentViewportController::findKeepingPlace(const QString& query, UIStore& ui, StatusStore& status,
                                                  FindResultHandler onResult) {
  startFind(query, false, true, ui, status, std::move(onResult));
}

// Starts the find that startFind set aside because the web page was still loading.
void DocumentViewportController::webDocumentReady() {
  if (!waitingWebFind_) return;
  // The member is emptied first, and the find lives on in a local, because startFind cancels
  // whatever is waiting and may set the same find aside again.
  WaitingWebFind waiting = *std::exchange(waitingWebFind_, std::nullopt);
  WebViewSurface* web = webView();
  // By now another view may be showing, or a store may be gone; the find is then dropped without a
  // report.
  if (!web || web->surfaceObject() != waiting.view || !waiting.ui || !waiting.status) return;
  startFind(waiting.query, waiting.reveal, waiting.keepPlace, *waiting.ui, *waiting.status, std::move(waiting.report));
}

// A web view takes any query that is not blank, then a PDF view with a document does; what is
// left, a blank query included, clears the find. Stored results are reused when the trimmed query
// is unchanged and has matches, while a query that found nothing is searched again.
void DocumentViewportController::startFind(const QString& query, bool reveal, bool keepPlace, UIStore& ui,
                                           StatusStore& status, FindResultHandler onResult) {
  const QString t = query.trimmed();
  // Whatever follows, a search still running stops here.
  cancelRunningFind();

  if (WebViewSurface* web = webView(); web && !t.isEmpty()) {
    if (!web->isDocumentReady()) {
      // Run now, the find would count in the page before this one, or in part of this one, and
      // say "No match" for a document that has matches: the counter stays pending until it loads.
      lastFindQuery_ = t;
      activeFindQuery_ = t;
      findIndex_ = 0;
      webFindCount_ = 0;
      // This must come after cancelRunningFind, which would drop it. The surface object is kept so
      // that webDocumentReady can tell whether the same view is still there.
      waitingWebFind_ = WaitingWebFind{web->surfaceObject(), t, reveal, keepPlace, std::move(onResult), &ui, &status};
      return;
    }
    // The index is kept, so a repeat of the query while at index 2 of 5 reports match 3. The count
    // is zero while a new search is under way, so repeating a query then starts it afresh.
    if (t == lastFindQuery_ && webFindCount_ > 0) {
      if (onResult) onResult(webFindCount_, findIndex_ + 1, ui, status);
      if (reveal) revealWebFindMatch(findIndex_);
      return;
    }
    lastFindQuery_ = t;
    activeFindQuery_ = t;
    findIndex_ = 0;
    webFindCount_ = 0;
    if (std::shared_ptr<const WebPageBlocks> blocks = webPageBlocks()) {
      findCancelled_ = std::make_shared<std::atomic<bool>>(false);
      // Found where the reader is, the current match is the first near the page in the window.
      const int nearPage = keepPlace ? currentPageNumber().value_or(0) - 1 : -1;
      // The page number is lowered by one, so page 12 becomes 11 and an unknown page becomes -1,
      // which findInWebBlocks takes as no preference. When the place is kept, show is false: the
      // page gets the counts but is not asked to move to a match.
      findInWebBlocks(
          findGeneration_, std::move(blocks), {t}, {}, nearPage, !keepPlace,
          [self = QPointer(this), onResult, ui = QPointer(&ui), status = QPointer(&status)](int count, const QString&) {
            // The index is already set here, as findInWebBlocks stores count and index before it
            // calls back.
            if (!self || !onResult || !ui || !status) return;
            onResult(count, count > 0 ? self->findIndex_ + 1 : 0, *ui, *status);
          });
      return;
    }
    const QPointer<DocumentViewportController> self(this);
    // The page shows its first match itself, unless told to stay where it is.
    web->evaluateScript(
        QStringLiteral("window.tarnwickFind(") + WebScripts::javaScriptStringLiteral(t) +
            (keepPlace ? QStringLiteral(", false)") : QStringLiteral(")")),
        [self, t, onResult, ui = QPointer(&ui), status = QPointer(&status)](const QVariant& result) {
          // An answer can arrive after another query has taken over, and its numbers must not
          // replace the newer ones.
          if (!self || t != self->activeFindQuery_) return;
                          // Found where the reader is, the page names the match it stands at.
          const QVariantMap answer = result.toMap();
          // The page may answer with a bare number or with a map. A number turns into an empty
          // map, and then the answer itself is read as the count.
          const int count = resultCount(answer.isEmpty() ? result : answer.value(QStringLiteral("count")));
          // The page's position counts from 0 and is held below the count: with 3 matches a
          // reported 5 becomes 2, and a missing position becomes 0.
          const int current = count > 0 ? std::min(resultCount(answer.value(QStringLiteral("current"))), count - 1) : 0;
          self->webFindCount_ = count;
          self->findIndex_ = current;
          if (onResult && ui && status) onResult(count, count > 0 ? current + 1 : 0, *ui, *status);
        });
    return;
  }

  PdfViewSurface* view = pdfView();
  if (view && view->document() && !t.isEmpty()) {
    if (t == lastFindQuery_ && !findMatches_.isEmpty()) {
      if (onResult) onResult(int(findMatches_.size()), findIndex_ + 1, ui, status);
      if (reveal) revealPDFFindMatch(findIndex_);
      return;
    }
    lastFindQuery_ = t;
    activeFindQuery_ = t;
    findMatches_.clear();
    findMatchSet_.clear();
    findIndex_ = 0;
    findLastUIUpdateAt_.reset();
    findHighlights_.clear();
    // The former query's marks leave the view now, since the first match of this one may take a
    // while to come.
    applyHighlights();
    pendingFindTerms_ = PdfFindQuery::terms(t);
    pendingFindTermIndex_ = 0;
    findReport_ = std::move(onResult);
    findUI_ = &ui;
    findStatus_ = &status;
    // A QCoro task runs at once up to its first wait, so the terms, the report handler and this
    // flag have to be in place before searchPdf is called.
    findCancelled_ = std::make_shared<std::atomic<bool>>(false);
    // Nothing is reported yet: the caller shows a pending state until the first report.
    searchPdf(findGeneration_, *view->document(), reveal);
    return;
  }

  // The handler is not called on this path; the two stores are set directly.
  clearFind();
  ui.setFindResultText(QStringLiteral("0/0"));
  status.setCurrent(QStringLiteral("No match"));
}

// Gives back the stored text only if it belongs to this document with this number of pages; null
// tells the caller to read the pages itself.
std::shared_ptr<const PdfFindText> DocumentViewportController::findTextFor(const PdfDocument& document) const {
  if (findText_ && findText_->document() == document && findText_->pageCount() == document.pageCount()) {
    return findText_;
  }
  return nullptr;
}

// Searches the blocks on another thread for the terms in turn and settles on the first one with a
// match; later terms are not tried. The page is then told the term, the counts by page and the
// match to show. If another find or other blocks have taken over meanwhile, it ends without
// calling done.
QCoro::Task<> DocumentViewportController::findInWebBlocks(quint64 generation,
                                                          std::shared_ptr<const WebPageBlocks> blocks,
                                                          QStringList terms, QString context, int nearPage, bool show,
                                                          std::function<void(int, const QString&)> done) {
  const QPointer<DocumentViewportController> self(this);
  const std::shared_ptr<std::atomic<bool>> cancelled = findCancelled_;
  struct Found {
    int term = -1;
    InPageFind::Result result;
  };
  // The work holds copies and shared pointers but not the controller, which may be destroyed while
  // the search runs.
  auto searching = QtConcurrent::run(HopJitter::around([blocks, terms, context, cancelled] {
    Found found;
    for (int i = 0; i < terms.size(); ++i) {
      found.result = InPageFind::find(*blocks, terms[i], context, cancelled.get());
      // A cancelled search also leaves the loop here. Its partial result is dropped below, because
      // cancelRunningFind changes the generation along with the flag.
      if (found.result.total > 0 || (cancelled && cancelled->load())) {
        found.term = i;
        break;
      }
    }
    return found;
  }));
  const Found found = co_await searching;
  // The order matters: no member may be read before self is known to be alive. Comparing the
  // blocks catches a document that changed without a new find, whose pages these counts would not
  // fit.
  if (!self || self->findGeneration_ != generation || self->webPageBlocks() != blocks) co_return;
  self->findCancelled_.reset();
  WebViewSurface* web = self->webView();
  const InPageFind::Result& result = found.result;
  const QString term = found.term >= 0 ? terms[found.term] : QString();
  int shown = 0;
  // A match picked by its context wins, then the first one near the wanted page, then the first of
  // all. A negative answer for the page also falls back to the first.
  if (result.contextMatch >= 0) {
    shown = result.contextMatch;
  } else if (nearPage >= 0) {
    shown = std::max(result.firstMatchNear(nearPage), 0);
  }
  QJsonArray counts;
  // Two matches on page 3 and one on page 5 become [[3,2],[5,1]].
  for (const auto& [page, count] : result.pages) counts.append(QJsonArray{page, count});
  web->evaluateScript(QStringLiteral("window.tarnwickWindowFind && window.tarnwickWindowFind(") +
                      WebScripts::javaScriptStringLiteral(term) + QStringLiteral(", ") +
                      (result.phrase ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", ") +
                      QString::fromUtf8(QJsonDocument(counts).toJson(QJsonDocument::Compact)) + QStringLiteral(", ") +
                      QString::number(result.total > 0 && show ? shown : -1) + QStringLiteral(");"));
  self->webFindCount_ = result.total;
  // The index is kept even when the page was sent -1 and shows nothing, so stepping goes on from
  // there: from index 6 of 20, findNextMatch shows match 8.
  self->findIndex_ = result.total > 0 ? shown : 0;
  if (done) done(result.total, term);
}

// Gets the document's text, then searches it term by term, a few pages at a time on another
// thread, handing over the matches between steps so that the list and the counter grow while the
// search runs. If no text can be had, the find still ends with a report of 0.
QCoro::Task<> DocumentViewportController::searchPdf(quint64 generation, PdfDocument document, bool reveal) {
  // The generation stands for the query: a later find, even of the same text, replaces this one.
  const QPointer<DocumentViewportController> self(this);
  // Stale once another find started or the find was cleared; over, unreported, once another
  // document shows.
  const auto current = [self, generation, document] {
    if (!self || self->findGeneration_ != generation) return false;
    PdfViewSurface* view = self->pdfView();
    if (view && view->document() && *view->document() == document) return true;
    self->cancelRunningFind();
    return false;
  };

  std::shared_ptr<const PdfFindText> text = findTextFor(document);
  if (!text) {
    QString documentId = findSourceId_;
    DocumentDriverPtr driver = findSourceDriver_;
    if (!driver || !driver->pdfDocument() || !(*driver->pdfDocument() == document)) {
      // A view shown without its driver: the file is read under an id of its own.
      driver = std::make_shared<PDFDriver>(document);
      documentId.clear();
    }
    if (documentId.isEmpty()) documentId = DocumentIdentity::documentId(driver.get(), document.filePath());
    auto extracting = PageTextExtractor::shared().extractPageTexts(documentId, driver);
    std::optional<QStringList> texts = co_await extracting;
    if (!current()) co_return;
    // A list of another length cannot be matched page for page, so it is left aside. A fitting one
    // is kept in findText_, which spares later finds in this document the extraction.
    if (texts && texts->size() == document.pageCount()) {
      text = std::make_shared<const PdfFindText>(document, std::move(*texts));
      findText_ = text;
    }
  }

  // Copied only after current() has confirmed that this find still holds, since the member belongs
  // to whichever find is newest. The copy also outlives the reset in cancelRunningFind.
  const std::shared_ptr<std::atomic<bool>> cancelled = findCancelled_;
  while (text && pendingFindTermIndex_ < pendingFindTerms_.size()) {
    const QString term = pendingFindTerms_[pendingFindTermIndex_];
    // A step of 0 would keep the page loop from advancing. Ten pages at 4 a step are searched from
    // 0, 4 and 8, and the last range is passed on with its end at 12, beyond the last page.
    const int step = std::max(findPagesPerStep_, 1);
    for (int from = 0; from < text->pageCount(); from += step) {
      auto searching = QtConcurrent::run(HopJitter::around(
          [text, term, from, step, cancelled] { return text->find(term, from, from + step, cancelled.get()); }));
      const QList<PdfTextSpan> found = co_await searching;
      const NextTurn turn;
      co_await turn;
      // During the waits another find may have started, and these matches must not land in its
      // list.
      if (!current()) co_return;
      for (const PdfTextSpan& match : found) {
        handleFindMatch(match, reveal);
        // Checked after each match because handleFindMatch may call the report handler, which can
        // itself start or clear a find.
        if (!current()) co_return;
      }
      findStepDelivered();
      if (!current()) co_return;
    }
    // The end of one term's search.
    updateFindHighlights();
    ++pendingFindTermIndex_;
  }
  findCancelled_.reset();  // the search is over
  const int count = int(findMatches_.size());
  // This report is not held back by the update interval, so the total is right even when the last
  // matches came too soon after an earlier report.
  reportFind(count, count > 0 ? findIndex_ + 1 : 0);
}

// Adds one match and decides whether the view and the counter hear of it now. The set mirrors the
// list to spot duplicates, so the two have to be cleared and filled together.
void DocumentViewportController::handleFindMatch(const PdfTextSpan& match, bool reveal) {
  // A stretch two terms both found is listed once, where it was found first.
  if (!findMatchSet_.insert(match).second) return;
  findMatches_.append(match);
  const int count = int(findMatches_.size());
  if (reveal && count == 1) {
    // The reader is taken to the first match as soon as it is found, while the rest of the
    // document is still being searched.
    revealPDFFindMatch(0);
    updateFindHighlights();
    reportFind(count, findIndex_ + 1);
    return;
  }
  // The first report of a new query comes at once; later ones at most every interval.
  const Clock::TimePoint now = Clock::shared().now();
  // A match that comes too soon is already in the list; it is drawn with the next update or, at
  // the latest, when the term's search ends.
  if (findLastUIUpdateAt_ && now - *findLastUIUpdateAt_ < findUIUpdateInterval) return;
  findLastUIUpdateAt_ = now;
  updateFindHighlights();
  reportFind(count, findIndex_ + 1);
}

// Highlights.

void DocumentViewportController::updateFindHighlights() {
  findHighlights_.clear();
  const int count = int(findMatches_.size());
  // The limit applies to drawing only, and stepping still visits the matches beyond it. That is
  // why the highlights are rebuilt after a step, with one extra place reserved for a current match
  // past the limit.
  const int drawn = std::min(count, findHighlightLimit);
  findHighlights_.reserve(drawn + 1);
  for (int i = 0; i < drawn; ++i) findHighlights_.append(findHighlight(findMatches_[i]));
  // The current match is always drawn.
  if (findIndex_ >= findHighlightLimit && findIndex_ < count)
    findHighlights_.append(findHighlight(findMatches_[findIndex_]));
  applyHighlights();
}

void DocumentViewportController::applyHighlights() {
  PdfViewSurface* view = pdfView();
  if (!view) return;
  // Find marks and the karaoke mark reach the view as one list, so a change to either has to send
  // both.
  QList<PdfHighlight> all = findHighlights_;
  if (karaokeHighlight_) all.append(*karaokeHighlight_);
  view->setHighlights(all);
}

// Stepping.

bool DocumentViewportController::hasFindResults(const QString& query) const {
  // The stored query is trimmed too, so surrounding spaces do not matter, but case does. After
  // highlightTerms the stored text is the joined terms, and a single one of several does not match
  // it.
  const QString t = query.trimmed();
  if (t.isEmpty() || t != lastFindQuery_) return false;
  return webView() ? webFindCount_ > 0 : !findMatches_.isEmpty();
}

// Until a match has been revealed this goes to the first one and returns position 1; after that it
// acts as findNextMatch. Without matches it returns a default position.
FindMatchPosition DocumentViewportController::revealFindMatch() {
  if (findHasRevealed_) return findNextMatch();
  if (webView()) {
    if (webFindCount_ <= 0) return {};
    findIndex_ = 0;
    revealWebFindMatch(0);
    return {webFindCount_, 1};
  }
  if (findMatches_.isEmpty()) return {};
  findIndex_ = 0;
  revealPDFFindMatch(0);
  updateFindHighlights();
  return {int(findMatches_.size()), 1};
}

FindMatchPosition DocumentViewportController::findNextMatch() { return stepFindMatch(1); }

FindMatchPosition DocumentViewportController::findPreviousMatch() { return stepFindMatch(-1); }

FindMatchPosition DocumentViewportController::stepFindMatch(int step) {
  const bool web = webView() != nullptr;
  const int n = web ? webFindCount_ : int(findMatches_.size());
  if (n <= 0) return {};
  // Wraps at both ends. The remainder of a negative number is negative in C++, hence the added n:
  // from index 0 of 5, a step of -1 gives (-1 + 5) % 5 = 4.
  findIndex_ = ((findIndex_ + step) % n + n) % n;
  if (web) {
    revealWebFindMatch(findIndex_);
  } else {
    revealPDFFindMatch(findIndex_);
    updateFindHighlights();
  }
  return {n, findIndex_ + 1};
}

void DocumentViewportController::revealWebFindMatch(int index) {
  findHasRevealed_ = true;
  if (WebViewSurface* web = webView()) {
    web->evaluateScript(QStringLiteral("window.tarnwickRevealFind && window.tarnwickRevealFind(") +
                        QString::number(index) + QStringLiteral(");"));
  }
}

void DocumentViewportController::revealPDFFindMatch(int index) {
  // An index outside the list changes nothing, so findHasRevealed_ is set only when there is a
  // match to go to.
  if (!pdfView() || index < 0 || index >= findMatches_.size()) return;
  findHasRevealed_ = true;
  showMatch(findMatches_[index]);
  postViewportChanged();
}

// Selects the match, goes to its page, then adjusts the scroll position; the adjustment comes last
// because going to the page moves the view as well. With an empty selection the page is still
// reached and only the adjustment drops out.
void DocumentViewportController::showMatch(const PdfTextSpan& match) {
  PdfViewSurface* view = pdfView();
  if (!view) return;
  const PdfSelection shown = selection(match);
  view->setSelection(shown);
  view->goToPage(match.page);
  placeSelectionInView(shown);
}

void DocumentViewportController::placeSelectionInView(const PdfSelection& selection) {
  PdfViewSurface* view = pdfView();
  if (!view || selection.isEmpty() || maxScroll() <= 0) return;
  const PdfSelectionRange& first = selection.ranges.first();
  const PdfPageText* text = view->pageText(first.page);
  if (!text) return;
  const QRectF bounds = PdfTextRanges::bounds(*text, first.start, first.end, view->pageSize(first.page).height());
  // A NaN would pass through std::clamp unchanged and end up as the scroll position.
  if (bounds.isEmpty() || !std::isfinite(bounds.x()) || !std::isfinite(bounds.y())) return;
  // Adding the scroll position turns a place in the view into one in the whole document: 200 down
  // the view when scrolled by 1000 is 1200.
  const QRectF inDocument = view->convertRectFromPage(bounds, first.page).translated(view->scrollPosition());
  const double height = view->viewBounds().height();
  // The match's middle a third of the way down the visible part.
  cancelScrollAnimation();
  // With the match centred at 1200 and a view 900 high, the position is 1200 - 300 = 900. A match
  // centred at 100 would give -200 and is held at 0.
  setPdfScrollY(std::clamp(inDocument.center().y() - height / 3, 0.0, maxScroll()));
}

// Forgets query, matches and position, and takes the marks off the PDF or web page. The document
// text in findText_ is kept, so the next find in the same document need not read it again.
void DocumentViewportController::clearFind() {
  cancelRunningFind();
  pendingFindTerms_.clear();
  pendingFindTermIndex_ = 0;
  findMatches_.clear();
  findMatchSet_.clear();
  findIndex_ = 0;
  lastFindQuery_.clear();
  activeFindQuery_.clear();
  webFindCount_ = 0;
  findHasRevealed_ = false;
  findLastUIUpdateAt_.reset();
  findHighlights_.clear();
  applyHighlights();
  if (WebViewSurface* web = webView()) web->evaluateScript(clearFindScript());
}

// Highlighting terms and revealing search results.

QList<QList<PdfTextSpan>> DocumentViewportController::searchWholeDocument(const QStringList& terms) {
  // One list for each term, in the order of the terms, worked out before returning, so the caller
  // waits. Without a PDF document the outer list is empty and must not be indexed by term.
  QList<QList<PdfTextSpan>> found;
  PdfViewSurface* view = pdfView();
  if (!view || !view->document()) return found;
  const PdfDocument& document = *view->document();
  std::shared_ptr<const PdfFindText> text = findTextFor(document);
  if (!text) {
    // No find has read this document yet: its pages are read now, as the cache would give them.
    QStringList texts;
    texts.reserve(document.pageCount());
    for (int page = 0; page < document.pageCount(); ++page) texts.append(PDFDriver::enginePageText(document, page));
    text = std::make_shared<const PdfFindText>(document, std::move(texts));
    findText_ = text;
  }
  // Folding is the costly part; the pages are folded side by side.
  QList<int> pages(text->pageCount());
  std::iota(pages.begin(), pages.end(), 0);
  // The call returns only when the pages are done, which is what allows the local text to be
  // captured by reference.
  QtConcurrent::blockingMap(pages, [&text](int page) { text->folded(page); });
  for (const QString& term : terms) found.append(text->find(term, 0, text->pageCount()));
  return found;
}

namespace {
// Trims the terms and drops blank ones. Order and duplicates are kept, so results can be matched
// to terms by index.
QStringList keptTerms(const QStringList& terms) {
  QStringList kept;
  for (const QString& term : terms) {
    if (const QString trimmed = term.trimmed(); !trimmed.isEmpty()) kept.append(trimmed);
  }
  return kept;
}
}  // namespace

// Marks several terms at once and returns each kept term with its number of matches in the
// document. The counts ignore the drawing limit and overlaps: a stretch found by two terms counts
// for both but is listed once. Without a document each term gets 0.
QList<std::pair<QString, int>> DocumentViewportController::highlightTerms(const QStringList& terms, bool reveal) {
  const QStringList kept = keptTerms(terms);
  QList<std::pair<QString, int>> counts;
  PdfViewSurface* view = pdfView();
  if (!view || !view->document() || kept.isEmpty()) {
    clearFind();
    for (const QString& term : kept) counts.append({term, 0});
    return counts;
  }
  cancelRunningFind();
  const QList<QList<PdfTextSpan>> found = searchWholeDocument(kept);
  findMatches_.clear();
  findMatchSet_.clear();
  for (int i = 0; i < kept.size(); ++i) {
    counts.append({kept[i], int(found[i].size())});
    for (const PdfTextSpan& match : found[i]) {
      // This leaves only the inner loop, so the terms that follow still get their counts.
      if (findMatches_.size() >= findHighlightLimit) break;
      if (findMatchSet_.insert(match).second) findMatches_.append(match);
    }
  }
  findIndex_ = 0;
  // Terms "cat" and "dog" are stored as "cat | dog", so a later find for "cat" alone is searched
  // afresh.
  lastFindQuery_ = kept.join(QStringLiteral(" | "));
  activeFindQuery_ = lastFindQuery_;
  updateFindHighlights();
  if (reveal && !findMatches_.isEmpty()) {
    showMatch(findMatches_.first());
    postViewportChanged();
  }
  return counts;
}

// Works on the text of a single page and returns the number of distinct matches there, or 0 for a
// page out of range or no usable terms. In those cases a running find is left alone.
int DocumentViewportController::highlightTerms(const QStringList& terms, int pageIndex) {
  const QStringList kept = keptTerms(terms);
  PdfViewSurface* view = pdfView();
  if (!view || !view->document() || pageIndex < 0 || pageIndex >= view->pageCount()) return 0;
  if (kept.isEmpty()) return 0;
  cancelRunningFind();
  QList<PdfTextSpan> collected;
  std::set<PdfTextSpan> seen;
  if (const PdfPageText* text = view->pageText(pageIndex)) {
    for (const QString& term : kept) {
      for (const FoldedString::Range& range : rangesOfQuote(term, text->text)) {
        const PdfTextSpan match{pageIndex, range.start, range.end};
        // A stretch of line breaks only has nothing to draw; one two terms found counts once.
        if (PdfTextRanges::selection(*text, pageIndex, range.start, range.end) && seen.insert(match).second) {
          collected.append(match);
        }
      }
    }
  }
  // The stored list is cut to the limit, while the returned number is not.
  findMatches_ = collected.mid(0, findHighlightLimit);
  findMatchSet_ = std::set<PdfTextSpan>(findMatches_.begin(), findMatches_.end());
  findIndex_ = 0;
  lastFindQuery_ = kept.join(QStringLiteral(" | "));
  activeFindQuery_ = lastFindQuery_;
  updateFindHighlights();
  if (!findMatches_.isEmpty()) {
    showMatch(findMatches_.first());
  } else {
    // Without a match the reader is still taken to the page asked for.
    goToPage(pageIndex);
  }
  postViewportChanged();
  return int(collected.size());
}

FindMatchPosition DocumentViewportController::revealSearchResult(const QString& query, int preferredPageIndex) {
  const QString t = query.trimmed();
  PdfViewSurface* view = pdfView();
  if (!view || !view->document() || t.isEmpty()) return {};
  cancelRunningFind();
  lastFindQuery_ = t;
  activeFindQuery_ = t;
  // value(0) yields an empty list if the search returned none at all.
  findMatches_ = searchWholeDocument({t}).value(0);
  findMatchSet_ = std::set<PdfTextSpan>(findMatches_.begin(), findMatches_.end());
  const auto onPage =
      std::ranges::find_if(findMatches_, [&](const PdfTextSpan& m) { return m.page == preferredPageIndex; });
  // With matches on pages 1, 4, 4 and 9 and page 4 preferred, the index is 1 and the result says
  // match 2 of 4. If the page has none, the first match is taken.
  findIndex_ = onPage == findMatches_.end() ? 0 : int(onPage - findMatches_.begin());
  // Done before the test for an empty list, so that the former query's marks go away even when
  // nothing was found.
  updateFindHighlights();
  if (findMatches_.isEmpty()) return {};
  revealPDFFindMatch(findIndex_);
  return {int(findMatches_.size()), findIndex_ + 1};
}

// Marks the first term that has a match and goes to it, near the given page where that can be
// told. With no web view or no usable term, completion gets 0 at once.
void DocumentViewportController::highlightWebPassage(const QStringList& terms, int pageIndex,
                                                     std::function<void(int matches)> completion) {
  WebViewSurface* web = webView();
  const QStringList kept = keptTerms(terms);
  if (!web || kept.isEmpty()) {
    if (completion) completion(0);
    return;
  }
  if (std::shared_ptr<const WebPageBlocks> blocks = webPageBlocks()) {
    cancelRunningFind();
    findHasRevealed_ = true;
    findCancelled_ = std::make_shared<std::atomic<bool>>(false);
    const QPointer<DocumentViewportController> self(this);
    findInWebBlocks(findGeneration_, std::move(blocks), kept, {}, pageIndex, true,
                    [self, completion = std::move(completion)](int count, const QString& term) {
                      if (self) {
                        // The term that matched becomes the stored query, so hasFindResults
                        // answers for that term and not for the others.
                        self->lastFindQuery_ = count > 0 ? term : QString();
                        self->activeFindQuery_ = self->lastFindQuery_;
                        if (count > 0) self->postViewportChanged();
                      }
                      if (completion) completion(count);
                    });
    return;
  }
  QStringList literals;
  for (const QString& term : kept) literals << WebScripts::javaScriptStringLiteral(term);
  // The middle of the logical page, as a share of the document's height.
  const QString near = pageIndex >= 0 && webPageCount_ > 0 && webPaging_ != WebDocumentContent::Paging::marked
                           ? WebScripts::number((std::min(pageIndex, webPageCount_ - 1) + 0.5) / webPageCount_)
                           : QStringLiteral("null");
  // Page index 2 of 10 gives near = 2.5 / 10 = 0.25, and an index past the end counts as the last
  // page. It is used only when there are several matches to choose from. The script returns the
  // index of the term that matched, which the callback looks up in kept.
  const QString script =
      QStringLiteral(
          "(function (terms, near) {\n"
          "  if (!window.tarnwickFind) return {count: 0, term: 0};\n"
          "  for (let i = 0; i < terms.length; i++) {\n"
          "    const count = window.tarnwickFind(terms[i]);\n"
          "    if (count > 0) {\n"
          "      if (near !== null && count > 1 && window.tarnwickRevealFindNear) window.tarnwickRevealFindNear(near);\n"
          "      return {count: count, term: i};\n"
          "    }\n"
          "  }\n"
          "  return {count: 0, term: 0};\n"
          "})([") +
      literals.join(QStringLiteral(", ")) + QStringLiteral("], ") + near + QStringLiteral(");");
  cancelRunningFind();
  findHasRevealed_ = true;
  const QPointer<DocumentViewportController> self(this);
  web->evaluateScript(script, [self, kept, completion = std::move(completion)](const QVariant& result) {
    const QVariantMap answer = result.toMap();
    const int count = resultCount(answer.value(QStringLiteral("count")));
    if (self) {
      self->webFindCount_ = count;
      self->findIndex_ = 0;
      self->lastFindQuery_ = count > 0 ? kept.value(answer.value(QStringLiteral("term")).toInt()) : QString();
      self->activeFindQuery_ = self->lastFindQuery_;
      if (count > 0) self->postViewportChanged();
    }
    if (completion) completion(count);
  });
}

// Returns whether a search was started, not whether it found anything; count and position follow
// later. The context picks the match to show among several.
bool DocumentViewportController::revealWebSearchResult(const QString& query, const QString& context) {
  WebViewSurface* web = webView();
  const QString t = query.trimmed();
  if (!web || t.isEmpty()) return false;
  lastFindQuery_ = t;
  activeFindQuery_ = t;
  findHasRevealed_ = true;
  if (std::shared_ptr<const WebPageBlocks> blocks = webPageBlocks()) {
    cancelRunningFind();
    findCancelled_ = std::make_shared<std::atomic<bool>>(false);
    const QPointer<DocumentViewportController> self(this);
    findInWebBlocks(findGeneration_, std::move(blocks), {t}, context, -1, true, [self](int, const QString&) {
      if (self) self->postViewportChanged();
    });
    return true;
  }
  const QString script = QStringLiteral("(() => {\n  const count = window.tarnwickFind\n    ? window.tarnwickFind(") +
                         WebScripts::javaScriptStringLiteral(t) +
                         QStringLiteral(
                             ") : 0;\n  const selected = count && window.tarnwickRevealFindContext\n"
                             "    ? window.tarnwickRevealFindContext(") +
                         WebScripts::javaScriptStringLiteral(context) +
                         QStringLiteral(") : 0;\n  return { count: count || 0, selected: selected || 0 };\n})();");
  const QPointer<DocumentViewportController> self(this);
  web->evaluateScript(script, [self](const QVariant& result) {
    // An answer that is not a map, as from a script that failed, leaves the count and index as
    // they were.
    if (!self || result.typeId() != QMetaType::QVariantMap) return;
    const QVariantMap answer = result.toMap();
    self->webFindCount_ = resultCount(answer.value(QStringLiteral("count")));
    // The script's position counts from 1, with 0 for none: 3 becomes index 2, and 0 stays at the
    // first match.
    self->findIndex_ = std::max(resultCount(answer.value(QStringLiteral("selected"))) - 1, 0);
    self->postViewportChanged();
  });
  return true;
}
