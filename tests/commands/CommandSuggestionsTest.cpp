/*
 * Checks how a typed command line turns into rows of suggestions and how a chosen row rewrites the
 * line. A line with its leading colon goes through router.suggestions(), which ranks commands or
 * offers arguments and file paths. The argument tests work one level lower: they pass a line
 * without the colon to suggestionContext() and hand its result to argumentSuggestions().
 * CommandRouter::apply() then writes a row into the text, and that text can be completed again.
 * The path tests share a temporary folder tree and two environment variables, which are set up
 * before each test.
 */
#include "commands/CommandRouter.h"

#include "support/ScopedEnvironment.h"

#include <QDirIterator>
#include <QStringList>

#include <gtest/gtest.h>

namespace CommandSuggestionsTesting {
namespace {
// Order and duplicates are kept, so comparing the result checks ranking and count as well as
// content.
QStringList keysOf(const QList<CommandPaletteItem>& rows) {
  QStringList keys;
  for (const CommandPaletteItem& row : rows) keys << row.key;
  return keys;
}

QStringList insertionsOf(const QList<CommandPaletteItem>& rows) {
  QStringList insertions;
  for (const CommandPaletteItem& row : rows) insertions << row.insertionText.value_or(QStringLiteral("<none>"));
  return insertions;
}

// Returns a copy of the first item with exactly this key. ADD_FAILURE is used because the ASSERT
// macros return without a value and so need a void function; after a miss the caller goes on with
// an empty item.
CommandPaletteItem paletteItem(const CommandRouter& router, const QString& key) {
  for (const CommandPaletteItem& item : router.commandPalette()) {
    if (item.key == key) return item;
  }
  ADD_FAILURE() << "no palette item " << key.toStdString();
  return {};
}

// Opening for writing creates an empty file, and the QFile closes it when it goes out of scope. A
// failed assertion leaves only this helper, not the test that called it.
void touch(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// A launch folder and a home folder of known entries, set as TARNWICK_LAUNCH_CWD and HOME.
class PathCompletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    launch = root.filePath(QStringLiteral("launch"));
    home = root.filePath(QStringLiteral("home"));
    // Beta and notes should be listed and .hiddendir should not. "My Notes" has a space, which the
    // quoting tests need, while Documents and Downloads share their first two letters.
    for (const char* folder :
         {"launch/Beta", "launch/notes", "launch/.hiddendir", "home/Documents", "home/Downloads", "home/My Notes"}) {
      ASSERT_TRUE(QDir(root.path()).mkpath(QString::fromLatin1(folder)));
    }
    // The mixed case tells an order that ignores case from a byte order, which would put Gamma.md
    // before alpha.pdf. data.xyz stands for a type that is not offered, and a.txt is there to be
    // left out by the *.md pattern.
    for (const char* file : {"launch/alpha.pdf", "launch/Gamma.md", "launch/.hidden.pdf", "launch/script.py",
                             "launch/data.xyz", "launch/notes/a1.md", "launch/notes/A2.MD", "launch/notes/b.md",
                             "launch/notes/a.txt", "home/docs.md", "home/My Notes/a.pdf"}) {
      touch(root.filePath(QString::fromLatin1(file)));
    }
    // Links are neither folders nor files to the completion, whatever they point at.
    ASSERT_TRUE(QFile::link(launch + QStringLiteral("/alpha.pdf"), launch + QStringLiteral("/link.pdf")));
    // link.pdf has the ending of an offered file and linkdir leads to an offered folder, so it is
    // only their being links that keeps them out of the lists.
    ASSERT_TRUE(QFile::link(launch + QStringLiteral("/Beta"), launch + QStringLiteral("/linkdir")));
    environment.set(QStringLiteral("TARNWICK_LAUNCH_CWD"), launch);
    environment.set(QStringLiteral("HOME"), home);
  }

  // The text is a whole command line with its colon. The default limit of 12 is more than any of
  // the small folders can fill, so a short list there is not a cut one.
  QList<CommandPaletteItem> rows(const QString& text, int limit = 12) const { return router.suggestions(text, limit); }

