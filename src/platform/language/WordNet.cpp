/*
 * Reads a WordNet database directory into compact tables and answers questions about words from
 * them: parts of speech, base forms, usage counts and kinds of names. Loading fills the entries
 * from the index files first, since the later passes for counts and person nouns look words up
 * there. Lookups by text go through one normalised key and, for entries, one open-addressing hash
 * table. Glosses are not kept in memory; they are read from the data files by byte offset on
 * demand, so the directory must stay in place after loading.
 */
#include "platform/language/WordNet.h"

#include "base/FreedMemory.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <algorithm>
#include <limits>
#include <ranges>
#include <unordered_set>
#include <utility>

namespace {

// The order must match the numeric values of PartOfSpeech, which are cast to and from indexes into
// this array, the detachment rules, the exceptions and the counts, and give the bits of an entry's
// parts.
constexpr std::array<const char*, 4> posFileNames{"noun", "verb", "adj", "adv"};

int bit(PartOfSpeech pos) { return 1 << static_cast<int>(pos); }

// None means the file could not be opened; an empty file gives an empty array. Loading insists on
// the index files and does without the others.
std::optional<QByteArray> readWordNetFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

// Calls `line` with each line of `data` that is not part of the licence header (those start
// with a space).
template <typename Fn>
void forEachLine(const QByteArray& data, Fn&& line) {
  qsizetype start = 0;
  while (start < data.size()) {
    qsizetype end = data.indexOf('\n', start);
    // A last line without a newline still counts.
    if (end < 0) end = data.size();
    // The view points into `data`, so a callback must copy whatever it keeps.
    if (end > start && data[start] != ' ') line(QByteArrayView(data).sliced(start, end - start));
    start = end + 1;
  }
}

// Splits a line at single spaces, dropping empty fields.
QList<QByteArrayView> fields(QByteArrayView line) {
  QList<QByteArrayView> result;
  qsizetype start = 0;
  // Runs one step past the last character, so that a final field with no space after it is closed
  // too.
  for (qsizetype i = 0; i <= line.size(); ++i) {
    if (i == line.size() || line[i] == ' ') {
      if (i > start) result.append(line.sliced(start, i - start));
      start = i + 1;
    }
  }
  return result;
}

// Takes both the letters of the data files and the digits of sense keys; satellite adjectives
// ("s", "5") count as adjectives.
std::optional<PartOfSpeech> posOfSynsetType(char type) {
  switch (type) {
    case 'n':
    case '1': return PartOfSpeech::noun;
    case 'v':
    case '2': return PartOfSpeech::verb;
    case 'a':
    case 's':
    case '3':
    case '5': return PartOfSpeech::adjective;
    case 'r':
    case '4': return PartOfSpeech::adverb;
    default: return std::nullopt;
  }
}

// Lexicographer files that hold proper names: noun.group, noun.location, noun.object
// (continents, rivers), noun.person.
std::optional<NameType> nameTypeOfLexicographerFile(int file) {
  switch (file) {
    case 14: return NameType::organizationName;
    case 15:
    case 17: return NameType::placeName;
    case 18: return NameType::personalName;
    default: return std::nullopt;
  }
}

bool startsUpper(QByteArrayView word) { return !word.isEmpty() && word[0] >= 'A' && word[0] <= 'Z'; }

// WordNet's detachment rules: inflectional endings and their replacements, tried in order.
struct Detachment {
  const char* suffix;
  const char* ending;
};
// Several rules may fit one word, and baseForms keeps the results that are entries: the noun
// "boxes" gives "boxe" by the first rule and "box" by the third. Adverbs have no rules, so only
// the exceptions or the word itself can serve them.
const std::array<QList<Detachment>, 4> detachments{
    QList<Detachment>{{"s", ""},
                      {"ses", "s"},
                      {"xes", "x"},
                      {"zes", "z"},
                      {"ches", "ch"},
                      {"shes", "sh"},
                      {"men", "man"},
                      {"ies", "y"}},
    QList<Detachment>{
        {"s", ""}, {"ies", "y"}, {"es", "e"}, {"es", ""}, {"ed", "e"}, {"ed", ""}, {"ing", "e"}, {"ing", ""}},
    QList<Detachment>{{"er", ""}, {"est", ""}, {"er", "e"}, {"est", "e"}},
    QList<Detachment>{},
};

}  // namespace

QString WordNet::defaultDirectory() { return QStringLiteral("/usr/share/wordnet"); }

