/*
 * Turns page text into sentences of spoken words, builds a smoothed three-word language model from
 * them, and answers look-ups, scores word sequences or writes the model as ARPA text. build()
 * counts first, derives probabilities from the lowest order up, optionally prunes, and computes
 * the back-off weights last, each step resting on the one before. Words are numbered as they are
 * first met; that id indexes both the word list and the unigram table, while longer sequences are
 * found by a key packed from their ids.
 */
#include "live/DocumentLanguageModel.h"

#include "narration/speech/SpeechPreparation.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Probabilities below this are written as the floor ARPA readers take for "never".
constexpr double log10Floor = -99;

// Zero has no logarithm, so it becomes the floor, and so does a value so small that its logarithm
// would fall below it.
double log10Of(double probability) {
  return probability > 0 ? std::max(log10Floor, std::log10(probability)) : log10Floor;
}

// The Kneser-Ney discount of one order from its counts of counts; the textbook value when the
// text is too small to have both.
double discountFor(std::uint64_t once, std::uint64_t twice) {
  if (once == 0 || twice == 0) return 0.5;
  // With 6 sequences seen once and 2 seen twice this is 6 / (6 + 4) = 0.6. The clamp keeps the
  // discount above zero, so something is left for unseen words, and below one, so a sequence seen
  // once keeps a share of its own.
  return std::clamp(double(once) / double(once + 2 * twice), 0.05, 0.95);
}

// Apostrophes around a word quote it; only those inside elide ("don't").
QString unquoted(QString word) {
  while (word.startsWith(QLatin1Char('\''))) word.remove(0, 1);
  while (word.endsWith(QLatin1Char('\''))) word.chop(1);
  // A run of apostrophes alone ends up empty here, and spokenSentences() drops it.
  return word;
}

}  // namespace

// Splits into paragraphs, then sentences, then words, and drops any level that ends up empty.
// Broken words are joined first, while the original case can still tell "ex-\nample" from
// "Anglo-\nSaxon", whose hyphen stays.
QList<QStringList> DocumentLanguageModel::spokenSentences(const QString& pageText) {
  // A word cut at a line's end ("ex-\nample") is one word in speech.
  static const QRegularExpression brokenWord(QStringLiteral("(\\p{Ll})-[ \\t]*\\n[ \\t]*(\\p{Ll})"));
  static const QRegularExpression paragraphBreak(QStringLiteral("\\n[ \\t]*\\n"));
  // A mark ends a sentence only before white space or at the end of the paragraph: in "a.b c. d"
  // only the second full stop does. Inside this function the name hides the end marker that
  // build() uses.
  static const QRegularExpression sentenceEnd(QStringLiteral("[.!?;:]+(\\s|$)"));
  static const QRegularExpression nonWord(QStringLiteral("[^a-z']+"));
  QString text = pageText;
  text.replace(brokenWord, QStringLiteral("\\1\\2"));
  QList<QStringList> sentences;
  for (const QString& paragraph : text.split(paragraphBreak, Qt::SkipEmptyParts)) {
    // Lower case has to come before the split into words, because the word pattern takes a capital
    // for a separator.
    const QString spoken = SpeechPreparation::normalizeForSpeech(paragraph).toLower();
    for (const QString& sentence : spoken.split(sentenceEnd, Qt::SkipEmptyParts)) {
      QStringList words;
      for (const QString& raw : sentence.split(nonWord, Qt::SkipEmptyParts)) {
        const QString word = unquoted(raw);
        if (!word.isEmpty()) words << word;
      }
      if (!words.isEmpty()) sentences << words;
    }
  }
  return sentences;
}

// Packs three ids of 21 bits each, the first one highest, so sorting keys sorts by first, second
// and then third word. An id wider than 21 bits would spill into its neighbour; build() prevents
// this by giving out no id from noWord upwards.
DocumentLanguageModel::Key DocumentLanguageModel::key(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  return (Key(a) << 42) | (Key(b) << 21) | Key(c);
}

