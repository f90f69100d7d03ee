#include "xray/XRayIndex.h"

#include "base/SpaceTrim.h"
#include "documents/text/StudyText.h"
#include "platform/language/Characters.h"
#include "platform/language/LexicalTagger.h"
#include "platform/language/WordNet.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// What one name has gathered while the pages are read.
struct Accum {
  QString name;
  NameType tag = NameType::personalName;
  int introPage = 0;
  QString introPassage;
  QList<int> pages;  // ascending, since pages are read in order and a name counts once per page
  int frequency = 0;
};

constexpr qsizetype minimumEvidenceSentenceLength = 20;
constexpr qsizetype minimumNameLength = 3;
constexpr qsizetype maximumNameLength = 50;
constexpr qsizetype maximumNameWords = 4;
constexpr qsizetype sentencePassageLength = 300;
constexpr qsizetype pagePassageLength = 220;

// Words broken across lines are joined, then every run of white space becomes one space.
QString cleaned(QString text) {
  static const QRegularExpression brokenWord(QStringLiteral("(\\p{L})-\\s*\\n\\s*(\\p{L})"),
                                             QRegularExpression::UseUnicodePropertiesOption);
  text.replace(brokenWord, QStringLiteral("\\1\\2"));
  return text.simplified();
}

bool hasLowerCase(const QString& text) {
  for (uint c : QStringView(text).toUcs4()) {
    if (QChar::isLower(c)) return true;
  }
  return false;
}

bool startsUpperCase(const QString& text) {
  const QList<uint> codePoints = QStringView(text).left(2).toUcs4();
  return !codePoints.isEmpty() && QChar::isUpper(codePoints.front());
}

// The sentences of at least 20 characters, trimmed; lower-cased only when a new name asks.
class QualifyingSentences {
 public:
  QualifyingSentences(const QString& text, const XRayTagger& tagger) {
    for (const TextRange& range : tagger.sentences(text)) {
      const QString sentence = range.in(text).trimmed().toString();
      if (Characters::count(sentence) >= minimumEvidenceSentenceLength) sentences_.append(sentence);
    }
  }

  // The first sentence that contains the lower-cased name.
  const QString* containing(const QString& key) {
    if (lowered_.isEmpty()) {
      for (const QString& sentence : sentences_) lowered_.append(sentence.toLower());
    }
    for (qsizetype i = 0; i < sentences_.size(); ++i) {
      if (lowered_[i].contains(key)) return &sentences_[i];
    }
    return nullptr;
  }

 private:
  QStringList sentences_;
  QStringList lowered_;
};

// Hashes of the words a text writes in lower case: whether a document ever uses a word as an ordinary
// one ("lot", "gad"), for the words it capitalises as a name.
void addLowerCaseWords(const QString& text, std::unordered_set<size_t>& into) {
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size;) {
    if (!text[i].isLetter() || (i > 0 && text[i - 1].isLetter())) {
      ++i;
      continue;
    }
    qsizetype end = i;
    while (end < size && text[end].isLetter()) ++end;
    if (text[i].isLower()) into.insert(qHash(QStringView(text).sliced(i, end - i)));
    i = end;
  }
}

