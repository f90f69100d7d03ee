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

// Numbers as the index stores them: seven bits a byte, low bits first, the top bit set on
// every byte but the last. Most of what it stores (the ids of common words, the distance from
// one page holding a term to the next, how often a page holds it) fits in one byte.
void appendNumber(std::vector<quint8>& bytes, quint32 value) {
  while (value >= 0x80) {
    bytes.push_back(quint8(value | 0x80));
    value >>= 7;
  }
  bytes.push_back(quint8(value));
}

quint32 readNumber(const quint8*& at) {
  if (*at < 0x80) return *at++;
  quint32 value = 0;
  for (int shift = 0;; shift += 7) {
    const quint8 byte = *at++;
    value |= quint32(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) return value;
  }
}

// The pages that hold one term, in page order: for each, its distance from the page before
// (from -1 for the first) and how often it holds the term.
struct PostingList {
  std::vector<quint8> bytes;
  int pageCount = 0;
  int lastPage = -1;

  void add(int page, int count) {
    appendNumber(bytes, quint32(page - lastPage));
    appendNumber(bytes, quint32(count));
    lastPage = page;
    ++pageCount;
  }
  template <typename Take>
  void forEach(Take take) const {
    const quint8* at = bytes.data();
    int page = -1;
    for (int i = 0; i < pageCount; ++i) {
      page += int(readNumber(at));
      take(page, int(readNumber(at)));
    }
  }
};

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
// so a long document folds on a few threads, each taking a contiguous block of pages. The pages
// are folded a round of blocks at a time, and each round taken into the index before the next,
// so that only a round's folded pages are held at once.
constexpr int pagesPerFoldingThread = 64;
constexpr int maximumFoldingThreads = 4;

std::vector<FoldedText> foldPages(const PageTexts& pageTexts, int first, int count, int threads,
                                  const std::stop_token& stop) {
  std::vector<FoldedText> folded(static_cast<size_t>(count));
  const auto foldBlock = [&](int block) {
    const int end = int(qint64(count) * (block + 1) / threads);
    for (int p = int(qint64(count) * block / threads); p < end && !stop.stop_requested(); ++p) {
      folded[size_t(p)] = foldText(pageTexts.at(first + p));
    }
  };
  std::vector<std::jthread> workers;
  for (int block = 1; block < threads; ++block) workers.emplace_back(foldBlock, block);
  foldBlock(0);
  return folded;
}

}  // namespace

struct DocumentSearchIndex::Data {
  PageTexts texts;  // read again for the snippets
  // Every distinct folded word of the document, numbered in the order it was first seen, with
  // its term: -1 for a word too short to be searched for on its own, which phrases still hold.
  QHash<QString, int> wordIds;
  std::vector<int> wordTerms;  // by word id
  QHash<QString, int> termIds;
  std::vector<PostingList> postings;  // by term id
  // The word ids of each page in order, stored as numbers: page p's are words[wordStarts[p],
  // wordStarts[p + 1]). A number's last byte is the only one without its top bit, so a phrase is
  // looked for as its words' bytes, where a number starts.
  std::vector<quint8> words;
  std::vector<qsizetype> wordStarts{0};
  // Where each of those words stands, as two numbers: how far it starts after the end of the word
  // before (from the page's start for the first) and its length, in the page text's UTF-16 units,
  // so that a hit's snippet needs only its page's text. Page p's are places[placeStarts[p],
  // placeStarts[p + 1]).
  std::vector<quint8> places;
  std::vector<qsizetype> placeStarts{0};
  std::vector<int> lengths;  // by page: scored words, of two or more characters and no stop word
  double averageLength = 1;
  std::vector<Section> sections;  // by start page, document order kept within a page