  // Members are destroyed in reverse order, so the router and the environment go before root
  // deletes the folder tree.
  QTemporaryDir root;
  QString launch;
  QString home;
  ScopedEnvironment environment;
  CommandRouter router;
};
}  // namespace

// A lower score is a better match. The expected numbers split into a base for the kind of match
// plus a small penalty, so a change to either shows up here.
TEST(CommandSuggestionsTest, CommandWordsAreScoredByTheFirstTierThatHolds) {
  const CommandRouter router;
  struct ScoreCase {
    const char* query;
    const char* key;
    std::optional<int> score;
  };
  // For "ex" against "exit", 22 is 20 for a beginning plus the 2 letters left over; against
  // "next", 81 is 80 for being contained plus its offset of 1. "nxt" gives 160 plus 1 skipped
  // letter, and "nexr" gives 260 plus 12 for one edit. A nullopt score means no match at all,
  // which is not the same as a bad score.
  const ScoreCase cases[] = {
      {"exit", "exit", 0},
      {"ex", "exit", 22},
      {"ex", "next", 81},
      {"nxt", "next", 161},                        // in order, one character skipped inside
      {"nexr", "next", 272},                       // one edit, equal lengths
      {"paste", "newdoc", 10},                     // third alias, after two that match no way
      {"clipboard-document", "newdoc", 12},        // the second alias once punctuation is dropped
      {"clipboard", "copypath", 460},              // in the description at its 41st character
      {"side panel list", "listaudio", 539},       // every word in the description (39 characters)
      {"zzz", "exit", std::nullopt},
  };
  for (const ScoreCase& c : cases) {
    EXPECT_EQ(
        CommandRouter::commandMatchScore(QString::fromUtf8(c.query), paletteItem(router, QString::fromUtf8(c.key))),
        c.score)
        << c.query << " / " << c.key;
  }

  // Lengths and offsets count what the user sees: a family emoji is one character, not eight.
  CommandPaletteItem family;
  // Three emoji of two UTF-16 units each and two joiners make the eight units that are seen as one
  // character.
  family.key = QStringLiteral("ab\U0001F468\u200D\U0001F469\u200D\U0001F467");
  // 20 for a beginning plus the one character left over. Counting UTF-16 units would give 28.
  EXPECT_EQ(CommandRouter::commandMatchScore(QStringLiteral("ab"), family), 21);
  CommandPaletteItem thumb;
  thumb.key = QStringLiteral("\U0001F44Dex");
  // The match starts after one visible character, hence 80 plus 1. In UTF-16 units the offset
  // would be 2 and the score 82.
  EXPECT_EQ(CommandRouter::commandMatchScore(QStringLiteral("ex"), thumb), 81);
  // Swapping two neighbouring letters counts as two edits of 12 each, not as one.
  EXPECT_EQ(CommandRouter::commandMatchScore(QStringLiteral("\U0001F44Dxe"), thumb), 260 + 12 * 2) << "two edits";
}

// Scores alone do not settle the order: ties have to fall back on the palette's own order, or
// equal rows would change places between calls.
TEST(CommandSuggestionsTest, RankingKeepsThePaletteOrderForEqualScores) {
  const CommandRouter router;
  // Without the leading colon the text is not a command line and gives no rows, and ">" does not
  // stand in for the colon.
  EXPECT_TRUE(router.suggestions(QStringLiteral("ex"), 5).isEmpty());
  EXPECT_TRUE(router.suggestions(QStringLiteral(">ex"), 5).isEmpty());
  // With nothing typed after the colon there is no query to score, so the first rows of the
  // palette come in their own order, cut at the limit. Trailing spaces make no difference.
  for (const char* text : {":", ":   "}) {
    EXPECT_EQ(keysOf(router.suggestions(QString::fromLatin1(text), 5)),
              (QStringList{"open", "refresh", "finder", "copypath", "edit"}))
        << text;
  }
  // "exit" begins with the query (22); "next" only contains it (81).
  const QStringList ex = keysOf(router.suggestions(QStringLiteral(":ex"), 12));
  // This has to hold before the positions are compared: indexOf() gives -1 for a missing key,
  // which would make the comparison below misleading.
  ASSERT_TRUE(ex.contains("next"));
  EXPECT_EQ(ex.first(), "exit");
  EXPECT_LT(ex.indexOf("exit"), ex.indexOf("next"));
  // recent, review and region all score 24 and keep their palette places; refresh scores 25.
  EXPECT_EQ(keysOf(router.suggestions(QStringLiteral(":Re"), 4)),
            (QStringList{"recent", "review", "region", "refresh"}));
  EXPECT_TRUE(router.suggestions(QStringLiteral(":qqqqqqqq"), 5).isEmpty());
  // The developers' command runs when typed but is never offered, however closely it is typed.
  for (const char* text : {":p", ":pro", ":proofdemo", ":demo", ":"}) {
    EXPECT_FALSE(keysOf(router.suggestions(QString::fromLatin1(text), 60)).contains("proofdemo")) << text;
  }
  // An ordinary command is still found by the same letters, so the check above does not pass
  // merely because ":pro" gives no rows.
  EXPECT_TRUE(keysOf(router.suggestions(QStringLiteral(":pro"), 60)).contains("progress"));
}

