/*
 * Reads the text behind the quiz commands into options and works out the defaults they fall back
 * on. Both parsers split the text at spaces and walk the tokens with one position, which the
 * helpers move past what they have read; one token that does not fit rejects the whole text. Page
 * text is only collected in the loop and turned into a range after it, with defaultQuizPageRange()
 * standing in when there is none. The provider and title functions choose among runtime values and
 * fixed fallbacks.
 */
#include "quiz/engine/QuizController.h"

#include "base/Graphemes.h"
#include "persistence/SettingsStore.h"
#include "progress/ProgressStore.h"
#include "quiz/QuizStore.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace {
constexpr int quizOptionsDefaultCount = 6;
constexpr int fastQuizOptionsDefaultCount = 4;
constexpr int quizOptionsMaximumCount = 12;

// Only the space character separates; a tab or a line break stays inside its token.
QStringList quizOptionTokens(const QString& trimmedText) {
  // Skipping empty parts matters: an empty page text means "none so far", so no token may be
  // empty.
  return trimmedText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// An optional sign, then ASCII digits only, within a 64-bit integer; limited to 1...12.
std::optional<int> quizOptionCount(const QString& token) {
  qsizetype position = 0;
  bool negative = false;
  if (position < token.size() && (token[position] == u'+' || token[position] == u'-')) {
    negative = token[position] == u'-';
    ++position;
  }
  if (position == token.size()) return std::nullopt;
  qint64 magnitude = 0;
  for (; position < token.size(); ++position) {
    const char16_t digit = token[position].unicode();
    if (digit < u'0' || digit > u'9') return std::nullopt;
    // Checked before multiplying, since signed overflow is undefined. 9223372036854775807 still
    // reads and is limited to 12; ending in 8 instead, it is refused.
    if (magnitude > (std::numeric_limits<qint64>::max() - (digit - u'0')) / 10) return std::nullopt;
    magnitude = magnitude * 10 + (digit - u'0');
  }
  const qint64 value = negative ? -magnitude : magnitude;
  // Out-of-range numbers are limited, not refused: "20" gives 12, "0" and "-3" give 1.
  return int(std::clamp<qint64>(value, 1, quizOptionsMaximumCount));
}

// "--count" and its value at `position`; false when the value is missing or no count.
bool takeQuizOptionCount(const QStringList& tokens, qsizetype& position, int& count) {
  const std::optional<int> value =
      position + 1 < tokens.size() ? quizOptionCount(tokens[position + 1]) : std::optional<int>();
  if (!value) return false;
  count = *value;
  position += 2;
  return true;
}

// "--pages" and its value, or a bare word, at `position`, which both name the pages: "--pages"
// replaces an earlier page text, a bare word may not. False when the token is malformed.
bool takeQuizOptionPageText(const QStringList& tokens, qsizetype& position, QString& pageText) {
  if (tokens[position] == QLatin1String("--pages")) {
    if (position + 1 >= tokens.size()) return false;
    // The next token is taken as it is, even an option name: in "--pages --count 5" the page text
    // is "--count", and "5" is then refused as a second one.
    pageText = tokens[position + 1];
    position += 2;
    return true;
  }
  if (!pageText.isEmpty()) return false;
  pageText = tokens[position++];
  return true;
}

// Comma pieces of the lower-cased value, empty pieces dropped; every piece a source word exactly.
std::optional<QSet<QuizContentSource>> quizOptionSources(const QString& token) {
  QSet<QuizContentSource> sources;
  for (const QString& piece : token.toLower().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const std::optional<QuizContentSource> source = fromStoredText<QuizContentSource>(piece);
    // One unknown word refuses the whole value, unlike in saved settings, where it is skipped. As
    // spaces already split the tokens, the list must be written without them.
    if (!source) return std::nullopt;
    sources.insert(*source);
  }
  if (sources.isEmpty()) return std::nullopt;
  return sources;
}

// The range of a page text: the default range when it is blank, nothing when it does not read.
std::optional<PageRange> quizOptionPages(const QString& pageText, int pageCount, int currentPage,
                                         const QuizRuntime& runtime) {
  const QString trimmed = pageText.trimmed();
  if (trimmed.isEmpty()) return QuizController::defaultQuizPageRange(pageCount, runtime);
  // The two page numbers change places here: parsePageRange() takes the current page first, this
  // function the page count. Both are int, so the compiler would not notice a swap.
  return parsePageRange(trimmed, currentPage, pageCount);
}

QuizCommandOptions quizOptionsFromSettings(int pageCount, const QuizRuntime& runtime) {
  QuizCommandOptions options;
  const PageRange range = QuizController::defaultQuizPageRange(pageCount, runtime);
  options.firstPage = range.first;
  options.lastPage = range.last;
  QSet<QuizContentSource> sources;
  if (const SettingsStore* settings = runtime.settings) {
    for (const QString& token : settings->enabledQuizSources()) {
      if (const std::optional<QuizContentSource> source = fromStoredText<QuizContentSource>(token)) {
        sources.insert(*source);
      }
    }
    options.mode =
        deepQuizQuestionModeFromRaw(settings->effectiveQuizQuestionType()).value_or(DeepQuizQuestionMode::mixed);
  }
  if (sources.isEmpty()) sources.insert(QuizContentSource::pages);
  options.sources = sources;
  return options;
}
}  // namespace

