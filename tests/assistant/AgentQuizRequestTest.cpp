/*
 * Checks how typed words become a quiz request, with no controller object needed since the
 * functions are static. resolveQuizRequest() finds pages or a section, a question type and a
 * count; sectionPageRange() turns a section name into pages using the outline;
 * normalizedSectionKey() gives the form in which names are compared. The tables share one small
 * outline, so the page numbers expected in them follow from learningOutline().
 */
#include "assistant/AgentController.h"

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds this by argument-dependent lookup, so it stands beside AgentController and
// outside the unnamed namespace. Without it a failed case would show raw bytes.
void PrintTo(const AgentController::ResolvedQuizRequest& request, std::ostream* out) {
  *out << "pages " << request.pageStart << "-" << request.pageEnd << ", " << request.type.toStdString() << ", "
       << request.count << ", \"" << request.label.toStdString() << "\"";
}

namespace {

using Request = AgentController::ResolvedQuizRequest;

// An outline where section 27.4 starts on page 302 and the next entry of its level on page 310.
QList<Section> learningOutline() {
  // The page argument counts from zero, so 301 stands for page 302; the last argument is the
  // level, 1 being the outermost. Chapter 27 is followed by no other entry of level 1, so it runs
  // to the end of the document.
  return {Section::make(QStringLiteral("Part VII Learning"), 279, 1),
          Section::make(QStringLiteral("27 Neural networks"), 289, 1),
          Section::make(QStringLiteral("27.4 Backpropagation"), 301, 2),
          Section::make(QStringLiteral("27.4.1 The chain rule"), 303, 3),
          Section::make(QStringLiteral("27.5 Regularisation"), 309, 2)};
}

Request request(qint64 first, qint64 last, const char* type, qint64 count, const QString& label) {
  return {first, last, QString::fromLatin1(type), count, label};
}

// An expected nullopt means that the words are not taken as a quiz request, or name nothing that
// can be found.
struct QuizRequestCase {
  const char* text;
  int pageCount;
  std::optional<Request> expected;
};

TEST(AgentQuizRequestTest, TypedWordsGiveTheQuizTheyAskFor) {
  // Without other words the type is mixed and the count 6. A count is held between 1 and 12, so 40
  // gives 12 and 0 gives 1; "3 hard questions" is not read as a count, while "10 cloze questions"
  // is. Pages are sorted and kept within the document, but the label repeats what was typed: 9-4
  // gives pages 4 to 9 and the label "Pages 9–4". An unknown chapter gives nothing unless a page
  // is named too.
  const QuizRequestCase cases[] = {
      {"quiz me on pages 3-5", 120, request(3, 5, "mixed", 6, QStringLiteral("Pages 3–5"))},
      {"test me on section 27.4 with 10 cloze questions", 1200,
       request(302, 309, "cloze", 10, QStringLiteral("Section 27.4"))},
      {"Quiz me on CHAPTER 27", 1200, request(290, 1200, "mixed", 6, QStringLiteral("Section 27"))},
      {"quiz me on chapter 9", 1200, std::nullopt},
      {"quiz me on chapter 9, page 12", 1200, request(12, 12, "mixed", 6, QStringLiteral("Page 12"))},
      {"quiz pp. 12–14", 120, request(12, 14, "mixed", 6, QStringLiteral("Pages 12–14"))},
      {"quiz p. 7", 120, request(7, 7, "mixed", 6, QStringLiteral("Page 7"))},
      {"quiz me on page 400", 120, request(120, 120, "mixed", 6, QStringLiteral("Page 400"))},
      {"quiz me on pages 9-4", 120, request(4, 9, "mixed", 6, QStringLiteral("Pages 9–4"))},
      {"quizzes on page 4", 120, std::nullopt},
      {"quiz me", 120, std::nullopt},
      {"a contest on page 4", 120, std::nullopt},
      {"quiz page 2 with 40 questions", 120, request(2, 2, "mixed", 12, QStringLiteral("Page 2"))},
      {"quiz page 2 with 0 questions", 120, request(2, 2, "mixed", 1, QStringLiteral("Page 2"))},
      {"quiz page 2 with 1 question", 120, request(2, 2, "mixed", 1, QStringLiteral("Page 2"))},
      {"quiz page 2 with 3 hard questions", 120, request(2, 2, "mixed", 6, QStringLiteral("Page 2"))},
      {"quiz page 2 on the definitions", 120, request(2, 2, "definition", 6, QStringLiteral("Page 2"))},
      {"quiz page 2 on factors", 120, request(2, 2, "fact", 6, QStringLiteral("Page 2"))},
      {"quiz page 2, supported facts", 120, request(2, 2, "fact", 6, QStringLiteral("Page 2"))},
      {"quiz page 2 supported", 120, request(2, 2, "supported", 6, QStringLiteral("Page 2"))},
      {"quiz me on page 99999999999", 120, request(1, 1, "mixed", 6, QStringLiteral("Page 1"))},
  };
  // The texts contain en dashes, so they have to be read as UTF-8.
  for (const QuizRequestCase& c : cases) {
    EXPECT_EQ(AgentController::resolveQuizRequest(QString::fromUtf8(c.text), learningOutline(), c.pageCount),
              c.expected)
        << c.text;
  }
}

TEST(AgentQuizRequestTest, CommandArgumentsNameOnePageOrARange) {
  // Equal first and last pages shrink to a single number. The label is for display and is not part
  // of the arguments.
  EXPECT_EQ(request(3, 5, "mixed", 6, {}).commandArguments(), "--pages 3-5 --type mixed --count 6");
  EXPECT_EQ(request(7, 7, "cloze", 10, {}).commandArguments(), "--pages 7 --type cloze --count 10");
}

struct SectionRangeCase {
  const char* name;
  std::optional<std::pair<int, int>> expected;
};

TEST(AgentQuizRequestTest, SectionRangesRunToTheNextSectionAtTheirLevel) {
  // A range ends on the page before the next entry of the same or an outer level. Thus 27.4 passes
  // over its own 27.4.1 and stops at 309, before 27.5 on page 310, and so does 27.4.1, one level
  // further in. The last section runs to page 1200.
  const SectionRangeCase cases[] = {
      {"27.4", std::pair{302, 309}},
      {"Section 27.4", std::pair{302, 309}},
      {"§27.5", std::pair{310, 1200}},
      {"backpropagation", std::pair{302, 309}},
      {"chain rule", std::pair{304, 309}},
      {"27", std::pair{290, 1200}},
      {"27.6", std::nullopt},
      {"section", std::nullopt},
      {"", std::nullopt},
  };
  for (const SectionRangeCase& c : cases) {
    EXPECT_EQ(AgentController::sectionPageRange(QString::fromUtf8(c.name), learningOutline(), 1200), c.expected)
        << c.name;
  }
  // Section 27.5 starts on page 310, so both of its ends are pulled back to 300.
  EXPECT_EQ(AgentController::sectionPageRange(QStringLiteral("27.5"), learningOutline(), 300), (std::pair{300, 300}))
      << "a section past the end is kept within the document";
  EXPECT_EQ(AgentController::sectionPageRange(QStringLiteral("27.4"), {}, 1200), std::nullopt);
  EXPECT_EQ(AgentController::sectionPageRange(QStringLiteral("27.4"), learningOutline(), 0), std::nullopt);
}

TEST(AgentQuizRequestTest, SectionKeysKeepLettersDigitsAndFullStops) {
  // Case, punctuation and repeated spaces vanish, and so does the leading word "Chapter". Full
  // stops remain, since they are part of numbers such as 27.4.
  EXPECT_EQ(AgentController::normalizedSectionKey(QStringLiteral("Chapter  3: The Cell—Structure")),
            "3 the cell structure");
  EXPECT_EQ(AgentController::normalizedSectionKey(QStringLiteral("§ 2.1.")), "2.1.");
}

}  // namespace