// A word that is exactly an alias suppresses the looser matches, while a quiz word opens its
// arguments at once, before a space is typed.
TEST(CommandSuggestionsTest, AnExactAliasOrAQuizCommandLeadsTheRows) {
  const CommandRouter router;
  // Case and a trailing space do not matter to an alias. One row comes back although the limit
  // would allow five.
  for (const char* text : {":md", ":MD ", ":paste"}) {
    const QList<CommandPaletteItem> rows = router.suggestions(QString::fromLatin1(text), 5);
    ASSERT_EQ(rows.size(), 1) << text;
    EXPECT_TRUE(rows[0].key == u"copymarkdown" || rows[0].key == u"newdoc") << text;
  }
  // The command's own row counts toward the limit, so five rows are quiz itself and four
  // arguments.
  for (const char* text : {":quiz", ":quiz "}) {
    const QList<CommandPaletteItem> rows = router.suggestions(QString::fromLatin1(text), 5);
    EXPECT_EQ(keysOf(rows), (QStringList{"quiz", "live", "resume", "currentpage", "all"})) << text;
    EXPECT_FALSE(rows[0].replacesCurrentToken) << "the command itself, then its arguments";
  }
  // With room for a single row the command wins over its arguments.
  EXPECT_EQ(keysOf(router.suggestions(QStringLiteral(":quiz"), 1)), QStringList{"quiz"});
  // For this word the arguments come alone, without a row for the command in front.
  EXPECT_EQ(keysOf(router.suggestions(QStringLiteral(":practice"), 3)), (QStringList{"live", "resume", "currentpage"}));
  // Once a flag is waiting for its value, only values that fit what is typed are offered, and the
  // command row is gone.
  EXPECT_EQ(keysOf(router.suggestions(QStringLiteral(":quiz --type c"), 5)), QStringList{"cloze"});
}

// Every later argument rule works from this split, so it fixes what counts as the command, the
// finished tokens and the token still being typed.
TEST(CommandSuggestionsTest, TheContextSplitsTheLineAfterTheLongestCommandWord) {
  const CommandRouter router;
  // "quiz" alone is a command too, but the two-word "quiz resume" wins. Leading spaces and the
  // capital Q are ignored.
  const std::optional<CommandSuggestionContext> resume = router.suggestionContext(QStringLiteral("  Quiz resume 3-5 "));
  ASSERT_TRUE(resume);
  EXPECT_EQ(resume->commandKey, "quiz resume");
  EXPECT_EQ(resume->argumentText, "3-5");
  EXPECT_EQ(resume->argumentTokens, QStringList{"3-5"});
  // After a trailing space a new, empty token has begun, so "3-5" is finished and becomes the
  // previous token.
  EXPECT_EQ(resume->currentToken, "");
  EXPECT_TRUE(resume->endsWithSpace);
  EXPECT_EQ(resume->previousToken(), "3-5");

  // The alias resolves to the key copymarkdown, and the double space adds no empty token. With no
  // space at the end, the last token is the current one and the previous token is the one before
  // it.
  const std::optional<CommandSuggestionContext> typing = router.suggestionContext(QStringLiteral("md  2-4 --rev"));
  ASSERT_TRUE(typing);
  EXPECT_EQ(typing->commandKey, "copymarkdown");
  EXPECT_EQ(typing->argumentTokens, (QStringList{"2-4", "--rev"}));
  EXPECT_EQ(typing->currentToken, "--rev");
  EXPECT_EQ(typing->previousToken(), "2-4");

  EXPECT_EQ(router.suggestionContext(QStringLiteral("spee")), std::nullopt) << "a word is matched whole";
  EXPECT_EQ(router.suggestionContext(QStringLiteral("   ")), std::nullopt);
  // With no arguments typed there is nothing before the current token, and the result is nullopt,
  // not an empty string.
  EXPECT_EQ(router.suggestionContext(QStringLiteral("voice"))->previousToken(), std::nullopt);
}

