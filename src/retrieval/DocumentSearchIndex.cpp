#include "retrieval/DocumentSearchIndex.h"

#include "retrieval/FoldedText.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

// BM25 parameters.
constexpr double k1 = 1.2;
constexpr double b = 0.75;
// Snippet width in characters of the page text, and how far a cut may move to reach the end of
// a word (so one enormous "word" cannot swallow the page).
constexpr int snippetWidth = 240;
constexpr int maxWiden = 40;

struct Posting {
  int page = 0;
  int count = 0;
};

// One word of a page as the index keeps it: where it stands in the page text and its term, in
// eight bytes, as it is held for every word of every open document. A word too long for the
// length field, or a term too large for its field, keeps both in the page's long words.
class IndexedWord {
 public:
  static constexpr quint32 termBits = 22;
  static constexpr quint32 termMask = (1u << termBits) - 1;
  static constexpr quint32 longLength = (1u << (32 - termBits)) - 1;

  IndexedWord(int start, int end, int term) : start_(quint32(start)) {
    const quint32 length = quint32(end - start);
    const quint32 termField = quint32(term + 1);  // 0 for none
    packed_ = length < longLength && termField <= termMask ? (length << termBits) | termField : longLength << termBits;
  }
  bool fits() const { return (packed_ >> termBits) != longLength; }
  int start() const { return int(start_); }
  int packedEnd() const { return int(start_ + (packed_ >> termBits)); }
  int packedTerm() const { return int(packed_ & termMask) - 1; }

 private:
  quint32 start_;
  quint32 packed_;
};
static_assert(sizeof(IndexedWord) == 8);

struct LongWord {
  int word = 0;  // its place in the page's words
  int end = 0;
  int term = -1;
};

struct IndexedPage {
  QString original;
  // The folded words between single spaces, as FoldedText::text, in UTF-8: folded text is
  // nearly all ASCII, so this takes half the room, and a space is a space in either form.
  QByteArray folded;
  std::vector<IndexedWord> words;
  std::vector<LongWord> longWords;  // by word
  int length = 0;  // scored words: two or more characters and no stop word

  void addWord(int start, int end, int term) {
    words.emplace_back(start, end, term);
    if (!words.back().fits()) longWords.push_back({int(words.size()) - 1, end, term});
  }
  const LongWord& longWord(size_t i) const {
    return *std::lower_bound(longWords.begin(), longWords.end(), int(i),
                             [](const LongWord& w, int word) { return w.word < word; });
  }
  int wordStart(size_t i) const { return words[i].start(); }
  int wordEnd(size_t i) const { return words[i].fits() ? words[i].packedEnd() : longWord(i).end; }
  int wordTerm(size_t i) const { return words[i].fits() ? words[i].packedTerm() : longWord(i).term; }
};

// The word that starts right after the space at `space` of a page's folded text: the spaces up
// to it, less the one before the first word. Counted on from `counted`, where the last call
// stopped, so a page's phrase hits are counted in one pass.
int indexedWordAfterSpace(const QByteArray& folded, qsizetype space, qsizetype& counted, int& spaces) {
  spaces += int(QByteArrayView(folded).sliced(counted, space + 1 - counted).count(' '));
  counted = space + 1;
  return spaces - 1;
}

struct Range {
  int start = 0;
  int end = 0;
};

bool isToken(const FoldedText& text, const FoldedWord& w) {
  if (w.foldedLength > 2) return true;
  if (w.foldedLength < 2) return false;
  return !QChar::isHighSurrogate(text.text[w.foldedStart].unicode());  // one astral character
}

bool isWordUnit(QChar c) { return c.isLetterOrNumber() || c.isMark() || c.isSurrogate(); }

// Folding (normalisation, case, word breaks) is most of a build and each page folds on its own,
// so a long document folds on a few threads, each taking a contiguous block of pages.
constexpr int pagesPerFoldingThread = 64;
constexpr int maximumFoldingThreads = 4;

std::vector<FoldedText> foldPages(const QStringList& pageTexts, const std::stop_token& stop) {
  const int count = static_cast<int>(pageTexts.size());
  std::vector<FoldedText> folded(static_cast<size_t>(count));
  const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  const int threads = std::clamp(std::min(cores, count / pagesPerFoldingThread), 1, maximumFoldingThreads);
  const auto foldBlock = [&](int block) {
    const int end = int(qint64(count) * (block + 1) / threads);
    for (int p = int(qint64(count) * block / threads); p < end && !stop.stop_requested(); ++p) {
      folded[size_t(p)] = foldText(pageTexts[p]);
    }
  };
  std::vector<std::jthread> workers;
  for (int block = 1; block < threads; ++block) workers.emplace_back(foldBlock, block);
  foldBlock(0);
  return folded;
}

}  // namespace