// What the first reading of the pages showed of the document's people: the words of every name of
// two words or more tagged as a person's, initials and particles left out, and the people named by
// one word on two pages or more (one page's evidence is too little to name someone on every page);
// such a word that is an ordinary word too ("Simeon",
// "Gad") but that the document never writes in lower case is only a name there.
// The places named by one word on two pages or more, more often than as someone or a group, are
// places.
KnownNames knownPeopleOf(const QList<QList<XRayNameToken>>& tokensByPage, const std::unordered_set<size_t>& lowerCase) {
  KnownNames known;
  QHash<QString, int> singlePages;
  QHash<QString, int> placePages;
  QHash<QString, int> groupPages;
  for (const QList<XRayNameToken>& tokens : tokensByPage) {
    QSet<QString> singlesHere;
    QSet<QString> placesHere;
    QSet<QString> groupsHere;
    for (const XRayNameToken& token : tokens) {
      if (!token.tag) continue;
      const bool oneWord =
          !token.text.contains(u' ') && token.text.size() > 2 &&
          std::all_of(token.text.begin(), token.text.end(), [](QChar c) { return c.isLetter() || c == u'-'; });
      if (token.tag != NameType::personalName) {
        if (oneWord) (token.tag == NameType::placeName ? placesHere : groupsHere).insert(token.text);
        continue;
      }
      QStringList words;
      bool acronym = false;
      for (const QString& word : token.text.split(u' ', Qt::SkipEmptyParts)) {
        if (word.endsWith(u'.')) continue;  // initials: "A.M.", "J."
        // A word of capitals, or with a capital or digit inside, names a thing ("GNU Hurd", "MxN").
        const bool shaped =
            std::all_of(word.begin() + 1, word.end(), [](QChar c) { return c.isLower() || !c.isLetterOrNumber(); });
        acronym = acronym || !shaped;
        if (word.size() > 2 && word.front().isUpper()) words << word;
      }
      if (acronym) continue;
      // One word of letters ("Louisa", not "I'm").
      if (words.size() == 1 && oneWord) singlesHere.insert(words.front());
      if (words.size() < 2) continue;
      known.firstNames.insert(words.front());
      for (const QString& word : words) known.words.insert(word);
    }
    for (const QString& word : std::as_const(singlesHere)) ++singlePages[word];
    for (const QString& word : std::as_const(placesHere)) ++placePages[word];
    for (const QString& word : std::as_const(groupsHere)) ++groupPages[word];
  }
  const std::shared_ptr<const WordNet> wordNet = WordNet::shared();
  const auto ordinary = [&wordNet](const QString& word) {
    if (!wordNet) return false;
    for (int p = 0; p < 4; ++p) {
      if (wordNet->baseForm(word, static_cast<PartOfSpeech>(p))) return true;
    }
    return false;
  };
  for (auto single = singlePages.cbegin(); single != singlePages.cend(); ++single) {
    const QString& word = single.key();
    if (*single < 2) continue;
    known.singleNames.insert(word);
    if (ordinary(word) && !lowerCase.contains(qHash(QStringView(word.toLower())))) known.onlyNames.insert(word);
  }
  for (auto place = placePages.cbegin(); place != placePages.cend(); ++place) {
    const QString& word = place.key();
    if (*place < 2 || *place <= singlePages.value(word) + groupPages.value(word) || known.words.contains(word)) {
      continue;
    }
    if (!ordinary(word)) {
      known.places.insert(word);
    } else if (!lowerCase.contains(qHash(QStringView(word.toLower())))) {
      known.places.insert(word);
      known.onlyNames.insert(word);
    }
  }
  return known;
}

// Whether a title stands right before the name at `range` ("Mrs Harville", "Dr. Okonkwo").
bool titleBefore(const QString& text, const TextRange& range) {
  qsizetype end = range.start;
  while (end > 0 && text[end - 1].isSpace()) --end;
  if (end > 0 && text[end - 1] == u'.') --end;
  qsizetype start = end;
  while (start > 0 && text[start - 1].isLetter()) --start;
  return start < end && NameTagger::isPersonTitle(text.mid(start, end - start));
}

// A name right before the noun it names a thing by ("Newton's method", "Bessel function", "Hilbert
// or Vandermonde matrices"): an eponym, not the person.
bool namesAThing(const QString& text, const XRayNameToken& token) {
  static const QRegularExpression head(
      QStringLiteral(
          "(?:['\u2019]s)?(?: (?:or|and) \\p{Lu}[\\p{L}-]*)? "
          "(method|methods|function|functions|matrix|matrices|rule|rules|transform|transforms|"
          "transformation|interpolation|permutation|equation|equations|boundary|condition|conditions|"
          "series|polynomial|polynomials|distribution|integral|integrals|algorithm|formula|theorem|"
          "filter|window|solver|decomposition|factorization|norm|iteration|approximation|quadrature|"
          "number|numbers|constant|test|process|problem|law|effect|coefficient|coefficients|kernel|iterations|"
          "inequality|identity|criterion|operator|product|curve|curves|sequence|principle|"
          "triangle|type|spline|splines|space|spaces|step)\\b"),
      QRegularExpression::UseUnicodePropertiesOption);
  if (head.match(text, token.range.end(), QRegularExpression::NormalMatch,
                 QRegularExpression::AnchorAtOffsetMatchOption)
          .hasMatch()) {
    return true;
  }
  // "Montgomery ladder", "Galois/Counter mode", "a Vandermonde-like matrix": any noun right after
  // the name, the name not possessive, makes it a modifier.
  static const QRegularExpression modifier(QStringLiteral("(?:[/-]\\p{L}+)? (\\p{Ll}[\\p{Ll}-]*)"),
                                           QRegularExpression::UseUnicodePropertiesOption);
  const QRegularExpressionMatch next = modifier.match(text, token.range.end(), QRegularExpression::NormalMatch,
                                                      QRegularExpression::AnchorAtOffsetMatchOption);
  const std::shared_ptr<const WordNet> wordNet = WordNet::shared();
  if (!next.hasMatch() || !wordNet) return false;
  const QString word = next.captured(1);
  // "Potipherah priest of On", "Abimelech king of Gerar": a word for someone after a name is who
  // that is, no thing named after them.
  if (LexicalTagger::closedClassOf(word) || wordNet->isPersonNoun(word)) return false;
  const auto noun = wordNet->baseForm(word, PartOfSpeech::noun);
  const auto verb = wordNet->baseForm(word, PartOfSpeech::verb);
  return noun &&
         (!verb || wordNet->taggedCount(*noun, PartOfSpeech::noun) > wordNet->taggedCount(*verb, PartOfSpeech::verb));
}