TEST(CommandSuggestionsTest, ArgumentRowsFollowTheCommandBeingTyped) {
  const CommandRouter router;
  struct ArgumentCase {
    const char* line;
    // nullopt means that argumentSuggestions() has no list to give for the line; an empty list
    // means that it answered and nothing fits.
    std::optional<QStringList> keys;
  };
  using Keys = QStringList;
  // A trailing space decides much here: "quiz resume" gives no list, while "quiz resume " offers
  // pages. A finished range such as "3-5" comes back as its own row, but the unfinished "2-" gives
  // none. A flag already used is not offered again, so --count is missing after "quiz --count 6 ".
  // The value after --focus is free text, and its one row stays whatever is typed.
  const ArgumentCase cases[] = {
      {"voice 3-5", Keys{"3-5"}},
      {"voice 1", Keys{"1", "1-3"}},
      {"voice ", Keys{"currentpage", "1-3", "all"}},
      {"voice --", Keys{}},
      {"markdown --", Keys{"--reveal"}},
      {"copymarkdown 3-5 --reveal ", Keys{"currentpage", "1-3", "all"}},
      {"caudio 2,4-5", Keys{"2,4-5"}},
      {"slice 2-", Keys{}},
      {"csv --x", Keys{}},
      {"artifact --", Keys{"--pages"}},
      {"csv ", Keys{"undo", "redo", "uppercase", "lowercase", "trim", "clear", "add-row", "delete-row", "copy",
                    "copy-sheet", "copy-markdown"}},
      {"code TOGGLE", Keys{"toggle-comment"}},
      {"zoom 1", Keys{"1.0", "1.25", "1.5"}},
      {"recent x", Keys{}},
      {"find ", Keys{"\"term\"", "\"exact phrase\""}},
      {"live file", Keys{"reveal", "file"}},  // "File Manager" in the description
      {"ocr sp", Keys{"speak"}},
      {"ocr --fast ", Keys{"currentpage", "1-3", "all", "speak"}},
      {"ocr --", Keys{"--fast"}},
      {"speedreader --wpm ", Keys{"250", "320", "450", "600"}},
      {"speedreader --wpm 4", Keys{"450"}},
      {"speedreader all --wpm 320 ", Keys{"currentpage", "all", "1-3"}},
      {"sr ", Keys{"currentpage", "all", "1-3", "--wpm"}},
      {"speedreader 3-5", Keys{}},
      {"fastquiz ", Keys{"--count", "--pages"}},
      {"fastquiz --count 4 ", Keys{"--pages"}},
      {"fastquiz --pages c", Keys{"currentpage"}},
      {"fastquiz --p", Keys{"--pages"}},
      {"fastquiz 8", Keys{"8"}},
      {"quiz resume ", Keys{"currentpage", "all", "1-3"}},
      {"quiz resume a", Keys{"currentpage", "all"}},
      {"practice 3-5 resume ", Keys{"currentpage", "all", "1-3"}},
      {"quiz --source pa", Keys{"pages", "pages,artifacts", "pages,artifacts,live,sessions,workspace"}},
      {"quiz --type C", Keys{"cloze"}},
      {"quiz --count 6", Keys{"6"}},
      {"quiz --focus ", Keys{"exam review"}},
      {"quiz --focus anything", Keys{"exam review"}},
      {"quiz --count 6 ",
       Keys{"live", "resume", "currentpage", "all", "1-3", "--type", "--pages", "--source", "--generator", "--focus"}},
      {"quiz --pages --type ", Keys{"mixed", "supported", "cloze", "definition", "fact"}},
      {"quiz --type cloze --g", Keys{"--generator"}},
      {"quiz def", Keys{"definition"}},
      {"quiz 1", Keys{"1-3"}},
      {"quiz resume", std::nullopt},
      {"v", std::nullopt},
      {"as", std::nullopt},
      {"laudio", std::nullopt},
      {"edit", std::nullopt},
  };
  for (const ArgumentCase& c : cases) {
    const std::optional<CommandSuggestionContext> context = router.suggestionContext(QString::fromUtf8(c.line));
    ASSERT_TRUE(context) << c.line;
    const std::optional<QList<CommandPaletteItem>> rows = router.argumentSuggestions(*context, 12);
    // Whether there is a list is compared before its content, so that nullopt and an empty list
    // cannot be taken for each other.
    EXPECT_EQ(rows.has_value(), c.keys.has_value()) << c.line;
    if (rows && c.keys) {
      EXPECT_EQ(keysOf(*rows), *c.keys) << c.line;
    }
  }
}