struct DocumentSearchIndex::Data {
  std::vector<IndexedPage> pages;
  QHash<QString, int> termIds;
  std::vector<std::vector<Posting>> postings;  // by term id, in page order
  double averageLength = 1;
  std::vector<Section> sections;  // by start page, document order kept within a page
};

DocumentSearchIndex::DocumentSearchIndex() {
  static const std::shared_ptr<const Data> none = std::make_shared<const Data>();
  data_ = none;
}

DocumentSearchIndex::DocumentSearchIndex(std::shared_ptr<const Data> data) : data_(std::move(data)) {}

int DocumentSearchIndex::pageCount() const { return static_cast<int>(data_->pages.size()); }

DocumentSearchIndex DocumentSearchIndex::build(const QStringList& pageTexts, const QList<Section>& sections,
                                               const Progress& progress, std::stop_token stop) {
  auto data = std::make_shared<Data>();
  data->pages.reserve(pageTexts.size());
  struct WordTerm {
    int term = -1;
    bool scored = false;
  };
  QHash<QString, WordTerm> known;  // folded word -> its stemmed term
  qint64 totalLength = 0;
  std::vector<FoldedText> folded = foldPages(pageTexts, stop);
  for (int p = 0; p < pageTexts.size(); ++p) {
    if (stop.stop_requested()) return empty();
    IndexedPage page;
    page.original = pageTexts[p];
    const FoldedText pageFolded = std::move(folded[size_t(p)]);
    page.words.reserve(pageFolded.words.size());
    for (const FoldedWord& w : pageFolded.words) {
      if (!isToken(pageFolded, w)) {
        page.addWord(w.originalStart, w.originalEnd, -1);
        continue;
      }
      const QString word = pageFolded.word(w).toString();
      auto it = known.find(word);
      if (it == known.end()) {
        const QString term = stemTerm(word);
        int id = data->termIds.value(term, -1);
        if (id < 0) {
          id = static_cast<int>(data->postings.size());
          data->termIds.insert(term, id);
          data->postings.emplace_back();
        }
        // Stop words stay findable (a query of only stop words searches them) but do not
        // count towards a page's length.
        it = known.insert(word, WordTerm{id, !isStopWord(word)});
      }
      page.addWord(w.originalStart, w.originalEnd, it->term);
      if (it->scored) ++page.length;
      std::vector<Posting>& list = data->postings[it->term];
      if (list.empty() || list.back().page != p) {
        list.push_back({p, 1});
      } else {
        ++list.back().count;
      }
    }
    // The conversion reserves room for the worst case; the index keeps it for the session.
    page.folded = pageFolded.text.toUtf8();
    page.folded.squeeze();
    page.longWords.shrink_to_fit();
    totalLength += page.length;
    data->pages.push_back(std::move(page));
    if (progress) progress(p + 1);
  }
  if (totalLength > 0) data->averageLength = double(totalLength) / double(data->pages.size());
  // Lists grown page by page keep up to as much room again as they fill.
  for (std::vector<Posting>& list : data->postings) list.shrink_to_fit();

  for (const Section& section : sections) {
    const QString title = section.title.trimmed();
    if (!title.isEmpty()) data->sections.push_back({title, section.pageIndex});
  }
  std::stable_sort(data->sections.begin(), data->sections.end(),
                   [](const Section& a, const Section& b) { return a.pageIndex < b.pageIndex; });
  return DocumentSearchIndex(std::move(data));
}