DocumentLanguageModel DocumentLanguageModel::build(const QList<QStringList>& sentences, bool pruneSingletonTrigrams) {
  DocumentLanguageModel model;
  // A new word extends the id map, the word list and the unigram table together, which keeps an id
  // valid as an index into the last two. Once the vocabulary is full, a new word gets noWord and
  // known words keep their ids.
  const auto idOf = [&model](const QString& word) -> std::uint32_t {
    const auto found = model.ids_.constFind(word);
    if (found != model.ids_.constEnd()) return *found;
    if (model.words_.size() >= qsizetype(noWord)) return noWord;
    const auto id = std::uint32_t(model.words_.size());
    model.ids_.insert(word, id);
    model.words_ << word;
    model.unigrams_.push_back({});
    return id;
  };
  const std::uint32_t start = idOf(sentenceStart), end = idOf(sentenceEnd);

  // Raw counts of every order.
  std::vector<std::uint32_t> sentence;
  for (const QStringList& words : sentences) {
    sentence.assign(1, start);
    for (const QString& word : words) {
      // Words without an id are left out, and so is text that spells one of the markers: the
      // markers may stand only at the two ends of a sentence.
      if (const std::uint32_t id = idOf(word); id != noWord && word != sentenceStart && word != sentenceEnd) {
        sentence.push_back(id);
      }
    }
    // No word was kept, and an empty sentence must not count as <s> followed directly by </s>.
    if (sentence.size() == 1) continue;
    sentence.push_back(end);
    // The sentence "a b" becomes <s> a b </s> and adds four unigrams, three bigrams and two
    // trigrams.
    for (size_t i = 0; i < sentence.size(); ++i) {
      ++model.unigrams_[sentence[i]].count;
      if (i >= 1) ++model.bigrams_[key(sentence[i - 1], sentence[i])].count;
      if (i >= 2) ++model.trigrams_[key(sentence[i - 2], sentence[i - 1], sentence[i])].count;
    }
  }
  const auto first = [](Key k) { return std::uint32_t(k >> 42); };
  const auto second = [](Key k) { return std::uint32_t((k >> 21) & noWord); };
  const auto third = [](Key k) { return std::uint32_t(k & noWord); };

  // Kneser-Ney's adjusted counts: a lower order counts the words it follows, not its own
  // occurrences, except after <s>, which nothing precedes.
  std::unordered_map<Key, std::uint32_t> bigramContinuations;
  // Each distinct trigram adds one, however often it occurred. If "the cat" follows "see" twice
  // and "pet" once, its count is 3 but its continuation count is 2.
  for (const auto& [k, e] : model.trigrams_) ++bigramContinuations[key(second(k), third(k))];
  std::vector<std::uint32_t> unigramContinuations(model.words_.size(), 0);
  for (const auto& [k, e] : model.bigrams_) ++unigramContinuations[second(k)];
  const auto adjustedBigram = [&](Key k, const Entry& e) -> std::uint32_t {
    if (first(k) == start) return e.count;
    const auto found = bigramContinuations.find(k);
    return found == bigramContinuations.end() ? e.count : found->second;
  };

  // Unigrams: continuation counts, not discounted (every word of the vocabulary was seen).
  double unigramTotal = 0;
  // For the sentences "a b" and "b" the distinct bigrams are <s> a, a b, b </s> and <s> b. So "a"
  // and </s> each follow one word and "b" follows two, the total is 4 and "b" gets 2 / 4 = 0.5.
  for (std::uint32_t id = 0; id < model.unigrams_.size(); ++id) {
    if (id != start) unigramTotal += unigramContinuations[id];
  }
  std::vector<double> unigramProbability(model.unigrams_.size(), 0);
  for (std::uint32_t id = 0; id < model.unigrams_.size(); ++id) {
    if (id != start && unigramTotal > 0) unigramProbability[id] = unigramContinuations[id] / unigramTotal;
  }

  // Bigrams: discounted adjusted counts, interpolated with the unigrams.
  std::uint64_t once = 0, twice = 0;
  std::unordered_map<std::uint32_t, std::pair<double, std::uint32_t>> bigramHistories;  // total, types
  for (const auto& [k, e] : model.bigrams_) {
    const std::uint32_t adjusted = adjustedBigram(k, e);
    once += adjusted == 1;
    twice += adjusted == 2;
    auto& history = bigramHistories[first(k)];
    history.first += adjusted;
    ++history.second;
  }
  const double bigramDiscount = discountFor(once, twice);
  std::unordered_map<Key, double> bigramProbability;
  for (const auto& [k, e] : model.bigrams_) {
    const auto& [total, types] = bigramHistories[first(k)];
    // The share that discounting takes from this history's pairs, handed out again by unigram
    // probability. In the same example the discount is 3 / (3 + 2) = 0.6; after <s>, with total 2
    // and 2 types, gamma is 0.6 and "b" gets 0.4 / 2 + 0.6 * 0.5 = 0.5.
    const double gamma = bigramDiscount * types / total;
    bigramProbability[k] =
        std::max(0.0, adjustedBigram(k, e) - bigramDiscount) / total + gamma * unigramProbability[second(k)];
  }

  // Trigrams: discounted raw counts, interpolated with the bigrams.
  once = twice = 0;
  std::unordered_map<Key, std::pair<double, std::uint32_t>> trigramHistories;
  for (const auto& [k, e] : model.trigrams_) {
    once += e.count == 1;
    twice += e.count == 2;
    auto& history = trigramHistories[key(first(k), second(k))];
    history.first += e.count;
    ++history.second;
  }
  const double trigramDiscount = discountFor(once, twice);
  for (auto& [k, e] : model.trigrams_) {
    const auto& [total, types] = trigramHistories[key(first(k), second(k))];
    const double gamma = trigramDiscount * types / total;
    // The last two words of a counted trigram were counted as a bigram too, so this look-up finds
    // a value already computed.
    const double lower = bigramProbability[key(second(k), third(k))];
    e.log10Probability = log10Of(std::max(0.0, e.count - trigramDiscount) / total + gamma * lower);
  }
  // Pruning has to wait until here, since the continuation counts and discounts above need the
  // singletons. It comes before the back-off weights so that the probability of the dropped
  // trigrams passes to them.
  if (pruneSingletonTrigrams) std::erase_if(model.trigrams_, [](const auto& item) { return item.second.count == 1; });

  for (std::uint32_t id = 0; id < model.unigrams_.size(); ++id) {
    model.unigrams_[id].log10Probability = id == start ? log10Floor : log10Of(unigramProbability[id]);
  }
  for (auto& [k, e] : model.bigrams_) e.log10Probability = log10Of(bigramProbability[k]);

  // Back-off weights: what the history's kept n-grams leave, spread over the lower order's
  // probabilities of every other word, so that each history's probabilities sum to one.
  const auto backOff = [](double kept, double keptBelow) {
    const double left = 1 - kept, leftBelow = 1 - keptBelow;
    // Either the history's kept words use up all its probability or the lower order has none left
    // for other words. The floor avoids the logarithm of zero and a division by zero.
    if (left <= 1e-12 || leftBelow <= 1e-12) return log10Floor;
    return std::log10(left / leftBelow);
  };
  std::unordered_map<std::uint32_t, std::pair<double, double>> unigramMass;  // kept above, below
  // In the example, <s> keeps 0.35 for "a" and 0.5 for "b", whose unigrams sum to 0.75. That
  // leaves 0.15 over 0.25, a weight of 0.6.
  for (const auto& [k, e] : model.bigrams_) {
    auto& mass = unigramMass[first(k)];
    mass.first += std::pow(10.0, e.log10Probability);
    mass.second += unigramProbability[second(k)];
  }
  for (const auto& [id, mass] : unigramMass) model.unigrams_[id].log10BackOff = backOff(mass.first, mass.second);
  std::unordered_map<Key, std::pair<double, double>> bigramMass;
  for (const auto& [k, e] : model.trigrams_) {
    auto& mass = bigramMass[key(first(k), second(k))];
    mass.first += std::pow(10.0, e.log10Probability);
    mass.second += bigramProbability[key(second(k), third(k))];
  }
  // A history with no kept trigram is absent from this map, so its weight stays unset;
  // log10BackOff() reads that as 0, a factor of one.
  for (const auto& [k, mass] : bigramMass) model.bigrams_[k].log10BackOff = backOff(mass.first, mass.second);
  return model;
}

