#include "platform/language/Sentences.h"

#include "platform/language/IcuText.h"

#include <QSet>

namespace Sentences {
namespace {

// Abbreviations that end in a period without ending the sentence. ICU's own list misses some
// ("Dr.", "Fig."), so breaks after these are undone here.
bool endsWithAbbreviation(QStringView sentence) {
  static const QSet<QString> abbreviations = [] {
    QSet<QString> result;
    for (const char* word :
         {"Dr", "Mr",  "Mrs", "Ms",  "Mx",  "Prof", "St",  "Jr",  "Sr",   "Mt",     "Gen", "Col", "Capt",
          "Lt", "Sgt", "Rev", "Gov", "Sen", "Rep",  "Hon", "Fig", "Figs", "Eq",     "Eqs", "Vol", "Vols",
          "Ch", "Sec", "pp",  "cf",  "vs",  "viz",  "al",  "e.g", "i.e",  "approx", "ca"}) {
      result.insert(QString::fromLatin1(word));
    }
    return result;
  }();
  QStringView text = sentence.trimmed();
  if (!text.endsWith(u'.')) return false;
  text.chop(1);
  qsizetype start = text.size();
  while (start > 0 && (text[start - 1].isLetter() || text[start - 1] == u'.')) --start;
  const QStringView word = text.mid(start);
  if (word.size() == 1 && word[0].isUpper()) return true;  // an initial: "J. Smith"
  return abbreviations.contains(word.toString());
}

}  // namespace

void enumerate(const QString& text, const std::function<EnumerationStep(TextRange)>& visit) {
  if (text.isEmpty()) return;
  // Collect first: the visitor may segment text itself, and the iterator is per thread.
  QList<TextRange> found;
  if (icu::BreakIterator* iterator = IcuText::iteratorOver(IcuText::Unit::sentence, text)) {
    qsizetype start = iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; end = iterator->next()) {
      const TextRange range{start, end - start};
      if (end < text.size() && endsWithAbbreviation(range.in(text))) continue;
      found.append(range);
      start = end;
    }
  } else {
    found.append(TextRange{0, text.size()});
  }
  for (const TextRange& range : found) {
    if (visit(range) == EnumerationStep::stop) return;
  }
}

QList<TextRange> ranges(const QString& text) {
  QList<TextRange> result;
  enumerate(text, [&](TextRange range) {
    result.append(range);
    return EnumerationStep::proceed;
  });
  return result;
}

QStringList split(const QString& text) {
  QStringList result;
  for (const TextRange& range : ranges(text)) result.append(range.in(text).toString());
  return result;
}

}  // namespace Sentences
