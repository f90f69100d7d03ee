/*
 * Runs OmnibarModel against a fake application, without a window. The fake holds the text and the
 * data the model reads, and logs the calls the model makes as strings in app.calls. A test sets
 * the data, calls type() to rebuild the rows, then submits or activates a row and compares the
 * log. The log keeps growing, so it is cleared before a step whose calls are compared in full.
 */
#include "omnibar/OmnibarFakeApp.h"
#include "omnibar/OmnibarModel.h"
#include "support/Waiting.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

namespace {

// Ids in the order the rows are listed, so one comparison checks both content and order.
QStringList omnibarIds(const OmnibarModel& model) {
  QStringList ids;
  for (const OmnibarResult& row : model.results()) ids.append(row.id);
  return ids;
}

// Finds a command by its key, passing over rows of other kinds, so tests need not rely on its
// position. Gives -1 when it is not listed.
int indexOfCommand(const OmnibarModel& model, const QString& key) {
  for (int i = 0; i < model.results().size(); ++i) {
    const auto* command = model.results()[i].as<OmnibarResult::Command>();
    if (command && command->item.key == key) return i;
  }
  return -1;
}

}  // namespace

class OmnibarModesTest : public ::testing::Test {
 protected:
  OmnibarModesTest() : model(app.runtime()) {}
  // Stands in for a keystroke: the text is stored first because the refresh reads it back from the
  // app. Setting app.text alone leaves the old rows in place, which some tests below rely on.
  void type(const QString& text) {
    app.text = text;
    model.refreshResults();
  }
  QStringList ids() const { return omnibarIds(model); }
  const OmnibarResult& row(int index) const { return model.results().at(index); }
  int countOf(const QString& prefix) const {
    return int(std::count_if(model.results().cbegin(), model.results().cend(),
                             [&](const OmnibarResult& row) { return row.id.startsWith(prefix); }));
  }

  // Declared before the model, because members are built in this order and the model's constructor
  // takes its runtime from the app. It is also destroyed after the model.
  OmnibarFakeApp app;
  OmnibarModel model;
};

// The header is case-sensitive: ":open" is FILES but ":OPEN x" is COMMAND, and "Open report" falls
// back to the default. ">" counts the same as ":". A folder path becomes FILES once words follow
// it.
TEST(OmnibarModeTable, HeaderSymbolAndFieldTitleFollowTheDispatchersOrder) {
  using Tint = OmnibarModel::Tint;
  const struct {
    const char* text;
    const char* title;
    const char* icon;
    Tint tint;
  } cases[] = {
      {"", "TARNWICK", "sparkles", Tint::accent},
      {":open", "FILES", "folder", Tint::blue},
      {">open x", "FILES", "folder", Tint::blue},
      {":OPEN x", "COMMAND", "chevron.right.2", Tint::purple},
      {"/eigen", "DOCUMENT", "doc.text.magnifyingglass", Tint::cyan},
      {"@intro", "STRUCTURE", "list.bullet.indent", Tint::orange},
      {"#euler", "CONCEPTS", "number", Tint::mint},
      {"open report", "FILES", "doc", Tint::blue},
      {"Open report", "TARNWICK", "sparkles", Tint::accent},
      {"~/papers graph", "FILES", "folder.badge.magnifyingglass", Tint::blue},
      {"~/papers", "TARNWICK", "sparkles", Tint::accent},
      // A prefix wins over the folder query, as it does in the list.
      {"/Users/ann/papers graph", "DOCUMENT", "doc.text.magnifyingglass", Tint::cyan},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OmnibarModel::modeAppearance(c.text), (OmnibarModel::Appearance{c.title, c.icon, c.tint})) << c.text;
  }
  EXPECT_EQ(OmnibarModel::fieldTitle("TARNWICK"), "Open, navigate, command, or ask about what you’re reading…");
  EXPECT_EQ(OmnibarModel::fieldTitle("FILES"), "Open a document in this workspace…");
  EXPECT_EQ(OmnibarModel::fieldTitle("COMMAND"), "Run a Tarnwick command…");
}