// The form in which the index files write lemmas: "Marie Curie" becomes "marie_curie". Entries are
// stored as read, so a lookup that skips this step misses capitals and spaces.
QByteArray WordNet::key(QStringView text) {
  QByteArray result = text.toString().toLower().toUtf8();
  result.replace(' ', '_');
  return result;
}

// Fails only when an index file cannot be opened or none of them yields an entry. Without
// exceptions, counts or data.noun the result still loads, but knows less.
Result<std::shared_ptr<const WordNet>> WordNet::load(const QString& directory) {
  auto wordNet = std::make_shared<WordNet>();
  const QDir dir(directory);
  // While the index files are read, where each entry's offsets of each part start; the offsets
  // are then laid out entry by entry, so an entry needs only its first.
  std::vector<std::array<quint32, 4>> partStarts;

  for (int p = 0; p < 4; ++p) {
    const auto data = readWordNetFile(dir.filePath(QStringLiteral("index.") + QLatin1String(posFileNames[p])));
    if (!data) return fail(QStringLiteral("WordNet index files not found in %1.").arg(directory));
    forEachLine(*data, [&](QByteArrayView line) {
      const qsizetype space = line.indexOf(' ');
      if (space <= 0) return;
      // An entry keeps its key length in 16 bits, so a longer lemma could not be found again.
      if (space > std::numeric_limits<quint16>::max()) return;
      Entry& entry = wordNet->findOrAdd(line.first(space));
      entry.parts |= quint8(1 << p);
      // The index stays valid while the table grows; the reference does not outlive the next
      // findOrAdd, which may move the entries.
      const size_t index = size_t(&entry - wordNet->entries_.data());
      // Grows before the line can be rejected below, so that each entry has its starts. New ones
      // are zero, which is harmless for a part with no offsets.
      if (partStarts.size() <= index) partStarts.resize(index + 1);
      // lemma pos synset_cnt p_cnt [ptr…] sense_cnt tagsense_cnt offset…
      const QList<QByteArrayView> parts = fields(line);
      if (parts.size() < 4) return;
      partStarts[index][size_t(p)] = quint32(wordNet->synsets_.size());
      // Skips the pointer symbols and two counts: with a p_cnt of 2 the offsets begin at field 4 +
      // 2 + 2 = 8.
      for (qsizetype i = 4 + parts[3].toInt() + 2; i < parts.size(); ++i) {
        bool ok = false;
        const quint32 offset = parts[i].toUInt(&ok);
        // The count is 8 bits wide, so senses past 255 are dropped, and the count stays equal to
        // the number of offsets stored.
        if (ok && entry.synsetCount[size_t(p)] < std::numeric_limits<quint8>::max()) {
          wordNet->synsets_.push_back(offset);
          ++entry.synsetCount[size_t(p)];
        }
      }
    });
    if (const auto exc = readWordNetFile(dir.filePath(QLatin1String(posFileNames[p]) + QStringLiteral(".exc")))) {
      forEachLine(*exc, [&](QByteArrayView line) {
        const QList<QByteArrayView> parts = fields(line);
        // Maps an irregular form to its first base ("geese" to "goose"); further bases on the line
        // are ignored.
        if (parts.size() >= 2) wordNet->exceptions_[p].insert(parts[0].toByteArray(), parts[1].toByteArray());
      });
    }
  }
  wordNet->directory_ = directory;
  if (wordNet->entries_.empty()) return fail(QStringLiteral("WordNet index files in %1 are empty.").arg(directory));

  // Tag counts: "lemma%type:file:id:head:headid sense count".
  if (const auto counts = readWordNetFile(dir.filePath(QStringLiteral("cntlist.rev")))) {
    forEachLine(*counts, [&](QByteArrayView line) {
      const QList<QByteArrayView> parts = fields(line);
      if (parts.size() < 3) return;
      const qsizetype percent = parts[0].indexOf('%');
      if (percent <= 0 || percent + 1 >= parts[0].size()) return;
      const auto pos = posOfSynsetType(parts[0][percent + 1]);
      const Entry* found = wordNet->find(parts[0].first(percent));
      if (!pos || !found) return;
      Entry& entry = wordNet->entries_[size_t(found - wordNet->entries_.data())];
      // Slots count from one, zero meaning no counts, so a word that was never tagged takes no
      // room in the counts array.
      if (entry.taggedSlot == 0) {
        wordNet->taggedCounts_.emplace_back();
        entry.taggedSlot = quint32(wordNet->taggedCounts_.size());
      }
      // Adds up all senses of the part: senses tagged 5 and 3 times give 8.
      wordNet->taggedCounts_[entry.taggedSlot - 1][size_t(*pos)] += parts[2].toUInt();
    });
  }

  // Proper names: capitalised words of noun synsets filed as people, places or groups. People
  // and places must be instances ("Marie Curie", not "American"); groups are filed as ordinary
  // nouns ("NASA"), so any capitalised group word counts.
  QHash<QByteArray, QList<std::pair<quint32, NameType>>> nameSenses;
  std::unordered_set<quint32> personSynsets;  // every synset filed as a person, instance or not
  if (const auto data = readWordNetFile(dir.filePath(QStringLiteral("data.noun")))) {
    forEachLine(*data, [&](QByteArrayView line) {
      // The columns are fixed: the offset in the first eight, a space, then two digits for the
      // lexicographer file.
      if (line.size() < 12) return;
      const auto type = nameTypeOfLexicographerFile(line.sliced(9, 2).toInt());
      if (!type) return;
      // Comes before the instance test below, because the person flag is meant for common nouns as
      // well.
      if (*type == NameType::personalName) personSynsets.insert(line.first(8).toUInt());
      // The gloss is free text and must not be searched for pointers or words.
      const qsizetype gloss = line.indexOf('|');
      const QByteArrayView head = gloss < 0 ? line : line.first(gloss);
      if (*type != NameType::organizationName && !head.contains(" @i ")) return;
      const QList<QByteArrayView> parts = fields(head);
      if (parts.size() < 4) return;
      const quint32 offset = parts[0].toUInt();
      bool ok = false;
      // The word count is hexadecimal ("0a" is ten), and each word is followed by its lexical id,
      // so the words sit in fields 4, 6, 8 and so on.
      const int wordCount = parts[3].toInt(&ok, 16);
      for (int w = 0; ok && w < wordCount && 4 + 2 * w < parts.size(); ++w) {
        const QByteArrayView word = parts[4 + 2 * w];
        if (!startsUpper(word)) continue;
        // Lower case, to match the lemmas of index.noun below.
        nameSenses[word.toByteArray().toLower()].append(std::make_pair(offset, *type));
        // "Louisa_May_Alcott": the first word of a person's full name, not an initial ("J._Robert").
        if (const qsizetype join = word.indexOf('_');
            *type == NameType::personalName && join > 1 && !word.first(join).contains('.')) {
          wordNet->personFirstWords_.insert(word.first(join).toByteArray().toLower());
        }
      }
    });
    // The sense order of index.noun (most frequent first) picks the kind of an ambiguous name.
    if (const auto index = readWordNetFile(dir.filePath(QStringLiteral("index.noun")))) {
      forEachLine(*index, [&](QByteArrayView line) {
        const qsizetype space = line.indexOf(' ');
        if (space <= 0) return;
        const auto senses = nameSenses.constFind(line.first(space).toByteArray());
        if (senses == nameSenses.cend()) return;
        const QList<QByteArrayView> parts = fields(line);
        // lemma pos synset_cnt p_cnt [ptr…] sense_cnt tagsense_cnt offset…
        if (parts.size() < 4) return;
        const qsizetype firstOffset = 4 + parts[3].toInt() + 2;
        for (qsizetype i = firstOffset; i < parts.size(); ++i) {
          const quint32 offset = parts[i].toUInt();
          for (const auto& [nameOffset, type] : *senses) {
            if (nameOffset != offset) continue;
            // The first sense that is a name settles the kind, and the return ends this line. If
            // an ordinary noun comes first and a place second, the word is stored as a place with
            // firstSense false.
            wordNet->names_.insert(senses.key(), Name{type, i == firstOffset});
            return;
          }
        }
      });
    }
  }
  // Each entry's offsets together, then no room left at the ends of the arrays: the database
  // stays loaded for the session.
  std::vector<quint32> synsets;
  synsets.reserve(wordNet->synsets_.size());
  // Gathers what the four index passes scattered: a word with 3 noun and 2 verb senses gets five
  // neighbouring offsets, the verbs starting at firstSynset + 3. The lookup of senses relies on
  // this order.
  for (size_t index = 0; index < wordNet->entries_.size(); ++index) {
    Entry& entry = wordNet->entries_[index];
    entry.firstSynset = quint32(synsets.size());
    for (size_t p = 0; p < 4; ++p) {
      const auto first = wordNet->synsets_.begin() + partStarts[index][p];
      synsets.insert(synsets.end(), first, first + entry.synsetCount[p]);
    }
  }
  wordNet->synsets_ = std::move(synsets);
  for (Entry& entry : wordNet->entries_) {
    // Needs the new layout: nouns come first, so firstSynset is the most frequent noun sense. A
    // word that means a person only in a later sense is not flagged.
    if (entry.synsetCount[0] > 0 && personSynsets.contains(wordNet->synsets_[entry.firstSynset])) {
      entry.flags |= Entry::personNoun;
    }
  }
  wordNet->entries_.shrink_to_fit();
  wordNet->taggedCounts_.shrink_to_fit();
  wordNet->lemmaText_.squeeze();
  wordNet->personFirstWords_.squeeze();
  return std::shared_ptr<const WordNet>(std::move(wordNet));
}

