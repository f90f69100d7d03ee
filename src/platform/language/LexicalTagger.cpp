/*
 * Splits text into tokens and gives each a lexical class, and each word a lemma, using fixed word
 * lists, WordNet, word endings and rules about neighbouring words. tag() first gathers what is
 * known of each word on its own, then walks left to right carrying the previous word and its
 * class, and then revisits "to". Unwanted tokens are dropped last, because the earlier steps read
 * neighbours by position. segment() is the cheaper path: it needs no WordNet and gives no lemmas.
 * The word lists are built on first use and only read afterwards.
 */
#include "platform/language/LexicalTagger.h"

#include "platform/language/Words.h"

#include <QHash>
#include <QSet>

#include <bit>

namespace {

using WordList = std::initializer_list<const char*>;

QSet<QString> lexicalSetOf(WordList words) {
  QSet<QString> result;
  for (const char* word : words) result.insert(QString::fromLatin1(word));
  return result;
}

// Keys must be lower case, since lookups use lowered words. insert() replaces, so a word put in
// two lists would keep the class of the later one.
const QHash<QString, LexicalClass>& closedClasses() {
  static const QHash<QString, LexicalClass> table = [] {
    QHash<QString, LexicalClass> result;
    auto add = [&](LexicalClass lexicalClass, WordList words) {
      for (const char* word : words) result.insert(QString::fromLatin1(word), lexicalClass);
    };
    add(LexicalClass::determiner,
        {"a", "an", "the", "this", "that", "these", "those", "each", "every", "either", "neither", "some", "any", "no",
         "all", "both", "another", "such", "what", "which", "whatever", "whichever", "my", "your", "his", "its", "our",
         "their", "whose", "many", "much", "few", "several",
         // Older English, as old books and translations have it.
         "thy", "thine"});
    add(LexicalClass::pronoun,
        {"i",          "me",         "you",     "he",       "him",       "she",     "her",     "it",       "we",
         "us",         "they",       "them",    "myself",   "yourself",  "himself", "herself", "itself",   "ourselves",
         "yourselves", "themselves", "mine",    "yours",    "hers",      "ours",    "theirs",  "who",      "whom",
         "whoever",    "whomever",   "someone", "somebody", "something", "anyone",  "anybody", "anything", "everyone",
         "everybody",  "everything", "nobody",  "nothing",  "there",     "thou",    "thee",    "ye",       "thyself"});
    add(LexicalClass::preposition,
        {"of",         "in",      "on",      "at",      "by",     "for",     "with",   "about",   "against", "between",
         "into",       "through", "during",  "before",  "after",  "above",   "below",  "from",    "up",      "down",
         "over",       "under",   "across",  "along",   "among",  "amongst", "around", "behind",  "beyond",  "beneath",
         "beside",     "besides", "despite", "except",  "inside", "outside", "near",   "off",     "onto",    "out",
         "per",        "since",   "toward",  "towards", "upon",   "via",     "within", "without", "like",    "unlike",
         "throughout", "amid",    "past",    "to",      "unto"});
    add(LexicalClass::conjunction,
        {"and",    "or",      "but", "nor",  "yet",   "because", "although", "though",   "while",    "whereas",  "if",
         "unless", "whether", "as",  "than", "until", "till",    "lest",     "whenever", "wherever", "wherefore"});
    add(LexicalClass::adverb, {"where", "when", "why", "how", "here", "not", "very", "whither", "whence", "hither",
                               "thither", "wherein", "whereby", "verily", "yea", "nay"});
    add(LexicalClass::interjection, {"oh", "ah", "aha", "wow", "hey", "hello", "hi", "alas", "oops", "ouch", "hmm",
                                     "hurray", "hooray", "bye", "goodbye", "yes", "okay", "ok", "lo"});
    add(LexicalClass::number,
        {"zero",     "one",      "two",      "three",   "four",     "five",     "six",     "seven",   "eight",
         "nine",     "ten",      "eleven",   "twelve",  "thirteen", "fourteen", "fifteen", "sixteen", "seventeen",
         "eighteen", "nineteen", "twenty",   "thirty",  "forty",    "fifty",    "sixty",   "seventy", "eighty",
         "ninety",   "hundred",  "thousand", "million", "billion",  "trillion", "dozen"});
    return result;
  }();
  return table;
}

// Auxiliary and modal verbs, with their lemmas.
const QHash<QString, QString>& auxiliaries() {
  static const QHash<QString, QString> table = [] {
    QHash<QString, QString> result;
    for (const char* form : {"be", "am", "is", "are", "was", "were", "been", "being"}) {
      result.insert(QString::fromLatin1(form), QStringLiteral("be"));
    }
    for (const char* form : {"have", "has", "had", "having"}) {
      result.insert(QString::fromLatin1(form), QStringLiteral("have"));
    }
    for (const char* form : {"hath", "hast"}) result.insert(QString::fromLatin1(form), QStringLiteral("have"));
    for (const char* form : {"do", "does", "did", "doth", "dost"}) {
      result.insert(QString::fromLatin1(form), QStringLiteral("do"));
    }
    result.insert(QStringLiteral("shalt"), QStringLiteral("shall"));
    result.insert(QStringLiteral("canst"), QStringLiteral("can"));
    // Each of these is its own lemma, so "would" stays "would" and is not reduced to "will".
    for (const char* form : {"will", "would", "shall", "should", "can", "could", "may", "might", "must"}) {
      result.insert(QString::fromLatin1(form), QString::fromLatin1(form));
    }
    // Cutting the three characters "n't" from "can't", "won't" and "shan't" leaves "ca", "wo" and
    // "sha". These entries turn those stumps back into real lemmas.
    result.insert(QStringLiteral("ca"), QStringLiteral("can"));   // can't
    result.insert(QStringLiteral("wo"), QStringLiteral("will"));  // won't
    result.insert(QStringLiteral("sha"), QStringLiteral("shall"));
    return result;
  }();
  return table;
}

bool isSubjectPronoun(const QString& word) {
  static const QSet<QString> words = lexicalSetOf({"i", "you", "he", "she", "it", "we", "they", "who"});
  return words.contains(word);
}

// Modals that are also nouns after a determiner ("a can", "a must").
bool isNounlikeModal(const QString& word) {
  static const QSet<QString> words = lexicalSetOf({"can", "will", "may", "must", "might"});
  return words.contains(word);
}

// Classes outside the four open ones fall to noun, so callers pass an open class when the answer
// matters.
PartOfSpeech posOf(LexicalClass lexicalClass) {
  switch (lexicalClass) {
    case LexicalClass::verb: return PartOfSpeech::verb;
    case LexicalClass::adjective: return PartOfSpeech::adjective;
    case LexicalClass::adverb: return PartOfSpeech::adverb;
    default: return PartOfSpeech::noun;
  }
}

LexicalClass classOf(PartOfSpeech pos) {
  switch (pos) {
    case PartOfSpeech::verb: return LexicalClass::verb;
    case PartOfSpeech::adjective: return LexicalClass::adjective;
    case PartOfSpeech::adverb: return LexicalClass::adverb;
    case PartOfSpeech::noun: break;
  }
  return LexicalClass::noun;
}

// minimumStem is the number of letters that must remain before the suffix. With 2, "sing" does not
// count as ending in "ing", because only "s" would be left.
bool endsWithAny(const QString& word, WordList suffixes, qsizetype minimumStem = 2) {
  for (const char* suffix : suffixes) {
    const QLatin1String s(suffix);
    if (word.size() >= s.size() + minimumStem && word.endsWith(s)) return true;
  }
  return false;
}

// The class an unknown word most likely has, from its ending.
LexicalClass classBySuffix(const QString& word) {
  if (endsWithAny(word, {"ly"}, 3)) return LexicalClass::adverb;
  // Nouns are tried before adjectives because the endings overlap: "shipment" must match "ment"
  // here before "ent" below can make it an adjective.
  if (endsWithAny(word, {"tion", "sion", "ment", "ness", "ity", "ism", "ist", "ance", "ence", "ship", "hood", "dom",
                         "ology", "ure", "age", "cy", "er", "or"})) {
    return LexicalClass::noun;
  }
  if (endsWithAny(word,
                  {"ous", "ful", "less", "able", "ible", "ive", "ical", "ic", "al", "ish", "ary", "ant", "ent"})) {
    return LexicalClass::adjective;
  }
  if (endsWithAny(word, {"ize", "ise", "ify", "ate", "ing", "ed"})) return LexicalClass::verb;
  return LexicalClass::noun;
}

// A rough base form for words WordNet cannot help with.
QString lemmaBySuffix(const QString& word, LexicalClass lexicalClass) {
  // Gives the word with suffix replaced by ending, or nothing when the suffix is absent or too
  // little would remain.
  auto stripped = [&](const char* suffix, const char* ending, qsizetype minimumStem) -> std::optional<QString> {
    const QLatin1String s(suffix);
    if (word.size() >= s.size() + minimumStem && word.endsWith(s))
      return word.chopped(s.size()) + QLatin1String(ending);
    return std::nullopt;
  };
  if (lexicalClass == LexicalClass::noun) {
    // The first rule that applies wins, and the plain "s" rule below comes last. "ponies" gives
    // "pony" and "boxes" gives "box"; "ties" is too short for the "ies" rule, so it loses only its
    // "s" and gives "tie".
    for (auto rule : {stripped("ies", "y", 2), stripped("sses", "ss", 1), stripped("ches", "ch", 1),
                      stripped("shes", "sh", 1), stripped("xes", "x", 1)}) {
      if (rule) return *rule;
    }
    // Endings in "ss", "us" and "is" are usually singular, so "glass", "cactus" and "analysis" are
    // kept whole.
    if (word.size() > 3 && word.endsWith(u's') && !word.endsWith(QLatin1String("ss")) &&
        !word.endsWith(QLatin1String("us")) && !word.endsWith(QLatin1String("is"))) {
      return word.chopped(1);
    }
  } else if (lexicalClass == LexicalClass::verb) {
    for (auto rule :
         {stripped("ies", "y", 2), stripped("ied", "y", 2), stripped("ing", "", 3), stripped("ed", "", 3)}) {
      if (rule) return *rule;
    }
    if (word.size() > 3 && word.endsWith(u's') && !word.endsWith(QLatin1String("ss"))) return word.chopped(1);
  } else if (lexicalClass == LexicalClass::adjective) {
    // The "i" forms come first: "happiest" becomes "happy" through "iest", where "est" alone would
    // leave "happi".
    for (auto rule :
         {stripped("iest", "y", 2), stripped("ier", "y", 2), stripped("est", "", 3), stripped("er", "", 3)}) {
      if (rule) return *rule;
    }
  }
  return word;
}

bool isSentenceTerminator(QChar c) {
  return c == u'.' || c == u'!' || c == u'?' || c == u'\u2026' || c == u'\u203C' || c == u'\u2047' || c == u'\u2048' ||
         c == u'\u2049' || c == u'\u3002';
}

bool isHyphen(QChar c) { return c == u'-' || c == u'\u2010' || c == u'\u2011'; }

bool isDash(QChar c) {
  return c == u'-' || c == u'\u2012' || c == u'\u2013' || c == u'\u2014' || c == u'\u2015' || c == u'\u2212';
}

// Judges a token by its first character, so the text must not be empty. The order of the tests
// matters, because "-" is both a hyphen and a dash: between two words, as in "well-known", it is a
// joiner, while with spaces around it or doubled it is a dash.
LexicalClass classOfPunctuation(const QList<WordToken>& tokens, qsizetype i) {
  const QString& text = tokens[i].text;
  const QChar c = text.front();
  auto wordAt = [&](qsizetype k) { return k >= 0 && k < tokens.size() && tokens[k].isWord(); };
  if (isSentenceTerminator(c)) return LexicalClass::sentenceTerminator;
  if (isHyphen(c) && text.size() == 1 && wordAt(i - 1) && wordAt(i + 1)) return LexicalClass::wordJoiner;
  if (isDash(c)) return LexicalClass::dash;
  switch (c.unicode()) {
    case u'(':
    case u'[':
    case u'{': return LexicalClass::openParenthesis;
    case u')':
    case u']':
    case u'}': return LexicalClass::closeParenthesis;
    case u'\u201C':
    case u'\u2018':
    case u'\u00AB':
    case u'\u2039':
    case u'\u201E': return LexicalClass::openQuote;
    case u'\u201D':
    case u'\u2019':
    case u'\u00BB':
    case u'\u203A': return LexicalClass::closeQuote;
    case u'"':
    case u'\'': {
      // A straight quote opens after white space, an opening bracket or at the start.
      const bool opens = i == 0 || tokens[i - 1].kind == TokenKind::whitespace || tokens[i - 1].text.endsWith(u'(') ||
                         tokens[i - 1].text.endsWith(u'[');
      return opens ? LexicalClass::openQuote : LexicalClass::closeQuote;
    }
    default: return LexicalClass::otherPunctuation;
  }
}

LexicalClass classOfWhitespace(const QString& text) {
  // A single line feed is ordinary white space; a blank line, which has two, ends the paragraph.
  // The search for a verb after "to" in tag() stops at a paragraph break.
  if (text.count(u'\n') >= 2 || text.contains(u'\u2029')) return LexicalClass::paragraphBreak;
  return LexicalClass::otherWhitespace;
}

// Digits, or a number word ("seven", "Twelve's"), as factsOf() decides them.
bool isNumberWord(const QString& word) {
  // Must normalise words the way factsOf() does, or segment() and tag() would disagree on numbers.
  // "Twelve's" is lowered, cut at the apostrophe to "twelve" and found in the number list.
  QString lower = word.toLower().replace(u'\u2019', u'\'');
  const qsizetype apostrophe = lower.indexOf(u'\'');
  if (apostrophe > 0 && !lower.endsWith(QLatin1String("n't"))) lower.truncate(apostrophe);
  if (!lower.isEmpty() && lower.front().isDigit()) return true;
  return LexicalTagger::closedClassOf(lower) == LexicalClass::number;
}

bool hasLetter(const QString& text) {
  for (QChar c : text) {
    if (c.isLetter()) return true;
  }
  return false;
}

}  // namespace