namespace {

// The stretch of page text around the densest cluster of matches, preferring one that shows the
// phrase: about snippetWidth characters, widened to whole words. Both lists are in page order.
Range snippetWindow(const QString& text, const std::vector<Range>& matches, const std::vector<Range>& phrases) {
  const int length = static_cast<int>(text.size());
  std::vector<int> starts;
  for (const Range& r : matches) starts.push_back(r.start);
  for (const Range& r : phrases) starts.push_back(r.start);
  if (starts.empty()) return {0, std::min(length, snippetWidth)};
  std::sort(starts.begin(), starts.end());

  // For each candidate start, the items that fit before start + snippetWidth; both ends only move forward.
  struct Items {
    const std::vector<Range>& ranges;
    size_t first = 0;
    size_t end = 0;
    void fit(int from, int to) {
      while (first < ranges.size() && ranges[first].start < from) ++first;
      end = std::max(end, first);
      while (end < ranges.size() && ranges[end].end <= to) ++end;
    }
    size_t count() const { return end - first; }
    int lastEnd(int fallback) const { return count() ? ranges[end - 1].end : fallback; }
  };
  Items inMatches{matches};
  Items inPhrases{phrases};
  std::pair<size_t, size_t> best{0, 0};
  int spanStart = starts.front();
  int spanEnd = spanStart;
  for (size_t i = 0; i < starts.size(); ++i) {
    const int start = starts[i];
    inMatches.fit(start, start + snippetWidth);
    inPhrases.fit(start, start + snippetWidth);
    const std::pair<size_t, size_t> key{inPhrases.count(), inMatches.count()};
    if (i == 0 || key > best) {
      best = key;
      spanStart = start;
      spanEnd = std::max({start, inMatches.lastEnd(start), inPhrases.lastEnd(start)});
    }
  }
  const int slack = std::max(0, snippetWidth - (spanEnd - spanStart));
  int begin = std::max(0, spanStart - slack / 2);
  int end = std::min(length, std::max(spanEnd, begin + snippetWidth));
  if (end - begin < snippetWidth) begin = std::max(0, end - snippetWidth);

  for (int moved = 0; begin > 0 && moved < maxWiden && isWordUnit(text[begin - 1]) && isWordUnit(text[begin]);
       ++moved) {
    --begin;
  }
  if (begin > 0 && text[begin].isLowSurrogate()) --begin;
  for (int moved = 0; end < length && moved < maxWiden && isWordUnit(text[end - 1]) && isWordUnit(text[end]); ++moved) {
    ++end;
  }
  if (end < length && text[end].isLowSurrogate()) ++end;
  return {begin, end};
}

QString snippetText(const QString& text, Range window) {
  QString snippet = text.mid(window.start, window.end - window.start).simplified();
  if (window.start > 0 && !QStringView(text).first(window.start).trimmed().isEmpty()) snippet.prepend(u'…');
  if (window.end < text.size() && !QStringView(text).sliced(window.end).trimmed().isEmpty()) snippet.append(u'…');
  return snippet;
}

// The candidate to highlight: one on a single line inside the snippet if there is one, then one
// on a single line, then the first.
Range pickHighlight(const QString& text, const std::vector<Range>& candidates, Range window) {
  auto singleLine = [&](Range r) { return !QStringView(text).sliced(r.start, r.end - r.start).contains(u'\n'); };
  auto inside = [&](Range r) { return r.start >= window.start && r.end <= window.end; };
  for (const Range& r : candidates) {
    if (singleLine(r) && inside(r)) return r;
  }
  for (const Range& r : candidates) {
    if (singleLine(r)) return r;
  }
  return candidates.front();
}

}  // namespace