namespace {
size_t wordNetKeyHash(QByteArrayView key) { return qHash(key, size_t(0)); }
}  // namespace

// Linear probing over slots that hold an entry's index plus one, zero being empty. The search ends
// because the table is never full, and the mask works because its size is a power of two. The
// pointer is good until the next entry is added.
const WordNet::Entry* WordNet::find(QByteArrayView key) const {
  if (table_.empty()) return nullptr;
  const size_t mask = table_.size() - 1;
  for (size_t slot = wordNetKeyHash(key) & mask;; slot = (slot + 1) & mask) {
    const quint32 taken = table_[slot];
    if (taken == 0) return nullptr;
    const Entry& entry = entries_[taken - 1];
    if (keyOf(entry) == key) return &entry;
  }
}

// The entry and its key text must already be stored, and the table must have a free slot, or the
// probe would not end.
void WordNet::placeInTable(quint32 entryIndex) {
  const size_t mask = table_.size() - 1;
  size_t slot = wordNetKeyHash(keyOf(entries_[entryIndex])) & mask;
  while (table_[slot] != 0) slot = (slot + 1) & mask;
  table_[slot] = entryIndex + 1;
}

WordNet::Entry& WordNet::findOrAdd(QByteArrayView key) {
  if (const Entry* found = find(key)) return entries_[size_t(found - entries_.data())];
  // At most three quarters full, so a probe ends after a few slots.
  if ((entries_.size() + 1) * 4 > table_.size() * 3) {
    // Starts at 65536 slots and doubles: entry 49152 still fits, the next one grows the table to
    // 131072. The mask changes with the size, so every entry is placed anew.
    table_.assign(std::max<size_t>(table_.size() * 2, 1u << 16), 0);
    for (quint32 index = 0; index < entries_.size(); ++index) placeInTable(index);
  }
  Entry entry;
  // Taken before the append, so it marks where this key will begin. An offset survives the text
  // buffer moving; a pointer would not.
  entry.keyStart = quint32(lemmaText_.size());
  entry.keyLength = quint16(key.size());
  lemmaText_.append(key);
  entries_.push_back(entry);
  placeInTable(quint32(entries_.size() - 1));
  return entries_.back();
}