// What is known of a word without its context. Either fixed holds the class, or parts has at least
// one bit set and tag() chooses among them. Bits and counts are indexed by the value of
// PartOfSpeech, and the code relies on noun being 0 and verb being 1.
struct LexicalTagger::WordFacts {
  QString lower;   // the word in lower case, straight apostrophes
  QString lookup;  // what is looked up: the word without a clitic ("curie" for "Curie's")
  // Set when the word lists or the spelling settle the class. parts is then 0, except for modals
  // that can also be nouns.
  std::optional<LexicalClass> fixed;
  // Left empty for tokens without letters; readers then use lower instead.
  QString fixedLemma;
  quint8 parts = 0;  // PartOfSpeech bits the word can have
  // WordNet's tagged count of the base form for each part of speech, used to break ties. It stays
  // 0 for parts the word cannot have and for guessed words.
  std::array<quint32, 4> counts{};
  bool guessed = false;  // the class came from the ending, not from WordNet

  bool can(PartOfSpeech pos) const { return parts & (1 << static_cast<int>(pos)); }
};

LexicalTagger::LexicalTagger() : LexicalTagger(WordNet::shared()) {}

// A null WordNet is accepted: classes and lemmas then come from the word lists and the endings.
LexicalTagger::LexicalTagger(std::shared_ptr<const WordNet> wordNet) : wordNet_(std::move(wordNet)) {}