// "Chambers & Hastie (1992)": a work cited by its authors, each a word of someone's name the
// document spells out, names those people, no firm ("Wadsworth & Brooks" is one).
bool namesItsAuthors(const QString& name, const KnownNames& people) {
  if (!name.contains(u'&')) return false;
  static const QRegularExpression joins(QStringLiteral("[\\s&]+"));
  const QStringList words = name.split(joins, Qt::SkipEmptyParts);
  return words.size() >= 2 &&
         std::all_of(words.cbegin(), words.cend(), [&](const QString& word) { return people.words.contains(word); });
}

XRayEntityType entityTypeOf(NameType tag) {
  switch (tag) {
    case NameType::personalName: return XRayEntityType::person;
    case NameType::placeName: return XRayEntityType::place;
    case NameType::organizationName: return XRayEntityType::organization;
  }
  return XRayEntityType::organization;
}

// The pages are read twice, a page at a time and in order: the first reading keeps only the names
// each page spells out, the second gathers them, the pages that name known people read again.
QList<XRayEntry> buildFrom(int pageCount, const std::function<QString(int)>& pageText, const XRayTagger& tagger) {
  const auto textOf = [&pageText](int page) { return cleaned(pageText(page)); };
  QList<QList<XRayNameToken>> tokensByPage;
  tokensByPage.reserve(pageCount);
  QSet<QString> things;  // names the document gives a version ("Python 2.0")
  QSet<QString> titled;  // people named by one word after a title ("Mrs Harville")
  std::unordered_set<size_t> lowerCase;
  QSet<QString> firms;      // words with a capital inside seen acting as a firm or a site
  QSet<QString> codeWords;  // and those written as code somewhere
  for (int k = 0; k < pageCount; ++k) {
    const QString text = textOf(k);
    addLowerCaseWords(text, lowerCase);
    tokensByPage << (text.isEmpty() ? QList<XRayNameToken>() : tagger.nameTokens(text));
    things.unite(NameTagger::thingsNamedIn(text));
    firms.unite(NameTagger::actingFirmsIn(text));
    codeWords.unite(NameTagger::codeWordsIn(text));
    for (const XRayNameToken& token : tokensByPage.back()) {
      if (token.tag == NameType::personalName && !token.text.contains(u' ') && titleBefore(text, token.range)) {
        titled.insert(token.text);
      }
    }
  }
  // Each page read on its own knows only the names it spells out in full: read again, the pages
  // that name someone the others spell out find that person under a bare first name or surname
  // too ("Hope", "Frost"), and two first names side by side as two people.
  KnownNames people = knownPeopleOf(tokensByPage, lowerCase);
  people.words.unite(titled);
  // "SourceForge sends…": a firm, where the document never writes it as code as it does "MaxIter".
  people.organizations = firms.subtract(codeWords);
  // Only the things some reading would make someone matter ("Python" of "Monty Python"); the
  // others are no person anyway, and leaving them out keeps the second reading to few pages.
  for (const QList<XRayNameToken>& tokens : std::as_const(tokensByPage)) {
    for (const XRayNameToken& token : tokens) {
      if (token.tag == NameType::personalName && things.contains(token.text)) people.things.insert(token.text);
    }
  }
  for (const QString& thing : std::as_const(things)) {
    if (people.words.contains(thing) || people.singleNames.contains(thing)) people.things.insert(thing);
  }
  std::optional<QRegularExpression> mentioned;
  if (!people.words.isEmpty() || !people.singleNames.isEmpty() || !people.things.isEmpty() ||
      !people.places.isEmpty() || !people.organizations.isEmpty()) {
    QStringList alternatives;
    for (const QSet<QString>* names :
         {&people.words, &people.singleNames, &people.things, &people.places, &people.organizations}) {
      for (const QString& word : *names) alternatives << QRegularExpression::escape(word);
    }
    mentioned.emplace(QStringLiteral("\\b(?:") + alternatives.join(u'|') + QStringLiteral(")\\b"),
                      QRegularExpression::UseUnicodePropertiesOption);
  }

  QHash<QString, qsizetype> found;  // lower-cased name -> its place in `names`
  std::vector<Accum> names;         // in order of first acceptance, so by introPage
  QSet<QString> namedAsSomeone;     // names used at least once other than for a thing named after them

  for (int k = 0; k < pageCount; ++k) {
    const int page = k + 1;
    const QString text = textOf(k);
    if (text.isEmpty()) continue;
    const QList<XRayNameToken> tokens = mentioned && mentioned->match(text).hasMatch()
                                            ? tagger.nameTokens(text, people)
                                            : std::exchange(tokensByPage[k], {});
    QualifyingSentences sentences(text, tagger);
    QSet<QString> acceptedHere;

    for (const XRayNameToken& token : tokens) {
      if (!token.tag) continue;
      const QString name = trimmedOfSpacesAndTabs(token.text).toString();
      const qsizetype length = Characters::count(name);
      if (length < minimumNameLength || length > maximumNameLength) continue;
      if (name.split(u' ', Qt::SkipEmptyParts).size() > maximumNameWords) continue;
      const QString key = name.toLower();
      // Capitals only (an acronym, a running head) and a lower-case particle first are not names.
      if (XRayIndex::stopWords().contains(key) || !hasLowerCase(name) || !startsUpperCase(name)) continue;
      if (*token.tag != NameType::personalName || !namesAThing(text, token)) namedAsSomeone.insert(key);
      if (acceptedHere.contains(key)) continue;
      acceptedHere.insert(key);

      if (const auto known = found.constFind(key); known != found.cend()) {
        Accum& accum = names[*known];
        accum.pages.append(page);
        ++accum.frequency;
        continue;
      }
      const QString* sentence = sentences.containing(key);
      const QString passage = sentence ? Characters::leading(*sentence, sentencePassageLength)
                                       : Characters::leading(text, pagePassageLength);
      found.insert(key, qsizetype(names.size()));
      names.push_back(Accum{name, *token.tag, page, passage, {page}, 1});
    }
  }

  QList<XRayEntry> entries;
  for (const Accum& accum : names) {
    if (accum.frequency < 2 || !namedAsSomeone.contains(accum.name.toLower())) continue;
    if (accum.tag == NameType::organizationName && namesItsAuthors(accum.name, people)) continue;
    entries.append(XRayEntry{accum.name.toLower(), accum.name, entityTypeOf(accum.tag), accum.introPage,
                             accum.introPassage, accum.pages, accum.frequency});
  }
  return entries;
}

}  // namespace