TEST(CommandSuggestionsTest, ArgumentRowsCarryTheirTextsFlagsAndLimit) {
  const CommandRouter router;
  // Both the context and the list must exist for the line: the first is dereferenced unchecked,
  // and value() throws when there is no list.
  auto rowsFor = [&](const char* line, int limit = 12) {
    return router.argumentSuggestions(*router.suggestionContext(QString::fromLatin1(line)), limit).value();
  };
  const QList<CommandPaletteItem> typed = rowsFor("voice 3-5");
  ASSERT_EQ(typed.size(), 1);
  EXPECT_EQ(typed[0].description, "Narrate pages 3-5");
  // The id spells out both flags after the texts, so this one comparison covers whether the row
  // replaces the token and whether a space follows it. A typed range gets no space, while
  // "currentpage" below does.
  EXPECT_EQ(typed[0].id(), "3-5||3-5|replace|nospace");
  const QList<CommandPaletteItem> base = rowsFor("slice ");
  EXPECT_EQ(base[0].id(), "currentpage||currentpage|replace|space");
  EXPECT_EQ(base[0].description, "Export PDF slice for current page");
  EXPECT_EQ(rowsFor("md --")[0].description, "Reveal exported markdown in File Manager");
  EXPECT_EQ(rowsFor("live rev")[0].description, "Reveal Live Mode recordings in File Manager");
  EXPECT_FALSE(rowsFor("ocr sp")[0].appendTrailingSpace);
  EXPECT_EQ(keysOf(rowsFor("quiz ", 3)), (QStringList{"live", "resume", "currentpage"}));
  // A limit of zero gives an empty list, not nullopt.
  EXPECT_TRUE(rowsFor("csv ", 0).isEmpty());

  // Every list holds each row once, even where two sources offer the same page rows.
  for (const char* line : {"quiz 1", "quiz a", "quiz e", "fastquiz e", "practice u"}) {
    QStringList ids;
    for (const CommandPaletteItem& row : rowsFor(line, 50)) ids << row.id();
    // The set drops repeated ids, so a smaller set than list means that some row came twice.
    EXPECT_EQ(QSet<QString>(ids.cbegin(), ids.cend()).size(), ids.size()) << line;
  }
}

