#include "progress/ThreadSearch.h"

#include "retrieval/FoldedString.h"

#include <QSet>

#include <algorithm>

namespace {
// The product's own name says nothing about which thread is meant.
const QString threadSearchIgnoredToken = QStringLiteral("tarnwick");
}  // namespace

namespace ThreadSearch {

QStringList searchTokens(const QString& text) {
  const QString folded = FoldedString::fold(text).text().toLower();
  QStringList tokens;
  QString token;
  for (const char32_t character : folded.toUcs4()) {
    if (QChar::isLetterOrNumber(character)) {
      token += QString::fromUcs4(&character, 1);
    } else if (!token.isEmpty()) {
      tokens << token;
      token.clear();
    }
  }
  if (!token.isEmpty()) tokens << token;
  return tokens;
}

QString threadText(const PassageThread& thread, const QList<PassageThreadComment>& comments) {
  QStringList parts{thread.quote};
  for (const PassageThreadComment& comment : comments) parts << comment.text;
  return parts.join(u' ');
}

bool threadMatchesSearch(const QString& threadText, const QString& query) {
  QStringList queryTokens = searchTokens(query);
  queryTokens.removeAll(threadSearchIgnoredToken);
  if (queryTokens.isEmpty()) return true;
  const QStringList tokens = searchTokens(threadText);
  const QSet<QString> words(tokens.begin(), tokens.end());
  return std::all_of(queryTokens.cbegin(), queryTokens.cend(), [&words](const QString& token) {
    return std::any_of(words.cbegin(), words.cend(),
                       [&token](const QString& word) { return word.startsWith(token) || token.startsWith(word); });
  });
}

}  // namespace ThreadSearch