TEST_F(OmnibarModesTest, TheDispatcherBuildsTheListOfEachPrefix) {
  // For "report", q1.pdf matches through its folder "reports", report-draft.md through its name,
  // and other.txt not at all.
  app.files = {omnibarWorkspaceFile("reports/q1.pdf", WorkspaceFileItem::Kind::pdf),
               omnibarWorkspaceFile("notes/report-draft.md", WorkspaceFileItem::Kind::markdown),
               omnibarWorkspaceFile("other.txt", WorkspaceFileItem::Kind::text)};
  // The header table above calls this same text COMMAND, because there the case counts.
  type(":OPEN x");
  EXPECT_EQ(ids(), QStringList({"configured-searching"})) << "the list follows the lower-cased word";

  type("open report");
  EXPECT_EQ(ids(), QStringList({"file:/work/space/reports/q1.pdf", "file:/work/space/notes/report-draft.md"}))
      << "by name or by relative path";
  EXPECT_EQ(row(0).badge, "FILE");
  EXPECT_EQ(row(0).icon, "doc.richtext");

  // With a capital the word is no file prefix, so the default list is built, which ends in the ask
  // row.
  type("Open report");
  EXPECT_EQ(ids().last(), "ask");

  type("~/papers graph");
  EXPECT_EQ(ids(), QStringList({"folder-searching"}));
  type("~/papers");
  EXPECT_EQ(ids().last(), "ask");

  app.searchResults = {{4, 1.0, QString("Graphs"), "papers and graphs", "graph"}};
  // This could be read as a folder and a word, but the leading slash is the document search prefix
  // and is tried first. It is cut off, so the query starts at "Users".
  type("/Users/ann/papers graph");
  EXPECT_EQ(app.calls.last(), "search Users/ann/papers graph");
  EXPECT_EQ(ids(), QStringList({"search:4"}));
  EXPECT_EQ(OmnibarModel::modeAppearance(app.text).title, "DOCUMENT");
}

TEST_F(OmnibarModesTest, PageNumbersJumpAndEverythingElseIsAPaletteRow) {
  app.pages = 10;
  // The last page is still inside the document: 10 of 10 is offered and jumps.
  type(":10");
  ASSERT_EQ(ids(), QStringList({"page-jump:10"}));
  EXPECT_EQ(row(0).detail, "Jump directly to page 10 of 10");
  model.submit();
  EXPECT_EQ(app.calls, QStringList({"page 10", "hide"}));

  app.calls.clear();
  type(":12");
  EXPECT_EQ(row(0).title, "Page 12 is outside this document");
  model.submit();
  EXPECT_TRUE(app.calls.isEmpty()) << "Return on a page outside the document does nothing";

  // With no page count nothing can be out of range, so the row jumps and its detail names no
  // total.
  app.pages = 0;
  type(":3");
  EXPECT_EQ(row(0).title, "Go to page 3");
  EXPECT_EQ(row(0).detail, "Jump directly to page 3");

  // All of these read as page 5: either prefix, a plus sign, blanks, leading zeros, and "p" in
  // both cases.
  for (const char* typed : {">5", ":+5", ": 5 ", ":005", ":p 5", ":P 5", ":p  5 "}) {
    type(typed);
    EXPECT_EQ(ids(), QStringList({"page-jump:5"})) << typed;
  }
  // ":p " as the command bar's page button leaves it: the jump it will offer, inert until a
  // number is typed; Return on it does nothing.
  app.pages = 1158;
  // "p" followed by a blank asks for a page even when no number can be read, so the hint replaces
  // the palette. Its range ends at the page count set above.
  for (const char* typed : {":p ", ":p x"}) {
    app.calls.clear();
    type(typed);
    ASSERT_EQ(ids(), QStringList({"page-jump:hint"})) << typed;
    EXPECT_EQ(row(0).title, "Go to page N");
    EXPECT_EQ(row(0).detail, "Type a page number, 1 to 1158");
    model.submit();
    EXPECT_TRUE(app.calls.isEmpty()) << typed;
  }
  type(":p 12");
  EXPECT_EQ(row(0).title, "Go to page 12");
  app.pages = 0;
  // Not page numbers, and ":audiobook" is no ":audio": the palette's suggestions for the whole text.
  const CommandRouter router;
  for (const char* typed : {":0", ":-2", ":5a", ":audiobook", ":aud"}) {
    app.calls.clear();
    type(typed);
    QStringList expected;
    // The expected rows are taken from the router itself, so the test does not depend on which
    // commands exist.
    for (const CommandPaletteItem& item : router.suggestions(typed, 12))
      expected.append(OmnibarModel::paletteRow(item).id);
    EXPECT_EQ(ids(), expected) << typed;
    EXPECT_TRUE(app.calls.isEmpty()) << typed;
  }
  // Guards the loop above, where two empty lists would also have compared equal.
  type(":aud");
  EXPECT_FALSE(ids().isEmpty());
  // The whole word "audio", in either case, after either prefix and with or without more words,
  // asks the app for the live sessions on typing alone, without Return.
  for (const char* typed : {":AUDIO", ":audio walk", ">audio"}) {
    app.calls.clear();
    type(typed);
    EXPECT_EQ(app.calls, QStringList({"live sessions"})) << typed;
  }
}

