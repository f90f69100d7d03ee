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
quint8* writeNumber(quint8* at, quint32 value) {
  for (; value >= 0x80; value >>= 7) *at++ = quint8(value | 0x80);
  *at++ = quint8(value);
  return at;
}

void appendNumber(std::vector<quint8>& bytes, quint32 value) {
  quint8 number[5];
  bytes.insert(bytes.end(), number, writeNumber(number, value));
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

int numberSize(quint32 value) {
  int size = 1;
  for (; value >= 0x80; value >>= 7) ++size;
  return size;
}

// Distinct strings, numbered in the order they were first added: their characters in one array
// and their numbers in a table open-addressed by hash, some twenty bytes a string with its text,
// where a hash of strings keeps about eighty (a long text or a table of numbers holds hundreds of
// thousands of distinct words).
class StringNumbers {
 public:
  int size() const { return int(starts_.size()) - 1; }
  QStringView string(int number) const {
    const quint32 start = starts_[size_t(number)];
    return QStringView(chars_.data() + start, qsizetype(starts_[size_t(number) + 1] - start));
  }
  // The number of `text`, or -1.
  int find(QStringView text) const {
    if (slots_.empty()) return -1;
    for (size_t at = qHash(text) & mask();; at = (at + 1) & mask()) {
      const qint32 number = slots_[at];
      if (number < 0 || string(number) == text) return number;
    }
  }
  // The number of `text`, the next one when it is new.
  int add(QStringView text, bool& added) {
    added = false;
    if (const int known = find(text); known >= 0) return known;
    added = true;
    if (size_t(size() + 1) * 2 > slots_.size()) grow();
    const int number = size();
    chars_.insert(chars_.end(), text.utf16(), text.utf16() + text.size());
    starts_.push_back(quint32(chars_.size()));
    place(number);
    return number;
  }
  void squeeze() {
    chars_.shrink_to_fit();
    starts_.shrink_to_fit();
  }

 private:
  size_t mask() const { return slots_.size() - 1; }
  void place(int number) {
    for (size_t at = qHash(string(number)) & mask();; at = (at + 1) & mask()) {
      if (slots_[at] < 0) {
        slots_[at] = number;
        return;
      }
    }
  }
  void grow() {
    slots_.assign(std::max<size_t>(64, slots_.size() * 2), -1);
    for (int number = 0; number < size(); ++number) place(number);
  }

  std::vector<char16_t> chars_;
  std::vector<quint32> starts_{0};
  std::vector<qint32> slots_;  // a power of two of them, at most half used; -1 for none
};

// For each term, the pages that hold it in page order: for each, its distance from the page
// before (from -1 for the first) and how often it holds the term, all terms' in one array.
struct Postings {
  std::vector<quint8> bytes;
  std::vector<qsizetype> starts;  // term t's are bytes[starts[t], starts[t + 1])
  std::vector<int> pageCounts;    // by term

  template <typename Take>
  void forEach(int term, Take take) const {
    const quint8* at = bytes.data() + starts[size_t(term)];
    int page = -1;
    for (int i = 0; i < pageCounts[size_t(term)]; ++i) {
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
  StringNumbers wordIds;
  std::vector<int> wordTerms;  // by word id
  StringNumbers termIds;
  Postings postings;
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
  void makePostings();
  QByteArrayView pageWordBytes(int page) const {
    const qsizetype start = wordStarts[size_t(page)];
    return QByteArrayView(words.data() + start, wordStarts[size_t(page) + 1] - start);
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

// The postings are made from the pages' words once all are in, in two readings of them: the
// first measures each term's list, the second writes it in its place, so that every list is
// made at its length in one array (a list of its own for each of a few hundred thousand terms
// would take more than the lists).
void DocumentSearchIndex::Data::makePostings() {
  const size_t terms = size_t(termIds.size());
  std::vector<int> onPage(terms, 0);  // how often the page being read holds the term
  std::vector<int> termsOnPage;
  std::vector<int> lastPage(terms, -1);
  std::vector<qsizetype> at(terms, 0);  // each list's length, then where the next entry goes
  postings.pageCounts.assign(terms, 0);
  const auto readPages = [&](auto&& take) {
    std::fill(lastPage.begin(), lastPage.end(), -1);
    for (int page = 0; page < pageCount(); ++page) {
      const quint8* word = words.data() + wordStarts[size_t(page)];
      const quint8* end = words.data() + wordStarts[size_t(page) + 1];
      while (word < end) {
        const int term = wordTerms[readNumber(word)];
        if (term >= 0 && onPage[size_t(term)]++ == 0) termsOnPage.push_back(term);
      }
      for (const int term : termsOnPage) {
        take(term, quint32(page - lastPage[size_t(term)]), quint32(std::exchange(onPage[size_t(term)], 0)));
        lastPage[size_t(term)] = page;
      }
      termsOnPage.clear();
    }
  };
  readPages([&](int term, quint32 distance, quint32 count) {
    at[size_t(term)] += numberSize(distance) + numberSize(count);
    ++postings.pageCounts[size_t(term)];
  });
  postings.starts.assign(terms + 1, 0);
  for (size_t t = 0; t < terms; ++t) {
    postings.starts[t + 1] = postings.starts[t] + std::exchange(at[t], postings.starts[t]);
  }
  postings.bytes.resize(size_t(postings.starts[terms]));
  readPages([&](int term, quint32 distance, quint32 count) {
    quint8* const start = postings.bytes.data() + at[size_t(term)];
    at[size_t(term)] += writeNumber(writeNumber(start, distance), count) - start;
  });
}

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
        const QStringView word = pageFolded.word(w);
        bool added = false;
        const int id = data->wordIds.add(word, added);
        if (added) {
          int term = -1;
          if (isToken(pageFolded, w)) {
            bool newTerm = false;
            term = data->termIds.add(stemTerm(word), newTerm);
          }
          data->wordTerms.push_back(term);
          scored.push_back(term >= 0 && !isStopWord(word));
        }
        appendNumber(data->words, quint32(id));
        appendNumber(data->places, quint32(w.originalStart - lastEnd));
        appendNumber(data->places, quint32(w.originalEnd - w.originalStart));
        lastEnd = w.originalEnd;
        if (scored[size_t(id)]) ++length;
      }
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
  data->wordIds.squeeze();
  data->termIds.squeeze();
  data->makePostings();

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
    const int id = d.termIds.find(term);
    if (id < 0) continue;
    const double df = double(d.postings.pageCounts[size_t(id)]);
    const double idf = std::log(1.0 + (pageTotal - df + 0.5) / (df + 0.5));
    present.push_back({id, idf});
    d.postings.forEach(id, [&](int page, int count) {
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
      const int id = d.wordIds.find(folded.word(w));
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
