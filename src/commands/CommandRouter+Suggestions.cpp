#include "commands/CommandRouter.h"

#include "base/Graphemes.h"

#include <algorithm>

namespace {
// A lower-cased text with where each of its user-perceived characters begins, so that lengths,
// offsets and the edit distance count what the user sees rather than code units.
struct ScoredClusters {
  explicit ScoredClusters(const QString& source) : text(source.toLower()), bounds(graphemeBoundaries(text)) {}

  int length() const { return int(bounds.size()) - 1; }
  QStringView at(int index) const { return QStringView(text).mid(bounds[index], bounds[index + 1] - bounds[index]); }
  // The number of characters before code unit `index`.
  int charactersBefore(qsizetype index) const {
    return int(std::lower_bound(bounds.cbegin(), bounds.cend(), index) - bounds.cbegin());
  }
  // The number of characters before the first occurrence of `part`, if it occurs.
  std::optional<int> offsetOf(const ScoredClusters& part) const {
    const qsizetype at = text.indexOf(part.text);
    return at < 0 ? std::nullopt : std::optional<int>(charactersBefore(at));
  }

  QString text;
  QList<qsizetype> bounds;
};

// The query's characters walked through the candidate in order, each at the first place after the
// previous one: the unmatched characters inside the matched span, or none when one is missing.
std::optional<int> scoredSubsequenceGap(const ScoredClusters& query, const ScoredClusters& candidate) {
  if (query.length() == 0) return 0;
  int position = 0;
  int first = -1;
  int last = -1;
  for (int q = 0; q < query.length(); ++q) {
    while (position < candidate.length() && candidate.at(position) != query.at(q)) ++position;
    if (position == candidate.length()) return std::nullopt;
    if (first < 0) first = position;
    last = position++;
  }
  return (last - first + 1) - query.length();
}

// Levenshtein distance over characters, or none once it must exceed `bound`.
std::optional<int> scoredEditDistance(const ScoredClusters& a, const ScoredClusters& b, int bound) {
  if (std::abs(a.length() - b.length()) > bound) return std::nullopt;
  QList<int> previous(b.length() + 1);
  QList<int> current(b.length() + 1);
  for (int j = 0; j <= b.length(); ++j) previous[j] = j;
  for (int i = 1; i <= a.length(); ++i) {
    current[0] = i;
    int rowBest = current[0];
    for (int j = 1; j <= b.length(); ++j) {
      const int substitution = previous[j - 1] + (a.at(i - 1) == b.at(j - 1) ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
      rowBest = std::min(rowBest, current[j]);
    }
    // Every later row is at least this row's least value.
    if (rowBest > bound) return std::nullopt;
    std::swap(previous, current);
  }
  const int distance = previous[b.length()];
  return distance <= bound ? std::optional<int>(distance) : std::nullopt;
}

int scoredEditAllowance(int queryLength) {
  if (queryLength <= 2) return 1;
  return queryLength <= 5 ? 2 : 3;
}

// The text without every character that is neither a letter nor a number.
QString scoredLettersAndNumbers(const QString& text) {
  QString kept;
  for (const char32_t c : text.toUcs4()) {
    if (QChar::isLetterOrNumber(c)) kept.append(QString::fromUcs4(&c, 1));
  }
  return kept;
}

// The pieces between characters that are neither letters nor numbers.
QStringList scoredWords(const QString& text) {
  QStringList words;
  QString word;
  for (const char32_t c : text.toUcs4()) {
    if (QChar::isLetterOrNumber(c)) {
      word.append(QString::fromUcs4(&c, 1));
    } else if (!word.isEmpty()) {
      words.append(std::exchange(word, QString()));
    }
  }
  if (!word.isEmpty()) words.append(word);
  return words;
}

std::optional<int> scoredAliasMatch(const ScoredClusters& query, const ScoredClusters& alias) {
  if (alias.text == query.text) return 10;
  const QString queryForm = scoredLettersAndNumbers(query.text);
  if (!queryForm.isEmpty() && queryForm == scoredLettersAndNumbers(alias.text)) return 12;
  if (alias.text.startsWith(query.text)) return 40 + (alias.length() - query.length());
  if (const std::optional<int> offset = alias.offsetOf(query)) return 100 + *offset;
  if (const std::optional<int> gap = scoredSubsequenceGap(query, alias)) return 180 + *gap;
  return std::nullopt;
}

// Tiers tested in order, the first that holds decides; lower is better.
std::optional<int> scoredCommandMatch(const ScoredClusters& query, const CommandPaletteItem& item) {
  const ScoredClusters key(item.key);
  if (key.text == query.text) return 0;
  if (key.text.startsWith(query.text)) return 20 + (key.length() - query.length());
  if (const std::optional<int> offset = key.offsetOf(query)) return 80 + *offset;
  if (const std::optional<int> gap = scoredSubsequenceGap(query, key)) return 160 + *gap;
  if (const std::optional<int> distance = scoredEditDistance(query, key, scoredEditAllowance(query.length()))) {
    return 260 + 12 * *distance + std::abs(key.length() - query.length());
  }
  for (const QString& alias : item.aliases) {
    if (const std::optional<int> score = scoredAliasMatch(query, ScoredClusters(alias))) return score;
  }
  const ScoredClusters description(item.description);
  if (const std::optional<int> offset = description.offsetOf(query)) return 420 + *offset;
  const QStringList words = scoredWords(query.text);
  if (words.size() >= 2 &&
      std::all_of(words.cbegin(), words.cend(), [&](const QString& word) { return description.text.contains(word); })) {
    return 500 + description.length();
  }
  return std::nullopt;
}

bool suggestionIsOpenLine(const QString& body) {
  const QString lowered = body.toLower();
  return lowered == u"open" || lowered.startsWith(u"open ");
}

// A path with white space goes into the line in double quotes, which the completion and the
// "open" command both take off again, so that the whole path stays one argument.
QString suggestionQuotedPath(const QString& path) {
  const bool hasSpace = std::any_of(path.cbegin(), path.cend(), [](QChar c) { return c.isSpace(); });
  return hasSpace ? u'"' + path + u'"' : path;
}
}  // namespace

std::optional<int> CommandRouter::commandMatchScore(const QString& query, const CommandPaletteItem& item) {
  return scoredCommandMatch(ScoredClusters(query), item);
}

std::optional<CommandSuggestionContext> CommandRouter::suggestionContext(const QString& body) const {
  const QString line = body.trimmed().toLower();
  if (line.isEmpty()) return std::nullopt;
  QString matched;
  auto consider = [&](const QString& candidate) {
    if (candidate.size() <= matched.size()) return;
    if (line == candidate || (line.startsWith(candidate) && line.mid(candidate.size()).startsWith(u' '))) {
      matched = candidate;
    }
  };
  for (const CommandPaletteItem& item : commandPalette_) consider(item.key);
  for (const QString& token : commandTokens_) consider(token);
  if (matched.isEmpty()) return std::nullopt;

  qsizetype start = 0;
  while (start < body.size() && body[start].isSpace()) ++start;
  const QString remainder = body.mid(start + matched.size());
  return CommandSuggestionContext::make(canonicalCommandKey(matched), body, remainder);
}

QList<CommandPaletteItem> CommandRouter::suggestions(const QString& text, int limit) const {
  if (!text.startsWith(u':') || limit <= 0) return {};
  const QString body = text.mid(1);
  const QString query = body.trimmed().toLower();
  if (query.isEmpty()) {
    QList<CommandPaletteItem> rows;
    for (const CommandPaletteItem& item : commandPalette_) {
      if (rows.size() >= limit) break;
      if (!item.developerOnly) rows.append(item);
    }
    return rows;
  }

  if (suggestionIsOpenLine(body)) {
    const QList<CommandPaletteItem> paths =
        pathSuggestions(CommandSuggestionContext::make(QStringLiteral("open"), body, body.mid(4)), limit);
    if (!paths.isEmpty()) return paths;
  }

  for (const CommandPaletteItem& item : commandPalette_) {
    if (item.developerOnly) continue;
    for (const QString& alias : item.aliases) {
      if (alias.compare(query, Qt::CaseInsensitive) == 0) return {item};
    }
  }

  if (const std::optional<CommandSuggestionContext> context = suggestionContext(body)) {
    const std::optional<QList<CommandPaletteItem>> arguments = argumentSuggestions(*context, limit);
    if (arguments && !arguments->isEmpty()) {
      if (context->commandKey != u"quiz" || !context->argumentText.isEmpty()) return *arguments;
      const auto quiz = std::find_if(commandPalette_.cbegin(), commandPalette_.cend(),
                                     [](const CommandPaletteItem& item) { return item.key == u"quiz"; });
      if (quiz == commandPalette_.cend()) return *arguments;
      return QList<CommandPaletteItem>{*quiz} + arguments->mid(0, limit - 1);
    }
  }

  const ScoredClusters scoredQuery(query);
  QList<std::pair<int, qsizetype>> ranked;
  for (qsizetype i = 0; i < commandPalette_.size(); ++i) {
    if (commandPalette_[i].developerOnly) continue;
    if (const std::optional<int> score = scoredCommandMatch(scoredQuery, commandPalette_[i])) {
      ranked.append({*score, i});
    }
  }
  // Pairs compare by score, then by palette position: equal scores keep the palette's order.
  std::sort(ranked.begin(), ranked.end());
  QList<CommandPaletteItem> rows;
  for (qsizetype i = 0; i < std::min<qsizetype>(limit, ranked.size()); ++i)
    rows.append(commandPalette_[ranked[i].second]);
  return rows;
}

void CommandRouter::apply(const CommandPaletteItem& item, QString& text, int& focusRequest) {
  const QString insertion = item.insertionText.value_or(item.key);
  ++focusRequest;
  if (!item.replacesCurrentToken) {
    text = u':' + insertion + (item.appendTrailingSpace || item.takesArgument ? QStringLiteral(" ") : QString());
    return;
  }
  // A path row stands for the whole argument of ":open", spaces and all.
  if (text.startsWith(u':') && suggestionIsOpenLine(text.mid(1))) {
    text = text.left(5) + u' ' + suggestionQuotedPath(insertion);
  } else if (text.isEmpty() || text.back().isSpace()) {
    text += insertion;
  } else {
    qsizetype lastSpace = text.size() - 1;
    while (lastSpace >= 0 && !text[lastSpace].isSpace()) --lastSpace;
    // A bare command (":voice") has no argument token yet: its word stays and the value follows it.
    if (lastSpace < 0 && (text.startsWith(u':') || text.startsWith(u'>'))) {
      text += u' ' + insertion;
    } else {
      text = text.left(lastSpace + 1) + insertion;
    }
  }
  if (item.appendTrailingSpace && !text.endsWith(u' ')) text += u' ';
}
