/*
 * Builds the rows offered while the argument of a command is being typed.
 * CommandRouter::argumentSuggestions picks a builder by command key; the builder reads the
 * finished tokens and the one being typed, makes its rows with argumentRow, and narrows them by
 * containment or by prefix. No state is kept: the lists are made anew on each call, and the limit
 * is applied at the end, or by pathSuggestions for "open". No value and an empty list both send
 * CommandRouter::suggestions on to ranking the palette itself.
 */
#include "commands/CommandRouter.h"

#include <QRegularExpression>

#include <algorithm>
#include <initializer_list>

namespace {
// Points at string literals, so the bare pointers stay valid; argumentRows copies the text into
// QStrings, because the initializer list around them lasts no longer than the call it is written
// in.
struct ArgumentValue {
  const char* key;
  const char* description;
};

using ArgumentValues = std::initializer_list<ArgumentValue>;

// Fills in what CommandRouter::apply needs to put a value in place of the token being typed: with
// ":zoom 1.2" in the line, the row "1.25" gives ":zoom 1.25 ". The trailing space makes room for
// the next argument; a row that must not add one passes false.
CommandPaletteItem argumentRow(const QString& key, const QString& description, bool appendTrailingSpace = true) {
  CommandPaletteItem row;
  row.key = key;
  row.description = description;
  row.insertionText = key;
  row.replacesCurrentToken = true;
  row.appendTrailingSpace = appendTrailingSpace;
  return row;
}

QList<CommandPaletteItem> argumentRows(ArgumentValues values) {
  QList<CommandPaletteItem> rows;
  for (const ArgumentValue& value : values) {
    rows.append(argumentRow(QString::fromUtf8(value.key), QString::fromUtf8(value.description)));
  }
  return rows;
}

// With key, words found only in a description do not count: "use" finds no row of the speed
// reader, though three descriptions begin with it. With keyOrDescription, ":live microphone" finds
// "start".
enum class ArgumentMatch { key, keyOrDescription };

// Rows whose key (or description) contains the typed token, ignoring case; all for no token.
QList<CommandPaletteItem> argumentsContaining(const QList<CommandPaletteItem>& rows, const QString& token,
                                              ArgumentMatch match) {
  if (token.isEmpty()) return rows;
  QList<CommandPaletteItem> kept;
  for (const CommandPaletteItem& row : rows) {
    if (row.key.contains(token, Qt::CaseInsensitive) ||
        (match == ArgumentMatch::keyOrDescription && row.description.contains(token, Qt::CaseInsensitive))) {
      kept.append(row);
    }
  }
  return kept;
}

// Rows whose key begins with `prefix`, exactly; all for no prefix.
QList<CommandPaletteItem> argumentsBeginning(const QList<CommandPaletteItem>& rows, const QString& prefix) {
  // Case counts here, so callers lower-case the typed text first where it may hold letters; speeds
  // and question counts are digits and go in as typed.
  if (prefix.isEmpty()) return rows;
  QList<CommandPaletteItem> kept;
  for (const CommandPaletteItem& row : rows) {
    if (row.key.startsWith(prefix)) kept.append(row);
  }
  return kept;
}

// Tests the shape only: "3", "1-3" and "1-3,7" pass, "1-" and "1,,2" do not. Whether the pages
// exist, or the bounds ascend, is not looked at here.
bool isPageRangeToken(const QString& token) {
  static const QRegularExpression pageRange(QStringLiteral("^\\d+(?:-\\d+)?(?:,\\d+(?:-\\d+)?)*$"));
  // \d is ASCII digits here: without Unicode properties PCRE matches 0-9 only, as page numbers are.
  return !token.isEmpty() && pageRange.match(token).hasMatch();
}

// The keys tested here and the list of keys in argumentSuggestions that leads here must name the
// same commands: one added only here is never reached, one added only there gets no rows.
QList<CommandPaletteItem> fixedArgumentRows(const QString& key) {
  if (key == u"csv") {
    return argumentRows({{"undo", "Undo the last CSV edit"},
                         {"redo", "Redo the last undone CSV edit"},
                         {"uppercase", "Uppercase selected cells"},
                         {"lowercase", "Lowercase selected cells"},
                         {"trim", "Trim whitespace in selected cells"},
                         {"clear", "Clear selected cells"},
                         {"add-row", "Insert a row below the active cell"},
                         {"delete-row", "Delete the active row"},
                         {"copy", "Copy selected cells as TSV"},
                         {"copy-sheet", "Copy the entire sheet as TSV for pasting"},
                         {"copy-markdown", "Copy the entire CSV as a Markdown table"}});
  }
  if (key == u"code") {
    return argumentRows({{"undo", "Undo the last code edit"},
                         {"redo", "Redo the last undone code edit"},
                         {"toggle-comment", "Comment or uncomment selected lines"},
                         {"duplicate-line", "Duplicate the current line or selection"},
                         {"delete-line", "Delete the current line or selected lines"},
                         {"uppercase", "Uppercase selected code"},
                         {"lowercase", "Lowercase selected code"},
                         {"copy", "Copy the current selection"},
                         {"select-all", "Select all code"},
                         {"save", "Save the current code file"}});
  }
  if (key == u"autoscroll") {
    return argumentRows({{"1", "Default speed"},
                         {"1.5", "Faster auto-scroll"},
                         {"2", "Fast auto-scroll"},
                         {"off", "Stop auto-scroll"}});
  }
  if (key == u"artifact") {
    return argumentRows({{"flow", "Create a source-linked step flow"},
                         {"compare", "Create a source-linked comparison table"},
                         {"--pages", "Choose a page range"}});
  }
  if (key == u"recent") {
    return argumentRows(
        {{"1", "Most recent document"}, {"2", "Second recent document"}, {"3", "Third recent document"}});
  }
  if (key == u"zoom") {
    return argumentRows({{"0.8", "Zoom out"}, {"1.0", "100% zoom"}, {"1.25", "125% zoom"}, {"1.5", "150% zoom"}});
  }
  if (key == u"find") {
    return argumentRows({{"\"term\"", "Find a term"}, {"\"exact phrase\"", "Find an exact phrase"}});
  }
  if (key == u"live") {
    return argumentRows({{"start", "Start microphone recording and live transcription"},
                         {"stop", "Stop and finalize the active session"},
                         {"replay", "Open the latest Live Mode replay"},
                         {"reveal", "Reveal Live Mode recordings in File Manager"},
                         {"file", "Import an existing audio file"}});
  }
  return {};
}

QList<CommandPaletteItem> fixedArgumentSuggestions(const QString& key, const CommandSuggestionContext& context) {
  // Only the artifact list holds an option; the others have nothing for an option being typed.
  if (key != u"artifact" && context.currentToken.startsWith(u"--")) return {};
  return argumentsContaining(fixedArgumentRows(key), context.currentToken, ArgumentMatch::keyOrDescription);
}

// The verb opens the description of each page row, as in "Narrate all pages" or "Copy markdown for
// all pages". It is part of the text matched, so typing "narr" after ":voice" keeps all three page
// rows. The extra options come after the pages, without those already finished.
QList<CommandPaletteItem> pageRangeSuggestions(const QString& verb, ArgumentValues extraOptions,
                                               const CommandSuggestionContext& context) {
  const QStringList complete = context.completeTokens();
  QList<CommandPaletteItem> options;
  for (const ArgumentValue& option : extraOptions) {
    if (!complete.contains(QString::fromUtf8(option.key))) {
      options.append(argumentRow(QString::fromUtf8(option.key), QString::fromUtf8(option.description)));
    }
  }
  QList<CommandPaletteItem> rows;
  // Two dashes mean an option is being typed, so page rows are left out; for "voice", which has no
  // options, the result is empty.
  if (context.currentToken.startsWith(u"--")) {
    rows = options;
  } else {
    if (isPageRangeToken(context.currentToken)) {
      // A well-formed range is echoed as the first row: ":voice 2-4" gets "Narrate pages 2-4". Its
      // key equals the token, so it passes the filter below, and without a trailing space choosing
      // it leaves the line as typed.
      rows.append(argumentRow(context.currentToken, verb + QStringLiteral(" pages ") + context.currentToken, false));
    }
    rows +=
        QList<CommandPaletteItem>{argumentRow(QStringLiteral("currentpage"), verb + QStringLiteral(" current page")),
                                  argumentRow(QStringLiteral("1-3"), verb + QStringLiteral(" a page range")),
                                  argumentRow(QStringLiteral("all"), verb + QStringLiteral(" all pages"))};
    rows += options;
  }
  return argumentsContaining(rows, context.currentToken, ArgumentMatch::keyOrDescription);
}

// Like pageRangeSuggestions, but a range typed by hand is not echoed: "2-4" matches no row here,
// and the empty list lets suggestions() go on to the palette.
QList<CommandPaletteItem> ocrSuggestions(const CommandSuggestionContext& context) {
  QList<CommandPaletteItem> options;
  if (!context.completeTokens().contains(u"--fast")) {
    options.append(argumentRow(QStringLiteral("--fast"), QStringLiteral("Faster, rougher OCR")));
  }
  QList<CommandPaletteItem> rows;
  if (!context.currentToken.startsWith(u"--")) {
    rows = argumentRows({{"currentpage", "OCR current page"}, {"1-3", "OCR a page range"}, {"all", "OCR all pages"}});
    // Speaking the region's text is the whole command: nothing follows it.
    rows.append(argumentRow(QStringLiteral("speak"), QStringLiteral("Speak selected region OCR"), false));
  }
  rows += options;
  return argumentsContaining(rows, context.currentToken, ArgumentMatch::keyOrDescription);
}

// The value of --wpm is looked for first, since right after it neither pages nor options fit.
// Typing "3" there leaves only 320; a speed that begins none of the four rows, such as 300, gives
// an empty list.
QList<CommandPaletteItem> speedReaderSuggestions(const CommandSuggestionContext& context) {
  if (context.previousToken() == u"--wpm") {
    return argumentsBeginning(argumentRows({{"250", "Comfortable reading pace"},
                                            {"320", "Default speed"},
                                            {"450", "Fast pace"},
                                            {"600", "Very fast pace"}}),
                              context.currentToken);
  }
  QList<CommandPaletteItem> rows;
  if (!context.currentToken.startsWith(u"--")) {
    rows = argumentRows({{"currentpage", "Use current page"}, {"all", "Use all pages"}, {"1-3", "Use a page range"}});
  }
  if (!context.completeTokens().contains(u"--wpm")) {
    rows.append(argumentRow(QStringLiteral("--wpm"), QStringLiteral("Set words per minute")));
  }
  return argumentsContaining(rows, context.currentToken, ArgumentMatch::key);
}

// One option of the quiz commands with the rows of the values it takes.
struct QuizOption {
  const char* name;
  const char* description;
  QList<CommandPaletteItem> values;
  // Whether the value typed is lower-cased before it is compared with the rows.
  bool lowerCasedPrefix = true;
};

QList<CommandPaletteItem> quizCountRows() {
  return argumentRows({{"4", "Generate 4 questions"}, {"6", "Generate 6 questions"}, {"8", "Generate 8 questions"}});
}

// These rows must keep the same keys as the page rows among the first arguments of
// quizSuggestions; withoutRepeatedRows drops the second copy by identity, and a changed key would
// list both.
QList<CommandPaletteItem> quizPageRows() {
  return argumentRows({{"currentpage", "Use current page"}, {"all", "Use all pages"}, {"1-3", "Use a page range"}});
}

// fastQuizSuggestions takes the values of both entries by index, so a new option must also be
// added there to have its values searched.
QList<QuizOption> fastQuizOptions() {
  return {{"--count", "Choose question count", quizCountRows(), false},
          {"--pages", "Choose page range", quizPageRows(), true}};
}

// The order matters: quizSuggestions reads the first three entries by index, as the types, counts
// and pages a bare word may match, and an option put before them would shift that choice. The
// value rows of the later three are offered only right after their option.
QList<QuizOption> quizOptions() {
  return {
      {"--type", "Choose question type",
       argumentRows({{"mixed", "Mix question styles"},
                     {"supported", "Supported-statement questions"},
                     {"cloze", "Fill-in-the-blank questions"},
                     {"definition", "Definition questions"},
                     {"fact", "Fact questions"}})},
      {"--count", "Choose question count", quizCountRows(), false},
      {"--pages", "Choose page range", quizPageRows()},
      {"--source", "Choose pages, artifacts, Live sessions, and/or workspace docs",
       argumentRows({{"pages", "Use text from the selected page range"},
                     {"artifacts", "Use saved artifacts overlapping the page range"},
                     {"live", "Use the finalized Live transcript"},
                     {"sessions", "Use recent Live sessions linked to this document"},
                     {"workspace", "Use readable documents in the current workspace"},
                     {"pages,artifacts", "Combine page text and saved artifacts"},
                     {"pages,artifacts,live,sessions,workspace", "Combine every available source"}})},
      {"--generator", "Choose automatic, local, or LLM generation",
       argumentRows({{"auto", "Use the configured local/LLM strategy"},
                     {"local", "Generate locally without an LLM"},
                     {"llm", "Use the configured LLM"}})},
      {"--focus", "Add a practice purpose",
       argumentRows({{"exam review", "Describe the purpose or concepts to emphasize"}})},
  };
}

// The options named among the finished tokens, read left to right; a token after an option is
// its value unless it is an option itself.
QSet<QString> usedQuizOptions(const QList<QuizOption>& options, const QStringList& complete) {
  // For "--count 6 --pages all" the loop takes --count, steps over 6, takes --pages and steps over
  // "all", so both options are used. A word that is no option, such as "live", is passed by.
  QSet<QString> used;
  for (qsizetype i = 0; i < complete.size(); ++i) {
    const bool isOption = std::any_of(options.cbegin(), options.cend(), [&](const QuizOption& option) {
      return complete[i] == QLatin1String(option.name);
    });
    if (!isOption) continue;
    used.insert(complete[i]);
    if (i + 1 < complete.size() && !complete[i + 1].startsWith(u"--")) ++i;
  }
  return used;
}

// The option whose value is being typed: the last finished token, when it is an option.
const QuizOption* quizOptionAwaitingValue(const QList<QuizOption>& options, const CommandSuggestionContext& context) {
  // The result points into the caller's list, which must outlive it and stay unchanged meanwhile.
  // Nothing is awaited when no token is finished yet.
  const std::optional<QString> previous = context.previousToken();
  if (!previous) return nullptr;
  for (const QuizOption& option : options) {
    if (*previous == QLatin1String(option.name)) return &option;
  }
  return nullptr;
}

QList<CommandPaletteItem> unusedQuizOptionRows(const QList<QuizOption>& options,
                                               const CommandSuggestionContext& context) {
  const QSet<QString> used = usedQuizOptions(options, context.completeTokens());
  QList<CommandPaletteItem> rows;
  for (const QuizOption& option : options) {
    if (!used.contains(QLatin1String(option.name))) {
      rows.append(argumentRow(QString::fromLatin1(option.name), QString::fromUtf8(option.description)));
    }
  }
  return rows;
}

// Only the listed spellings are found: for --source, "PAG" is lower-cased and keeps the three rows
// beginning with "pages", while "artifacts,p" keeps none.
QList<CommandPaletteItem> optionValueRows(const QuizOption& option, const QString& typed) {
  return argumentsBeginning(option.values, option.lowerCasedPrefix ? typed.toLower() : typed);
}

// The tests run from the narrowest case to the widest: a value awaited by the last option, an
// option begun with dashes, nothing typed, and last a free word. Each returns, so their order
// decides.
QList<CommandPaletteItem> fastQuizSuggestions(const CommandSuggestionContext& context) {
  const QList<QuizOption> options = fastQuizOptions();
  if (const QuizOption* awaiting = quizOptionAwaitingValue(options, context)) {
    return optionValueRows(*awaiting, context.currentToken);
  }
  const QList<CommandPaletteItem> optionRows = unusedQuizOptionRows(options, context);
  if (context.currentToken.startsWith(u"--")) return argumentsBeginning(optionRows, context.currentToken.toLower());
  if (context.endsWithSpace || context.currentToken.isEmpty()) return optionRows;
  // A free word is looked for in the values too, so "8" finds the question count without --count;
  // the row then puts in the bare 8, not the option's name.
  return argumentsContaining(optionRows + options[0].values + options[1].values, context.currentToken,
                             ArgumentMatch::keyOrDescription);
}

// Rows with an identity already listed are dropped, the first kept in its place.
QList<CommandPaletteItem> withoutRepeatedRows(const QList<CommandPaletteItem>& rows) {
  QSet<QString> seen;
  QList<CommandPaletteItem> kept;
  for (const CommandPaletteItem& row : rows) {
    // The identity leaves out the description, so rows alike in key and flags count as one even
    // when they are described differently.
    if (seen.contains(row.id())) continue;
    seen.insert(row.id());
    kept.append(row);
  }
  return kept;
}

QList<CommandPaletteItem> quizSuggestions(const CommandSuggestionContext& context) {
  const QStringList complete = context.completeTokens();
  // Once "resume" is the first finished token, or the last, only page rows are offered. The second
  // test covers options typed before it, as in "--count 6 resume ".
  if ((!complete.isEmpty() && complete.first() == u"resume") || context.previousToken() == u"resume") {
    // Matched by key, as all three descriptions hold "resume" and "quiz" and would keep every row
    // for those words.
    return argumentsContaining(argumentRows({{"currentpage", "Resume current page quiz"},
                                             {"all", "Resume all-pages quiz"},
                                             {"1-3", "Resume a page-range quiz"}}),
                               context.currentToken, ArgumentMatch::key);
  }
  // Held in a local because the awaiting pointer below points into it; the rows returned are
  // copies.
  const QList<QuizOption> options = quizOptions();
  if (const QuizOption* awaiting = quizOptionAwaitingValue(options, context)) {
    // The purpose is free text: its one row is an example, shown whatever is typed.
    if (QLatin1String(awaiting->name) == u"--focus") return awaiting->values;
    return optionValueRows(*awaiting, context.currentToken);
  }
  const QList<CommandPaletteItem> optionRows = unusedQuizOptionRows(options, context);
  if (context.currentToken.startsWith(u"--")) return argumentsBeginning(optionRows, context.currentToken.toLower());
  const QList<CommandPaletteItem> firstArguments =
      argumentRows({{"live", "Quiz finalized transcript from the current Live session"},
                    {"resume", "Resume the last quiz"},
                    {"currentpage", "Use current page"},
                    {"all", "Use all pages"},
                    {"1-3", "Use a page range"}});
  // No repeats can arise here, since the first arguments are bare words and the options begin with
  // dashes. For a typed word the search below also takes in descriptions, so "llm" leads to
  // --generator although the values of that option are not in the list.
  if (context.endsWithSpace || context.currentToken.isEmpty()) return firstArguments + optionRows;
  // The page values repeat the first arguments' page rows; each row is offered once.
  return argumentsContaining(
      withoutRepeatedRows(firstArguments + optionRows + options[0].values + options[1].values + options[2].values),
      context.currentToken, ArgumentMatch::keyOrDescription);
}

// ":quiz resume" is a palette key of its own; its rows are those of "quiz" with "resume" finished.
std::optional<CommandSuggestionContext> quizResumeAsQuiz(const CommandSuggestionContext& context) {
  // Right after the word, without a space, a chosen row would replace "resume" itself.
  if (context.argumentTokens.isEmpty() && !context.endsWithSpace) return std::nullopt;
  // The copy is made to look as if ":quiz" had been typed with "resume" as its first argument: the
  // tokens {cur} become {resume, cur}, and quizSuggestions then takes its resume branch and keeps
  // "currentpage".
  CommandSuggestionContext quiz = context;
  quiz.commandKey = QStringLiteral("quiz");
  quiz.argumentTokens.prepend(QStringLiteral("resume"));
  quiz.argumentText = QStringLiteral("resume ") + context.argumentText;
  return quiz;
}
}  // namespace