// Null when the default directory could not be loaded, and that result is kept too: later calls do
// not try again.
std::shared_ptr<const WordNet> WordNet::shared() {
  // A function-local static is initialised exactly once, and concurrent callers wait for it.
  static const std::shared_ptr<const WordNet> instance = [] {
    auto loaded = load(defaultDirectory());
    // Reading the files took several times what the tables keep.
    releaseFreedMemory();
    return loaded ? *loaded : std::shared_ptr<const WordNet>();
  }();
  return instance;
}

// Looks up the word as given, without reducing inflected forms; baseForms does that.
bool WordNet::contains(QStringView lemma, PartOfSpeech pos) const {
  const Entry* found = find(key(lemma));
  return found && (found->parts & bit(pos));
}

// Gives the candidates in a fixed order, without repeats: the listed exception, the word itself if
// it is an entry, then what the detachment rules yield. Empty when nothing fits.
QStringList WordNet::baseForms(QStringView word, PartOfSpeech pos) const {
  QStringList result;
  const QByteArray form = key(word);
  if (form.isEmpty()) return result;
  const int p = static_cast<int>(pos);
  auto add = [&](const QByteArray& base) {
    const QString text = QString::fromUtf8(base).replace(u'_', u' ');
    if (!result.contains(text)) result.append(text);
  };
  // An exception is taken as it stands, without checking that its base is an entry.
  if (const auto exception = exceptions_[p].constFind(form); exception != exceptions_[p].cend()) add(*exception);
  auto isEntry = [&](const QByteArray& candidate) {
    const Entry* found = find(candidate);
    return found && (found->parts & bit(pos));
  };
  if (isEntry(form)) add(form);
  for (const Detachment& rule : detachments[p]) {
    if (!form.endsWith(rule.suffix)) continue;
    const QByteArray candidate = form.chopped(qstrlen(rule.suffix)) + rule.ending;
    // The length test keeps short words from shrinking to one letter, as the noun "as" would to
    // "a".
    if (candidate.size() >= 2 && isEntry(candidate)) add(candidate);
  }
  return result;
}

