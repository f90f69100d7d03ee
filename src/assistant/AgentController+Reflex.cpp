/*
 * Guesses from shared words which passages of the current page a question is about, and highlights
 * them while the answer is still being checked. The question is reduced to a few folded terms, the
 * page text is cut into sentence-like passages, and the passages holding enough of the terms are
 * ranked, shortened and handed to the viewport. The agent store is written last, with the passages
 * the viewport found, so a run that ends early leaves its highlights and labels as they were.
 */
#include "assistant/AgentController.h"

#include "app/state/StatusStore.h"
#include "assistant/AgentRuntime.h"
#include "assistant/AgentStore.h"
#include "base/Graphemes.h"
#include "documents/tabs/DocumentStore.h"
#include "retrieval/FoldedText.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace {

constexpr int reflexQueryTermLimit = 8;
constexpr int reflexQueryTermLength = 4;
constexpr int reflexShortestPage = 80;
constexpr int reflexShortestPassage = 24;
constexpr int reflexLongestPassage = 260;
// Used twice: the question must yield at least two terms, and a passage must contain at least two
// of them.
constexpr int reflexLeastHits = 2;
constexpr int reflexPassageCount = 3;
constexpr int reflexCompactLength = 96;
constexpr int reflexCompactWordCount = 12;

// Words of a question that say nothing about where its answer lies.
constexpr std::array<const char*, 35> reflexStopWords = {
    "about", "again", "also", "because", "could", "does",  "doing", "explain", "from",  "have", "help",  "here",
    "into",  "just",  "like", "mean",    "means", "more",  "page",  "please",  "show",  "that", "their", "there",
    "these", "this",  "what", "when",    "where", "which", "while", "with",    "would", "why",  "how"};

// The folded words joined by single spaces: how two passages are compared.
QString reflexNormalized(const QString& passage) {
  const FoldedText folded = foldText(passage);
  QStringList words;
  for (const FoldedWord& word : folded.words) words << folded.word(word).toString();
  return words.join(u' ');
}

// As sets, two lists compare equal whatever their order or repeats.
QSet<QString> reflexNormalizedSet(const QStringList& passages) {
  QSet<QString> set;
  for (const QString& passage : passages) set.insert(reflexNormalized(passage));
  return set;
}

}  // namespace

QStringList AgentController::queryTerms(const QString& query) {
  static const QSet<QString> stopWords = [] {
    QSet<QString> words;
    for (const char* word : reflexStopWords) words.insert(QString::fromLatin1(word));
    return words;
  }();
  return keywordTerms(query, stopWords, reflexQueryTermLimit);
}

QStringList AgentController::keywordTerms(const QString& text, const QSet<QString>& stopWords, int limit) {
  const FoldedText folded = foldText(text);
  QStringList terms;
  for (const FoldedWord& word : folded.words) {
    // The limit counts accepted terms, not words looked at, so skipped words use up none of it.
    if (terms.size() >= limit) break;
    const QString term = folded.word(word).toString();
    // For "What does entropy mean for entropy", the stop words and the three-letter "for" go, and
    // the second "entropy" is a duplicate, which leaves one term.
    if (graphemeCount(term) < reflexQueryTermLength || stopWords.contains(term) || terms.contains(term)) continue;
    terms << term;
  }
  return terms;
}

QStringList AgentController::candidatePassages(const QString& text) {
  static const QRegularExpression sentenceEnds(QStringLiteral("[.?!;]"));
  QString flat = text;
  // A sentence that runs over several lines must stay one passage, so line breaks become spaces
  // before the split.
  flat.replace(u'\n', u' ');
  QStringList passages;
  for (const QString& piece : flat.split(sentenceEnds)) {
    const QString passage = piece.trimmed();
    const int length = graphemeCount(passage);
    if (length >= reflexShortestPassage && length <= reflexLongestPassage) passages << passage;
  }
  return passages;
}

