#include "documents/text/StudyText.h"

#include "platform/language/WordNet.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace StudyText {
namespace {

constexpr int edgeLines = 3;
constexpr int shortestRunningKey = 3;
constexpr int longestHeading = 100;
constexpr int longestHeadingWords = 12;

QRegularExpression studyPattern(const char* source, bool caseInsensitive = false) {
  QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
  if (caseInsensitive) options |= QRegularExpression::CaseInsensitiveOption;
  return QRegularExpression(QString::fromUtf8(source), options);
}

// The page's lines, simplified, each with the block it belongs to (blank lines part blocks).
struct PageLine {
  QString text;
  int block = 0;
};

QList<PageLine> studyPageLines(const QString& pageText) {
  QList<PageLine> lines;
  int block = 0;
  bool blank = false;
  for (const QString& raw : pageText.split(u'\n')) {
    const QString line = raw.simplified();
    if (line.isEmpty()) {
      blank = true;
      continue;
    }
    if (blank && !lines.isEmpty()) ++block;
    blank = false;
    lines.append(PageLine{line, block});
  }
  return lines;
}

QList<qsizetype> edgeIndexes(qsizetype count) {
  QList<qsizetype> indexes;
  for (qsizetype i = 0; i < count; ++i) {
    if (i < edgeLines || i >= count - edgeLines) indexes.append(i);
  }
  return indexes;
}

bool endsLikeASentence(const QString& text);

// A sentence of eight words or more is the page's own text, however often it comes back.
bool mayRun(const QString& line) { return !endsLikeASentence(line) || line.count(u' ') < 7; }

QSet<QString> edgeKeys(const QString& pageText) {
  const QList<PageLine> lines = studyPageLines(pageText);
  QSet<QString> keys;
  for (const qsizetype i : edgeIndexes(lines.size())) {
    if (!mayRun(lines[i].text)) continue;
    const QString key = runningLineKey(lines[i].text);
    if (key.size() >= shortestRunningKey) keys.insert(key);
  }
  return keys;
}

bool endsLikeASentence(const QString& text) {
  static const QRegularExpression end = studyPattern(R"([.!?:;][\p{Pe}\p{Pf}"'’”]*$)");
  return end.match(text).hasMatch();
}

// A line a sentence runs through: it ends like one, or it has a word in lower case and is mostly
// words (a table's header row or a list of names has no word in lower case, a data row is mostly
// numbers).
bool isProseLine(const QString& line) {
  if (endsLikeASentence(line)) return true;
  static const QRegularExpression wordPattern = studyPattern(R"(^\p{L}[\p{L}'’-]+[,;:]?$)");
  const QStringList pieces = line.split(u' ', Qt::SkipEmptyParts);
  qsizetype words = 0;
  bool lower = false;
  for (const QString& piece : pieces) {
    if (!wordPattern.match(piece).hasMatch()) continue;
    ++words;
    lower = lower || piece.front().isLower();
  }
  return lower && words * 2 >= pieces.size();
}

bool isNumberedOrNamedHeading(const QString& line) {
  static const QRegularExpression numbered = studyPattern(R"(^(?:\d+(?:\.\d+){0,4}|[A-Z](?:\.\d+){1,4})\.?\s+\S)");
  static const QRegularExpression named =
      studyPattern(R"(^(?:chapter|part|appendix|section|lesson|unit)\s+[\dIVXLC]+\b)", true);
  return numbered.match(line).hasMatch() || named.match(line).hasMatch();
}

bool isHeadingLike(const QString& text) {
  if (text.size() > longestHeading || endsLikeASentence(text) || text.endsWith(u',')) return false;
  if (isNumberedOrNamedHeading(text)) return true;
  const qsizetype words = text.split(u' ', Qt::SkipEmptyParts).size();
  return words <= longestHeadingWords && !text.isEmpty() && text.front().isUpper();
}

// Joins a block's lines: a word broken at a line end ("ses-" then "sion") is made whole.
QString joinedLines(const QStringList& lines) {
  QString text;
  for (const QString& line : lines) {
    if (text.isEmpty()) {
      text = line;
    } else if (text.size() >= 2 && text.endsWith(u'-') && text.at(text.size() - 2).isLower() && !line.isEmpty() &&
               line.front().isLower()) {
      text.chop(1);
      text += line;
    } else {
      text += u' ' + line;
    }
  }
  return text;
}

bool isKnownWord(const QString& word) {
  const std::shared_ptr<const WordNet> wordNet = WordNet::shared();
  if (!wordNet) return false;
  for (int pos = 0; pos < 4; ++pos) {
    if (wordNet->baseForm(word, static_cast<PartOfSpeech>(pos))) return true;
  }
  return false;
}

// Footnote marks: superscript digits, a digit glued to the end of a dictionary word
// ("structures1"; "atan2" and "log10" stay) and a digit after a word's final stop before the
// next sentence ("used.2 The").
QString withoutFootnoteMarks(QString text) {
  static const QRegularExpression superscripts = studyPattern("[\u00B9\u00B2\u00B3\u2070-\u2079]+");
  text.remove(superscripts);
  static const QRegularExpression glued = studyPattern(R"((\p{Ll}{4,})(\d{1,2})(?=[\s.,;:)]|$))");
  QString result;
  qsizetype from = 0;
  for (auto it = glued.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    if (!isKnownWord(match.captured(1))) continue;
    result += QStringView(text).mid(from, match.capturedStart(2) - from);
    from = match.capturedEnd(2);
  }
  result += QStringView(text).mid(from);
  static const QRegularExpression afterStop = studyPattern(R"((\p{L}[.,;:!?])\d{1,2}(?=\s+\p{Lu}|\s*$))");
  result.replace(afterStop, QStringLiteral("\\1"));
  return result;
}

// A line of program text: an assignment, a call, a statement's end, a prompt or a comment, in a
// line too short to be a sentence's.
bool isCodeLine(const QString& line) {
  static const QRegularExpression code =
      studyPattern(R"((?:^|[^<>!=])=(?!=)|[;{}]\s*$|^\s*(?:>>|\$ |octave:|%|#|//)|\w\(|\[\w*,|\)\s*;)");
  return line.size() < 80 && code.match(line).hasMatch();
}

Block::Kind studyBlockKind(const QStringList& lines, const QString& text) {
  if (isHeadingLike(text) && lines.size() <= 2) return Block::Kind::heading;
  const auto codeLines = std::count_if(lines.cbegin(), lines.cend(), isCodeLine);
  if (codeLines * 2 >= lines.size() && codeLines > 0) return Block::Kind::other;
  if (endsLikeASentence(text)) return Block::Kind::prose;
  const auto proseLines = std::count_if(lines.cbegin(), lines.cend(), isProseLine);
  if (text.size() > longestHeading && proseLines * 2 >= lines.size()) return Block::Kind::prose;
  return Block::Kind::other;
}

// A heading set on the first line of a paragraph's block ("2.1 Vectors and assignment" over "R
// operates on …"): numbered, or a short line with no closing mark over a line that starts a
// sentence.
bool leadsWithHeading(const QStringList& lines) {
  if (lines.size() < 2) return false;
  const QString& first = lines.at(0);
  const QString& next = lines.at(1);
  if (first.size() > 70 || endsLikeASentence(first) || first.endsWith(u',') || first.endsWith(u'-')) return false;
  if (next.isEmpty() || !next.front().isUpper() || !isHeadingLike(first)) return false;
  return isNumberedOrNamedHeading(first) || first.size() * 10 < next.size() * 6;
}

bool leadsWithTerm(const QStringList& lines) {
  const QString& first = lines.at(0);
  const QString& next = lines.at(1);
  if (first.size() > 40 || first.count(u' ') > 3 || endsLikeASentence(first) || first.endsWith(u',')) return false;
  if (next.isEmpty() || !next.front().isUpper()) return false;
  return first.front().isLower() || first.startsWith(u'-') || isCodeLine(first);
}

}  // namespace

QString runningLineKey(const QString& line) {
  QString key;
  key.reserve(line.size());
  for (const QChar c : line) {
    if (!c.isDigit()) key.append(c.toLower());
  }
  return key.simplified();
}

QSet<QString> runningLinesAt(int index, int pageCount, const std::function<QString(int)>& pageText, int radius) {
  if (index < 0 || index >= pageCount || !pageText) return {};
  const QSet<QString> own = edgeKeys(pageText(index));
  if (own.isEmpty()) return {};
  QHash<QString, int> seen;
  for (int other = std::max(0, index - radius); other <= std::min(pageCount - 1, index + radius); ++other) {
    if (other == index) continue;
    for (const QString& key : edgeKeys(pageText(other))) {
      if (own.contains(key)) ++seen[key];
    }
  }
  QSet<QString> running;
  for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
    if (it.value() >= 2) running.insert(it.key());
  }
  return running;
}

