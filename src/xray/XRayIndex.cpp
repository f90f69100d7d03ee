#include "xray/XRayIndex.h"

#include "base/SpaceTrim.h"
#include "documents/text/StudyText.h"
#include "platform/language/Characters.h"

#include <QHash>
#include <QRegularExpression>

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

XRayEntityType entityTypeOf(NameType tag) {
  switch (tag) {
    case NameType::personalName: return XRayEntityType::person;
    case NameType::placeName: return XRayEntityType::place;
    case NameType::organizationName: return XRayEntityType::organization;
  }
  return XRayEntityType::organization;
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
QList<XRayEntry> build(const QStringList& pageTexts) {
  return build(StudyText::proseOfPages(pageTexts), XRayLanguageTagger::shared());
}

QList<XRayEntry> build(const QStringList& pageTexts, const XRayTagger& tagger) {
  QHash<QString, qsizetype> found;  // lower-cased name -> its place in `names`
  std::vector<Accum> names;         // in order of first acceptance, so by introPage

  for (qsizetype k = 0; k < pageTexts.size(); ++k) {
    const int page = int(k) + 1;
    const QString text = cleaned(pageTexts[k]);
    if (text.isEmpty()) continue;
    QualifyingSentences sentences(text, tagger);
    QSet<QString> acceptedHere;

    for (const XRayNameToken& token : tagger.nameTokens(text)) {
      if (!token.tag) continue;
      const QString name = trimmedOfSpacesAndTabs(token.text).toString();
      const qsizetype length = Characters::count(name);
      if (length < minimumNameLength || length > maximumNameLength) continue;
      if (name.split(u' ', Qt::SkipEmptyParts).size() > maximumNameWords) continue;
      const QString key = name.toLower();
      // Capitals only (an acronym, a running head) and a lower-case particle first are not names.
      if (stopWords().contains(key) || !hasLowerCase(name) || !startsUpperCase(name)) continue;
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
    if (accum.frequency < 2) continue;
    entries.append(XRayEntry{accum.name.toLower(), accum.name, entityTypeOf(accum.tag), accum.introPage,
                             accum.introPassage, accum.pages, accum.frequency});
  }
  return entries;
}

}  // namespace XRayIndex