std::optional<QuizCommandOptions> QuizController::parseQuizOptions(const QString& text, int pageCount, int currentPage,
                                                                   const QuizRuntime& runtime) {
  const QString trimmed = text.trimmed();
  // Saved settings apply only to a blank text. With "--count 8", what is not named keeps the
  // defaults of QuizCommandOptions, not the saved question type or sources.
  if (trimmed.isEmpty()) return quizOptionsFromSettings(pageCount, runtime);

  const QStringList tokens = quizOptionTokens(trimmed);
  QuizCommandOptions options;
  QString pageText;
  qsizetype position = 0;
  // Every branch moves position forward or returns, which is what ends this loop. Option names
  // must match in case, so "--Type" is read as page text; a repeated option overrides the earlier
  // one.
  while (position < tokens.size()) {
    const QString& token = tokens[position];
    const bool hasValue = position + 1 < tokens.size();
    const QString value = hasValue ? tokens[position + 1] : QString();
    if (token == QLatin1String("--type")) {
      const std::optional<DeepQuizQuestionMode> mode =
          hasValue ? deepQuizQuestionModeFromRaw(value.toLower()) : std::nullopt;
      if (!mode) return std::nullopt;
      options.mode = *mode;
      position += 2;
    } else if (token == QLatin1String("--count")) {
      if (!takeQuizOptionCount(tokens, position, options.count)) return std::nullopt;
    } else if (token == QLatin1String("--source") || token == QLatin1String("--sources")) {
      std::optional<QSet<QuizContentSource>> sources = hasValue ? quizOptionSources(value) : std::nullopt;
      if (!sources) return std::nullopt;
      options.sources = std::move(sources);
      position += 2;
    } else if (token == QLatin1String("--generator")) {
      // A missing value is empty text here, matches no generator and is refused, so hasValue is
      // not asked.
      const QString generator = value.toLower();
      if (generator == QLatin1String("auto")) {
        options.generator.reset();
      } else if (generator == QLatin1String("llm") || generator == QLatin1String("local")) {
        options.generator = generator;
      } else {
        return std::nullopt;
      }
      position += 2;
    } else if (token == QLatin1String("--focus") || token == QLatin1String("--purpose")) {
      if (!hasValue) return std::nullopt;
      QStringList words;
      ++position;
      // Takes words up to the next "--" token: "--focus key terms --count 5" gives "key terms".
      // Pages must therefore stand before the focus or follow "--pages", as a bare "3-5" after it
      // becomes part of the purpose.
      while (position < tokens.size() && !tokens[position].startsWith(QLatin1String("--"))) {
        words << tokens[position++];
      }
      options.purpose = words.join(QLatin1Char(' '));
    } else if (!takeQuizOptionPageText(tokens, position, pageText)) {
      // A bare word, or an option name this command does not know, is page text too.
      return std::nullopt;
    }
  }

  const std::optional<PageRange> range = quizOptionPages(pageText, pageCount, currentPage, runtime);
  if (!range) return std::nullopt;
  options.firstPage = range->first;
  options.lastPage = range->last;
  return options;
}

