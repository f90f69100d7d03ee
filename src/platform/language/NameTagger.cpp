#include "platform/language/NameTagger.h"

#include "platform/language/Sentences.h"

#include <QHash>
#include <QSet>

#include <algorithm>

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
  static const QSet<QString> words = nameSetOf({"in", "near", "across", "throughout", "around"});
  return words;
}

// Common given names: a run that starts with one names a person ("Ian Murdock", "Sam").
const QSet<QString>& givenNames() {
  static const QSet<QString> words = nameSetOf(
      {"Aaron",    "Adam",     "Adrian",   "Alan",      "Albert",      "Alex",    "Alexander", "Alice",   "Amanda",
       "Amy",      "Andrew",   "Angela",   "Anna",      "Anne",        "Anthony", "Antonio",   "Barbara", "Ben",
       "Benjamin", "Bill",     "Bob",      "Brian",     "Bruce",       "Carl",    "Carlos",    "Carol",   "Catherine",
       "Charles",  "Charlie",  "Chris",    "Christian", "Christopher", "Claire",  "Colin",     "Daniel",  "Dave",
       "David",    "Dennis",   "Diana",    "Donald",    "Douglas",     "Edward",  "Elizabeth", "Emily",   "Emma",
       "Eric",     "Frank",    "Fred",     "Gary",      "George",      "Gerald",  "Greg",      "Gregory", "Hans",
       "Harry",    "Helen",    "Henry",    "Ian",       "Jack",        "James",   "Jan",       "Jane",    "Jason",
       "Jean",     "Jeff",     "Jennifer", "Jessica",   "Jim",         "Joe",     "Johan",     "John",    "Jonathan",
       "Jose",     "Joseph",   "Juan",     "Julia",     "Karen",       "Karl",    "Kate",      "Kevin",   "Klaus",
       "Laura",    "Lisa",     "Louis",    "Lucas",     "Luis",        "Marco",   "Maria",     "Marie",   "Mark",
       "Martin",   "Mary",     "Matt",     "Matthew",   "Michael",     "Michel",  "Mike",      "Nancy",   "Neil",
       "Nicholas", "Nick",     "Oliver",   "Patrick",   "Paul",        "Peter",   "Philip",    "Pierre",  "Rachel",
       "Ralph",    "Raymond",  "Richard",  "Rick",      "Robert",      "Roger",   "Ronald",    "Sam",     "Samuel",
       "Sarah",    "Scott",    "Sean",     "Simon",     "Sophie",      "Stefan",  "Stephen",   "Steve",   "Steven",
       "Susan",    "Thomas",   "Tim",      "Timothy",   "Tom",         "Tony",    "Victor",    "Vincent", "Walter",
       "William",  "Wolfgang", "Craig",    "Gordon",    "Kenneth",     "Jeremy",  "Joel",      "Keith",   "Larry",
       "Linda",    "Nathan",   "Norman",   "Pablo",     "Ruth",        "Stuart",  "Ted",       "Ulrich",  "Wayne"});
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
                 "is",          "had",       "has"});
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

bool isCapitalised(const TaggedToken& token) {
  return isWordToken(token) && token.text.front().isUpper() && token.text != u"I" &&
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

bool isAllCaps(const QString& word) {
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
  std::optional<NameType> type;
};

}  // namespace

NameTagger::NameTagger() = default;

NameTagger::NameTagger(std::shared_ptr<const WordNet> wordNet) : lexical_(std::move(wordNet)) {}

// Names need only the kinds of tokens, not their parts of speech.
QList<NamedSpan> NameTagger::names(const QString& text) const { return names(text, LexicalTagger::segment(text)); }