TEST_F(OmnibarModesTest, TheDefaultListMixesRecentsFilesCommandsAndTheAskRow) {
  app.library = {LibraryItem::make("Alpha", "/docs/alpha.pdf"), LibraryItem::make("Beta", "/docs/beta.pdf"),
                 LibraryItem::make("Gamma", "/docs/gamma.pdf")};
  // Beta is in a tab, so two of the three library documents remain to be offered as recents.
  app.tabSources = {"/docs/beta.pdf"};
  for (const char* name : {"a1.md", "a2.md", "a3.md", "a4.md", "a5.md"}) {
    app.files.append(omnibarWorkspaceFile(name, WorkspaceFileItem::Kind::markdown));
  }
  app.libraryFolders = {QUrl::fromLocalFile(QDir::tempPath())};
  auto appearing = model.appear();
  // appear() fills the list on a later turn of the event loop, so the rows are waited for.
  ASSERT_TRUE(waitUntil([&] { return !model.results().isEmpty(); }));
  EXPECT_EQ(countOf("recent:"), 2);
  EXPECT_FALSE(ids().contains("recent:/docs/beta.pdf")) << "a document open in a tab is no recent row";
  // Two of the five files are shown while the text is empty. With two recents in rows 0 and 1 and
  // files in rows 2 and 3, the commands start at row 4.
  EXPECT_EQ(countOf("file:"), 2);
  EXPECT_EQ(countOf("command:"), 4);
  EXPECT_EQ(row(4).badge, "CMD");
  EXPECT_EQ(row(0).icon, "clock.arrow.circlepath");

  // A letter that all five files contain raises the file rows to four, lowers the commands to
  // three and adds the ask row, whose detail is the typed text.
  type("a");
  EXPECT_EQ(countOf("file:"), 4);
  EXPECT_EQ(countOf("command:"), 3);
  EXPECT_EQ(ids().last(), "ask");
  EXPECT_EQ(row(int(ids().size()) - 1).detail, "a");
  EXPECT_FALSE(model.openSearchTask()) << "one character starts no library search";
  type("ab");
  // Two characters are enough to start the search, given the library folder set above.
  EXPECT_TRUE(model.openSearchTask());

  // The ".pdf" at the end of the path gives this row its PDF badge and document icon.
  type("example.org/papers/graph.pdf");
  EXPECT_EQ(row(0).id, "url:https://example.org/papers/graph.pdf");
  EXPECT_EQ(row(0).title, "Open in Tarnwick");
  EXPECT_EQ(row(0).icon, "doc.text");
  EXPECT_EQ(row(0).badge, "PDF · ↵");
  EXPECT_FALSE(model.openSearchTask()) << "an address starts no library search";
}

TEST_F(OmnibarModesTest, RecentsArePagedBy32AndARepeatedSourceIsSkipped) {
  // Forty entries over 33 paths: entries 0 to 32 are distinct, and 33 to 39 repeat /d/0.pdf to
  // /d/6.pdf.
  for (int i = 0; i < 40; ++i) app.library.append(LibraryItem::make("Doc", QStringLiteral("/d/%1.pdf").arg(i % 33)));
  auto appearing = model.appear();
  ASSERT_TRUE(waitUntil([&] { return !model.results().isEmpty(); }));
  EXPECT_EQ(model.recentItems().size(), 32);
  // The offset counts entries read from the library, not those kept. After the second page it is
  // 40 while 33 items are held, so skipped repeats are not asked for again.
  EXPECT_EQ(model.recentOffset(), 32);
  EXPECT_TRUE(model.hasMoreRecents());

  // Asking for the last row is what triggers the next page.
  model.loadMoreRecentsIfNeeded(int(model.results().size()) - 1);
  ASSERT_TRUE(waitUntil([&] { return model.recentOffset() == 40; }));
  EXPECT_EQ(model.recentItems().size(), 33) << "of the next 8 only /d/32.pdf is new";
  EXPECT_FALSE(model.hasMoreRecents());
  EXPECT_EQ(app.calls, QStringList({"recents 32 0", "recents 32 32"}));
  // The list stays at 32 rows although 33 items are now held.
  EXPECT_EQ(model.results().size(), 32);
}