// Expects a lower-case word without a clitic, as it does no normalising itself. Auxiliaries are
// looked up first and count as verbs.
std::optional<LexicalClass> LexicalTagger::closedClassOf(QStringView lowerWord) {
  const QString word = lowerWord.toString();
  if (auxiliaries().contains(word)) return LexicalClass::verb;
  if (const auto found = closedClasses().constFind(word); found != closedClasses().cend()) return *found;
  return std::nullopt;
}

// Runs from the most certain evidence to the least: negated auxiliaries, digits, auxiliaries,
// closed classes, tokens without letters, WordNet, and last the ending. Each early return leaves
// fixed set, so WordNet is asked only about words that nothing before it settled.
LexicalTagger::WordFacts LexicalTagger::factsOf(QStringView word) const {
  WordFacts facts;
  facts.lower = word.toString().toLower().replace(u'\u2019', u'\'');
  facts.lookup = facts.lower;
  const qsizetype apostrophe = facts.lower.indexOf(u'\'');
  // Must come before the cut at the apostrophe, which would turn "don't" into "don". Here "don't"
  // leaves "do", and "can't" leaves "ca", which the table maps to "can".
  if (facts.lower.endsWith(QLatin1String("n't")) && facts.lower.size() > 3) {
    const QString stem = facts.lower.chopped(3);
    facts.fixed = LexicalClass::verb;
    facts.fixedLemma = auxiliaries().value(stem, stem);
    return facts;
  }
  // Cuts "curie's" to "curie" and "they'll" to "they". An apostrophe in first place is kept, since
  // cutting there would leave nothing to look up.
  if (apostrophe > 0) facts.lookup = facts.lower.left(apostrophe);

  // One leading digit is enough, so "1990s" is a number, and its lemma is the whole lowered word.
  if (!facts.lookup.isEmpty() && facts.lookup.front().isDigit()) {
    facts.fixed = LexicalClass::number;
    facts.fixedLemma = facts.lower;
    return facts;
  }
  if (const auto aux = auxiliaries().constFind(facts.lookup); aux != auxiliaries().cend()) {
    facts.fixed = LexicalClass::verb;
    facts.fixedLemma = *aux;
    // The value 1 is the noun bit. It lets tag() read "can" as a noun after "the", while "should"
    // gets 0 and stays a verb.
    facts.parts = isNounlikeModal(facts.lookup) ? quint8(1) : quint8(0);
    return facts;
  }
  if (const auto closed = closedClasses().constFind(facts.lookup); closed != closedClasses().cend()) {
    facts.fixed = *closed;
    facts.fixedLemma = facts.lookup;
    return facts;
  }
  if (!hasLetter(facts.lookup)) {
    facts.fixed = LexicalClass::otherWord;
    return facts;
  }
  if (wordNet_) {
    for (int p = 0; p < 4; ++p) {
      const auto pos = static_cast<PartOfSpeech>(p);
      // The count is taken for the base form, so "studies" is weighed with the figures for
      // "study".
      if (const auto base = wordNet_->baseForm(facts.lookup, pos)) {
        facts.parts |= quint8(1 << p);
        facts.counts[p] = wordNet_->taggedCount(*base, pos);
      }
    }
  }
  // Reached when there is no WordNet or it has no base form for the word. Exactly one bit gets
  // set, so tag() takes the guess without consulting the context.
  if (facts.parts == 0) {
    facts.guessed = true;
    facts.parts = quint8(1 << static_cast<int>(posOf(classBySuffix(facts.lookup))));
  }
  return facts;
}