QList<Block> blocks(const QString& pageText, const QSet<QString>& runningLines) {
  const QList<PageLine> lines = studyPageLines(pageText);
  QSet<qsizetype> dropped;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (isPageNumberLine(lines[i].text)) dropped.insert(i);
  }
  for (const qsizetype i : edgeIndexes(lines.size())) {
    if (runningLines.contains(runningLineKey(lines[i].text))) dropped.insert(i);
  }

  QList<Block> result;
  const auto addBlock = [&result](const QStringList& blockLines) {
    if (blockLines.isEmpty()) return;
    const QString text = withoutFootnoteMarks(joinedLines(blockLines)).simplified();
    if (text.isEmpty()) return;
    const Block::Kind kind = studyBlockKind(blockLines, text);
    // Code and tables keep their lines; only sentences are run together.
    result.append(Block{kind, kind == Block::Kind::other ? blockLines.join(u'\n') : text});
  };
  qsizetype i = 0;
  while (i < lines.size()) {
    const int block = lines[i].block;
    QStringList blockLines;
    for (; i < lines.size() && lines[i].block == block; ++i) {
      if (!dropped.contains(i)) blockLines.append(lines[i].text);
    }
    if (leadsWithHeading(blockLines)) {
      result.append(Block{Block::Kind::heading, withoutFootnoteMarks(blockLines.takeFirst())});
    }
    // A definition list's term on the line above its description ("filename" over "Record the
    // session …", "--eval code" over "Evaluate code …") names what is described; it is no word of
    // the sentence.
    if (blockLines.size() >= 2 && leadsWithTerm(blockLines)) {
      result.append(Block{Block::Kind::other, blockLines.takeFirst()});
    }
    // A list of names or labels set right above a paragraph ("Richard Zweig" over "Special thanks
    // to …") is no part of its first sentence.
    qsizetype listed = 0;
    while (listed < blockLines.size() && blockLines[listed].size() < 40 && !isProseLine(blockLines[listed])) ++listed;
    if (listed >= 2 && listed < blockLines.size()) {
      result.append(Block{Block::Kind::other, blockLines.mid(0, listed).join(u'\n')});
      blockLines = blockLines.mid(listed);
    }
    addBlock(blockLines);
  }
  return result;
}