TEST_F(OmnibarModesTest, DocumentStructureAndConceptRows) {
  app.searchResults = {{11, 1.0, std::nullopt, "the eigenvalue problem", "eigenvalue"}};
  // A bare slash still sends a search, with an empty query, so that the store can clear what it
  // held.
  type("/");
  EXPECT_EQ(app.calls.last(), "search ");
  app.searchResults.clear();
  // Rebuilds the rows from the store's present data with the text unchanged, as happens when
  // results arrive after typing.
  model.noteDocumentChange();
  EXPECT_TRUE(model.results().isEmpty()) << "the store cleared its results for the blank query";

  type("/eigen");
  app.searchResults = {{11, 1.0, std::nullopt, "the eigenvalue problem", "eigenvalue"}};
  model.noteDocumentChange();
  ASSERT_EQ(ids(), QStringList({"search:11"}));
  // The result carries index 11, counted from zero; the title, the badge and the jump count from
  // one, hence 12.
  EXPECT_EQ(row(0).title, "Page 12");
  EXPECT_EQ(row(0).badge, "p.12");
  app.calls.clear();
  model.activate(row(0));
  EXPECT_EQ(app.calls, QStringList({"page 12", "hide"}));

  type("@");
  EXPECT_TRUE(model.results().isEmpty());
  // Twelve sections, of which a bare "@" lists the first ten. Levels alternate between 1 and 2, so
  // Section 0 has level 1.
  for (int i = 0; i < 12; ++i) app.sections.append(Section::make(QStringLiteral("Section %1").arg(i), i, 1 + i % 2));
  // Holds both "Figure" and "Table", and the photo icon expected below shows that the figure is
  // tested first.
  app.sections[1].title = "Figure and Table 1";
  app.sections[2].title = "Table of Contents";
  app.sections[3].title = "The Equation";
  model.noteDocumentChange();
  ASSERT_EQ(model.results().size(), 10) << "sections published after the text was typed";
  EXPECT_EQ(row(0).id, "section:0:Section 0");
  EXPECT_EQ(row(0).detail, "Document structure · level 1");
  EXPECT_EQ(row(9).title, "Section 9");
  EXPECT_EQ(row(1).icon, "photo");
  EXPECT_EQ(row(2).icon, "tablecells");
  EXPECT_EQ(row(3).icon, "function");
  EXPECT_EQ(row(0).icon, "text.alignleft");
  // The blanks around the query are dropped and case is ignored, so "table" finds "Table" in two
  // titles.
  type("@ table ");
  EXPECT_EQ(ids(), QStringList({"section:1:Figure and Table 1", "section:2:Table of Contents"}));

  const auto entry = [](const QString& id, const QString& name, XRayEntityType type, int page) {
    XRayEntry e;
    e.id = id;
    e.name = name;
    e.entityType = type;
    e.introPage = page;
    e.introPassage = "first seen";
    return e;
  };
  app.entries = {entry("paris", "Paris", XRayEntityType::place, 3),
                 entry("unesco", "UNESCO", XRayEntityType::organization, 1),
                 entry("comparison", "Comparison", XRayEntityType::person, 9)};
  // "par" also occurs inside "Comparison". As one id begins with it, matches elsewhere in a name
  // are left out.
  type("#par");
  EXPECT_EQ(ids(), QStringList({"concept:paris"})) << "ids that begin with the query win over names that hold it";
  EXPECT_EQ(row(0).icon, "mappin.fill");
  EXPECT_EQ(row(0).badge, "p.3");
  type("#unesco");
  EXPECT_EQ(row(0).badge, "p.1");
  app.calls.clear();
  // A first page of 1 becomes index 0, which must still count as a page to go to. The jump comes
  // before the concept opens, and hiding comes last.
  model.activate(row(0));
  EXPECT_EQ(app.calls, QStringList({"page 1", "concept unesco", "hide"})) << "page index 0";
}