std::optional<FastQuizOptions> QuizController::parseFastQuizOptions(const QString& text, int pageCount, int currentPage,
                                                                    const QuizRuntime& runtime) {
  FastQuizOptions options;
  // A blank text skips the loop below and leaves this count with the default pages; saved settings
  // are not read here.
  options.count = fastQuizOptionsDefaultCount;
  QString pageText;
  const QStringList tokens = quizOptionTokens(text.trimmed());
  qsizetype position = 0;
  while (position < tokens.size()) {
    // "--type" and "--source" are no options here: they read as page text.
    const bool read = tokens[position] == QLatin1String("--count")
                          ? takeQuizOptionCount(tokens, position, options.count)
                          : takeQuizOptionPageText(tokens, position, pageText);
    if (!read) return std::nullopt;
  }
  const std::optional<PageRange> range = quizOptionPages(pageText, pageCount, currentPage, runtime);
  if (!range) return std::nullopt;
  options.firstPage = range->first;
  options.lastPage = range->last;
  return options;
}

// Picks the pages lately read when they lie close together, else the viewer's page. A history of
// 12, 15, 14, 15 gives 15, 14 and 12, so the range 12 to 15.
PageRange QuizController::defaultQuizPageRange(int pageCount, const QuizRuntime& runtime) {
  const int pages = std::max(pageCount, 1);
  const std::optional<int> viewerPage = runtime.viewport.currentPageNumber();
  const int current = std::clamp(viewerPage.value_or(1), 1, pages);

  QList<int> recent;
  if (const ProgressStore* progress = runtime.progress) {
    const QList<int>& history = progress->recentPageHistory;
    for (auto page = history.crbegin(); page != history.crend() && recent.size() < 4; ++page) {
      if (*page < 1 || *page > pages || recent.contains(*page)) continue;
      recent << *page;
    }
  }
  if (recent.isEmpty()) return {current, current};
  const auto [low, high] = std::minmax_element(recent.cbegin(), recent.cend());
  // A distance of 8 still passes, so 4 and 12 give nine pages; 3 and 12 give the current page
  // alone.
  if (*high - *low > 8) return {current, current};
  return {std::max(*low, 1), std::min(*high, pages)};
}

QString QuizController::effectiveGenerationProvider(const QuizRuntime& runtime) {
  if (const QuizStore* quiz = runtime.quiz) {
    const std::optional<QString>& chosen = quiz->continuousGenerationProvider;
    // An unset choice equals neither word, so it falls through to the settings like any other
    // value.
    if (chosen == QLatin1String("llm") || chosen == QLatin1String("local")) return *chosen;
  }
  if (const SettingsStore* settings = runtime.settings) return settings->effectiveQuizGenerationProvider();
  return QStringLiteral("hybrid");
}

QString QuizController::quizTitle(DeepQuizQuestionMode mode, const QString& rangeLabel) {
  switch (mode) {
    case DeepQuizQuestionMode::mixed: return QStringLiteral("Comprehension Quiz · ") + rangeLabel;
    case DeepQuizQuestionMode::supported: return QStringLiteral("Supported Claims · ") + rangeLabel;
    case DeepQuizQuestionMode::cloze: return QStringLiteral("Cloze Review · ") + rangeLabel;
    case DeepQuizQuestionMode::definition: return QStringLiteral("Term Check · ") + rangeLabel;
    case DeepQuizQuestionMode::fact: return QStringLiteral("Fact Check · ") + rangeLabel;
  }
  // Reached only by a value outside the listed cases; leaving out a default lets the compiler warn
  // when a new mode has no title.
  return QStringLiteral("Comprehension Quiz · ") + rangeLabel;
}

QString QuizController::generatedQuizTitle(const std::optional<QString>& title, const QString& fallback) {
  // A missing title and a blank one both give the fallback, which is returned uncut.
  const QString trimmed = title.value_or(QString()).trimmed();
  return trimmed.isEmpty() ? fallback : graphemePrefix(trimmed, 80);
}