// The row and the text come from separate places: apply() sees only the item and the current text,
// not the line the row was offered for.
TEST(CommandSuggestionsTest, ApplyingARowRewritesTheTypedToken) {
  const CommandRouter router;
  struct ApplyCase {
    const char* text;
    CommandPaletteItem item;
    const char* result;
  };
  // Finds one row by key among those offered for a line, which is given without its colon. The
  // limit of 50 keeps the wanted row from being cut off.
  auto argument = [&](const char* line, const char* key) {
    const QList<CommandPaletteItem> rows =
        router.argumentSuggestions(*router.suggestionContext(QString::fromLatin1(line)), 50).value();
    for (const CommandPaletteItem& row : rows) {
      if (row.key == QLatin1String(key)) return row;
    }
    ADD_FAILURE() << line << " offers no " << key;
    return CommandPaletteItem{};
  };
  // Only the last token changes, so "--ty" becomes "--type " and "--count 6" stays. voice gets a
  // space after it and help does not. An empty text gets the bare value, with no colon or command
  // added.
  const ApplyCase cases[] = {
      {":vo", paletteItem(router, "voice"), ":voice "},
      {":he", paletteItem(router, "help"), ":help"},
      {":voice 3-", argument("voice 3-5", "3-5"), ":voice 3-5"},
      {":voice ", argument("voice ", "currentpage"), ":voice currentpage "},
      {":ocr sp", argument("ocr sp", "speak"), ":ocr speak"},
      {":quiz --count 6 --ty", argument("quiz --ty", "--type"), ":quiz --count 6 --type "},
      // The bare command keeps its word: the value is its first argument.
      {":voice", argument("voice ", "all"), ":voice all "},
      {"", argument("voice ", "all"), "all "},
  };
  for (const ApplyCase& c : cases) {
    QString text = QString::fromLatin1(c.text);
    // Any start value would do; 7 shows that apply() adds one to the counter and does not set it
    // to a fixed number.
    int focusRequest = 7;
    CommandRouter::apply(c.item, text, focusRequest);
    EXPECT_EQ(text, QString::fromLatin1(c.result)) << c.text;
    EXPECT_EQ(focusRequest, 8) << c.text;
  }
}

TEST_F(PathCompletionTest, OpenListsTheLaunchFolderFoldersFirstWithoutHiddenEntriesOrLinks) {
  const QList<CommandPaletteItem> listed = rows(QStringLiteral(":open"));
  // Folders come first and end in a slash, then files, each group sorted without regard to case.
  // data.xyz, the hidden entries and both links are absent.
  EXPECT_EQ(keysOf(listed), (QStringList{"Beta/", "notes/", "alpha.pdf", "Gamma.md", "script.py"}));
  EXPECT_EQ(insertionsOf(listed), (QStringList{"Beta/", "notes/", "alpha.pdf", "Gamma.md", "script.py"}));
  ASSERT_EQ(listed.size(), 5);
  EXPECT_EQ(listed[0].description, "Browse folder · launch");
  EXPECT_EQ(listed[2].description, "Open PDF file · launch");
  EXPECT_EQ(listed[4].description, "Open PY file · launch");
  EXPECT_EQ(listed[2].id(), "alpha.pdf||alpha.pdf|replace|nospace");
  // The limit cuts after sorting, so the two folders take both places.
  EXPECT_EQ(keysOf(rows(QStringLiteral(":open "), 2)), (QStringList{"Beta/", "notes/"}));

  // The launch folder is read on every call.
  environment.set(QStringLiteral("TARNWICK_LAUNCH_CWD"), home);
  EXPECT_EQ(keysOf(rows(QStringLiteral(":OPEN "))), (QStringList{"Documents/", "Downloads/", "My Notes/", "docs.md"}));
}

TEST_F(PathCompletionTest, RowsCompleteThePathInTheFormItWasTyped) {
  struct PathCase {
    QString text;
    QStringList insertions;
  };
  // The insertion keeps the typed start, whether "~/", "./" or a full path, and is not turned into
  // another form. Names match without regard to case, so "Doc" finds docs.md too. In a pattern "?"
  // stands for one character: "?.md" takes b.md but not a1.md. Quotes around the typed path are
  // not part of the insertion.
  const PathCase cases[] = {
      {":open ~/Doc", {"~/Documents/", "~/docs.md"}},
      {":open ~/", {"~/Documents/", "~/Downloads/", "~/My Notes/", "~/docs.md"}},
      {":open " + launch + "/",
       {launch + "/Beta/", launch + "/notes/", launch + "/alpha.pdf", launch + "/Gamma.md", launch + "/script.py"}},
      {":open " + launch + "/notes/b", {launch + "/notes/b.md"}},
      {":open notes/a*.md", {"notes/a1.md", "notes/A2.MD"}},
      {":open notes/?.md", {"notes/b.md"}},
      {":open ./not", {"./notes/"}},
      {":open al", {"alpha.pdf"}},
      {":open \"~/My Notes/\"", {"~/My Notes/a.pdf"}},
      {":open '~/My No'", {"~/My Notes/"}},
  };
  for (const PathCase& c : cases) EXPECT_EQ(insertionsOf(rows(c.text)), c.insertions) << c.text.toStdString();

  // None of these gives a path row: a web address, a lone opening quote, a missing folder, a file
  // taken for a folder, and a name of a type the reader cannot open.
  for (const char* text : {":open https://example.com/a", ":open HTTP://x/", ":open \"~/My Notes/", ":open nowhere/",
                           ":open alpha.pdf/", ":open data"}) {
    // Other rows, such as the command's own, may still come back, so the test looks at the flag
    // that marks a row as replacing the token and does not ask for an empty list.
    for (const CommandPaletteItem& row : rows(QString::fromLatin1(text))) {
      EXPECT_FALSE(row.replacesCurrentToken) << text << " offered " << row.key.toStdString();
    }
  }
}

