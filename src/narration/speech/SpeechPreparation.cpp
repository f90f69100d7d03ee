#include "narration/speech/SpeechPreparation.h"

#include "narration/speech/NarrationTextChunker.h"
#include "narration/synthesis/KokoroSynthesizer.h"
#include "platform/language/Characters.h"
#include "platform/language/Diacritics.h"
#include "platform/language/DominantLanguage.h"
#include "platform/language/NumberSpeller.h"

#include <QLocale>
#include <QRegularExpression>

#include <functional>

namespace {

struct Replacement {
  QRegularExpression pattern;
  QString replacement;  // \1 is the first group
};

Replacement replacing(const char* pattern, const char* replacement) {
  return {QRegularExpression(QString::fromUtf8(pattern), QRegularExpression::UseUnicodePropertiesOption),
          QString::fromUtf8(replacement)};
}

QString applied(QString text, const std::initializer_list<const Replacement*> steps) {
  for (const Replacement* step : steps) text.replace(step->pattern, step->replacement);
  return text;
}

// Replaces every match of `pattern` by what `words` makes of it, from the last match to the first
// so the earlier ranges stay valid; a match `words` has nothing for stays.
QString replacedBackwards(const QString& text, const QRegularExpression& pattern,
                          const std::function<std::optional<QString>(const QString&)>& words) {
  QList<QRegularExpressionMatch> matches;
  for (auto it = pattern.globalMatch(text); it.hasNext();) matches.append(it.next());
  QString result = text;
  for (auto match = matches.crbegin(); match != matches.crend(); ++match) {
    if (const auto spoken = words(match->captured())) {
      result.replace(match->capturedStart(), match->capturedLength(), *spoken);
    }
  }
  return result;
}

// The sixteen ASCII marks a voice may read or pause at.
bool isKeptMark(char32_t c) {
  return c == 33 || c == 34 || (c >= 36 && c <= 41) || (c >= 43 && c <= 47) || c == 58 || c == 59 || c == 63;
}

// Keeps white space, ASCII letters and digits and the kept marks; every run of anything else
// becomes one space, or nothing at the start or after white space.
QString filteredCharacters(const QString& text) {
  QString kept;
  kept.reserve(text.size());
  bool afterSpace = true;
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t c = text[i].unicode();
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text[i], text[i + 1]);
      ++i;
    }
    const bool space = QChar::isSpace(c);
    const bool asciiAlphanumeric = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (space || asciiAlphanumeric || isKeptMark(c)) {
      kept.append(QChar(static_cast<char16_t>(c)));  // all of these are in the BMP
      afterSpace = space;
    } else if (!afterSpace) {
      kept.append(QLatin1Char(' '));
      afterSpace = true;
    }
  }
  return kept;
}

// Keeps white space, letters and digits of every script with their marks, and the kept marks:
// what a voice of the text's own language reads. Runs of anything else become one space, as above.
QString filteredForLanguage(const QString& text) {
  QString kept;
  kept.reserve(text.size());
  bool afterSpace = true;
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t c = text[i].unicode();
    const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
    if (pair) c = QChar::surrogateToUcs4(text[i], text[i + 1]);
    const bool space = QChar::isSpace(c);
    if (space || QChar::isLetterOrNumber(c) || QChar::isMark(c) || isKeptMark(c)) {
      kept.append(QStringView(text).mid(i, pair ? 2 : 1));
      afterSpace = space;
    } else if (!afterSpace) {
      kept.append(QLatin1Char(' '));
      afterSpace = true;
    }
    if (pair) ++i;
  }
  return kept;
}

// One formatter for the whole call, built at the first number: building one costs far more than
// wording a number, and most chunks have none.
class LazySpeller {
 public:
  const NumberSpeller* operator->() {
    if (!speller_) speller_.emplace();
    return &*speller_;
  }

 private:
  std::optional<NumberSpeller> speller_;
};