QList<TaggedToken> LexicalTagger::tag(const QString& text, TagOptions options) const {
  const QList<WordToken> tokens = Words::tokens(text);
  // Runs parallel to tokens, with an empty entry for each token that is not a word.
  QList<std::optional<WordFacts>> facts(tokens.size());
  QHash<QString, WordFacts> known;  // a page repeats its words; look each up once
  for (qsizetype i = 0; i < tokens.size(); ++i) {
    if (!tokens[i].isWord()) continue;
    auto found = known.constFind(tokens[i].text);
    if (found == known.cend()) found = known.insert(tokens[i].text, factsOf(tokens[i].text));
    // A copy, because a later insert into known may rehash it and invalidate references to its
    // entries.
    facts[i] = *found;
  }

  // The next word, when only white space separates it from token i.
  auto nextWord = [&](qsizetype i) -> const WordFacts* {
    // Punctuation ends the search with null, so a rule about the following word never reaches
    // across a comma or full stop. The pointer refers into facts, which no longer changes at this
    // point.
    for (qsizetype k = i + 1; k < tokens.size(); ++k) {
      if (tokens[k].kind == TokenKind::whitespace) continue;
      return facts[k] ? &*facts[k] : nullptr;
    }
    return nullptr;
  };

  QList<TaggedToken> result;
  result.reserve(tokens.size());
  // The class of the previous word; white space stands for none (after punctuation or at the start).
  LexicalClass previousClass = LexicalClass::otherWhitespace;
  QString previousWord;
  for (qsizetype i = 0; i < tokens.size(); ++i) {
    const WordToken& token = tokens[i];
    TaggedToken tagged{token.range, token.text, std::nullopt, std::nullopt, QString()};
    if (token.kind == TokenKind::whitespace) {
      tagged.lexicalClass = classOfWhitespace(token.text);
    } else if (!token.isWord()) {
      tagged.lexicalClass = classOfPunctuation(tokens, i);
      // Punctuation cuts off the context, but a joiner does not: in "well-known" the second part
      // still sees the class of the first. White space also leaves the context as it was.
      if (tagged.lexicalClass != LexicalClass::wordJoiner) {
        previousClass = LexicalClass::otherWhitespace;
        previousWord.clear();
      }
    } else {
      const WordFacts& word = *facts[i];
      LexicalClass chosen = LexicalClass::noun;
      // Places where a noun or adjective is expected. "to" is left out because it may start an
      // infinitive and has its own rule below. "her" is listed as a pronoun but also stands before
      // nouns, as in "her study", so it is tested by name.
      const bool nominalContext =
          (previousClass == LexicalClass::determiner || previousClass == LexicalClass::adjective ||
           previousClass == LexicalClass::number ||
           (previousClass == LexicalClass::preposition && previousWord != u"to") || previousWord == u"her");
      if (token.kind == TokenKind::number) {
        chosen = LexicalClass::number;
      } else if (word.fixed) {
        chosen = *word.fixed;
        // Only modals with the noun bit can change here: "the can" becomes a noun, while "they
        // can" remains a verb.
        if (chosen == LexicalClass::verb && word.parts && nominalContext) chosen = LexicalClass::noun;
      } else {
        quint8 parts = word.parts;
        auto has = [&](PartOfSpeech pos) { return parts & (1 << static_cast<int>(pos)); };
        std::optional<PartOfSpeech> pick;
        // With a single candidate there is nothing to weigh, so the context rules below are for
        // words with two or more.
        if (std::popcount(parts) == 1) {
          for (int p = 0; p < 4; ++p) {
            if (parts & (1 << p)) pick = static_cast<PartOfSpeech>(p);
          }
        } else if (i + 2 < tokens.size() && tokens[i + 1].text.size() == 1 && isHyphen(tokens[i + 1].text.front()) &&
                   tokens[i + 2].isWord() && (has(PartOfSpeech::adjective) || has(PartOfSpeech::adverb))) {
          // The first part of a compound modifier: "well-known", "long-term".
          pick = has(PartOfSpeech::adjective) ? PartOfSpeech::adjective : PartOfSpeech::adverb;
        } else if (nominalContext && (has(PartOfSpeech::noun) || has(PartOfSpeech::adjective))) {
          // After "the", "three", "large", "of": a noun, or an adjective before a noun.
          const WordFacts* next = nextWord(i);
          // Words with a fixed class do not count as nouns here. For a word that can be both, "the
          // light house" makes "light" an adjective because "house" can be a noun, while in "the
          // light is" or "the light." it stays a noun.
          const bool nounFollows = next && !next->fixed && next->can(PartOfSpeech::noun);
          if (has(PartOfSpeech::adjective) && (nounFollows || !has(PartOfSpeech::noun))) {
            pick = PartOfSpeech::adjective;
          } else {
            pick = PartOfSpeech::noun;
          }
        } else if (has(PartOfSpeech::verb) &&
                   ((previousClass == LexicalClass::pronoun && isSubjectPronoun(previousWord)) ||
                    (previousClass == LexicalClass::verb && auxiliaries().value(previousWord) != u"be" &&
                     auxiliaries().contains(previousWord)))) {
          // The previous word must have been tagged as a verb as well as be an auxiliary, so "can"
          // read as a noun in "the can" does not force a verb. Forms of "be" are kept out because
          // a participle or adjective tends to follow them, which a later branch handles.
          pick = PartOfSpeech::verb;  // "they study", "can run", "did study"
        } else if (has(PartOfSpeech::verb) && previousWord == u"to") {
          // "to study the …" but "went to school."
          const WordFacts* next = nextWord(i);
          // A determiner, pronoun or similar listed word right after suggests an object, and so a
          // verb before it. Verbs and conjunctions are excluded, since they can just as well
          // follow a noun: "to school and", "to school is".
          const bool objectFollows =
              next && next->fixed && *next->fixed != LexicalClass::verb && *next->fixed != LexicalClass::conjunction;
          // Without an object the counts decide, and a tie goes to the verb. With 5 for the verb
          // and 9 for the noun, the word becomes a noun.
          if (!has(PartOfSpeech::noun) || objectFollows || word.counts[1] >= word.counts[0]) {
            pick = PartOfSpeech::verb;
          } else {
            pick = PartOfSpeech::noun;
          }
        } else if (auxiliaries().value(previousWord) == u"be" &&
                   (has(PartOfSpeech::adjective) || has(PartOfSpeech::verb))) {
          // "is important", "was appointed"
          const bool participle = word.lookup.endsWith(QLatin1String("ed")) ||
                                  word.lookup.endsWith(QLatin1String("en")) ||
                                  word.lookup.endsWith(QLatin1String("ing"));
          // Where both are possible the ending decides: "was appointed" gives a verb through "ed",
          // while "is clear" gives an adjective. A word that cannot be an adjective is a verb
          // whatever its ending.
          pick = has(PartOfSpeech::verb) && (participle || !has(PartOfSpeech::adjective)) ? PartOfSpeech::verb
                                                                                          : PartOfSpeech::adjective;
        } else if (has(PartOfSpeech::adverb) && word.lookup.endsWith(QLatin1String("ly"))) {
          pick = PartOfSpeech::adverb;
        }
        // No rule applied, so the most frequent use wins.
        if (!pick) {
          quint32 best = 0;
          for (int p = 0; p < 4; ++p) {
            const auto pos = static_cast<PartOfSpeech>(p);
            // The first possible part is taken even at count 0, and a later one must beat it
            // strictly. Counts of 4 for noun and 9 for verb give verb; all zeros give the earliest
            // possible part.
            if (has(pos) && (!pick || word.counts[p] > best)) {
              pick = pos;
              best = word.counts[p];
            }
          }
        }
        chosen = classOf(pick.value_or(PartOfSpeech::noun));
      }
      tagged.lexicalClass = chosen;
      // The stored lemma fits only while the fixed class was kept. A modal turned into a noun goes
      // through lemma() instead.
      if (word.fixed && chosen == *word.fixed) {
        tagged.lemma = word.fixedLemma.isEmpty() ? word.lower : word.fixedLemma;
      } else if (chosen == LexicalClass::number) {
        tagged.lemma = word.lower;
      } else {
        tagged.lemma = lemma(word.lookup, chosen);
      }
      previousClass = chosen;
      // The form without its clitic is remembered, so after "they'll" the next word sees the
      // subject pronoun "they".
      previousWord = word.lookup;
    }
    result.append(std::move(tagged));
  }

  // "to" before a verb is the infinitive particle.
  for (qsizetype i = 0; i < result.size(); ++i) {
    // A separate pass, because the class of the following word is not yet known when "to" is first
    // reached. The first token after ordinary white space decides: "to study" read as a verb makes
    // a particle, while "to the" keeps the preposition.
    if (result[i].lemma != u"to") continue;
    for (qsizetype k = i + 1; k < result.size(); ++k) {
      if (result[k].lexicalClass == LexicalClass::otherWhitespace) continue;
      if (result[k].lexicalClass == LexicalClass::verb) result[i].lexicalClass = LexicalClass::particle;
      break;
    }
  }

  // Has to stay last: the quote, joiner and compound rules look at adjacent tokens, including the
  // white space and hyphens that may be dropped here.
  omit(result, options);
  return result;
}

