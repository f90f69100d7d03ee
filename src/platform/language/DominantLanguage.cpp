/*
 * Guesses a language in two stages. guess() counts letters per Unicode script: if at least half
 * are Latin, latinGuess() decides, otherwise kana or the most frequent other script names the
 * language. latinGuess() scores the text against small tables of common words and typical letters,
 * and stays with English unless another language wins clearly. The tables are built on first use
 * and only read after that.
 */
#include "platform/language/DominantLanguage.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <array>

namespace DominantLanguage {
namespace {

const QString english = QStringLiteral("en");

struct CommonWords {
  const char* language;
  const char* words;  // space-separated, lower case
  const char* letters;  // letters that mostly this language among these uses
};

// Function words that make up a large share of running text in each language.
constexpr std::array latinLanguages{
    CommonWords{"en",
                "the a in and of to is that it with for as was on are this be by not or from which have an they you at "
                "but we his can has had were their there been would will",
                ""},
    CommonWords{"de",
                "der die das und ist nicht ein eine einen mit sich auf für den dem des von zu im auch es wir ich sie "
                "wird werden sind oder aber nach bei noch wie über",
                "äöüß"},
    CommonWords{
        "fr",
        "le la les et est des une un du dans que qui pour pas sur au aux avec ce il elle sont nous vous mais ou "
        "par plus cette ces leur",
        "çèêàùœâî"},
    CommonWords{"es",
                "el la los las y es de que en un una por con para no del se al lo como más pero sus le ya muy está son "
                "este esta también",
                "ñ¿¡"},
    CommonWords{"it",
                "il lo la gli le e è di che un una per con non del della delle sono da nel nella si anche come più ma "
                "questo questa alla degli",
                "ìò"},
    CommonWords{"pt",
                "o a os as e é de que um uma para com não do da dos das em no na por se mais como mas ao são pelo "
                "pela também",
                "ãõç"},
    CommonWords{"nl",
                "de het een en van is dat niet op te in zijn met voor er maar ook als aan bij wordt deze dit naar wij "
                "ze worden",
                ""},
    CommonWords{"sv", "och att det som en är av för med på inte den till har om ett de jag var men kan så eller från",
                "å"},
    CommonWords{"pl", "i w z na się nie to że do jest jak co o po ale od za tak czy przez są dla już może", "ąęłńśźż"},
};

// The searchable form of CommonWords: the words become a set, so each word of the text needs one
// hash lookup per language.
struct LatinLanguage {
  QString language;
  QSet<QString> words;
  QString letters;
};

const QList<LatinLanguage>& latinTables() {
  static const QList<LatinLanguage> tables = [] {
    QList<LatinLanguage> made;
    for (const CommonWords& each : latinLanguages) {
      const QStringList words = QString::fromUtf8(each.words).split(QLatin1Char(' '), Qt::SkipEmptyParts);
      made.append({QString::fromLatin1(each.language), QSet<QString>(words.begin(), words.end()),
                   QString::fromUtf8(each.letters)});
    }
    return made;
  }();
  return tables;
}

// The language of a script used by one language (or by one far more than by any other).
QString languageOfScript(QChar::Script script) {
  // Cyrillic is reported as Russian here, and guess() then checks for Ukrainian. A script without
  // a case gives an empty string, which sends guess() to latinGuess().
  switch (script) {
    case QChar::Script_Cyrillic: return QStringLiteral("ru");
    case QChar::Script_Greek: return QStringLiteral("el");
    case QChar::Script_Arabic: return QStringLiteral("ar");
    case QChar::Script_Hebrew: return QStringLiteral("he");
    case QChar::Script_Devanagari: return QStringLiteral("hi");
    case QChar::Script_Bengali: return QStringLiteral("bn");
    case QChar::Script_Gurmukhi: return QStringLiteral("pa");
    case QChar::Script_Gujarati: return QStringLiteral("gu");
    case QChar::Script_Tamil: return QStringLiteral("ta");
    case QChar::Script_Telugu: return QStringLiteral("te");
    case QChar::Script_Kannada: return QStringLiteral("kn");
    case QChar::Script_Malayalam: return QStringLiteral("ml");
    case QChar::Script_Thai: return QStringLiteral("th");
    case QChar::Script_Georgian: return QStringLiteral("ka");
    case QChar::Script_Armenian: return QStringLiteral("hy");
    case QChar::Script_Hangul: return QStringLiteral("ko");
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana: return QStringLiteral("ja");
    case QChar::Script_Han: return QStringLiteral("zh");
    default: return {};
  }
}

QString latinGuess(const QString& text) {
  QStringList words;
  QString word;
  for (const QChar c : text) {
    // Marks are kept so that a combining accent does not split a word. Anything else ends it:
    // "l'eau" becomes "l" and "eau".
    if (c.isLetter() || c.isMark()) {
      word.append(c.toLower());
    } else if (!word.isEmpty()) {
      words.append(word);
      word.clear();
    }
  }
  // The last word has no separator after it to trigger the append above.
  if (!word.isEmpty()) words.append(word);
  if (words.isEmpty()) return english;

  QHash<QString, double> scores;
  for (const LatinLanguage& table : latinTables()) {
    double score = 0;
    for (const QString& each : words) {
      // Every occurrence counts, and one word may score for several languages: "de" adds a point
      // to Spanish, Portuguese, Dutch and Swedish alike.
      if (table.words.contains(each)) score += 1;
    }
    // Letters of a language's own count half a word each: they tell apart languages that share
    // their common words.
    for (const QChar letter : table.letters) score += 0.5 * double(text.count(letter, Qt::CaseInsensitive));
    scores.insert(table.language, score);
  }
  QString best = english;
  for (auto it = scores.cbegin(); it != scores.cend(); ++it) {
    // The comparison is strict and starts from English, so a language that merely equals the
    // English score does not replace it.
    if (it.value() > scores.value(best)) best = it.key();
  }
  // Another language only on clear evidence: a few of its words, a fair share of the text and
  // more than English has.
  const double score = scores.value(best);
  // All three conditions must hold. With 20 words, a best score of 4 and an English score of 2,
  // the tests are 4 >= 3, 4 >= 3 and 4 > 3, so the other language is taken. With an English score
  // of 3 the last test becomes 4 > 4.5 and English stays.
  const bool clear = score >= 3 && score >= 0.15 * double(words.size()) && score > 1.5 * scores.value(english);
  return best != english && clear ? best : english;
}

}  // namespace

QString guess(const QString& text) {
  QHash<QChar::Script, qsizetype> letters;
  qsizetype total = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t c = text[i].unicode();
    // Joins a surrogate pair into one code point, so a letter beyond the basic plane is classified
    // properly and counted once; the extra increment skips its second half.
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text[i], text[i + 1]);
      ++i;
    }
    // Digits, punctuation and spaces are left out, so the shares below are shares of letters only.
    if (!QChar::isLetter(c)) continue;
    ++letters[QChar::script(c)];
    ++total;
  }
  if (total == 0) return english;
  // Kana among Han characters is Japanese, whatever the share of each.
  const qsizetype kana = letters.value(QChar::Script_Hiragana) + letters.value(QChar::Script_Katakana);
  const qsizetype latin = letters.value(QChar::Script_Latin);
  // An exact half is enough: 10 Latin letters out of 20 go to latinGuess(). This comes before the
  // kana test, so a mostly Latin text that quotes some Japanese is not reported as Japanese.
  if (latin * 2 >= total) return latinGuess(text);
  if (kana > 0) return QStringLiteral("ja");
  QChar::Script most = QChar::Script_Unknown;
  qsizetype mostLetters = 0;
  for (auto it = letters.cbegin(); it != letters.cend(); ++it) {
    // Latin is passed over because it is known to be under half here, even if it is the largest
    // single group: 9 Latin, 7 Greek and 4 Han letters give Greek.
    if (it.key() != QChar::Script_Latin && it.value() > mostLetters) {
      most = it.key();
      mostLetters = it.value();
    }
  }
  const QString language = languageOfScript(most);
  if (language == QLatin1String("ru")) {
    // Letters Ukrainian has and Russian lacks.
    for (const char16_t letter : {u'і', u'ї', u'є', u'ґ'}) {
      // A single such letter anywhere in the text is enough to change the answer.
      if (text.contains(QChar(letter), Qt::CaseInsensitive)) return QStringLiteral("uk");
    }
  }
  // With a script that names no language, the Latin words decide, and English is the result when
  // they show nothing clear.
  return language.isEmpty() ? latinGuess(text) : language;
}

}  // namespace DominantLanguage