QList<NamedSpan> NameTagger::names(const QString& text, const QList<TaggedToken>& tokens) const {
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
          (personTitles().contains(tokens[last].text) || tokens[last].text.size() == 1)) {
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
    if (!wordNet) return false;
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

  // 2. Trim titles and ordinary sentence-initial words; drop what is left with no name in it.
  for (NameRun& run : runs) {
    while (!run.words.isEmpty() && personTitles().contains(tokens[run.words.front()].text)) {
      run.titled = true;
      run.atSentenceStart = false;
      run.words.removeFirst();
    }
    if (run.atSentenceStart && !run.words.isEmpty()) {
      const QString first = clean(run.words.front());
      // "Jan Ingenhousz": a rare word, or a noun only, before a word no dictionary knows.
      const bool leadsName = run.words.size() >= 2 && isCapitalised(tokens[run.words[1]]) &&
                             !LexicalTagger::closedClassOf(first.toLower()) &&
                             (rarelyOrdinary(first) || (onlyNoun(first) && !known(clean(run.words[1]))));
      const bool keep = (wordNet && wordNet->isMainlyName(first)) || midSentenceWords.contains(first) || leadsName ||
                        organizationWords().contains(first) || placeWords().contains(first) ||
                        (wordNet && !LexicalTagger::closedClassOf(first.toLower()) && !known(first));
      if (!keep) {
        run.words.removeFirst();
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
  // Words of longer or titled names ("Mr Green", "Adam Smith") stay names when they stand alone.
  QSet<QString> nameWords;
  for (const NameRun& run : runs) {
    if (run.words.size() < 2 && !run.titled) continue;
    for (qsizetype k : run.words) {
      const QString word = clean(k);
      if (!organizationWords().contains(word) && !trailingOrganizationWords().contains(word) &&
          !placeWords().contains(word)) {
        nameWords.insert(word);
      }
    }
  }
  for (NameRun& run : runs) {
    if (run.words.size() == 1 && !run.titled) {
      const QString word = clean(run.words.front());
      const bool ordinary = LexicalTagger::closedClassOf(word.toLower()) || calendarWords().contains(word) ||
                            companySuffixes().contains(word) ||
                            (known(word) && !nameWords.contains(word) && !wordNet->isMainlyName(word));
      if (ordinary) run.words.clear();
    }
  }
  runs.removeIf([](const NameRun& run) { return run.words.isEmpty(); });

  // 3. The kind, from the strongest evidence each run has.
  for (NameRun& run : runs) {
    if (run.titled) {
      run.type = NameType::personalName;
      continue;
    }
    if (wordNet) run.type = wordNet->nameType(spanText(run));
    if (run.type) continue;
    for (qsizetype k : run.words) {
      const QString word = tokens[k].text.endsWith(u'.') ? tokens[k].text.chopped(1) : clean(k);
      if (organizationWords().contains(word)) run.type = NameType::organizationName;
    }
    if (run.words.size() >= 2 && trailingOrganizationWords().contains(clean(run.words.back()))) {
      run.type = NameType::organizationName;
    }
    if (run.type) continue;
    for (qsizetype k : run.words) {
      if (placeWords().contains(clean(k))) run.type = NameType::placeName;
    }
    if (run.type || !wordNet) continue;
    // A word that names someone only now and then ("Day", "Head") says nothing of the name it ends.
    const auto mainlyNamed = [&](const QString& word) {
      return wordNet->isMainlyName(word) ? wordNet->nameType(word) : std::nullopt;
    };
    run.type = mainlyNamed(clean(run.words.back()));
    // The last word heads the name: "Livermore Solver" is a solver, whatever "Livermore" names.
    const QString head = clean(run.words.back());
    const bool ordinaryHead = run.words.size() >= 2 && known(head) && !wordNet->isMainlyName(head);
    if (!run.type && !ordinaryHead) run.type = mainlyNamed(clean(run.words.front()));
  }

  // What marks an undecided run as a person: a common given name leading it, a verb of speech or
  // action ("was" and "had" only after two words or more) right after it, or two or three words
  // in capitals and lower case ending in one that is no ordinary word ("Wichert Akkerman", not
  // "Emacs Speaks Statistics").
  auto hasPersonEvidence = [&](const NameRun& run) {
    if (givenNames().contains(clean(run.words.front()))) return true;
    // Ordinary words in title case name a role or a thing ("the Project Leader spoke").
    if (wordNet && std::all_of(run.words.begin(), run.words.end(), [&](qsizetype k) {
          return isConnector(k) || (known(clean(k)) && !wordNet->isMainlyName(clean(k)));
        })) {
      return false;
    }
    qsizetype after = run.words.back() + 1;
    while (after < n && !tokens[after].isWord() && tokens[after].lexicalClass == LexicalClass::otherWhitespace) {
      ++after;
    }
    if (after < n && tokens[after].isWord()) {
      const QString verb = tokens[after].text.toLower();
      const bool weak = verb == u"was" || verb == u"is" || verb == u"had" || verb == u"has";
      if (personVerbs().contains(verb) && (!weak || run.words.size() >= 2)) return true;
    }
    QList<qsizetype> words;
    for (qsizetype k : run.words) {
      if (!isConnector(k)) words.append(k);
    }
    if (!wordNet || words.size() < 2 || words.size() > 3) return false;
    if (std::any_of(words.begin(), words.end(), [&](qsizetype k) { return isAllCaps(clean(k)); })) return false;
    const QString surname = clean(words.back());
    return !known(surname) || (wordNet->isMainlyName(surname) && wordNet->nameType(surname) == NameType::personalName);
  };

  // 4. The rest follow the names already decided: a surname or a repeated name keeps its kind.
  QHash<QString, NameType> decided;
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
    if (run.type || decided.contains(spanText(run)) || afterPlacePreposition(run) || !hasPersonEvidence(run)) {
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
    for (qsizetype k : run.words) {
      const auto found = decided.constFind(clean(k));
      if (found != decided.cend() && *found == NameType::personalName) run.type = NameType::personalName;
    }
    if (run.type) continue;
    // A run of ordinary words in title case is a heading ("Modified Source Versions"), not a name.
    const bool ordinaryWords = wordNet && std::all_of(run.words.begin(), run.words.end(), [&](qsizetype k) {
                                 return isConnector(k) || LexicalTagger::closedClassOf(clean(k).toLower()) ||
                                        (known(clean(k)) && !wordNet->isMainlyName(clean(k)));
                               });
    if (ordinaryWords) continue;
    qsizetype before = run.words.front() - 1;
    while (before >= 0 && !tokens[before].isWord() && tokens[before].lexicalClass == LexicalClass::otherWhitespace) {
      --before;
    }
    if (before >= 0 && placePrepositions().contains(tokens[before].text.toLower())) {
      run.type = NameType::placeName;
    } else if (run.words.size() == 1 &&
               (isAllCaps(tokens[run.words.front()].text) || isInnerCapitalWord(clean(run.words.front())))) {
      run.type = NameType::organizationName;
    } else if (hasPersonEvidence(run)) {
      run.type = NameType::personalName;
    }
    // Otherwise a capitalised word says no more than that: a product, a file, a command or a
    // term ("Emacs", "Namespaces"), which is no person and is left untagged.
  }

  QList<NamedSpan> result;
  for (const NameRun& run : runs) {
    if (!run.type) continue;
    const QString name = spanText(run);
    result.append(NamedSpan{TextRange{tokens[run.words.front()].range.start, name.size()}, name, *run.type});
  }
  return result;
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