// Classifies by form alone, sharing the punctuation and white space rules with tag(). Words that
// are not numbers all become otherWord, and every lemma stays empty.
QList<TaggedToken> LexicalTagger::segment(const QString& text) {
  const QList<WordToken> tokens = Words::tokens(text);
  QList<TaggedToken> result;
  result.reserve(tokens.size());
  for (qsizetype i = 0; i < tokens.size(); ++i) {
    const WordToken& token = tokens[i];
    TaggedToken tagged{token.range, token.text, std::nullopt, std::nullopt, QString()};
    if (token.kind == TokenKind::whitespace) {
      tagged.lexicalClass = classOfWhitespace(token.text);
    } else if (!token.isWord()) {
      tagged.lexicalClass = classOfPunctuation(tokens, i);
    } else if (token.kind == TokenKind::number || isNumberWord(token.text)) {
      tagged.lexicalClass = LexicalClass::number;
    } else {
      tagged.lexicalClass = LexicalClass::otherWord;
    }
    result.append(std::move(tagged));
  }
  return result;
}

void LexicalTagger::omit(QList<TaggedToken>& tokens, TagOptions options) {
  if (!options.omitPunctuation && !options.omitWhitespace) return;
  tokens.removeIf([&](const TaggedToken& token) {
    // Every token must already have a class, which both tag() and segment() ensure.
    const LexicalClass c = *token.lexicalClass;
    const bool whitespace = c == LexicalClass::otherWhitespace || c == LexicalClass::paragraphBreak;
    // White space is settled first because isPunctuationOrWhitespace() is true for it too.
    // Otherwise omitting punctuation alone would also remove the spaces.
    if (whitespace) return options.omitWhitespace;
    return options.omitPunctuation && isPunctuationOrWhitespace(c);
  });
}