qsizetype DocumentLanguageModel::count(int n) const {
  switch (n) {
    case 1: return qsizetype(unigrams_.size());
    case 2: return qsizetype(bigrams_.size());
    case 3: return qsizetype(trigrams_.size());
    default: return 0;
  }
}

// Gives no key for an empty list, for more words than the model's order or for a word outside the
// vocabulary. Positions past the last word hold noWord, which is never a word's id, so a short
// sequence cannot be mistaken for a longer one.
std::optional<DocumentLanguageModel::Key> DocumentLanguageModel::keyOf(const QStringList& words) const {
  if (words.isEmpty() || words.size() > order) return std::nullopt;
  std::uint32_t ids[order] = {noWord, noWord, noWord};
  for (qsizetype i = 0; i < words.size(); ++i) {
    const auto found = ids_.constFind(words[i]);
    if (found == ids_.constEnd()) return std::nullopt;
    ids[i] = *found;
  }
  return key(ids[0], ids[1], ids[2]);
}

const DocumentLanguageModel::Entry* DocumentLanguageModel::entry(const QStringList& words) const {
  const auto k = keyOf(words);
  if (!k) return nullptr;
  // The first word's id sits in the top bits of the key and is the index of its unigram.
  if (words.size() == 1) return &unigrams_[*k >> 42];
  const auto& table = words.size() == 2 ? bigrams_ : trigrams_;
  const auto found = table.find(*k);
  return found == table.end() ? nullptr : &found->second;
}