// Counts how many different terms occur, not how often. The terms must already be folded, since
// only the passage is folded here. A term also counts inside a longer word: "graph" hits
// "paragraph".
int AgentController::termHits(const QString& passage, const QStringList& terms) {
  const QString folded = FoldedString::fold(passage, FoldedString::Decomposition::compatibility).text();
  return int(
      std::count_if(terms.cbegin(), terms.cend(), [&folded](const QString& term) { return folded.contains(term); }));
}

QString AgentController::compactPassage(const QString& passage) {
  const QString collapsed = passage.simplified();
  const QStringList words = collapsed.split(u' ', Qt::SkipEmptyParts);
  // A passage of 130 characters and 20 words is cut to its first 12 words.
  if (graphemeCount(collapsed) > reflexCompactLength && words.size() > 6) {
    // Seven to twelve long words stay whole.
    return words.first(std::min<qsizetype>(words.size(), reflexCompactWordCount)).join(u' ');
  }
  return collapsed;
}

void AgentController::markReflexSource(const QString& query, const AgentRuntime& runtime) {
  const DocumentStore* documents = runtime.documents;
  const DocumentDriverPtr driver = documents ? documents->driver() : nullptr;
  AgentStore* agent = runtime.agent;
  if (!driver || !agent) return;
  const QStringList terms = queryTerms(query);
  if (terms.size() < reflexLeastHits) return;
  // The inner max keeps the upper bound at 1 or more for a driver that reports no pages;
  // std::clamp is undefined when its bounds are reversed.
  const int page = std::clamp(runtime.viewport.currentPageNumber().value_or(1), 1, std::max(driver->pageCount(), 1));
  const QString text = driver->text(page - 1, page - 1).trimmed();
  if (graphemeCount(text) < reflexShortestPage) return;

  struct Candidate {
    QString passage;
    int hits = 0;
    int length = 0;
  };
  QList<Candidate> candidates;
  for (const QString& passage : candidatePassages(text)) {
    const int hits = termHits(passage, terms);
    if (hits >= reflexLeastHits) candidates.append({passage, hits, graphemeCount(passage)});
  }
  // More hits win, then the shorter passage: 3 hits in 200 characters come before 2 hits in 40.
  // Full ties keep their order on the page.
  std::ranges::stable_sort(candidates, [](const Candidate& a, const Candidate& b) {
    return a.hits != b.hits ? a.hits > b.hits : a.length < b.length;
  });
  QStringList passages;
  for (const Candidate& candidate : candidates.first(std::min<qsizetype>(candidates.size(), reflexPassageCount))) {
    if (QString compact = compactPassage(candidate.passage); !compact.isEmpty()) passages << compact;
  }
  if (passages.isEmpty()) return;

  const QString pageNumber = QString::number(page);
  const QStringList& shown = agent->activeHighlights();
  // The same passages are already highlighted, so just the label changes and the viewport is left
  // alone.
  if (!shown.isEmpty() && reflexNormalizedSet(shown) == reflexNormalizedSet(passages)) {
    agent->setReflexSourceLabel(QStringLiteral("Still showing the likely source on p.") + pageNumber);
    return;
  }

  QStringList matched;
  // Passages the viewport could not find are dropped, so the store does not list them as active
  // highlights.
  for (const auto& [passage, matches] : runtime.viewport.highlightTerms(passages, false)) {
    if (matches > 0) matched << passage;
  }
  if (matched.isEmpty()) return;
  agent->setActiveHighlights(matched);
  agent->setReflexSourceLabel(QStringLiteral("Likely source on p.") + pageNumber +
                              QStringLiteral(" · checking answer"));
  agent->setToolActivity(QStringLiteral("Checking likely source on p.") + pageNumber);
  if (StatusStore* status = runtime.status)
    status->setCurrent(QStringLiteral("Reflex source highlight · p.") + pageNumber);
}