QString prose(const QString& pageText, const QSet<QString>& runningLines) {
  QStringList kept;
  for (const Block& block : blocks(pageText, runningLines)) {
    if (block.kind == Block::Kind::prose) kept.append(block.text);
  }
  return kept.join(QStringLiteral("\n\n"));
}

QString cleaned(const QString& pageText, const QSet<QString>& runningLines) {
  QStringList kept;
  for (const Block& block : blocks(pageText, runningLines)) kept.append(block.text);
  return kept.join(QStringLiteral("\n\n"));
}

namespace {
// Reads page `index` with `read`, its running lines found among its neighbours, each page read
// once however often the comparison needs it.
QString readWithNeighbours(int index, int pageCount, const std::function<QString(int)>& pageText,
                           QString (*read)(const QString&, const QSet<QString>&)) {
  if (index < 0 || index >= pageCount || !pageText) return {};
  QHash<int, QString> seen;
  const auto cached = [&](int page) {
    auto found = seen.find(page);
    if (found == seen.end()) found = seen.insert(page, pageText(page));
    return *found;
  };
  return read(cached(index), runningLinesAt(index, pageCount, cached));
}
}  // namespace

QString cleanedAt(int index, int pageCount, const std::function<QString(int)>& pageText) {
  return readWithNeighbours(index, pageCount, pageText, &cleaned);
}

QString proseAt(int index, int pageCount, const std::function<QString(int)>& pageText) {
  return readWithNeighbours(index, pageCount, pageText, &prose);
}

QString ProseOfPages::at(int page) {
  if (page < 0 || page >= size()) return {};
  // What lies beyond the neighbours the next page in order looks at goes.
  near_.removeIf(
      [page](const auto& kept) { return kept.key() < page - runningRadius || kept.key() > page + runningRadius; });
  const auto text = [this](int index) {
    auto found = near_.find(index);
    if (found == near_.end()) found = near_.insert(index, pageTexts_.at(index));
    return *found;
  };
  return prose(text(page), runningLinesAt(page, size(), text));
}

bool isPageNumberLine(const QString& line) {
  static const QRegularExpression number = studyPattern(
      R"(^(?:page\s+)?(?:\d{1,4}|(?=[ivxlc])c{0,3}(?:xc|xl|l?x{0,3})(?:ix|iv|v?i{0,3}))(?:\s*(?:/|of)\s*\d{1,4})?$)",
      true);
  return number.match(line.simplified()).hasMatch();
}

bool isReferenceOrNumber(const QString& text) {
  static const QRegularExpression reference = studyPattern(
      R"(^(?:pages?|pp?|chapters?|sections?|sec|figures?|figs?|tables?|lines?|versions?|steps?|items?|equations?|eqs?|appendix|listing|example)\.?\s*[\dIVXLCivxlc][\dIVXLCivxlc.\-–]*$)",
      true);
  const QString simplified = text.simplified();
  if (reference.match(simplified).hasMatch()) return true;
  return std::none_of(simplified.cbegin(), simplified.cend(), [](QChar c) { return c.isLetter(); });
}

}  // namespace StudyText