// The cap of 160 applies to the entries read from the folder, before matching, so it holds however
// high the limit for rows is.
TEST_F(PathCompletionTest, OnlyTheFirstEntriesOfALargeFolderAreExamined) {
  const QString many = launch + QStringLiteral("/many");
  ASSERT_TRUE(QDir().mkpath(many));
  // The number is padded to three digits, f000.pdf to f199.pdf, so all names are equally long and
  // no full name is the beginning of another.
  for (int i = 0; i < 200; ++i) touch(many + QStringLiteral("/f%1.pdf").arg(i, 3, 10, QLatin1Char('0')));
  EXPECT_EQ(rows(QStringLiteral(":open many/"), 1000).size(), 160);

  // The file system's own order decides which entries are looked at.
  QStringList listingOrder;
  // Reads the unchanged folder with no sorting asked for, to learn which names come early. Only
  // the part after the last slash is kept.
  QDirIterator listing(many, QDir::AllEntries | QDir::NoDotAndDotDot);
  while (listing.hasNext()) listingOrder << listing.next().section(u'/', -1);
  ASSERT_EQ(listingOrder.size(), 200);
  // Position 10 lies within the first 160 entries, so its full name finds exactly one row.
  // Position 170 lies beyond them, and even its full name finds no path row.
  EXPECT_EQ(keysOf(rows(QStringLiteral(":open many/") + listingOrder[10])), QStringList{listingOrder[10]});
  for (const CommandPaletteItem& row : rows(QStringLiteral(":open many/") + listingOrder[170])) {
    EXPECT_FALSE(row.replacesCurrentToken) << row.key.toStdString();
  }
}

// Follows one line through repeated completions, each starting from the text the last one left, as
// when a user picks row after row.
TEST_F(PathCompletionTest, APathWithSpacesIsQuotedAndCompletesAgainInsideItsQuotes) {
  QString text = QStringLiteral(":open ~/Doc");
  int focusRequest = 0;
  CommandRouter::apply(rows(text).first(), text, focusRequest);
  EXPECT_EQ(text, ":open ~/Documents/");
  EXPECT_EQ(focusRequest, 1);

  text = QStringLiteral(":open ~/My No");
  const QList<CommandPaletteItem> folder = rows(text);
  ASSERT_EQ(keysOf(folder), QStringList{"My Notes/"});
  CommandRouter::apply(folder.first(), text, focusRequest);
  // The space in the name makes apply() add quotes around the whole path, with the closing quote
  // after the slash.
  EXPECT_EQ(text, ":open \"~/My Notes/\"");
  // The closed quotes do not end the completion: the text between them is read as a folder and its
  // files are offered.
  const QList<CommandPaletteItem> inside = rows(text);
  ASSERT_EQ(keysOf(inside), QStringList{"a.pdf"});
  CommandRouter::apply(inside.first(), text, focusRequest);
  EXPECT_EQ(text, ":open \"~/My Notes/a.pdf\"");
  // Each of the three applied rows raised the same counter once.
  EXPECT_EQ(focusRequest, 3);
}
}  // namespace CommandSuggestionsTesting
