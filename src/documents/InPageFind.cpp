#include "documents/InPageFind.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {
// What the page's /\s/ takes for white space.
bool isPageSpace(char32_t c) {
  if (c < 128) return c == ' ' || (c >= '\t' && c <= '\r');
  return c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
         c == 0x205f || c == 0x3000 || c == 0xfeff;
}

bool isCombiningMark(QChar c) {
  const QChar::Category category = c.category();
  return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
         category == QChar::Mark_Enclosing;
}

QSet<QString> inPageWords(const QString& folded) {
  static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]+"),
                                       QRegularExpression::UseUnicodePropertiesOption);
  QSet<QString> words;
  for (auto it = word.globalMatch(folded); it.hasNext();) words.insert(it.next().captured());
  return words;
}

// Every occurrence of the pattern, left to right, as the page's exec() loop finds them.
int occurrences(const QRegularExpression& pattern, const QString& folded) {
  int count = 0;
  for (auto it = pattern.globalMatch(folded); it.hasNext(); it.next()) ++count;
  return count;
}

struct Pass {
  QRegularExpression pattern;
  InPageFind::Result result;
};

void search(const WebPageBlocks& page, Pass& pass, const QSet<QString>& wanted, const std::atomic<bool>* cancelled) {
  InPageFind::Result& result = pass.result;
  int bestScore = -1;
  const int pages = page.pageCount();
  for (int p = 0; p < pages; ++p) {
    if (cancelled && cancelled->load(std::memory_order_relaxed)) return;
    int onPage = 0;
    for (const QString& text : page.findTexts(p)) {
      const QString folded = InPageFind::fold(text);
      const int count = occurrences(pass.pattern, folded);
      if (count == 0) continue;
      if (!wanted.isEmpty()) {
        const QSet<QString> words = inPageWords(folded);
        int score = 0;
        for (const QString& word : wanted) score += words.contains(word) ? 1 : 0;
        if (score > bestScore) {
          bestScore = score;
          result.contextMatch = result.total + onPage;
        }
      }
      onPage += count;
    }
    if (onPage > 0) {
      result.pages.emplace_back(p, onPage);
      result.total += onPage;
    }
  }
}
}  // namespace

namespace InPageFind {

QString fold(QStringView text) {
  QString folded;
  folded.reserve(text.size());
  for (qsizetype i = 0; i < text.size();) {
    const QChar c = text[i];
    if (c.unicode() < 128) {
      const char16_t u = c.unicode();
      folded += isPageSpace(u) ? QChar(u' ') : (u >= 'A' && u <= 'Z' ? QChar(char16_t(u + 32)) : c);
      ++i;
      continue;
    }
    const qsizetype width = c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
    const QStringView character = text.sliced(i, width);
    const char32_t code = width == 2 ? QChar::surrogateToUcs4(text[i], text[i + 1]) : c.unicode();
    i += width;
    if (isPageSpace(code)) {
      folded += QChar(u' ');
      continue;
    }
    const QString plain = character.toString()
                              .normalized(QString::NormalizationForm_D)
                              .toLower()
                              .normalized(QString::NormalizationForm_D);
    for (const QChar unit : plain) {
      if (!isCombiningMark(unit)) folded += unit;
    }
  }
  return folded;
}

int Result::firstMatchNear(int page) const {
  if (pages.empty()) return -1;
  int before = 0;
  int best = 0;
  int bestDistance = -1;
  for (const auto& [p, count] : pages) {
    const int distance = std::abs(p - page);
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = before;
    }
    before += count;
  }
  return best;
}

Result find(const WebPageBlocks& page, const QString& query, const QString& context,
            const std::atomic<bool>* cancelled) {
  const QStringList words = fold(query).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (words.isEmpty()) return {};
  QSet<QString> wanted;
  if (!context.trimmed().isEmpty()) wanted = inPageWords(fold(context));

  QStringList escaped;
  for (const QString& word : words) escaped << QRegularExpression::escape(word);
  Pass phrase{QRegularExpression(escaped.join(QStringLiteral(" +"))), {}};
  search(page, phrase, wanted, cancelled);
  if (phrase.result.total > 0) return phrase.result;

  // Each term once, of two characters or more, the longer first where one holds another.
  QStringList terms;
  for (const QString& word : words) {
    if (word.toUcs4().size() >= 2 && !terms.contains(word)) terms << word;
  }
  // A single word is its own phrase: searching it again would find nothing more.
  if (terms.isEmpty() || (words.size() == 1 && terms.size() == 1)) {
    phrase.result.phrase = false;
    return phrase.result;
  }
  std::stable_sort(terms.begin(), terms.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
  QStringList alternatives;
  for (const QString& term : terms) alternatives << QRegularExpression::escape(term);
  Pass any{QRegularExpression(alternatives.join(QLatin1Char('|'))), {}};
  any.result.phrase = false;
  search(page, any, wanted, cancelled);
  return any.result;
}

}  // namespace InPageFind
