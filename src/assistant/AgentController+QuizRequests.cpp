/*
 * Recognizes a quiz request in free text and turns it into a page range, question type and count.
 * resolveQuizRequest() first looks for the word quiz or test, then for a section, which
 * sectionPageRange() finds in the document's outline by comparing normalized keys, and failing
 * that for page numbers. Without a range there is no request, whereas a missing type or count gets
 * a default. commandArguments() writes the resolved request out as command options.
 */
#include "assistant/AgentController.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr int quizRequestDefaultCount = 6;
constexpr int quizRequestMaximumCount = 12;

// A decimal number as typed; none when it does not fit.
std::optional<int> quizRequestNumber(const QString& digits) {
  bool ok = false;
  const int value = digits.toInt(&ok);
  return ok ? std::optional<int>(value) : std::nullopt;
}

}  // namespace

QString AgentController::ResolvedQuizRequest::commandArguments() const {
  // Pages 3 to 7 give "--pages 3-7"; a single page gives "--pages 3".
  const QString range =
      pageStart == pageEnd ? QString::number(pageStart) : QString::number(pageStart) + u'-' + QString::number(pageEnd);
  return QStringLiteral("--pages ") + range + QStringLiteral(" --type ") + type + QStringLiteral(" --count ") +
         QString::number(count);
}

QString AgentController::normalizedSectionKey(const QString& name) {
  static const QRegularExpression leadingWord(QStringLiteral("^(section|chapter|§)\\s*"),
                                              QRegularExpression::UseUnicodePropertiesOption);
  // Dots are kept so that numbers like 3.2 survive; each run of other characters becomes one
  // space.
  static const QRegularExpression separators(QStringLiteral("[^a-z0-9.]+"));
  // Lower case comes first, since both patterns know only small letters. "§ 3.2: Results" becomes
  // "3.2: results", then "3.2 results".
  QString key = name.toLower();
  key.remove(leadingWord);
  key.replace(separators, QStringLiteral(" "));
  return key.trimmed();
}

std::optional<std::pair<int, int>> AgentController::sectionPageRange(const QString& name,
                                                                     const QList<Section>& sections, int pageCount) {
  if (sections.isEmpty() || pageCount < 1) return std::nullopt;
  const QString key = normalizedSectionKey(name);
  if (key.isEmpty()) return std::nullopt;

  // The key as the title's number, or as whole words anywhere in it, its last words included.
  const auto matches = [&key](const Section& section) {
    const QString title = normalizedSectionKey(section.title);
    // The key "3" matches "3 methods", "3.1 scope" and "part 3", but not "13 data", because the
    // key must begin at the start of the title or after a space.
    return title == key || title.startsWith(key + u' ') || title.startsWith(key + u'.') ||
           title.contains(u' ' + key + u' ') || title.endsWith(u' ' + key);
  };
  // Several titles can match; the first in outline order wins.
  const auto match = std::find_if(sections.cbegin(), sections.cend(), matches);
  if (match == sections.cend()) return std::nullopt;

  const int start = std::clamp(match->pageIndex + 1, 1, pageCount);
  // Stays the last page when no later section at this level or above starts on a later page.
  int end = pageCount;
  for (auto next = match + 1; next != sections.cend(); ++next) {
    // Deeper sections belong to the matched one and do not end it.
    if (next->level > match->level) continue;
    // The next section at this level or above starts the page after this one ends.
    if (next->pageIndex > match->pageIndex) {
      // The 0-based index of the next section's page equals the 1-based number of the page before
      // it. A match at index 4 followed by a section at index 9 covers pages 5 to 9.
      end = next->pageIndex;
      break;
    }
  }
  // Keeps the range from ending before it starts, or past the document when the outline points
  // beyond it.
  end = std::min(std::max(end, start), pageCount);
  return std::pair{start, end};
}

std::optional<AgentController::ResolvedQuizRequest> AgentController::resolveQuizRequest(const QString& text,
                                                                                        const QList<Section>& sections,
                                                                                        int pageCount) {
  // The word boundaries keep "latest" and "contest" from counting as a test.
  static const QRegularExpression asksForQuiz(QStringLiteral("\\b(quiz|test)\\b"),
                                              QRegularExpression::UseUnicodePropertiesOption);
  static const QRegularExpression sectionReference(QStringLiteral("(?:section|chapter|§)\\s*([0-9]+(?:\\.[0-9]+)*)"),
                                                   QRegularExpression::UseUnicodePropertiesOption);
  static const QRegularExpression sectionWord(QStringLiteral("^(section|chapter|§)\\s*"),
                                              QRegularExpression::UseUnicodePropertiesOption);
  static const QRegularExpression pageReference(QStringLiteral("(?:pages?|pp?\\.)\\s*(\\d+)(?:\\s*[-–]\\s*(\\d+))?"),
                                                QRegularExpression::UseUnicodePropertiesOption);
  // "10 questions", and "10 cloze questions" with the type between.
  static const QRegularExpression questionCount(
      QStringLiteral("(\\d+)\\s+(?:(?:cloze|definition|fact|supported|mixed)\\s+)?questions?"),
      QRegularExpression::UseUnicodePropertiesOption);

  const QString lowered = text.toLower();
  if (!asksForQuiz.match(lowered).hasMatch()) return std::nullopt;
  const int pages = std::max(pageCount, 1);

  std::optional<std::pair<int, int>> range;
  QString label;
  if (const QRegularExpressionMatch section = sectionReference.match(lowered); section.hasMatch()) {
    QString number = section.captured(0);
    number.remove(sectionWord);
    // The label is set only when the section was found; otherwise the range stays empty and the
    // page numbers are tried.
    if ((range = sectionPageRange(number, sections, pages))) label = QStringLiteral("Section ") + number;
  }
  if (!range) {
    const QRegularExpressionMatch page = pageReference.match(lowered);
    if (!page.hasMatch()) return std::nullopt;
    // A number too large for an int falls back to page 1, and a second one to the first.
    const int first = quizRequestNumber(page.captured(1)).value_or(1);
    const int last = page.hasCaptured(2) ? quizRequestNumber(page.captured(2)).value_or(first) : first;
    // In a document of 20 pages, "pages 10-99" becomes 10 to 20.
    range = std::pair{std::clamp(first, 1, pages), std::clamp(last, 1, pages)};
    // The numbers as the reader typed them, before they were fitted into the document.
    label = first == last ? QStringLiteral("Page ") + QString::number(first)
                          : QStringLiteral("Pages ") + QString::number(first) + u'–' + QString::number(last);
  }

  int count = quizRequestDefaultCount;
  if (const QRegularExpressionMatch asked = questionCount.match(lowered); asked.hasMatch()) {
    if (const std::optional<int> number = quizRequestNumber(asked.captured(1))) {
      // "40 questions" gives 12 and "0 questions" gives 1.
      count = std::clamp(*number, 1, quizRequestMaximumCount);
    }
  }

  QString type = QStringLiteral("mixed");
  // The order decides when several types are named: "fact and cloze" gives cloze.
  for (const char* mode : {"cloze", "definition", "fact", "supported"}) {
    if (lowered.contains(QLatin1String(mode))) {
      type = QString::fromLatin1(mode);
      break;
    }
  }

  ResolvedQuizRequest request;
  // A range typed backwards is put in order here: "pages 9-4" covers 4 to 9, while its label still
  // reads 9–4.
  request.pageStart = std::min(range->first, range->second);
  request.pageEnd = std::max(range->first, range->second);
  request.type = type;
  request.count = count;
  request.label = label;
  return request;
}