namespace XRayIndex {

const QSet<QString>& stopWords() {
  static const QSet<QString> words{
      QStringLiteral("january"),  QStringLiteral("february"),  QStringLiteral("march"),    QStringLiteral("april"),
      QStringLiteral("june"),     QStringLiteral("july"),      QStringLiteral("august"),   QStringLiteral("september"),
      QStringLiteral("october"),  QStringLiteral("november"),  QStringLiteral("december"), QStringLiteral("monday"),
      QStringLiteral("tuesday"),  QStringLiteral("wednesday"), QStringLiteral("thursday"), QStringLiteral("friday"),
      QStringLiteral("saturday"), QStringLiteral("sunday"),    QStringLiteral("chapter"),  QStringLiteral("part"),
      QStringLiteral("book"),     QStringLiteral("volume"),    QStringLiteral("edition")};
  return words;
}

// Names are read from the pages' prose: a running head, a heading or a list of authors says
// nothing about who or what a name is.
QList<XRayEntry> build(const PageTexts& pageTexts) {
  StudyText::ProseOfPages prose(pageTexts);
  return buildFrom(
      prose.size(), [&prose](int page) { return prose.at(page); }, XRayLanguageTagger::shared());
}

QList<XRayEntry> build(const PageTexts& pageTexts, const XRayTagger& tagger) {
  return buildFrom(
      pageTexts.size(), [&pageTexts](int page) { return pageTexts.at(page); }, tagger);
}

}  // namespace XRayIndex