std::optional<QString> WordNet::baseForm(QStringView word, PartOfSpeech pos) const {
  const QStringList forms = baseForms(word, pos);
  if (forms.isEmpty()) return std::nullopt;
  // "effects" is an entry of its own (belongings), but "effect" is what the word nearly always is.
  qsizetype best = 0;
  for (qsizetype i = 1; i < forms.size(); ++i) {
    // Strictly greater, so on a tie the earlier form wins: the exception before the word itself,
    // and that before a rule's result.
    if (taggedCount(forms[i], pos) > taggedCount(forms[best], pos)) best = i;
  }
  return forms[best];
}

quint32 WordNet::taggedCount(QStringView lemma, PartOfSpeech pos) const {
  const Entry* found = find(key(lemma));
  return found ? tagged(*found, static_cast<int>(pos)) : 0;
}

// Ignores case, so "paris" and "Paris" get the same answer; judging capitals is left to the
// caller.
std::optional<NameType> WordNet::nameType(QStringView name) const {
  const auto found = names_.constFind(key(name));
  if (found == names_.cend()) return std::nullopt;
  return found->type;
}

// True when the name is the word's first noun sense and it has no other part of speech, or when
// its tagged uses over all four parts come to at most one. A noun that is also a verb, with 2
// uses, fails both tests.
bool WordNet::isMainlyName(QStringView name) const {
  const QByteArray k = key(name);
  const auto found = names_.constFind(k);
  if (found == names_.cend()) return false;
  const Entry* entry = find(k);
  if (!entry) return true;
  const quint32 ordinaryUses = tagged(*entry, 0) + tagged(*entry, 1) + tagged(*entry, 2) + tagged(*entry, 3);
  const bool onlyNoun = (entry->parts & ~bit(PartOfSpeech::noun)) == 0;
  return (found->firstSense && onlyNoun) || ordinaryUses <= 1;
}

bool WordNet::leadsPersonName(QStringView word) const { return personFirstWords_.contains(key(word)); }

// Reduces the word first, so a plural is judged by its singular. The base comes back with spaces
// and needs its key made again.
bool WordNet::isPersonNoun(QStringView word) const {
  const auto base = baseForm(word, PartOfSpeech::noun);
  const Entry* entry = base ? find(key(*base)) : nullptr;
  return entry && (entry->flags & Entry::personNoun);
}

// Opens the data files on each call and lists nouns, verbs, adjectives, then adverbs, each in
// index order. A file that won't open or a line without a gloss is passed over.
QList<WordNet::Sense> WordNet::senses(QStringView lemma) const {
  QList<Sense> result;
  const Entry* found = find(key(lemma));
  if (!found) return result;
  const QDir dir(directory_);
  for (int p = 0; p < 4; ++p) {
    if (found->synsetCount[size_t(p)] == 0) continue;
    QFile data(dir.filePath(QStringLiteral("data.") + QLatin1String(posFileNames[p])));
    if (!data.open(QIODevice::ReadOnly)) continue;
    auto first = synsets_.begin() + found->firstSynset;
    // Steps over the offsets of the earlier parts: after 3 noun and 2 verb senses the adjectives
    // begin at firstSynset + 5.
    for (int before = 0; before < p; ++before) first += found->synsetCount[size_t(before)];
    for (const quint32 offset : std::ranges::subrange(first, first + found->synsetCount[size_t(p)])) {
      if (!data.seek(offset)) continue;
      const QByteArray line = data.readLine();
      const qsizetype bar = line.indexOf('|');
      if (bar < 0) continue;
      const QString gloss = QString::fromUtf8(line.sliced(bar + 1)).trimmed();
      if (!gloss.isEmpty()) result.append(Sense{static_cast<PartOfSpeech>(p), gloss});
    }
  }
  return result;
}