std::uint32_t DocumentLanguageModel::occurrences(const QStringList& words) const {
  const Entry* found = entry(words);
  return found ? found->count : 0;
}

std::optional<double> DocumentLanguageModel::log10Probability(const QStringList& words) const {
  const Entry* found = entry(words);
  return found ? std::optional(found->log10Probability) : std::nullopt;
}

std::optional<double> DocumentLanguageModel::log10BackOff(const QStringList& words) const {
  const Entry* found = entry(words);
  // Nothing is returned for a sequence that is not in the model, but 0 for one that is there
  // without a weight.
  return found ? std::optional(found->log10BackOff.value_or(0)) : std::nullopt;
}

// Tries the longest history first and shortens it from the front until the sequence is known. Only
// the last two words of the history count, and no <s> is added: a caller scoring the start of a
// sentence has to pass it.
double DocumentLanguageModel::log10Score(const QStringList& history, const QString& word) const {
  const QStringList context = history.mid(std::max<qsizetype>(0, history.size() - (order - 1)));
  for (qsizetype from = 0; from <= context.size(); ++from) {
    const QStringList tail = context.mid(from);
    if (const auto probability = log10Probability(tail + QStringList{word})) {
      // Backed off from every longer history on the way down.
      double backedOff = 0;
      // For the history "x a" and the word "b", when only "b" itself is known, this adds the
      // weights of "x a" and of "a". A history the model does not hold adds 0.
      for (qsizetype longer = 0; longer < from; ++longer) {
        backedOff += log10BackOff(context.mid(longer)).value_or(0);
      }
      return backedOff + *probability;
    }
  }
  // Reached only when even the word alone is not in the vocabulary.
  return log10Floor;
}

QByteArray DocumentLanguageModel::arpa() const {
  QByteArray out;
  out.reserve(qsizetype(32 * (unigrams_.size() + bigrams_.size() + trigrams_.size()) + 64));
  out += "\\data\\\n";
  // The header has to announce as many entries as each section lists, so the counts come from the
  // tables as they stand after pruning.
  for (int n = 1; n <= order; ++n) out += "ngram " + QByteArray::number(n) + '=' + QByteArray::number(count(n)) + '\n';
  const auto line = [&out](const Entry& e, const QByteArray& words) {
    out += QByteArray::number(e.log10Probability, 'f', 6);
    out += '\t';
    out += words;
    // The column is left out when no weight was set, as for </s>, which no word follows.
    if (e.log10BackOff) {
      out += '\t';
      out += QByteArray::number(*e.log10BackOff, 'f', 6);
    }
    out += '\n';
  };
  std::vector<QByteArray> spelled;
  spelled.reserve(words_.size());
  for (const QString& word : words_) spelled.push_back(word.toUtf8());
  out += "\n\\1-grams:\n";
  // Unigrams need no sorting: they are written by id, the order in which the words were first met.
  for (std::uint32_t id = 0; id < unigrams_.size(); ++id) line(unigrams_[id], spelled[id]);
  // In a fixed order, so that the same text always gives the same file.
  const auto sorted = [](const std::unordered_map<Key, Entry>& table) {
    std::vector<Key> keys;
    keys.reserve(table.size());
    for (const auto& item : table) keys.push_back(item.first);
    std::sort(keys.begin(), keys.end());
    return keys;
  };
  out += "\n\\2-grams:\n";
  for (const Key k : sorted(bigrams_)) {
    line(bigrams_.at(k), spelled[k >> 42] + ' ' + spelled[(k >> 21) & noWord]);
  }
  out += "\n\\3-grams:\n";
  for (const Key k : sorted(trigrams_)) {
    line(trigrams_.at(k), spelled[k >> 42] + ' ' + spelled[(k >> 21) & noWord] + ' ' + spelled[k & noWord]);
  }
  out += "\n\\end\\\n";
  return out;
}