  int pageCount() const { return int(lengths.size()); }
  QByteArrayView pageWordBytes(int page) const {
    return QByteArrayView(words.data() + wordStarts[size_t(page)], wordStarts[size_t(page) + 1] - wordStarts[size_t(page)]);
  }
  bool holdsPhrase(int page, QByteArrayView phrase) const {
    const QByteArrayView bytes = pageWordBytes(page);
    for (qsizetype at = bytes.indexOf(phrase); at >= 0; at = bytes.indexOf(phrase, at + 1)) {
      if (at == 0 || (quint8(bytes[at - 1]) & 0x80) == 0) return true;
    }
    return false;
  }
  // Page `page`'s word ids into `ids` and where each stands into `ranges` (both emptied first: a
  // search reuses them from page to page).
  void readPage(int page, std::vector<int>& ids, std::vector<Range>& ranges) const {
    ids.clear();
    ranges.clear();
    const QByteArrayView bytes = pageWordBytes(page);
    ids.reserve(size_t(bytes.size()));  // a byte or more a word
    for (const quint8 *at = reinterpret_cast<const quint8*>(bytes.data()), *end = at + bytes.size(); at < end;) {
      ids.push_back(int(readNumber(at)));
    }
    const quint8* at = places.data() + placeStarts[size_t(page)];
    int last = 0;
    ranges.reserve(ids.size());
    for (size_t w = 0; w < ids.size(); ++w) {
      const int start = last + int(readNumber(at));
      last = start + int(readNumber(at));
      ranges.push_back({start, last});
    }
  }
};

DocumentSearchIndex::DocumentSearchIndex() {
  static const std::shared_ptr<const Data> none = std::make_shared<const Data>();
  data_ = none;
}

DocumentSearchIndex::DocumentSearchIndex(std::shared_ptr<const Data> data) : data_(std::move(data)) {}

int DocumentSearchIndex::pageCount() const { return data_->pageCount(); }