QString decadeWord(int remainder) {
  switch (remainder) {
    case 10: return QStringLiteral("tens");
    case 20: return QStringLiteral("twenties");
    case 30: return QStringLiteral("thirties");
    case 40: return QStringLiteral("forties");
    case 50: return QStringLiteral("fifties");
    case 60: return QStringLiteral("sixties");
    case 70: return QStringLiteral("seventies");
    case 80: return QStringLiteral("eighties");
    case 90: return QStringLiteral("nineties");
    default: return {};
  }
}

}  // namespace

namespace {
// The patterns every language's normalising shares.
struct SpeechPatterns {
  Replacement codeBlocks = replacing("```[\\s\\S]*?```", " ");
  Replacement inlineCode = replacing("`([^`]+)`", "\\1");
  Replacement links = replacing("\\[([^\\]]+)\\]\\([^)]+\\)", "\\1");
  Replacement headings = replacing("(?m)^\\s{0,3}#{1,6}\\s*", "");
  Replacement quotes = replacing("(?m)^\\s{0,3}>\\s?", "");
  Replacement tableRules = replacing("(?m)^\\s*\\|?\\s*:?-{3,}:?\\s*(\\|\\s*:?-{3,}:?\\s*)+\\|?\\s*$", " ");
  Replacement bullets = replacing("(?m)^\\s*[-*+]\\s+", "");
  Replacement emphasis = replacing("[*_~|]{1,}", " ");
  Replacement addresses = replacing("https?://\\S+", " ");
  Replacement machineTokens = replacing("(?i)(?<!\\S)\\S*[a-z]{32,}\\S*(?!\\S)", " ");
  Replacement spaces = replacing("\\s+", " ");
  Replacement spaceBeforeMarks = replacing("\\s+([,.;:!?])", "\\1");
  Replacement repeatedMarks = replacing("([.!?]){2,}", "\\1");

  static const SpeechPatterns& shared() {
    static const SpeechPatterns patterns;
    return patterns;
  }

  // Links go before bare addresses, bullets before the remaining asterisks.
  QString withoutMarkup(const QString& text) const {
    return applied(text, {&codeBlocks, &inlineCode, &links, &headings, &quotes, &tableRules, &bullets, &emphasis,
                          &addresses, &machineTokens});
  }

  QString tidied(const QString& text) const {
    return applied(text, {&spaces, &spaceBeforeMarks, &repeatedMarks}).trimmed();
  }
};

// Typographic apostrophes would otherwise be dropped, and "don’t" spoken as "don t".
QString plainApostrophes(QString text) {
  return text.replace(QChar(0x2018), QLatin1Char('\'')).replace(QChar(0x2019), QLatin1Char('\''));
}
}  // namespace

QString SpeechPreparation::normalizeForSpeech(const QString& input) {
  const SpeechPatterns& patterns = SpeechPatterns::shared();
  QString text = patterns.withoutMarkup(input);
  if (const auto plain = Diacritics::stripped(text); plain && !plain->isEmpty()) text = *plain;
  // Decades first, so that a decade is never read as a number.
  text = spellNumbers(spellDecades(text));
  return patterns.tidied(filteredCharacters(plainApostrophes(text)));
}

QString SpeechPreparation::normalizeForSpeech(const QString& input, const QString& language) {
  if (language.isEmpty() || language == QLatin1String("en")) return normalizeForSpeech(input);
  // Accents and digits stay: the language's own voice reads them, numbers in its own words.
  const SpeechPatterns& patterns = SpeechPatterns::shared();
  return patterns.tidied(filteredForLanguage(plainApostrophes(patterns.withoutMarkup(input))));
}

QString SpeechPreparation::speechLanguage(const QString& text) { return DominantLanguage::guess(text); }