TEST_F(OmnibarModesTest, ReturnTabAndTheSelectionActOnTheRows) {
  type(":zzzz-nothing");
  ASSERT_TRUE(model.results().isEmpty());
  // With no rows there is nothing to wrap around, so the selection has to stay at 0.
  model.moveSelection(1);
  EXPECT_EQ(model.selection(), 0);
  model.submit();
  EXPECT_EQ(app.calls, QStringList({"submit :zzzz-nothing"})) << "Return with no rows runs the text";

  app.pages = 0;
  type(":q");
  ASSERT_GE(model.results().size(), 5);
  const int count = int(model.results().size());
  model.moveSelection(-1);
  EXPECT_EQ(model.selection(), count - 1);
  model.moveSelection(1);
  EXPECT_EQ(model.selection(), 0);

  // A partly typed command completes; the whole word runs at once.
  type(":qu");
  const int quiz = indexOfCommand(model, "quiz");
  ASSERT_GE(quiz, 0);
  // Selected by its key, since other commands may come before it in the list for ":qu".
  model.setSelection(quiz);
  app.calls.clear();
  model.submit();
  EXPECT_EQ(app.text, ":quiz ");
  EXPECT_TRUE(app.calls.isEmpty());
  // Set without a refresh, so the rows and the selection are still those of ":qu". The typed word
  // alone decides: it names the command in full whatever its case, and goes to the app as written.
  app.text = ":QUIZ";
  model.submit();
  EXPECT_EQ(app.calls, QStringList({"submit :QUIZ"}));

  // Return on a status row does nothing; Escape keeps the text.
  app.calls.clear();
  // The row here reports the library search under way, so it has nothing to run.
  type(":open report");
  model.submit();
  EXPECT_TRUE(app.calls.isEmpty());
  // Closing also cancels the search that the text had started, as the check for no task below
  // shows.
  model.dismiss();
  EXPECT_EQ(app.calls, QStringList({"hide"}));
  EXPECT_EQ(app.text, ":open report");
  EXPECT_FALSE(model.openSearchTask());
}

TEST_F(OmnibarModesTest, AParameterRowRunsTheTextOnReturnAndCompletesOnTab) {
  // Replaces the current token only: "~/Doc" becomes "~/Documents/" while ":open " before it
  // stays.
  CommandPaletteItem item;
  item.key = "Documents";
  item.description = "Browse folder · ann";
  item.insertionText = "~/Documents/";
  item.replacesCurrentToken = true;
  const OmnibarResult parameter = OmnibarModel::paletteRow(item);
  EXPECT_EQ(parameter.badge, "TAB · FOLDER");
  EXPECT_EQ(parameter.icon, "folder");
  app.text = ":open ~/Doc";
  // The row is put in place directly and the text is set without type(), so the test does not
  // depend on the folders on disk.
  model.setResults({parameter});
  // Return takes the text as it stands, "~/Doc", and does not complete it from the row.
  model.submit();
  EXPECT_EQ(app.calls, QStringList({"submit :open ~/Doc"}));

  app.calls.clear();
  // The spy counts the signal, which is expected twice, while the app's own focus call is logged
  // once.
  QSignalSpy focus(&model, &OmnibarModel::focusFieldRequested);
  model.activate(parameter);
  EXPECT_EQ(app.text, ":open ~/Documents/");
  EXPECT_EQ(app.calls, QStringList({"focus"}));
  ASSERT_TRUE(waitUntil([&] { return focus.size() == 2; })) << "refocused on the next turn";
}

TEST_F(OmnibarModesTest, ARecordingInTheWorkspaceIsReviewedAndTheWorkspaceStays) {
  // The name includes the folder "Live/", and "lecture" matches its end.
  app.files = {omnibarWorkspaceFile("Live/2025-03-04 lecture", WorkspaceFileItem::Kind::liveSession)};
  type("open lecture");
  ASSERT_EQ(model.results().size(), 1);
  EXPECT_EQ(row(0).icon, "waveform");
  model.activate(row(0));
  // The omnibar hides before the replay starts. The log is compared in full, so a call that
  // changed the workspace would show up here.
  EXPECT_EQ(app.calls, QStringList({"hide", "replay /work/space/Live/2025-03-04 lecture"}));
}
