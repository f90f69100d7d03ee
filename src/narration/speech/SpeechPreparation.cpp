#include "narration/speech/SpeechPreparation.h"

#include "narration/speech/NarrationTextChunker.h"
#include "narration/synthesis/KokoroSynthesizer.h"
#include "platform/language/Characters.h"
#include "platform/language/Diacritics.h"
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

QString SpeechPreparation::normalizeForSpeech(const QString& input) {
  static const Replacement codeBlocks = replacing("```[\\s\\S]*?```", " ");
  static const Replacement inlineCode = replacing("`([^`]+)`", "\\1");
  static const Replacement links = replacing("\\[([^\\]]+)\\]\\([^)]+\\)", "\\1");
  static const Replacement headings = replacing("(?m)^\\s{0,3}#{1,6}\\s*", "");
  static const Replacement quotes = replacing("(?m)^\\s{0,3}>\\s?", "");
  static const Replacement tableRules =
      replacing("(?m)^\\s*\\|?\\s*:?-{3,}:?\\s*(\\|\\s*:?-{3,}:?\\s*)+\\|?\\s*$", " ");
  static const Replacement bullets = replacing("(?m)^\\s*[-*+]\\s+", "");
  static const Replacement emphasis = replacing("[*_~|]{1,}", " ");
  static const Replacement addresses = replacing("https?://\\S+", " ");
  static const Replacement machineTokens = replacing("(?i)(?<!\\S)\\S*[a-z]{32,}\\S*(?!\\S)", " ");
  static const Replacement spaces = replacing("\\s+", " ");
  static const Replacement spaceBeforeMarks = replacing("\\s+([,.;:!?])", "\\1");
  static const Replacement repeatedMarks = replacing("([.!?]){2,}", "\\1");

  // Links go before bare addresses, bullets before the remaining asterisks.
  QString text = applied(input, {&codeBlocks, &inlineCode, &links, &headings, &quotes, &tableRules, &bullets, &emphasis,
                                 &addresses, &machineTokens});
  if (const auto plain = Diacritics::stripped(text); plain && !plain->isEmpty()) text = *plain;
  // Decades first, so that a decade is never read as a number.
  text = spellNumbers(spellDecades(text));
  // Typographic apostrophes would otherwise be dropped below, and "don’t" spoken as "don t".
  text.replace(QChar(0x2018), QLatin1Char('\'')).replace(QChar(0x2019), QLatin1Char('\''));
  text = filteredCharacters(text);
  return applied(text, {&spaces, &spaceBeforeMarks, &repeatedMarks}).trimmed();
}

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
  LazySpeller speller;
  return replacedBackwards(text, numbers, [&speller](const QString& match) -> std::optional<QString> {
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