DocumentSearchIndex DocumentSearchIndex::build(const PageTexts& pageTexts, const QList<Section>& sections,
                                               const Progress& progress, std::stop_token stop) {
  auto data = std::make_shared<Data>();
  data->texts = pageTexts;
  const int count = pageTexts.size();
  data->lengths.reserve(size_t(count));
  data->wordStarts.reserve(size_t(count) + 1);
  data->placeStarts.reserve(size_t(count) + 1);
  // Stop words stay findable (a query of only stop words searches them) but do not count
  // towards a page's length.
  std::vector<char> scored;  // by word id
  std::vector<int> onPage;   // by term id: how often the page being taken in holds it
  std::vector<int> termsOnPage;
  qint64 totalLength = 0;
  const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  const int threads = std::clamp(std::min(cores, count / pagesPerFoldingThread), 1, maximumFoldingThreads);
  const int round = threads * pagesPerFoldingThread;
  for (int first = 0; first < count; first += round) {
    const int roundCount = std::min(round, count - first);
    std::vector<FoldedText> folded = foldPages(pageTexts, first, roundCount, threads, stop);
    for (int i = 0; i < roundCount; ++i) {
      if (stop.stop_requested()) return empty();
      const int p = first + i;
      const FoldedText pageFolded = std::move(folded[size_t(i)]);
      int length = 0;
      int lastEnd = 0;
      for (const FoldedWord& w : pageFolded.words) {
        const QString word = pageFolded.word(w).toString();
        auto known = data->wordIds.constFind(word);
        if (known == data->wordIds.cend()) {
          int term = -1;
          if (isToken(pageFolded, w)) {
            const QString stemmed = stemTerm(word);
            term = data->termIds.value(stemmed, -1);
            if (term < 0) {
              term = static_cast<int>(data->postings.size());
              data->termIds.insert(stemmed, term);
              data->postings.emplace_back();
              onPage.push_back(0);
            }
          }
          known = data->wordIds.insert(word, int(data->wordTerms.size()));
          data->wordTerms.push_back(term);
          scored.push_back(term >= 0 && !isStopWord(word));
        }
        appendNumber(data->words, quint32(*known));
        appendNumber(data->places, quint32(w.originalStart - lastEnd));
        appendNumber(data->places, quint32(w.originalEnd - w.originalStart));
        lastEnd = w.originalEnd;
        const int term = data->wordTerms[size_t(*known)];
        if (term < 0) continue;
        if (onPage[size_t(term)]++ == 0) termsOnPage.push_back(term);
        if (scored[size_t(*known)]) ++length;
      }
      for (const int term : termsOnPage) data->postings[size_t(term)].add(p, std::exchange(onPage[size_t(term)], 0));
      termsOnPage.clear();
      data->wordStarts.push_back(qsizetype(data->words.size()));
      data->placeStarts.push_back(qsizetype(data->places.size()));
      data->lengths.push_back(length);
      totalLength += length;
      if (progress) progress(p + 1);
    }
  }
  if (stop.stop_requested()) return empty();
  if (totalLength > 0) data->averageLength = double(totalLength) / double(data->lengths.size());
  // What grew word by word and page by page keeps up to as much room again as it fills.
  data->words.shrink_to_fit();
  data->places.shrink_to_fit();
  for (PostingList& list : data->postings) list.bytes.shrink_to_fit();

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
  if (limit <= 0 || d.pageCount() == 0) return {};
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

  const int pageTotal = d.pageCount();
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
    const PostingList& list = d.postings[size_t(id)];
    const double df = double(list.pageCount);
    const double idf = std::log(1.0 + (pageTotal - df + 0.5) / (df + 0.5));
    present.push_back({id, idf});
    list.forEach([&](int page, int count) {
      if (matched[page]++ == 0) touched.push_back(page);
      const double tf = count;
      const double norm = k1 * (1.0 - b + b * d.lengths[size_t(page)] / d.averageLength);
      bm25[page] += idf * tf * (k1 + 1.0) / (tf + norm);
    });
  }
  if (present.empty()) return {};
  double topIdf = 0;
  for (const QueryTerm& t : present) topIdf = std::max(topIdf, t.idf);

  struct Hit {
    int page = 0;
    double score = 0;
    bool phrase = false;
  };
  // The query's words as the pages hold them; a word no page holds leaves no page the phrase.
  std::vector<int> phrase;
  if (folded.words.size() >= 2) {
    for (const FoldedWord& w : folded.words) {
      const int id = d.wordIds.value(folded.word(w).toString(), -1);
      if (id < 0) {
        phrase.clear();
        break;
      }
      phrase.push_back(id);
    }
  }
  std::vector<quint8> phraseBytes;
  for (const int id : phrase) appendNumber(phraseBytes, quint32(id));
  const QByteArrayView phraseView(phraseBytes.data(), qsizetype(phraseBytes.size()));
  const int termCount = static_cast<int>(terms.size());
  std::vector<Hit> hits;
  hits.reserve(touched.size());
  for (int p : touched) {
    Hit hit{p, bm25[p] * (1.0 + 0.5 * matched[p] / termCount), false};
    // A page can hold the phrase only if it holds every term.
    if (!phrase.empty() && matched[p] == termCount) {
      if (d.holdsPhrase(p, phraseView)) {
        hit.phrase = true;
        hit.score += 2.0 * topIdf;
      }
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
  // One page's words at a time, read into the same room.
  std::vector<int> words;
  std::vector<Range> ranges;
  for (size_t i = 0; i < count; ++i) {
    const Hit& hit = hits[i];
    DocumentSearchResult result;
    result.pageIndex = hit.page;
    result.score = hit.score;

    const auto section = std::upper_bound(d.sections.begin(), d.sections.end(), hit.page,
                                          [](int p, const Section& s) { return p < s.pageIndex; });
    if (section != d.sections.begin()) result.heading = std::prev(section)->title;

    const QString original = d.texts.at(hit.page);
    d.readPage(hit.page, words, ranges);

    std::vector<Range> matches;
    std::vector<int> matchTerms;  // by match
    for (size_t w = 0; w < words.size(); ++w) {
      const int term = d.wordTerms[size_t(words[w])];
      if (term >= 0 &&
          std::any_of(present.begin(), present.end(), [term](const QueryTerm& t) { return t.id == term; })) {
        matches.push_back(ranges[w]);
        matchTerms.push_back(term);
      }
    }
    std::vector<Range> phrases;
    if (hit.phrase) {
      for (auto at = std::search(words.begin(), words.end(), phrase.begin(), phrase.end()); at != words.end();
           at = std::search(at + 1, words.end(), phrase.begin(), phrase.end())) {
        const size_t first = size_t(at - words.begin());
        phrases.push_back({ranges[first].start, ranges[first + phrase.size() - 1].end});
      }
    }
    const Range window = snippetWindow(original, matches, phrases);
    result.snippet = snippetText(original, window);

    std::vector<Range> candidates = phrases;
    for (size_t r = 0; candidates.empty() && r < byRarity.size(); ++r) {
      for (size_t m = 0; m < matches.size(); ++m) {
        if (matchTerms[m] == byRarity[r].id) candidates.push_back(matches[m]);
      }
    }
    if (!candidates.empty()) {
      const Range term = pickHighlight(original, candidates, window);
      result.highlightTerm = original.mid(term.start, term.end - term.start);
    }
    results.append(std::move(result));
  }
  return results;
}