QString SpeechPreparation::spellDecades(const QString& text) {
  static const QRegularExpression decades(QStringLiteral("(?<![\\p{L}\\p{N}])(?:19|20)\\d0s(?![\\p{L}\\p{N}])"),
                                          QRegularExpression::UseUnicodePropertiesOption);
  LazySpeller speller;
  return replacedBackwards(text, decades, [&speller](const QString& match) -> std::optional<QString> {
    bool parsed = false;
    const int year = match.chopped(1).toInt(&parsed);
    if (!parsed) return std::nullopt;
    if (year == 2000) return QStringLiteral("two thousands");
    const auto hundreds = speller->spell(qint64(year / 100));
    if (!hundreds) return std::nullopt;
    const int remainder = year % 100;
    if (remainder == 0) return *hundreds + QStringLiteral(" hundreds");
    const QString decade = decadeWord(remainder);
    if (decade.isEmpty()) return std::nullopt;
    return *hundreds + QLatin1Char(' ') + decade;
  });
}

QString SpeechPreparation::spellNumbers(const QString& text) {
  static const QRegularExpression numbers(
      QStringLiteral("(?<![\\p{L}\\p{N}])[-+]?\\d[\\d,]*(?:\\.\\d+)?(?![\\p{L}\\p{N}])"),
      QRegularExpression::UseUnicodePropertiesOption);
  // A section or version number ("1.2.1") is its parts joined by "point": read as one decimal and
  // a stray part it would be "one point two.one".
  static const QRegularExpression sections(
      QStringLiteral("(?<![\\p{L}\\p{N}.])\\d+(?:\\.\\d+){2,}(?![\\p{L}\\p{N}]|\\.\\d)"),
      QRegularExpression::UseUnicodePropertiesOption);
  LazySpeller speller;
  const QString withSections =
      replacedBackwards(text, sections, [&speller](const QString& match) -> std::optional<QString> {
        QStringList parts;
        for (const QString& part : match.split(QLatin1Char('.'))) {
          const auto spoken = speller->spell(part.toLongLong());
          if (!spoken) return std::nullopt;
          parts.append(*spoken);
        }
        return parts.join(QStringLiteral(" point "));
      });
  return replacedBackwards(withSections, numbers, [&speller](const QString& match) -> std::optional<QString> {
    const QString number = QString(match).remove(QLatin1Char(','));
    // Point as the decimal separator, whatever the user's locale.
    const QLocale posix = QLocale::c();
    bool parsed = false;
    if (!number.contains(QLatin1Char('.'))) {
      const qint64 whole = posix.toLongLong(number, &parsed);
      if (parsed) return speller->spell(whole);
    }
    const double value = posix.toDouble(number, &parsed);
    if (!parsed) return std::nullopt;
    return speller->spell(value);
  });
}

QString SpeechPreparation::normalizedEngineName(const QString& engine) {
  const QString name = engine.trimmed().toLower();
  if (name == QLatin1String("supertonic") || name == QLatin1String("supertonic3") ||
      name == QLatin1String("supertonic-3")) {
    return QStringLiteral("supertonic");
  }
  if (name == QLatin1String("elevenlabs") || name == QLatin1String("eleven-labs") || name == QLatin1String("11labs")) {
    return QStringLiteral("elevenlabs");
  }
  return QStringLiteral("kokoro");
}

QString SpeechPreparation::normalizedVoiceName(const QString& voice) {
  const QString name = voice.trimmed();
  return name.isEmpty() ? KokoroSynthesizer::defaultVoice : name;
}

QStringList SpeechPreparation::speechChunks(const QString& text) {
  QStringList pieces;
  for (const QString& chunk : NarrationTextChunker::chunks(text, kokoroChunkLength)) {
    for (const QString& piece : NarrationTextChunker::packWords(chunk, kokoroChunkLength)) {
      if (const QString trimmed = piece.trimmed(); !trimmed.isEmpty()) pieces.append(trimmed);
    }
  }
  return pieces;
}

QMap<int, qsizetype> SpeechPreparation::pageCharacterTotals(const QList<ChunkDescriptorWithRange>& descriptors) {
  QMap<int, qsizetype> totals;
  for (const ChunkDescriptorWithRange& descriptor : descriptors) {
    if (descriptor.page) totals[*descriptor.page] += Characters::count(descriptor.text);
  }
  return totals;
}