std::optional<QList<CommandPaletteItem>> CommandRouter::argumentSuggestions(const CommandSuggestionContext& context,
                                                                            int limit) const {
  const QString& key = context.commandKey;
  QList<CommandPaletteItem> rows;
  if (key == u"open") {
    // Returns at once: pathSuggestions needs the limit itself, to cut after sorting, and reads the
    // whole argument text rather than the token.
    return pathSuggestions(context, limit);
  } else if (key == u"csv" || key == u"code" || key == u"autoscroll" || key == u"artifact" || key == u"recent" ||
             key == u"zoom" || key == u"find" || key == u"live") {
    rows = fixedArgumentSuggestions(key, context);
  } else if (key == u"fastquiz") {
    rows = fastQuizSuggestions(context);
  } else if (key == u"quiz" || key == u"practice") {
    rows = quizSuggestions(context);
  } else if (key == u"quiz resume") {
    const std::optional<CommandSuggestionContext> quiz = quizResumeAsQuiz(context);
    // Right after ":quiz resume" without a space, this sends suggestions() on to the palette
    // instead of offering pages.
    if (!quiz) return std::nullopt;
    rows = quizSuggestions(*quiz);
  } else if (key == u"speedreader" || key == u"sr") {
    rows = speedReaderSuggestions(context);
  } else if (key == u"voice") {
    rows = pageRangeSuggestions(QStringLiteral("Narrate"), {}, context);
  } else if (key == u"clearaudio" || key == u"caudio") {
    rows = pageRangeSuggestions(QStringLiteral("Clear audio for"), {}, context);
  } else if (key == u"copymarkdown" || key == u"markdown" || key == u"exportmarkdown" || key == u"md") {
    rows = pageRangeSuggestions(QStringLiteral("Copy markdown for"),
                                {{"--reveal", "Reveal exported markdown in File Manager"}}, context);
  } else if (key == u"slice") {
    rows = pageRangeSuggestions(QStringLiteral("Export PDF slice for"), {}, context);
  } else if (key == u"ocr") {
    rows = ocrSuggestions(context);
  } else {
    return std::nullopt;
  }
  // mid() takes a length of -1 as "to the end", so a negative limit is raised to 0 to give no
  // rows.
  return rows.mid(0, std::max(limit, 0));
}