// Does not strip clitics, so a caller passes "curie" and not "curie's". The auxiliary table is
// consulted before the class, so "was" gives "be" whatever class is given.
QString LexicalTagger::lemma(QStringView word, LexicalClass lexicalClass) const {
  QString lower = word.toString().toLower().replace(u'\u2019', u'\'');
  if (const auto aux = auxiliaries().constFind(lower); aux != auxiliaries().cend()) return *aux;
  // Closed-class words and numbers do not inflect here; the lowered word is its own lemma.
  if (!isOpenClass(lexicalClass)) return lower;
  if (wordNet_) {
    if (const auto base = wordNet_->baseForm(lower, posOf(lexicalClass))) return *base;
  }
  // Reached without WordNet, or when it has no base form under this class.
  return lemmaBySuffix(lower, lexicalClass);
}

// With no sentence to go by, takes the part of speech with the highest count, an equal count going
// to the earlier part as in tag(). The lemma is then looked up for that class.
QString LexicalTagger::lemma(QStringView word) const {
  const WordFacts facts = factsOf(word);
  if (facts.fixed) return facts.fixedLemma.isEmpty() ? facts.lower : facts.fixedLemma;
  int best = -1;
  for (int p = 0; p < 4; ++p) {
    if (facts.can(static_cast<PartOfSpeech>(p)) && (best < 0 || facts.counts[p] > facts.counts[best])) best = p;
  }
  // A word without a fixed class has at least one part, so best is set by now; the lower bound
  // keeps the cast in range and falls back to noun.
  return lemma(facts.lookup, classOf(static_cast<PartOfSpeech>(std::max(best, 0))));
}
