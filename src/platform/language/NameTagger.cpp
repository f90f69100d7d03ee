#include "platform/language/NameTagger.h"

#include "platform/language/Sentences.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <string_view>

namespace {

QSet<QString> nameSetOf(std::initializer_list<const char*> words) {
  QSet<QString> result;
  for (const char* word : words) result.insert(QString::fromLatin1(word));
  return result;
}

// Words before a person's name that are not part of it.
const QSet<QString>& personTitles() {
  static const QSet<QString> words = nameSetOf(
      {"Mr",         "Mrs",        "Ms",      "Miss",   "Mx",         "Dr",     "Prof",     "Professor", "Sir",
       "Dame",       "Lady",       "Lord",    "Madame", "Mme",        "Mlle",   "Monsieur", "Herr",      "Frau",
       "President",  "King",       "Queen",   "Prince", "Princess",   "Duke",   "Duchess",  "Countess",  "Baron",
       "Baroness",   "Emperor",    "Empress", "Pope",   "Captain",    "Capt",   "Colonel",  "Col",       "General",
       "Gen",        "Lieutenant", "Lt",      "Major",  "Sergeant",   "Sgt",    "Admiral",  "Senator",   "Sen",
       "Governor",   "Gov",        "Mayor",   "Judge",  "Justice",    "Rev",    "Reverend", "Father",    "Bishop",
       "Archbishop", "Cardinal",   "Rabbi",   "Imam",   "Chancellor", "Sheikh", "Tsar",     "Czar",      "Sultan",
       "Pharaoh",    "Aunt",       "Uncle"});
  return words;
}

const QSet<QString>& organizationWords() {
  static const QSet<QString> words = nameSetOf(
      {"University",  "College",     "Institute",    "Institution",  "Inc",          "Incorporated", "Corp",
       "Corporation", "Company",     "Co",           "Ltd",          "Limited",      "LLC",          "PLC",
       "GmbH",        "Group",       "Bank",         "Association",  "Society",      "Council",      "Committee",
       "Agency",      "Department",  "Ministry",     "Foundation",   "Academy",      "Press",        "Party",
       "Church",      "School",      "Museum",       "Laboratory",   "Laboratories", "Labs",         "Hospital",
       "Board",       "Commission",  "Organization", "Organisation", "Union",        "Federation",   "League",
       "Club",        "Trust",       "Bureau",       "Service",      "Parliament",   "Congress",     "Senate",
       "Army",        "Navy",        "Airlines",     "Motors",       "Industries",   "Technologies", "Partners",
       "Centre",      "Center",      "Office",       "Court",        "Assembly",     "Corps",        "Brothers",
       "Holdings",    "Enterprises", "Consortium",   "Orchestra",    "Institutes",   "Observatory",  "Library",
       "Archives"});
  return words;
}

// Kind words that make an organization only at the end of a longer name ("Debian Project",
// "Publicity Team"): on their own or leading a run they are ordinary words ("Project Leader").
const QSet<QString>& trailingOrganizationWords() {
  static const QSet<QString> words = nameSetOf({"Project", "Team"});
  return words;
}

const QSet<QString>& placeWords() {
  static const QSet<QString> words = nameSetOf(
      {"River",    "Mount",     "Mt",       "Mountain",  "Mountains", "Lake",      "Ocean",   "Sea",     "Bay",
       "Gulf",     "Island",    "Islands",  "Isle",      "Valley",    "Desert",    "Forest",  "Street",  "Avenue",
       "Ave",      "Road",      "Rd",       "Boulevard", "Square",    "Lane",      "Bridge",  "City",    "County",
       "Province", "Kingdom",   "Republic", "Canyon",    "Falls",     "Peninsula", "Cape",    "Coast",   "Strait",
       "Channel",  "Hill",      "Hills",    "Plains",    "Harbor",    "Harbour",   "Village", "Town",    "District",
       "Region",   "Territory", "Park",     "Heights",   "Springs",   "Beach",     "Glacier", "Volcano", "Basin",
       "Plateau",  "Creek",     "Reservoir"});
  return words;
}

// Kind words that make a place only at the end of a longer name ("Kellynch Hall", "Uppercross
// Cottage", "the Great House"): on their own they are ordinary words.
const QSet<QString>& trailingPlaceWords() {
  static const QSet<QString> words = nameSetOf({"House", "Hall", "Cottage", "Lodge", "Manor", "Abbey", "Castle",
                                                "Palace", "Place", "Terrace", "Buildings", "Crescent", "Gardens"});
  return words;
}

// Words before a capitalised word that WordNet knows as a place and as an ordinary word too, which
// make it the place ("to Bath", "at Bath").
const QSet<QString>& placeContextWords() {
  static const QSet<QString> words = nameSetOf({"in", "at", "to", "from", "into", "near", "of", "for", "towards",
                                                "toward", "across", "throughout", "around", "via"});
  return words;
}

// Words a title used alone follows as a word, not as the name of its holder ("a Captain", "his
// General"); "the Admiral" is the one who holds it.
const QSet<QString>& titleDeterminers() {
  static const QSet<QString> words = nameSetOf({"a", "an", "his", "her", "my", "our", "their", "your", "its", "this",
                                                "that", "every", "each", "no", "any", "some", "another", "thy"});
  return words;
}

const QSet<QString>& calendarWords() {
  static const QSet<QString> words =
      nameSetOf({"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
                 "November", "December", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"});
  return words;
}

// Lower-case words that may sit inside a name ("University of Paris", "Ludwig van Beethoven").
const QSet<QString>& connectors() {
  static const QSet<QString> words = nameSetOf({"of", "de", "du", "des", "la", "le", "van", "von", "der", "den", "da",
                                                "di", "del", "della", "bin", "ibn", "al", "&"});
  return words;
}

// A word before a name that suggests a place.
const QSet<QString>& placePrepositions() {
  static const QSet<QString> words = nameSetOf({"in", "near", "across", "throughout", "around", "at", "into"});
  return words;
}

// Common given names: a run that starts with one names a person ("Ian Murdock", "Sam").
const QSet<QString>& givenNames() {
  static const QSet<QString> words = nameSetOf(
      {"Aaron", "Adam", "Adrian", "Alan", "Albert", "Alex", "Alexander", "Alice", "Amanda", "Amy", "Andrew", "Angela",
       "Anna", "Anne", "Anthony", "Antonio", "Barbara", "Ben", "Benjamin", "Bill", "Bob", "Brian", "Bruce", "Carl",
       "Carlos", "Carol", "Catherine", "Charles", "Charlie", "Chris", "Christian", "Christopher", "Claire", "Colin",
       "Daniel", "Dave", "David", "Dennis", "Diana", "Donald", "Douglas", "Edward", "Elizabeth", "Emily", "Emma",
       "Eric", "Frank", "Fred", "Gary", "George", "Gerald", "Greg", "Gregory", "Hans", "Harry", "Helen", "Henry", "Ian",
       "Jack", "James", "Jan", "Jane", "Jason", "Jean", "Jeff", "Jennifer", "Jessica", "Jim", "Joe", "Johan", "John",
       "Jonathan", "Jose", "Joseph", "Juan", "Julia", "Karen", "Karl", "Kate", "Kevin", "Klaus", "Laura", "Lisa",
       "Louis", "Lucas", "Luis", "Marco", "Maria", "Marie", "Mark", "Martin", "Mary", "Matt", "Matthew", "Michael",
       "Michel", "Mike", "Nancy", "Neil", "Nicholas", "Nick", "Oliver", "Patrick", "Paul", "Peter", "Philip", "Pierre",
       "Rachel", "Ralph", "Raymond", "Richard", "Rick", "Robert", "Roger", "Ronald", "Sam", "Samuel", "Sarah", "Scott",
       "Sean", "Simon", "Sophie", "Stefan", "Stephen", "Steve", "Steven", "Susan", "Thomas", "Tim", "Timothy", "Tom",
       "Tony", "Victor", "Vincent", "Walter", "William", "Wolfgang", "Craig", "Gordon", "Kenneth", "Jeremy", "Joel",
       "Keith", "Larry", "Linda", "Nathan", "Norman", "Pablo", "Ruth", "Stuart", "Ted", "Ulrich", "Wayne",
       // Given names that are ordinary words too.
       "Hope", "Grace", "Rose", "Will", "Faith", "Joy", "Lily", "Daisy", "Ivy", "Iris", "Violet", "Ruby", "Pearl",
       "Holly", "Heather", "Dawn", "Hazel", "Olive", "Poppy", "Amber", "Robin", "Penny", "Drew", "Dean", "Earl",
       "Grant", "Miles"});
  return words;
}

// Verbs of speech that, as the tag after a quotation, make the name after them the one who
// speaks ("...," said Hope).
const QSet<QString>& speechVerbs() {
  static const QSet<QString> words =
      nameSetOf({"said", "asked", "replied", "answered", "cried", "whispered", "shouted", "murmured", "admitted",
                 "agreed", "laughed", "snapped", "saith", "spake", "saying"});
  return words;
}

// Words for kin and household: beside a name they make it someone's ("his brother Nahor", "Sarah his
// wife", "the son of Zohar", "Abram's wife").
const QSet<QString>& kinWords() {
  static const QSet<QString> words =
      nameSetOf({"son",       "sons",     "daughter", "daughters",   "wife",      "wives",    "husband",
                 "brother",   "brothers", "brethren", "sister",      "sisters",   "father",   "mother",
                 "firstborn", "handmaid", "maid",     "maidservant", "nephew",    "niece",    "uncle",
                 "aunt",      "cousin",   "widow",    "concubine",   "nurse",     "grandson", "granddaughter",
                 "children",  "child",    "servant",  "kinsman",     "kinswoman", "servants"});
  return words;
}

// Determiners of whose someone is ("his brother", "Sarah thy wife").
const QSet<QString>& possessiveDeterminers() {
  static const QSet<QString> words = nameSetOf({"his", "her", "their", "thy", "my", "your", "our"});
  return words;
}

// Nouns whose "of" leads a place ("the land of Goshen", "the king of Sodom").
const QSet<QString>& placeOfWords() {
  static const QSet<QString> words = nameSetOf(
      {"land",     "city", "cities",  "country", "plain",  "plains", "wilderness", "mount",  "mountain", "mountains",
       "valley",   "vale", "kingdom", "king",    "kings",  "river",  "coast",      "coasts", "border",   "borders",
       "province", "town", "towns",   "cave",    "garden", "east",   "west",       "north",  "south"});
  return words;
}

// Verbs whose object is someone born ("begat Enoch", "bare him Zimran").
const QSet<QString>& birthVerbs() {
  static const QSet<QString> words = nameSetOf({"begat", "begot", "bare", "bore", "born"});
  return words;
}

// Words that lead a cross-reference or an instruction into the name after them ("See M. Matsumoto
// and T. Nishimura", "Cf. Knuth"), never part of it.
const QSet<QString>& referenceWords() {
  static const QSet<QString> words = nameSetOf({"See", "Cf", "Compare", "Solve"});
  return words;
}

// Verbs of speech and action that follow a person's name ("Ian Murdock writes", "Bruce Perens led").
const QSet<QString>& personVerbs() {
  static const QSet<QString> words =
      nameSetOf({"said",        "says",      "writes",   "wrote",   "explains", "explained",  "notes",     "noted",
                 "remembers",   "recalls",   "recalled", "reports", "reported", "admits",     "admitted",  "argues",
                 "argued",      "claims",    "claimed",  "founded", "led",      "leads",      "joined",    "announced",
                 "proposed",    "suggested", "asked",    "told",    "believes", "believed",   "thinks",    "thought",
                 "decided",     "resigned",  "died",     "married", "invented", "discovered", "described", "recommends",
                 "recommended", "replied",   "answered", "agreed",  "insisted", "stated",     "states",    "wanted",
                 "hoped",       "felt",      "became",   "worked",  "started",  "began",      "took",      "met",
                 "visited",     "moved",     "retired",  "served",  "studied",  "taught",     "smiled",    "smiles",
                 "laughed",     "spoke",     "speaks",   "arrived", "returned", "left",       "replied",   "was",
                 "is",          "had",       "has",      "went",    "came",     "gave",       "saw",       "sat",
                 "stood",       "ran",       "looked",   "turned",  "heard",    "knew",       "dwelt",     "begat",
                 "spake",       "wept",      "fled",     "rode",    "walked",   "kissed",     "cried",     "lived",
                 "reigned",     "bare",      "conceived"});
  return words;
}

// E-mail addresses and web addresses beside a name ("Bill Mitchell Bill.Mitchell@pobox.com")
// are not part of it.
bool isWordToken(const TaggedToken& token) {
  return token.lexicalClass && !isPunctuationOrWhitespace(*token.lexicalClass) &&
         *token.lexicalClass != LexicalClass::number && !token.text.contains(u'@') &&
         !token.text.contains(QLatin1String("://"));
}

// Company forms that end an organization's name ("Brightwater Widgets, Inc.").
const QSet<QString>& companySuffixes() {
  static const QSet<QString> words = nameSetOf({"Inc", "Ltd", "Corp", "Co", "LLC", "PLC", "GmbH", "AG", "SA"});
  return words;
}

// A capitalised article, pronoun, preposition or conjunction ("The", "This", "At", "When") starts
// a title or a heading run into a sentence, not a name. Modals stay names ("Will", "May"), and so
// does a word in capitals ("US", "IT").
bool isCapitalisedFunctionWord(const QString& word) {
  bool hasLower = false;
  for (QChar c : word) hasLower = hasLower || c.isLower();
  if (!hasLower) return false;
  const auto closed = LexicalTagger::closedClassOf(word.toLower());
  return closed && *closed != LexicalClass::verb && *closed != LexicalClass::number;
}

// "I", "I've", "I’m": the pronoun, whatever follows it.
bool isFirstPerson(const QString& word) {
  return word == u"I" || word.startsWith(QLatin1String("I'")) || word.startsWith(QStringLiteral("I\u2019"));
}

bool isCapitalised(const TaggedToken& token) {
  return isWordToken(token) && token.text.front().isUpper() && !isFirstPerson(token.text) &&
         !isCapitalisedFunctionWord(token.text);
}

// A single word with a capital inside it ("PowerPC", "DebConf") names a product or a firm; the
// capital after a surname prefix ("McIntyre", "DiCaprio", "LeBlanc") does not count.
bool isInnerCapitalWord(const QString& word) {
  static const QSet<QString> prefixes =
      nameSetOf({"Mc", "Mac", "De", "Di", "Da", "Du", "La", "Le", "Van", "Von", "Fitz", "St"});
  for (qsizetype i = 1; i < word.size(); ++i) {
    if (word[i].isUpper() && word[i - 1].isLower()) return !prefixes.contains(word.left(i));
  }
  return false;
}

// "A.M" of "A.M. Kuchling": initials run together.
bool isInitials(const QString& word) {
  if (word.size() == 1) return word.front().isUpper();
  if (word.size() < 3) return false;
  for (qsizetype i = 0; i < word.size(); ++i) {
    if (i % 2 == 0 ? !word[i].isUpper() : word[i] != u'.') return false;
  }
  return true;
}

// A word written as code: a capital inside it ("MaxIter", "NaN", "DigestInfo"), a digit ("Salsa20")
// or an underscore. A product, an option or a value, never a person's, place's or group's name.
bool isCodeLike(const QString& word) {
  return isInnerCapitalWord(word) ||
         std::any_of(word.begin(), word.end(), [](QChar c) { return c.isDigit() || c == u'_'; });
}

bool isAllCaps(const QString& word) {
  if (isInitials(word)) return false;
  int letters = 0;
  for (QChar c : word) {
    if (c.isLetter()) {
      if (!c.isUpper()) return false;
      ++letters;
    }
  }
  return letters >= 2;
}

// The word without a possessive ending.
QString bare(const QString& word) {
  if (word.endsWith(QLatin1String("'s")) || word.endsWith(QStringLiteral("\u2019s"))) return word.chopped(2);
  return word;
}

struct NameRun {
  QList<qsizetype> words;  // token indices: capitalised words and connectors, in order
  bool titled = false;
  bool atSentenceStart = false;
  bool placed = false;  // an ordinary word kept as the place WordNet knows by it ("to Bath")
  bool someone = false;  // an ordinary word the page uses as someone's name ("Lot went")
  std::optional<NameType> type;
};

}  // namespace

NameTagger::NameTagger() = default;

NameTagger::NameTagger(std::shared_ptr<const WordNet> wordNet) : lexical_(std::move(wordNet)) {}

// Names need only the kinds of tokens, not their parts of speech.
QList<NamedSpan> NameTagger::names(const QString& text, const KnownNames& known) const {
  return names(text, LexicalTagger::segment(text), known);
}

QList<NamedSpan> NameTagger::names(const QString& text, const QList<TaggedToken>& tokens,
                                   const KnownNames& knownPeople) const {
  const WordNet* wordNet = lexical_.wordNet().get();
  const qsizetype n = tokens.size();

  // The first word of every sentence, where capitals say nothing about names.
  QSet<qsizetype> sentenceStarts;
  {
    qsizetype t = 0;
    for (const TextRange& sentence : Sentences::ranges(text)) {
      while (t < n && tokens[t].range.start < sentence.start) ++t;
      for (qsizetype k = t; k < n && tokens[k].range.start < sentence.end(); ++k) {
        // A leading section number ("2.3 Methods") does not make the next word mid-sentence.
        if (tokens[k].isWord() && tokens[k].lexicalClass != LexicalClass::number) {
          sentenceStarts.insert(k);
          break;
        }
      }
    }
    // "And he said, Unto thee...", "...: Therefore shall a man": a capital after a colon or
    // semicolon, or opening speech after a verb of saying, opens a sentence as well.
    for (qsizetype k = 0; k + 1 < n; ++k) {
      const QString& mark = tokens[k].text;
      const bool colon = mark == u":" || mark == u";";
      // "said, Behold", "said unto Abram, Behold", "said to him, Go": a verb of saying among the three
      // words before the comma.
      bool speech = false;
      for (qsizetype b = k - 1, words = 0; mark == u"," && b >= 0 && words < 3 && !speech; --b) {
        if (tokens[b].lexicalClass == LexicalClass::otherWhitespace) continue;
        if (!tokens[b].isWord()) break;
        speech = speechVerbs().contains(tokens[b].text.toLower());
        ++words;
      }
      if (!colon && !speech) continue;
      qsizetype next = k + 1;
      while (next < n && tokens[next].lexicalClass == LexicalClass::otherWhitespace) ++next;
      if (next < n && tokens[next].isWord() && tokens[next].text.front().isUpper()) sentenceStarts.insert(next);
    }
    // "…of her. 17:17 Then Abraham fell", "…for ever: 3:23 Therefore the LORD": a verse number
    // (chapter and verse) after a stop, a colon or a comma starts a sentence, whatever mark ended
    // the one before it. (A line that opens with a number starts one anyway.)
    for (qsizetype k = 0; k + 3 < n; ++k) {
      if (tokens[k].lexicalClass != LexicalClass::number || tokens[k + 1].text != u":" ||
          tokens[k + 2].lexicalClass != LexicalClass::number) {
        continue;
      }
      qsizetype before = k - 1;
      while (before >= 0 && tokens[before].lexicalClass == LexicalClass::otherWhitespace) --before;
      const bool afterMark = before < 0 || (!tokens[before].isWord() && tokens[before].text != u"-" &&
                                            tokens[before].lexicalClass != LexicalClass::dash);
      qsizetype next = k + 3;
      if (!afterMark || tokens[next].lexicalClass != LexicalClass::otherWhitespace) continue;
      while (next < n && tokens[next].lexicalClass == LexicalClass::otherWhitespace) ++next;
      if (next < n && tokens[next].isWord() && tokens[next].text.front().isUpper()) sentenceStarts.insert(next);
    }
  }

  auto inlineSpace = [&](qsizetype k) {
    return k < n && tokens[k].lexicalClass == LexicalClass::otherWhitespace && !tokens[k].text.contains(u'\n');
  };
  auto capitalisedAt = [&](qsizetype k) { return k < n && isCapitalised(tokens[k]); };
  auto clean = [&](qsizetype k) { return bare(tokens[k].text); };

  // 1. Runs of capitalised words, joined by single spaces, hyphens, initials' dots and connectors.
  QList<NameRun> runs;
  for (qsizetype i = 0; i < n; ++i) {
    if (!capitalisedAt(i)) continue;
    NameRun run;
    run.words.append(i);
    qsizetype last = i;
    while (true) {
      if (tokens[last].text.endsWith(u'\'') || tokens[last].text != clean(last)) break;  // "Curie's" ends a name
      qsizetype k = last + 1;
      if (k < n && tokens[k].text == u"." &&
          (personTitles().contains(tokens[last].text) || isInitials(tokens[last].text))) {
        ++k;
      }
      if (k + 1 < n && k == last + 1 && tokens[k].lexicalClass == LexicalClass::wordJoiner && capitalisedAt(k + 1)) {
        last = k + 1;
        run.words.append(last);
        continue;
      }
      if (k + 2 < n && tokens[k].text == u"," && inlineSpace(k + 1) && companySuffixes().contains(tokens[k + 2].text)) {
        last = k + 2;
        run.words.append(last);
        break;
      }
      if (!inlineSpace(k)) break;
      qsizetype m = k + 1;
      if (capitalisedAt(m)) {
        last = m;
        run.words.append(m);
        continue;
      }
      QList<qsizetype> joiners;
      while (m < n && joiners.size() < 2 && connectors().contains(tokens[m].text) && inlineSpace(m + 1)) {
        joiners.append(m);
        m += 2;
      }
      if (joiners.isEmpty() || !capitalisedAt(m)) break;
      run.words.append(joiners);
      run.words.append(m);
      last = m;
    }
    run.atSentenceStart = sentenceStarts.contains(i);
    runs.append(run);
    i = last;
  }

  auto known = [&](const QString& word) {
    if (!wordNet || knownPeople.onlyNames.contains(word)) return false;
    for (int p = 0; p < 4; ++p) {
      if (wordNet->baseForm(word, static_cast<PartOfSpeech>(p))) return true;
    }
    return false;
  };
  auto isConnector = [&](qsizetype k) { return !isCapitalised(tokens[k]); };
  auto onlyNoun = [&](const QString& word) {
    return wordNet && wordNet->baseForm(word, PartOfSpeech::noun) && !wordNet->baseForm(word, PartOfSpeech::verb) &&
           !wordNet->baseForm(word, PartOfSpeech::adjective) && !wordNet->baseForm(word, PartOfSpeech::adverb);
  };
  // Whether a word is seldom used as an ordinary word ("Jan", but not "Later").
  auto rarelyOrdinary = [&](const QString& word) {
    if (!wordNet) return false;
    quint32 uses = 0;
    for (int p = 0; p < 4; ++p) {
      const auto pos = static_cast<PartOfSpeech>(p);
      if (const auto base = wordNet->baseForm(word, pos)) uses += wordNet->taggedCount(*base, pos);
    }
    return uses <= 1;
  };

  // A given name: a common one, or one WordNet's people are named by ("Louisa", "Moshe") that is no
  // ordinary word and no title.
  auto isGivenName = [&](const QString& word) {
    if (givenNames().contains(word)) return true;
    return wordNet && word.size() > 2 && !isCodeLike(word) && wordNet->leadsPersonName(word) &&
           !personTitles().contains(word) && (!known(word) || wordNet->isMainlyName(word));
  };
  // Someone the rest of the document names by this one word, which is no ordinary word.
  auto namedAlone = [&](const QString& word) {
    return knownPeople.singleNames.contains(word) && !isCodeLike(word) &&
           (!known(word) || (wordNet && wordNet->isMainlyName(word)));
  };
  const QSet<QString>& things = knownPeople.things;

  // Capitalised words seen inside a sentence: evidence that the same word opening a sentence is a name.
  QSet<QString> midSentenceWords;
  for (const NameRun& run : runs) {
    for (qsizetype k : run.words) {
      if (!isConnector(k) && !(run.atSentenceStart && k == run.words.front())) midSentenceWords.insert(clean(k));
    }
  }

  auto spanText = [&](const NameRun& run) {
    const qsizetype start = tokens[run.words.front()].range.start;
    const TaggedToken& lastToken = tokens[run.words.back()];
    const qsizetype end = lastToken.range.start + bare(lastToken.text).size();
    return text.mid(start, end - start);
  };

  // The word token before a run and the one after it, white space passed over; -1 when none.
  const auto wordBefore = [&](const NameRun& run) {
    qsizetype before = run.words.front() - 1;
    while (before >= 0 && !tokens[before].isWord() && tokens[before].lexicalClass == LexicalClass::otherWhitespace) {
      --before;
    }
    return before >= 0 && tokens[before].isWord() ? before : qsizetype(-1);
  };
  const auto wordAfter = [&](const NameRun& run) {
    qsizetype after = run.words.back() + 1;
    while (after < n && !tokens[after].isWord() && tokens[after].lexicalClass == LexicalClass::otherWhitespace) {
      ++after;
    }
    return after < n && tokens[after].isWord() ? after : qsizetype(-1);
  };
  // "Hope talked", "Grace was standing": a lower-case verb right after the run.
  const auto verbFollows = [&](const NameRun& run) {
    const qsizetype after = wordAfter(run);
    if (after < 0 || !tokens[after].text.front().isLower()) return false;
    const QString verb = tokens[after].text;
    return personVerbs().contains(verb) || (wordNet && wordNet->baseForm(verb, PartOfSpeech::verb) &&
                                            LexicalTagger::closedClassOf(verb) != LexicalClass::pronoun);
  };

  // A word WordNet knows only as a verb: at a sentence's start, an instruction ("Compute Spearman's
  // rank").
  const auto onlyVerb = [&](const QString& word) {
    return wordNet && wordNet->baseForm(word, PartOfSpeech::verb) && !wordNet->baseForm(word, PartOfSpeech::noun) &&
           !wordNet->baseForm(word, PartOfSpeech::adjective) && !wordNet->isMainlyName(word) && !isGivenName(word);
  };

  // 2. Trim titles and ordinary sentence-initial words; drop what is left with no name in it.
  for (NameRun& run : runs) {
    // "[Arithmetic Ops]": a section cross-referenced by its title.
    if (const qsizetype start = tokens[run.words.front()].range.start; start > 0 && text[start - 1] == u'[') {
      run.words.clear();
      continue;
    }
    // "MaxIter", "Salsa20", "NaN": code, an option or a value; "SourceForge" where the document shows
    // it acting as a firm.
    if (run.words.size() == 1 && knownPeople.organizations.contains(clean(run.words.front()))) {
      run.type = NameType::organizationName;
      continue;
    }
    if (std::any_of(run.words.begin(), run.words.end(), [&](qsizetype k) { return isCodeLike(clean(k)); })) {
      run.words.clear();
      continue;
    }
    // A cross-reference word ends what comes before it and does not belong to the name after it
    // ("of S. See also", "See M. Matsumoto").
    for (qsizetype w = run.words.size() - 1; w >= 0; --w) {
      if (!referenceWords().contains(clean(run.words[w]))) continue;
      run.words.remove(0, w + 1);
      run.atSentenceStart = false;
      break;
    }
    while (!run.words.isEmpty() && isConnector(run.words.front())) run.words.removeFirst();
    // A vocative "O", a month ("in June Nadia Petrov declared") or an instruction before a name is
    // not part of it; an initial "O." stays.
    while (run.words.size() >= 2 &&
           ((tokens[run.words.front()].text == u"O" && tokens.value(run.words.front() + 1).text != u".") ||
            calendarWords().contains(clean(run.words.front())) || onlyVerb(clean(run.words.front())))) {
      run.words.removeFirst();
      run.atSentenceStart = false;
      while (!run.words.isEmpty() && isConnector(run.words.front())) run.words.removeFirst();
    }
    // "Inf Inf Inf": a word repeated is a listing, not a name.
    if (run.words.size() >= 2 && std::all_of(run.words.begin(), run.words.end(),
                                             [&](qsizetype k) { return clean(k) == clean(run.words.front()); })) {
      run.words.clear();
      continue;
    }
    qsizetype title = -1;
    const bool opensSentence = run.atSentenceStart;
    while (!run.words.isEmpty() && personTitles().contains(clean(run.words.front()))) {
      run.titled = true;
      run.atSentenceStart = false;
      title = run.words.front();
      run.words.removeFirst();
    }
    // "General Public License", "Mr Potato Head": after a title, words of the language name a thing.
    if (run.titled && run.words.size() >= 2 && wordNet &&
        std::all_of(run.words.begin(), run.words.end(), [&](qsizetype k) {
          return isConnector(k) || (known(clean(k)) && !wordNet->isMainlyName(clean(k)) && !isGivenName(clean(k)) &&
                                    !knownPeople.words.contains(clean(k)));
        })) {
      run.words.clear();
      continue;
    }
    // "the Colonel", "unto Pharaoh", "Pharaoh said": a title alone stands for the one who holds it,
    // after "the" or where no other word makes it a word ("a Captain", "his General").
    if (run.words.isEmpty() && title >= 0) {
      NameRun held;
      held.words = {title};
      const qsizetype before = wordBefore(held);
      const QString word = before >= 0 ? tokens[before].text.toLower() : QString();
      const bool afterThe = word == u"the";
      const bool bare = !opensSentence && !titleDeterminers().contains(word) && before >= 0;
      if (afterThe || bare || (opensSentence && verbFollows(held))) run.words = {title};
    }
    if (run.atSentenceStart && !run.words.isEmpty()) {
      const QString first = clean(run.words.front());
      // "Jan Ingenhousz": a rare word, or a noun only, before a word no dictionary knows.
      const bool leadsName = run.words.size() >= 2 && isCapitalised(tokens[run.words[1]]) &&
                             !LexicalTagger::closedClassOf(first.toLower()) &&
                             (rarelyOrdinary(first) || (onlyNoun(first) && !known(clean(run.words[1]))));
      // "Hope talked the whole time": a given name, or one the document gives someone, before a verb.
      const bool namesSomeone = (isGivenName(first) || knownPeople.words.contains(first) || namedAlone(first)) &&
                                (run.words.size() >= 2 || verbFollows(run));
      // "Fields in the structure are": the plural of a common noun opens a sentence as itself, whoever
      // bears it as a name.
      const auto commonPlural = [&] {
        const auto singular = wordNet ? wordNet->baseForm(first, PartOfSpeech::noun) : std::nullopt;
        return run.words.size() == 1 && first.endsWith(u's') && singular && *singular != first.toLower() &&
               wordNet->taggedCount(*singular, PartOfSpeech::noun) >= 10;
      };
      // "M. Abramowitz and", "Ray Dassen died": initials, or two words that are the subject of a verb of
      // speech or action and end in no word of the language.
      const qsizetype after = wordAfter(run);
      // "Ray" leads WordNet's "Ray Charles"; "Wherefore" leads no one's name.
      const bool nounFirst = wordNet && wordNet->leadsPersonName(first) && !personTitles().contains(first);
      const bool subject = run.words.size() >= 2 && nounFirst && after >= 0 &&
                           personVerbs().contains(tokens[after].text) &&
                           !LexicalTagger::closedClassOf(tokens[after].text) && !known(clean(run.words.back()));
      const bool initials = run.words.size() >= 2 && isInitials(tokens[run.words.front()].text);
      const bool keep = subject || initials || (wordNet && wordNet->isMainlyName(first) && !commonPlural()) ||
                        midSentenceWords.contains(first) || leadsName || namesSomeone ||
                        organizationWords().contains(first) || placeWords().contains(first) ||
                        (wordNet && !LexicalTagger::closedClassOf(first.toLower()) && !known(first));
      if (!keep) {
        run.words.removeFirst();
        run.atSentenceStart = false;
        while (!run.words.isEmpty() && isConnector(run.words.front())) run.words.removeFirst();
      }
    }
    // "Brief History of Debian", a running head: ordinary words before "of" are not part of the
    // name after it, unless a kind word ("University of Paris") or WordNet says they are.
    const auto of =
        std::find_if(run.words.begin(), run.words.end(), [&](qsizetype k) { return tokens[k].text == u"of"; });
    if (wordNet && of != run.words.begin() && of != run.words.end() && !wordNet->nameType(spanText(run)) &&
        std::all_of(run.words.begin(), of, [&](qsizetype k) {
          const QString word = clean(k);
          return known(word) && !wordNet->isMainlyName(word) && !organizationWords().contains(word) &&
                 !placeWords().contains(word) && !personTitles().contains(word);
        })) {
      run.words.erase(run.words.begin(), of);
      while (!run.words.isEmpty() && isConnector(run.words.front())) run.words.removeFirst();
    }
    // "Releases Debian": a heading that ends in a plural ("The 9.x Releases") runs into the
    // sentence after it once line breaks are gone. Names seldom begin with the plural of a
    // common noun; one that is seldom used ("Nils", plural of "nil") may well be a first name.
    if (wordNet && run.words.size() >= 2 && !isConnector(run.words[1]) && !wordNet->nameType(spanText(run))) {
      const QString first = clean(run.words.front());
      const auto singular = wordNet->baseForm(first, PartOfSpeech::noun);
      if (first.endsWith(u's') && singular && *singular != first.toLower() &&
          wordNet->taggedCount(*singular, PartOfSpeech::noun) >= 10 && !wordNet->nameType(first) &&
          !organizationWords().contains(first) && !placeWords().contains(first)) {
        run.words.removeFirst();
      }
    }
  }
  // Runs that hold two names: "Anna Jakob", two first names the document gives two people; "to
  // Mary John's sister", "Sarai Abram's wife", two given names or two the document names people by
  // on their own, before a possessive; "Louisa of Uppercross", someone's name and the place or
  // family after "of".
  {
    const auto alone = [&](qsizetype k) { return isGivenName(clean(k)) || knownPeople.singleNames.contains(clean(k)); };
    const auto firstName = [&](qsizetype k) { return knownPeople.firstNames.contains(clean(k)); };
    QList<NameRun> parted;
    for (const NameRun& run : std::as_const(runs)) {
      const auto of =
          std::find_if(run.words.begin(), run.words.end(), [&](qsizetype k) { return tokens[k].text == u"of"; });
      const bool kindWord = std::any_of(run.words.begin(), run.words.end(), [&](qsizetype k) {
        const QString word = clean(k);
        return organizationWords().contains(word) || placeWords().contains(word) ||
               trailingPlaceWords().contains(word) || trailingOrganizationWords().contains(word);
      });
      const bool pair = run.words.size() == 2 && !run.titled;
      const bool possessive = pair && tokens[run.words[1]].text != clean(run.words[1]) &&
                              isCapitalised(tokens[run.words[0]]) && alone(run.words[0]) && alone(run.words[1]);
      const bool someoneOf = wordNet && of != run.words.begin() && of != run.words.end() && of + 1 != run.words.end() &&
                             !kindWord && !wordNet->nameType(spanText(run)) &&
                             (alone(run.words.front()) || knownPeople.words.contains(clean(run.words.front())));
      if (!someoneOf && !possessive && !(pair && firstName(run.words[0]) && firstName(run.words[1]))) {
        parted << run;
        continue;
      }
      NameRun first = run;
      NameRun second = run;
      first.words = QList<qsizetype>(run.words.cbegin(), someoneOf ? of : run.words.cbegin() + 1);
      second.words = QList<qsizetype>(someoneOf ? of + 1 : run.words.cbegin() + 1, run.words.cend());
      while (!second.words.isEmpty() && isConnector(second.words.front())) second.words.removeFirst();
      second.atSentenceStart = false;
      second.titled = second.titled && !someoneOf;
      parted << first << second;
    }
    runs = std::move(parted);
  }
  // Words of longer or titled names ("Mr Green", "Adam Smith") stay names when they stand alone,
  // and so do those the rest of the document gives someone.
  QSet<QString> nameWords = knownPeople.words;
  for (const NameRun& run : runs) {
    if (run.words.size() < 2 && !run.titled) continue;
    for (qsizetype k : run.words) {
      const QString word = clean(k);
      if (!organizationWords().contains(word) && !trailingOrganizationWords().contains(word) &&
          !placeWords().contains(word) && !trailingPlaceWords().contains(word)) {
        nameWords.insert(word);
      }
    }
  }
  // "and Lot went with him": an ordinary word, capitalised within a sentence with no article before
  // it, as the subject of a verb of speech or action, is someone's name on the whole page.
  const auto bareWithin = [&](const NameRun& run) {
    const qsizetype before = wordBefore(run);
    const QString word = clean(run.words.front());
    return run.words.size() == 1 && !run.titled && !run.atSentenceStart &&
           !(before >= 0 && (tokens[before].text == u"the" || titleDeterminers().contains(tokens[before].text))) &&
           !organizationWords().contains(word) && !placeWords().contains(word) &&
           !trailingPlaceWords().contains(word) && !trailingOrganizationWords().contains(word) &&
           !personTitles().contains(word) && !LexicalTagger::closedClassOf(word.toLower());
  };
  QSet<QString> subjects;
  for (const NameRun& run : std::as_const(runs)) {
    const qsizetype after = run.words.isEmpty() ? -1 : wordAfter(run);
    if (run.words.isEmpty() || after < 0 || !bareWithin(run)) continue;
    // "the king of Sodom said": after a preposition the name is not what the verb is said of.
    const qsizetype before = wordBefore(run);
    if (before >= 0 && LexicalTagger::closedClassOf(tokens[before].text.toLower()) == LexicalClass::preposition) {
      continue;
    }
    const QString verb = tokens[after].text;
    const bool weak = verb == u"was" || verb == u"is" || verb == u"had" || verb == u"has";
    if (personVerbs().contains(verb) && !weak) subjects.insert(clean(run.words.front()));
  }
  // What the page says around a word: kin, a name given, a birth ("his brother Nahor", "Sarah his
  // wife", "Milcah, the daughter of Haran", "Abram's wife", "called his name Seth", "bare Enoch") make
  // someone of it; "the land of Goshen", "the king of Sodom" a place. Counted over the page, the
  // more often said wins; WordNet's places and groups keep their kind.
  QHash<QString, int> saidSomeone;
  QHash<QString, int> saidPlace;
  QSet<qsizetype> saidAt;  // the words around which it is said, even opening a sentence
  {
    // The tokens before or after a position, white space passed over and words lower-cased.
    const auto near = [&](qsizetype from, int step, int count) {
      QStringList items;
      for (qsizetype k = from + step; k >= 0 && k < n && items.size() < count; k += step) {
        if (tokens[k].lexicalClass == LexicalClass::otherWhitespace) continue;
        items << tokens[k].text.toLower();
      }
      while (items.size() < count) items << QString();
      return items;
    };
    const auto possessed = [](const QString& word) {
      return word.endsWith(QLatin1String("'s")) || word.endsWith(QStringLiteral("\u2019s"));
    };
    for (const NameRun& run : std::as_const(runs)) {
      if (run.words.size() != 1 || run.titled || isConnector(run.words.front())) continue;
      const QString word = clean(run.words.front());
      // A name is a noun: "Behold, thy maid" is said to someone.
      if (wordNet && ((wordNet->nameType(word) && wordNet->nameType(word) != NameType::personalName) ||
                      (known(word) && !wordNet->baseForm(word, PartOfSpeech::noun)))) {
        continue;
      }
      const QStringList before = near(run.words.front(), -1, 4);
      const QStringList after = near(run.words.front(), 1, 5);
      const bool possessive = tokens[run.words.front()].text != word;
      const bool kinBefore =
          (before[0] == u"of" && kinWords().contains(before[1])) ||
          (kinWords().contains(before[0]) && (possessiveDeterminers().contains(before[1]) || possessed(before[1])));
      const bool kinAfter =
          (possessive && kinWords().contains(after[0])) ||
          (!possessive && possessiveDeterminers().contains(after[0]) && kinWords().contains(after[1])) ||
          (!possessive && after[0] == u"," && possessiveDeterminers().contains(after[1]) &&
           kinWords().contains(after[2])) ||
          (!possessive && after[0] == u"the" && kinWords().contains(after[1]) && after[2] == u"of") ||
          (!possessive && after[0] == u"," && after[1] == u"the" && kinWords().contains(after[2]) && after[3] == u"of");
      // "called his name Seth", "whose name was Hagar", "his name was called Pharez", "the name of the
      // elder was Leah": a name given someone; "the name of that place Bethel", "the name of the city
      // was called Zoar": a place's. Not "the file name is".
      std::optional<NameType> named;
      {
        QStringList back = near(run.words.front(), -1, 7);
        const auto stop = std::find_if(back.begin(), back.end(),
                                       [](const QString& w) { return w.isEmpty() || !w.front().isLetter(); });
        back.erase(stop, back.end());
        const qsizetype name = back.indexOf(QStringLiteral("name"));
        const QString owner = name >= 0 ? back.value(name + 1) : QString();
        if (name >= 0 &&
            (possessiveDeterminers().contains(owner) || owner == u"whose" || owner == u"the" || possessed(owner))) {
          static const QSet<QString> fillers =
              nameSetOf({"was", "is",    "called", "be",    "shall", "of",      "the",   "that",   "this",  "his",
                         "her", "their", "one",    "other", "elder", "younger", "first", "second", "third", "fourth"});
          static const QSet<QString> placesNamed = nameSetOf({"place", "well", "river"});
          const QStringList between = back.first(name);
          // "the name Octave has something to do with music": a word named, no one.
          const bool wordNamed = owner == u"the" && !between.contains(QStringLiteral("of"));
          if (wordNamed) {
            // Neither someone nor a place.
          } else if (std::any_of(between.begin(), between.end(), [](const QString& w) {
                       return placeOfWords().contains(w) || placesNamed.contains(w);
                     })) {
            named = NameType::placeName;
          } else if (std::all_of(between.begin(), between.end(),
                                 [](const QString& w) { return fillers.contains(w) || kinWords().contains(w); })) {
            named = NameType::personalName;
          }
        }
      }
      // "Potiphar, an officer of Pharaoh", "Chedorlaomer king of Elam", "Phichol the chief captain of
      // his host", "Ephron the Hittite": a word for someone beside it.
      bool role = false;
      if (wordNet && !possessive) {
        qsizetype k = after[0] == u"," ? 1 : 0;
        const bool article = after[k] == u"the" || after[k] == u"a" || after[k] == u"an";
        if (article) ++k;
        for (qsizetype noun = k; noun <= k + 1 && noun + 1 < after.size() && !role; ++noun) {
          role = wordNet->isPersonNoun(after[noun]) && !kinWords().contains(after[noun]) && after[noun + 1] == u"of";
        }
        // A people's name after "the": capitalised, so not read from `after`.
        if (!role && after[0] == u"the") {
          qsizetype next = run.words.front() + 1;
          for (int seen = 0; next < n; ++next) {
            if (tokens[next].lexicalClass == LexicalClass::otherWhitespace) continue;
            if (++seen == 2) break;
          }
          role = next < n && tokens[next].isWord() && tokens[next].text.front().isUpper() &&
                 wordNet->isPersonNoun(tokens[next].text) && !wordNet->nameType(tokens[next].text);
        }
      }
      // "the sons of Judah; Er, and Onan", "the children of Lotan were Hori", "Ophir, and Jobab: all these
      // were the sons of Joktan": the first or last of those a list says are someone's kin.
      const auto kinOf = [&](const QStringList& words, qsizetype at) {
        return words.value(at) == u"of" && kinWords().contains(words.value(at + 1));
      };
      const bool listedKin =
          ((before[0] == u";" || before[0] == u":" || before[0] == u"were" || before[0] == u"are") &&
           !before[1].isEmpty() && before[1].front().isLetter() && kinOf(before, 2)) ||
          ((after[0] == u":" || after[0] == u";" || after[0] == u",") &&
           ((after[1] == u"these" && (after[2] == u"were" || after[2] == u"are") && after[3] == u"the" &&
             kinWords().contains(after[4])) ||
            (after[1] == u"all" && after[2] == u"these" && (after[3] == u"were" || after[3] == u"are"))));
      // "Timna was concubine to Eliphaz", "Lotan's sister was Timna".
      const bool kinIs = (!possessive && (after[0] == u"was" || after[0] == u"is") &&
                          (kinWords().contains(after[1]) ||
                           ((after[1] == u"the" || after[1] == u"a" || possessiveDeterminers().contains(after[1])) &&
                            kinWords().contains(after[2])))) ||
                         ((before[0] == u"was" || before[0] == u"is") && kinWords().contains(before[1]));
      const bool calledSo =
          (before[0] == u"him" || before[0] == u"her") && (before[1] == u"called" || before[1] == u"named");
      const bool born = birthVerbs().contains(before[0]) ||
                        ((before[0] == u"him" || before[0] == u"her") && birthVerbs().contains(before[1]));
      if (named == NameType::placeName) ++saidPlace[word];
      if (kinBefore || kinAfter || kinIs || listedKin || role || named == NameType::personalName || calledSo || born) {
        ++saidSomeone[word];
        saidAt.insert(run.words.front());
      }
      // "the land of Goshen", "in mount Seir".
      if ((before[0] == u"of" && placeOfWords().contains(before[1])) || before[0] == u"mount") ++saidPlace[word];
    }
    for (auto said = saidSomeone.cbegin(); said != saidSomeone.cend(); ++said) {
      if (said.value() >= saidPlace.value(said.key())) subjects.insert(said.key());
    }
  }
  const auto placeSaid = [&](const QString& word) {
    return saidPlace.value(word) > saidSomeone.value(word) && !(wordNet && wordNet->nameType(word));
  };
  for (NameRun& run : runs) {
    if (run.words.size() == 1 && !run.titled) {
      const QString word = clean(run.words.front());
      run.someone = subjects.contains(word) && (bareWithin(run) || saidAt.contains(run.words.front()));
      // A given name is a name, ordinary word or not ("I told Hope"; one opening a sentence was kept
      // above only before a verb); "Jan" alone is as often January.
      const bool givenName = isGivenName(word) && word != u"Jan";
      // "Will" is a modal as well: as someone's name it stays one.
      const auto closed = LexicalTagger::closedClassOf(word.toLower());
      const bool someone = (givenName || knownPeople.words.contains(word)) && closed == LexicalClass::verb;
      // "to Bath": a word WordNet knows as a place and as an ordinary word is the place within a
      // sentence after a word of place.
      const qsizetype before = wordBefore(run);
      const bool placed = !run.atSentenceStart && ((wordNet && wordNet->nameType(word) == NameType::placeName &&
                                                    before >= 0 && placeContextWords().contains(tokens[before].text)) ||
                                                   placeSaid(word));
      const bool ordinary = (closed && !someone) || calendarWords().contains(word) ||
                            companySuffixes().contains(word) ||
                            (known(word) && !nameWords.contains(word) && !givenName && !placed && !run.someone &&
                             !wordNet->isMainlyName(word));
      if (ordinary) run.words.clear();
      run.placed = placed;
    }
  }
  runs.removeIf([](const NameRun& run) { return run.words.isEmpty(); });

  // "Installer", "Ops": an ending on a known word makes a word of the language, not a surname.
  const auto derivedWord = [&](const QString& word) {
    for (const char* ending : {"s", "es", "er", "ers"}) {
      const QString suffix = QLatin1String(ending);
      if (word.size() > suffix.size() + 1 && word.endsWith(suffix) && known(word.chopped(suffix.size()))) return true;
    }
    return false;
  };
  // "(Contributed by Skip Montanaro.)", "written by Barry Warsaw": two or three words after "by"
  // and a participle, ending in no ordinary word, name the one the work is by.
  const auto isAuthor = [&](const NameRun& run) {
    static const QSet<QString> participles = nameSetOf(
        {"written", "made", "done",    "led",    "given", "run",  "built", "drawn",     "begun",      "taken", "shown",
         "held",    "kept", "brought", "taught", "found", "sent", "won",   "rewritten", "undertaken", "read"});
    const qsizetype by = wordBefore(run);
    if (!wordNet || by < 0 || tokens[by].text != u"by") return false;
    NameRun byRun;
    byRun.words = {by};
    const qsizetype verb = wordBefore(byRun);
    if (verb < 0) return false;
    const QString participle = tokens[verb].text.toLower();
    if (!participle.endsWith(QLatin1String("ed")) && !participles.contains(participle)) return false;
    QList<qsizetype> words;
    for (qsizetype k : run.words) {
      if (!isConnector(k)) words.append(k);
    }
    if (words.size() < 2 || words.size() > 3 || std::any_of(words.begin(), words.end(), [&](qsizetype k) {
          const QString word = clean(k);
          return isAllCaps(word) || organizationWords().contains(word) || placeWords().contains(word);
        })) {
      return false;
    }
    const QString first = clean(words.front());
    const QString last = clean(words.back());
    if (last.size() < 3 || derivedWord(last) || (known(last) && !wordNet->isMainlyName(last))) return false;
    return isInitials(first) || isGivenName(first) || !known(first) || wordNet->isMainlyName(first) || !known(last);
  };

  // 3. The kind, from the strongest evidence each run has.
  for (NameRun& run : runs) {
    if (run.type) continue;
    // "the land of Seir" on this page is the land, whoever else the document names by the word.
    if (run.words.size() == 1 && !run.titled && !run.someone && placeSaid(clean(run.words.front()))) {
      run.type = NameType::placeName;
      continue;
    }
    if (run.titled || run.someone ||
        (run.words.size() == 1 &&
         (knownPeople.words.contains(clean(run.words.front())) || namedAlone(clean(run.words.front()))))) {
      run.type = NameType::personalName;
      continue;
    }
    // An ordinary word kept only as a word of a longer name ("Key" of "Pseudorandom Key") takes no
    // kind from WordNet's namesakes.
    if (wordNet && (run.placed || run.words.size() > 1 || !known(clean(run.words.front())) ||
                    wordNet->isMainlyName(clean(run.words.front())))) {
      run.type = wordNet->nameType(spanText(run));
    }
    if (run.type) continue;
    for (qsizetype k : run.words) {
      const QString word = tokens[k].text.endsWith(u'.') ? tokens[k].text.chopped(1) : clean(k);
      if (organizationWords().contains(word)) run.type = NameType::organizationName;
    }
    if (run.words.size() >= 2 && trailingOrganizationWords().contains(clean(run.words.back()))) {
      run.type = NameType::organizationName;
    }
    // "Wadsworth & Brooks": a firm.
    if (std::any_of(run.words.begin(), run.words.end(), [&](qsizetype k) { return tokens[k].text == u"&"; })) {
      run.type = NameType::organizationName;
    }
    if (run.type) continue;
    for (qsizetype k : run.words) {
      if (placeWords().contains(clean(k))) run.type = NameType::placeName;
    }
    if (run.words.size() >= 2 && trailingPlaceWords().contains(clean(run.words.back()))) {
      run.type = NameType::placeName;
    }
    if (run.type || !wordNet) continue;
    // "written by Barry Warsaw", "Steve Greenland": the one a work is by, or a given name and a
    // surname, is a person, whatever WordNet says the surname is.
    const bool givenAndSurname =
        run.words.size() >= 2 && run.words.size() <= 3 && isGivenName(clean(run.words.front())) &&
        std::none_of(run.words.begin(), run.words.end(), [&](qsizetype k) { return isAllCaps(clean(k)); });
    if (givenAndSurname || isAuthor(run)) {
      run.type = NameType::personalName;
      continue;
    }
    // A word that names someone only now and then ("Day", "Head") says nothing of the name it ends.
    const auto mainlyNamed = [&](const QString& word) {
      return wordNet->isMainlyName(word) ? wordNet->nameType(word) : std::nullopt;
    };
    run.type = mainlyNamed(clean(run.words.back()));
    // The last word heads the name: "Livermore Solver" is a solver, whatever "Livermore" names.
    const QString head = clean(run.words.back());
    const bool ordinaryHead = run.words.size() >= 2 && known(head) && !wordNet->isMainlyName(head);
    if (!run.type && !ordinaryHead) run.type = mainlyNamed(clean(run.words.front()));
    // "GNU Mach": beside an acronym a surname names a program, not its namesake.
    if (run.type == NameType::personalName && run.words.size() >= 2 &&
        std::any_of(run.words.begin(), run.words.end(), [&](qsizetype k) { return isAllCaps(clean(k)); })) {
      run.type.reset();
    }
  }

  // What marks an undecided run as a person: a common given name leading it, a verb of speech or
  // action ("was" and "had" only after two words or more) right after it, or two or three words
  // in capitals and lower case ending in one that is no ordinary word ("Wichert Akkerman", not
  // "Emacs Speaks Statistics").
  auto hasPersonEvidence = [&](const NameRun& run) {
    if (isGivenName(clean(run.words.front()))) return true;
    // Ordinary words in title case name a role or a thing ("the Project Leader spoke").
    if (wordNet && std::all_of(run.words.begin(), run.words.end(), [&](qsizetype k) {
          return isConnector(k) || (known(clean(k)) && !wordNet->isMainlyName(clean(k)));
        })) {
      return false;
    }
    // "...," said Hope: the tag of a quotation names the one who speaks.
    if (const qsizetype before = wordBefore(run);
        before >= 0 && run.words.size() <= 3 && speechVerbs().contains(tokens[before].text)) {
      qsizetype mark = before - 1;
      while (mark >= 0 && tokens[mark].lexicalClass == LexicalClass::otherWhitespace) --mark;
      static const QString closing = QStringLiteral(",\"\u201D'\u2019?!");
      if (mark >= 0 && !tokens[mark].text.isEmpty() && closing.contains(tokens[mark].text.back())) return true;
    }
    QList<qsizetype> words;
    for (qsizetype k : run.words) {
      if (!isConnector(k)) words.append(k);
    }
    // An acronym belongs to a thing's name ("GNU General Public License").
    const bool acronym = std::any_of(words.begin(), words.end(), [&](qsizetype k) { return isAllCaps(clean(k)); });
    const QString last = clean(run.words.back());
    // "the king of Sodom said": after a preposition the name is not what the verb is said of.
    const qsizetype before = wordBefore(run);
    const bool object =
        before >= 0 && LexicalTagger::closedClassOf(tokens[before].text.toLower()) == LexicalClass::preposition;
    if (const qsizetype after = wordAfter(run); after >= 0 && !object) {
      const QString verb = tokens[after].text.toLower();
      const bool weak = verb == u"was" || verb == u"is" || verb == u"had" || verb == u"has";
      // "is" and "had" follow things as often: only after a name that ends in no ordinary word.
      const bool nameLike = !acronym && (!known(last) || (wordNet && wordNet->isMainlyName(last)));
      if (personVerbs().contains(verb) && (!weak || (run.words.size() >= 2 && nameLike))) return true;
    }
    if (!wordNet || words.size() < 2 || words.size() > 3 || acronym) return false;
    const QString surname = clean(words.back());
    // "Appendix G": a name ends in a surname, not in a letter.
    if (surname.size() == 1) return false;
    // "MxN Toeplitz": a word with a capital inside names a thing.
    if (std::any_of(words.begin(), words.end(), [&](qsizetype k) { return isInnerCapitalWord(clean(k)); })) {
      return false;
    }
    // "Computer Simulation Vol", "Arithmetic Ops": a common word leads a thing's name, not a person's;
    // initials ("F. Tisseur") say nothing either way.
    const auto firstWord =
        std::find_if(words.begin(), words.end() - 1, [&](qsizetype k) { return clean(k).size() > 1; });
    const QString first = firstWord == words.end() - 1 ? QString() : clean(*firstWord);
    const bool ordinaryFirst = !first.isEmpty() && known(first) && !wordNet->isMainlyName(first) &&
                               !knownPeople.firstNames.contains(first) &&
                               (!rarelyOrdinary(first) || derivedWord(surname));
    if (ordinaryFirst) return false;
    if (!known(surname)) return !derivedWord(surname);
    return wordNet->isMainlyName(surname) && wordNet->nameType(surname) == NameType::personalName;
  };

  // 4. The rest follow the names already decided: a surname or a repeated name keeps its kind.
  QHash<QString, NameType> decided;
  for (const QString& word : knownPeople.words) decided.insert(word, NameType::personalName);
  for (const NameRun& run : runs) {
    if (!run.type) continue;
    decided.insert(spanText(run), *run.type);
    if (*run.type == NameType::personalName) {
      for (qsizetype k : run.words) {
        if (!isConnector(k)) decided.insert(clean(k), NameType::personalName);
      }
    }
  }
  // "Debian" beside "Debian Project": the word that leads an organization's name stands for it.
  for (const NameRun& run : runs) {
    if (run.type != NameType::organizationName || run.words.size() < 2) continue;
    const QString lead = clean(run.words.front());
    if (!organizationWords().contains(lead) && !decided.contains(lead))
      decided.insert(lead, NameType::organizationName);
  }
  // A person known by the evidence around one mention lends the kind to the others ("Jan
  // Ingenhousz", then "Ingenhousz").
  const auto afterPlacePreposition = [&](const NameRun& run) {
    qsizetype before = run.words.front() - 1;
    while (before >= 0 && !tokens[before].isWord() && tokens[before].lexicalClass == LexicalClass::otherWhitespace) {
      --before;
    }
    return before >= 0 && placePrepositions().contains(tokens[before].text.toLower());
  };
  for (NameRun& run : runs) {
    // "in Mar de Plata" is left to the place rule below.
    if (run.type || decided.contains(spanText(run)) ||
        (afterPlacePreposition(run) && !isGivenName(clean(run.words.front()))) || !hasPersonEvidence(run)) {
      continue;
    }
    run.type = NameType::personalName;
    decided.insert(spanText(run), NameType::personalName);
    for (qsizetype k : run.words) {
      if (!isConnector(k)) decided.insert(clean(k), NameType::personalName);
    }
  }
  for (NameRun& run : runs) {
    if (run.type) continue;
    if (const auto found = decided.constFind(spanText(run)); found != decided.cend()) {
      run.type = *found;
      continue;
    }
    // A longer name that ends in an ordinary word is a thing named after the person ("Fast Fourier
    // Transform"), not the person.
    const QString head = clean(run.words.back());
    const bool thingHead =
        run.words.size() >= 2 &&
        ((known(head) && !(wordNet && wordNet->isMainlyName(head)) && !decided.contains(head)) ||
         std::any_of(run.words.begin(), run.words.end(), [&](qsizetype k) { return isAllCaps(clean(k)); }));
    for (qsizetype k : run.words) {
      const auto found = decided.constFind(clean(k));
      if (found != decided.cend() && *found == NameType::personalName && !thingHead) {
        run.type = NameType::personalName;
      }
    }
    if (run.type) continue;
    // A run of ordinary words in title case is a heading ("Modified Source Versions"), not a name.
    const bool ordinaryWords = wordNet && std::all_of(run.words.begin(), run.words.end(), [&](qsizetype k) {
                                 return isConnector(k) || LexicalTagger::closedClassOf(clean(k).toLower()) ||
                                        (known(clean(k)) && !wordNet->isMainlyName(clean(k)));
                               });
    if (ordinaryWords) continue;
    // "loved Zemar": where nothing else is said, the place the document names by the word.
    if (run.words.size() == 1 && knownPeople.places.contains(head)) {
      run.type = NameType::placeName;
      continue;
    }
    qsizetype before = run.words.front() - 1;
    while (before >= 0 && !tokens[before].isWord() && tokens[before].lexicalClass == LexicalClass::otherWhitespace) {
      --before;
    }
    // "at Taunton", but "looked at Anne" and "in GMP Manual".
    if (before >= 0 && placePrepositions().contains(tokens[before].text.toLower()) &&
        !isGivenName(clean(run.words.front())) &&
        (run.words.size() == 1 || !known(head) || wordNet->isMainlyName(head))) {
      run.type = NameType::placeName;
    } else if (run.words.size() == 1 && isAllCaps(tokens[run.words.front()].text)) {
      run.type = NameType::organizationName;
    } else if (hasPersonEvidence(run)) {
      run.type = NameType::personalName;
    }
    // Otherwise a capitalised word says no more than that: a product, a file, a command or a
    // term ("Emacs", "Namespaces"), which is no person and is left untagged.
  }

  // "Henrietta and Louisa", "Abram, Nahor, and Haran": a name joined by "and", "or" or a comma to a
  // person's, with no kind of its own and no ordinary or code word in it, is a person's too.
  const auto joined = [&](const NameRun& left, const NameRun& right) {
    bool comma = false;
    bool conjunction = false;
    for (qsizetype k = left.words.back() + 1; k < right.words.front(); ++k) {
      if (inlineSpace(k)) continue;
      if (tokens[k].text == u"," && !comma && !conjunction) {
        comma = true;
      } else if ((tokens[k].text == u"and" || tokens[k].text == u"or") && !conjunction) {
        conjunction = true;
      } else {
        return false;
      }
    }
    return comma || conjunction;
  };
  // "of Uppercross and Anne", "at Taunton or Bath": after "of" or a word of place, a place.
  const auto couldBeSomeone = [&](const NameRun& run) {
    const qsizetype before = wordBefore(run);
    const QString word = before >= 0 ? tokens[before].text.toLower() : QString();
    if (word == u"of" || word == u"from" || placePrepositions().contains(word)) return false;
    return !run.type && run.words.size() <= 3 && wordNet &&
           std::all_of(run.words.begin(), run.words.end(), [&](qsizetype k) {
             const QString word = clean(k);
             return isConnector(k) || (!isAllCaps(word) && (!known(word) || wordNet->isMainlyName(word)));
           });
  };
  for (bool grown = true; grown;) {
    grown = false;
    for (qsizetype r = 0; r < runs.size(); ++r) {
      if (!couldBeSomeone(runs[r])) continue;
      const bool besidePerson =
          (r > 0 && runs[r - 1].type == NameType::personalName && joined(runs[r - 1], runs[r])) ||
          (r + 1 < runs.size() && runs[r + 1].type == NameType::personalName && joined(runs[r], runs[r + 1]));
      if (besidePerson) runs[r].type = NameType::personalName;
      grown = grown || besidePerson;
    }
  }

  QList<NamedSpan> result;
  for (const NameRun& run : runs) {
    if (!run.type) continue;
    // "Python 2.0": a program, not someone, whatever else it is named after.
    if (*run.type == NameType::personalName && things.contains(spanText(run))) continue;
    const QString name = spanText(run);
    result.append(NamedSpan{TextRange{tokens[run.words.front()].range.start, name.size()}, name, *run.type});
  }
  return result;
}

bool NameTagger::isPersonTitle(const QString& word) { return personTitles().contains(word); }

QSet<QString> NameTagger::thingsNamedIn(const QString& text) {
  static const QRegularExpression versioned(
      QStringLiteral("\\b(\\p{Lu}[\\p{L}\\p{N}]*) (\\d{1,3}(?:\\.\\d+)*)(?![\\d:\\-\u2013])"),
      QRegularExpression::UseUnicodePropertiesOption);
  QSet<QString> found;
  for (auto match = versioned.globalMatch(text); match.hasNext();) found.insert(match.next().captured(1));
  return found;
}

namespace {

// Calls `visit` with the start and end of every word of `text` that has a capital after lower-case
// letters ("SourceForge", "MaxIter"), in text order: a scan, since every page of a long manual asks.
template <typename Visit>
void forEachInnerCapitalWord(const QString& text, Visit visit) {
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size;) {
    if (!text[i].isLetter()) {
      ++i;
      continue;
    }
    qsizetype end = i + 1;
    while (end < size && text[end].isLetter()) ++end;
    if (text[i].isUpper() && end - i >= 3 && text[i + 1].isLower()) {
      qsizetype k = i + 1;
      while (k < end && text[k].isLower()) ++k;
      if (k < end) visit(i, end);
    }
    i = end;
  }
}

// The letters of `text` that end right before `end`.
QStringView wordEndingAt(const QString& text, qsizetype end) {
  qsizetype start = end;
  while (start > 0 && text[start - 1].isLetter()) --start;
  return QStringView(text).sliced(start, end - start);
}

}  // namespace

QSet<QString> NameTagger::actingFirmsIn(const QString& text) {
  static const QSet<QString> doneBy =
      nameSetOf({"provided", "hosted", "developed", "maintained", "published", "sponsored", "funded", "run", "owned",
                 "operated", "acquired", "released", "offered", "supplied", "founded", "available"});
  static const QSet<QString> acts =
      nameSetOf({"sends", "sent", "provides", "hosts", "hosted", "offers", "announced", "acquired", "bought",
                 "launched", "publishes", "sponsors", "funds", "employs", "hired"});
  QSet<QString> found;
  forEachInnerCapitalWord(text, [&](qsizetype start, qsizetype end) {
    const QString word = text.mid(start, end - start);
    if (!isInnerCapitalWord(word)) return;
    // "made available by SourceForge", "hosted by GitHub".
    if (start >= 4 && QStringView(text).sliced(start - 4, 4) == u" by ") {
      const QStringView participle = wordEndingAt(text, start - 4);
      const bool madeAvailable =
          participle == u"available" && QStringView(text).first(start - 4 - participle.size()).endsWith(u"made ");
      if (doneBy.contains(participle.toString()) && (participle != u"available" || madeAvailable)) {
        found.insert(word);
        return;
      }
    }
    // "SourceForge sends".
    if (end < text.size() && text[end] == u' ') {
      qsizetype verbEnd = end + 1;
      while (verbEnd < text.size() && text[verbEnd].isLetter()) ++verbEnd;
      if (acts.contains(text.mid(end + 1, verbEnd - end - 1))) found.insert(word);
    }
  });
  return found;
}

QSet<QString> NameTagger::codeWordsIn(const QString& text) {
  static constexpr std::u16string_view opening = u"\"'\u201C\u2018([{=./_\\";
  static constexpr std::u16string_view closing = u"\"\u201D([{=/_";
  QSet<QString> found;
  forEachInnerCapitalWord(text, [&](qsizetype start, qsizetype end) {
    const bool before = start > 0 && opening.find(text[start - 1].unicode()) != std::u16string_view::npos;
    const QChar next = end < text.size() ? text[end] : QChar();
    // "MaxIter'", but not "SourceForge's services".
    const bool quoteAfter =
        (next == u'\'' || next == u'\u2019') && !(end + 1 < text.size() && text[end + 1] == u's' &&
                                                  (end + 2 >= text.size() || !text[end + 2].isLetterOrNumber()));
    const bool after = !next.isNull() && (closing.find(next.unicode()) != std::u16string_view::npos || quoteAfter);
    if (before || after) found.insert(text.mid(start, end - start));
  });
  return found;
}

QList<TaggedToken> NameTagger::tag(const QString& text, TagOptions options) const {
  QList<TaggedToken> tokens = lexical_.tag(text);
  const QList<NamedSpan> spans = names(text, tokens);

  QList<TaggedToken> result;
  result.reserve(tokens.size());
  qsizetype s = 0;
  for (qsizetype i = 0; i < tokens.size(); ++i) {
    while (s < spans.size() && spans[s].range.end() <= tokens[i].range.start) ++s;
    const bool inside = s < spans.size() && tokens[i].range.start >= spans[s].range.start;
    if (inside && options.joinNames) {
      result.append(TaggedToken{spans[s].range, spans[s].text, LexicalClass::noun, spans[s].type, spans[s].text});
      while (i + 1 < tokens.size() && tokens[i + 1].range.start < spans[s].range.end()) ++i;
      continue;
    }
    if (inside && tokens[i].isWord()) tokens[i].nameType = spans[s].type;
    result.append(tokens[i]);
  }

  LexicalTagger::omit(result, options);
  return result;
}