QList<DocumentSearchResult> DocumentSearchIndex::search(const QString& query, int limit) const {
  const Data& d = *data_;
  if (limit <= 0 || d.pages.empty()) return {};
  const FoldedText folded = foldText(query);

  QStringList allTerms;
  QStringList contentTerms;
  for (const FoldedWord& w : folded.words) {
    if (!isToken(folded, w)) continue;
    const QStringView word = folded.word(w);
    const QString term = stemTerm(word);
    if (!allTerms.contains(term)) allTerms.append(term);
    if (!isStopWord(word) && !contentTerms.contains(term)) contentTerms.append(term);
  }
  const QStringList& terms = contentTerms.isEmpty() ? allTerms : contentTerms;
  if (terms.isEmpty()) return {};

  const int pageTotal = static_cast<int>(d.pages.size());
  struct QueryTerm {
    int id = -1;
    double idf = 0;
  };
  std::vector<QueryTerm> present;  // in query order
  std::vector<double> bm25(pageTotal, 0.0);
  std::vector<int> matched(pageTotal, 0);
  std::vector<int> touched;
  for (const QString& term : terms) {
    const int id = d.termIds.value(term, -1);
    if (id < 0) continue;
    const std::vector<Posting>& list = d.postings[id];
    const double df = double(list.size());
    const double idf = std::log(1.0 + (pageTotal - df + 0.5) / (df + 0.5));
    present.push_back({id, idf});
    for (const Posting& posting : list) {
      if (matched[posting.page]++ == 0) touched.push_back(posting.page);
      const double tf = posting.count;
      const double norm = k1 * (1.0 - b + b * d.pages[posting.page].length / d.averageLength);
      bm25[posting.page] += idf * tf * (k1 + 1.0) / (tf + norm);
    }
  }
  if (present.empty()) return {};
  double topIdf = 0;
  for (const QueryTerm& t : present) topIdf = std::max(topIdf, t.idf);

  struct Hit {
    int page = 0;
    double score = 0;
    bool phrase = false;
  };
  const bool phraseQuery = folded.words.size() >= 2;
  const QByteArray phrase = phraseQuery ? folded.text.toUtf8() : QByteArray();
  const int termCount = static_cast<int>(terms.size());
  std::vector<Hit> hits;
  hits.reserve(touched.size());
  for (int p : touched) {
    Hit hit{p, bm25[p] * (1.0 + 0.5 * matched[p] / termCount), false};
    // A page can hold the phrase only if it holds every term.
    if (phraseQuery && matched[p] == termCount && d.pages[p].folded.contains(phrase)) {
      hit.phrase = true;
      hit.score += 2.0 * topIdf;
    }
    if (hit.score > 0) hits.push_back(hit);
  }
  const auto better = [](const Hit& a, const Hit& b) {
    return a.score != b.score ? a.score > b.score : a.page < b.page;
  };
  const size_t count = std::min(hits.size(), size_t(limit));
  std::partial_sort(hits.begin(), hits.begin() + qsizetype(count), hits.end(), better);

  // The term to highlight when the phrase is not on the page: the rarest one (the first on ties).
  std::vector<QueryTerm> byRarity = present;
  std::stable_sort(byRarity.begin(), byRarity.end(),
                   [](const QueryTerm& a, const QueryTerm& b) { return a.idf > b.idf; });

  QList<DocumentSearchResult> results;
  results.reserve(qsizetype(count));
  for (size_t i = 0; i < count; ++i) {
    const Hit& hit = hits[i];
    const IndexedPage& page = d.pages[hit.page];
    DocumentSearchResult result;
    result.pageIndex = hit.page;
    result.score = hit.score;

    const auto section = std::upper_bound(d.sections.begin(), d.sections.end(), hit.page,
                                          [](int p, const Section& s) { return p < s.pageIndex; });
    if (section != d.sections.begin()) result.heading = std::prev(section)->title;

    std::vector<Range> matches;
    for (size_t w = 0; w < page.words.size(); ++w) {
      const int term = page.wordTerm(w);
      if (term >= 0 &&
          std::any_of(present.begin(), present.end(), [term](const QueryTerm& t) { return t.id == term; })) {
        matches.push_back({page.wordStart(w), page.wordEnd(w)});
      }
    }
    std::vector<Range> phrases;
    if (hit.phrase) {
      const int span = static_cast<int>(folded.words.size());
      qsizetype counted = 0;
      int spaces = 0;
      for (qsizetype at = page.folded.indexOf(phrase); at >= 0; at = page.folded.indexOf(phrase, at + 1)) {
        const int firstWord = indexedWordAfterSpace(page.folded, at, counted, spaces);
        if (firstWord < 0 || firstWord + span > int(page.words.size())) continue;
        phrases.push_back({page.wordStart(size_t(firstWord)), page.wordEnd(size_t(firstWord + span - 1))});
      }
    }
    const Range window = snippetWindow(page.original, matches, phrases);
    result.snippet = snippetText(page.original, window);

    std::vector<Range> candidates = phrases;
    for (size_t r = 0; candidates.empty() && r < byRarity.size(); ++r) {
      for (size_t w = 0; w < page.words.size(); ++w) {
        if (page.wordTerm(w) == byRarity[r].id) candidates.push_back({page.wordStart(w), page.wordEnd(w)});
      }
    }
    if (!candidates.empty()) {
      const Range term = pickHighlight(page.original, candidates, window);
      result.highlightTerm = page.original.mid(term.start, term.end - term.start);
    }
    results.append(std::move(result));
  }
  return results;
}
