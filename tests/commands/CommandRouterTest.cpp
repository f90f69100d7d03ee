#include "commands/CommandRouter.h"

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "platform/pdf/views/PdfView.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/QuizController.h"
#include "support/ManualClockFixture.h"
#include "viewer/ViewerTestSupport.h"

#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

namespace CommandRouterTesting {
namespace {
// A runtime whose every callback writes "name(argument)" into `calls`, on real UI and status stores.
struct RecordingRuntime {
  RecordingRuntime() {
    runtime.ui = &ui;
    runtime.status = &status;
    runtime.uiController.toggleDarkMode = record("toggleDarkMode");
    runtime.uiController.showAgentPanelTab = [this](SidePanelTab tab) {
      calls << QStringLiteral("showAgentPanelTab(%1)").arg(int(tab));
    };
    runtime.refreshViewportStatus = record("refreshViewportStatus");
    runtime.jumpBackToPreviousLocation = record("jumpBackToPreviousLocation");
    runtime.openWithDialog = record("openWithDialog");
    runtime.openTarget = recordText("openTarget");
    runtime.createMarkdownDocumentFromClipboard = record("createMarkdownDocumentFromClipboard");
    runtime.saveAsWorkspace = record("saveAsWorkspace");
    runtime.refreshCurrentDocument = record("refreshCurrentDocument");
    runtime.openRecentLibraryModal = record("openRecentLibraryModal");
    runtime.openRecentDocument = [this](qint64 n) { calls << QStringLiteral("openRecentDocument(%1)").arg(n); };
    runtime.exportMarkdownArtifact = recordText("exportMarkdownArtifact");
    runtime.exportPDFSliceArtifact = recordText("exportPDFSliceArtifact");
    runtime.createStudyArtifact = recordText("createStudyArtifact");
    runtime.openStudyArtifacts = record("openStudyArtifacts");
    runtime.clearAudio = recordText("clearAudio");
    runtime.listAudio = record("listAudio");
    runtime.loadSettingsFromDotEnv = record("loadSettingsFromDotEnv");
    runtime.openFind = recordOptionalText("openFind");
    runtime.openAutoScroll = [this](std::optional<double> speed) {
      calls << QStringLiteral("openAutoScroll(%1)").arg(speed ? QString::number(*speed) : QStringLiteral("none"));
    };
    runtime.closeAutoScroll = record("closeAutoScroll");
    runtime.clearAllStateFromCommand = record("clearAllStateFromCommand");
    runtime.clearAgentPanel = record("clearAgentPanel");
    runtime.addComment = recordText("addComment");
    runtime.addThreadCommentWithAIAnchor = recordText("addThreadCommentWithAIAnchor");
    runtime.injectProofDemo = record("injectProofDemo");
    runtime.searchComments = recordText("searchComments");
    runtime.hasActiveTextSelection = [this] { return textSelected; };
    runtime.exportComments = record("exportComments");
    runtime.revealCurrentDocumentInFinder = record("revealCurrentDocumentInFinder");
    runtime.copyCurrentDocumentPath = record("copyCurrentDocumentPath");
    runtime.startVisualRegionSelection = record("startVisualRegionSelection");
    runtime.copySelectedRegionImage = record("copySelectedRegionImage");
    runtime.runOCRCommand = recordText("runOCRCommand");
    runtime.addTextNote = recordText("addTextNote");
    runtime.liveModeCommand = recordText("liveModeCommand");
    runtime.runXRay = recordOptionalText("runXRay");
    runtime.beginEditing = record("beginEditing");
    runtime.saveEdits = record("saveEdits");
    runtime.showEditPreview = record("showEditPreview");
    runtime.csvAction = recordText("csvAction");
    runtime.codeAction = recordText("codeAction");
  }
  std::function<void()> record(const char* name) {
    return [this, name] { calls << QString::fromLatin1(name); };
  }
  std::function<void(const QString&)> recordText(const char* name) {
    return [this, name](const QString& text) { calls << QStringLiteral("%1(%2)").arg(QLatin1String(name), text); };
  }
  std::function<void(const std::optional<QString>&)> recordOptionalText(const char* name) {
    return [this, name](const std::optional<QString>& text) {
      calls << QStringLiteral("%1(%2)").arg(QLatin1String(name), text.value_or(QStringLiteral("none")));
    };
  }
  // What one line did: the calls, then the status line when it changed.
  QStringList run(const CommandRouter& router, const QString& line) {
    calls.clear();
    status.setCurrentText(QString());
    router.execute(line, runtime);
    QStringList outcome = calls;
    if (!status.current().isEmpty()) outcome << QStringLiteral("status: ") + status.current();
    return outcome;
  }

  UIStore ui;
  StatusStore status;
  CommandRuntime runtime;
  QStringList calls;
  bool textSelected = false;
};

// The router against a real viewport controller showing a 20-page PDF.
class CommandExecutionTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    view = std::make_unique<PdfView>();
    view->resize(900, 800);
    view->show();
    view->setDocument(letterPages(20));
    view->setScaleFactor(1);
    viewport.setPdfView(view.get());
    fake = std::make_unique<RecordingRuntime>();
  }
  void TearDown() override {
    viewport.setPdfView(nullptr);
    fake.reset();
    quizController.reset();
    view.reset();
    ManualClockTest::TearDown();
  }
  QStringList run(const QString& line) { return fake->run(router, line); }
  // A quiz engine on its own store, with no document open.
  void attachQuiz() {
    quizController = std::make_unique<QuizController>();
    fake->runtime.quizController = {quizController.get(), &quizAnchor};
    fake->runtime.quizRuntime = [this] {
      QuizRuntime bundle;
      bundle.quiz = &quiz;
      bundle.ui = &fake->ui;
      bundle.status = &fake->status;
      return bundle;
    };
  }
  int page() const { return view->currentPageIndex().value_or(-1); }

  TestViewportController viewport;
  CommandRouter router{&viewport};
  std::unique_ptr<PdfView> view;
  QObject quizAnchor;
  std::unique_ptr<QuizController> quizController;
  QuizStore quiz;
  std::unique_ptr<RecordingRuntime> fake;
};

struct LineCase {
  QString line;
  QStringList outcome;
};

void expectOutcomes(const std::function<QStringList(const QString&)>& run, std::initializer_list<LineCase> cases) {
  for (const LineCase& c : cases) EXPECT_EQ(run(c.line), c.outcome) << c.line.toStdString();
}
}  // namespace

TEST(CommandPaletteTest, HoldsTheFiftyFiveEntriesAndNinetyOneWords) {
  const CommandRouter router;
  const QList<CommandPaletteItem>& palette = router.commandPalette();
  ASSERT_EQ(palette.size(), 55);
  EXPECT_EQ(palette.first().key, "open");
  EXPECT_EQ(palette[2].description, "reveal current document in File Manager");
  EXPECT_EQ(palette[12].key, "workspace save");
  EXPECT_EQ(palette[19].key, "quiz resume");
  EXPECT_EQ(palette[51].description,
            QStringLiteral("add a text note \u2014 on the selected region, or at the viewport center"));
  EXPECT_EQ(palette.last().key, "proofdemo");
  EXPECT_EQ(router.commandTokens().size(), 91);

  QStringList withAliases;
  QSet<QString> ids;
  int takingArguments = 0;
  for (const CommandPaletteItem& item : palette) {
    if (!item.aliases.isEmpty()) withAliases << item.key;
    EXPECT_FALSE(item.insertionText) << item.key.toStdString();
    EXPECT_FALSE(item.replacesCurrentToken || item.appendTrailingSpace) << item.key.toStdString();
    // Every single-word key is a command word; the two two-word keys are not, their first words are.
    EXPECT_EQ(router.commandTokens().contains(item.key), !item.key.contains(u' ')) << item.key.toStdString();
    EXPECT_TRUE(router.commandTokens().contains(item.key.section(u' ', 0, 0))) << item.key.toStdString();
    ids.insert(item.id());
    takingArguments += item.takesArgument;
  }
  EXPECT_EQ(withAliases, (QStringList{"newdoc", "copymarkdown"}));
  EXPECT_EQ(ids.size(), 55);
  EXPECT_EQ(takingArguments, 23);
  EXPECT_EQ(palette[10].id(), "newdoc|documentfromclipboard,clipboarddocument,paste||command|nospace");
}

TEST(CommandPaletteTest, CommandWordsResolveByAliasWordOrUniquePrefix) {
  const CommandRouter router;
  const std::pair<const char*, const char*> cases[] = {
      {"md", "copymarkdown"},
      {"MD", "copymarkdown"},
      {"paste", "newdoc"},
      {"spee", "speedreader"},
      {"cl", "cl"},
      {"q", "quiz"},
      {"c", "c"},
      {"sr", "sr"},
      {"exportm", "exportmarkdown"},
      {"rail", "rail"},
      {"r", "r"},
      {"12", "12"},
  };
  for (const auto& [word, key] : cases) EXPECT_EQ(router.canonicalCommandKey(word), key) << word;
}

TEST_F(CommandExecutionTest, LinesAreSplitOnceAtSpacesAndUnknownWordsAreReported) {
  expectOutcomes([this](const QString& line) { return run(line); },
                 {
                     {"", {}},
                     {"   ", {}},
                     {"  OPEN   ~/A.pdf ", {"openTarget(~/A.pdf)"}},
                     {"open", {"openWithDialog"}},
                     // A completed path with spaces comes quoted; one matching pair is taken off.
                     {"open \"~/My Notes/a.pdf\"", {"openTarget(~/My Notes/a.pdf)"}},
                     {"open 'a b.md'", {"openTarget(a b.md)"}},
                     {"open \"", {"openTarget(\")"}},
                     {"open \"a.pdf'", {"openTarget(\"a.pdf')"}},
                     {"open \"\"x\"\"", {"openTarget(\"x\")"}},
                     {"cl", {"status: Unknown command: :cl"}},
                     {"12abc", {"status: Unknown command: :12abc"}},
                     {"Frobnicate now", {"status: Unknown command: :frobnicate"}},
                 });
}

TEST_F(CommandExecutionTest, ANumberJumpsToItsPageAndReportsItAsTyped) {
  EXPECT_EQ(run("12"), (QStringList{"refreshViewportStatus", "status: Jumped to page 12"}));
  EXPECT_EQ(page(), 11);
  EXPECT_EQ(run("0"), (QStringList{"refreshViewportStatus", "status: Jumped to page 0"}));
  EXPECT_EQ(page(), 0);
  run("7");
  EXPECT_EQ(run("-3 ignored"), (QStringList{"refreshViewportStatus", "status: Jumped to page -3"}));
  EXPECT_EQ(page(), 0);
  EXPECT_EQ(run("+5"), (QStringList{"refreshViewportStatus", "status: Jumped to page 5"}));
  EXPECT_EQ(page(), 4);
  EXPECT_EQ(run("99999999999999999999"), QStringList{"status: Unknown command: :99999999999999999999"})
      << "beyond 64 bits it is no number";
}

TEST_F(CommandExecutionTest, ViewerWordsMoveTheRealViewport) {
  EXPECT_EQ(run("p 5"), QStringList{"refreshViewportStatus"});
  EXPECT_EQ(page(), 4);
  EXPECT_EQ(run("p"), QStringList{});
  EXPECT_EQ(run("p five"), QStringList{});
  EXPECT_EQ(page(), 4);
  EXPECT_EQ(run("n"), QStringList{"refreshViewportStatus"});
  EXPECT_EQ(page(), 5);
  EXPECT_EQ(run("back"), QStringList{"refreshViewportStatus"});
  EXPECT_EQ(page(), 4);

  const double fitWidth = (view->viewBounds().width() - 32) / 612;
  const double fitPage = std::min((view->viewBounds().height() - 32) / 792, fitWidth);
  struct FitCase {
    const char* line;
    double scale;
  };
  const FitCase fits[] = {
      {"fit Page", fitPage},  {"fit", fitWidth}, {"fit width", fitWidth},
      {"r", fitPage},         {"w", fitWidth},   {"fit comments", 0.42 * fitWidth},
      {"e", 0.42 * fitWidth},
  };
  for (const FitCase& c : fits) {
    EXPECT_EQ(run(c.line), QStringList{"refreshViewportStatus"}) << c.line;
    EXPECT_NEAR(view->scaleFactor(), c.scale, 0.02) << c.line;
  }
}

TEST_F(CommandExecutionTest, ZoomSetsAClampedScaleOnlyForAWholeNumberAndAPdfView) {
  EXPECT_EQ(run("zoom 99"), QStringList{"refreshViewportStatus"});
  EXPECT_DOUBLE_EQ(view->scaleFactor(), view->maxScaleFactor());
  EXPECT_FALSE(view->autoScales());
  EXPECT_EQ(run("zoom 1.5"), QStringList{"refreshViewportStatus"});
  EXPECT_DOUBLE_EQ(view->scaleFactor(), 1.5);
  for (const char* ignored : {"zoom 1.5x", "zoom", "zoom 2 x", "zoom two"}) {
    EXPECT_EQ(run(ignored), QStringList{}) << ignored;
    EXPECT_DOUBLE_EQ(view->scaleFactor(), 1.5) << ignored;
  }
  viewport.setPdfView(nullptr);
  EXPECT_EQ(run("zoom 2"), QStringList{}) << "no PDF view";
}

TEST_F(CommandExecutionTest, ArgumentsAreCheckedAndPassedOn) {
  expectOutcomes([this](const QString& line) { return run(line); },
                 {
                     {"autoscroll", {"openAutoScroll(none)"}},
                     {"autoscroll 25", {"openAutoScroll(10)"}},
                     {"autoscroll 0.5", {"openAutoScroll(0.5)"}},
                     {"autoscroll 0", {"closeAutoScroll"}},
                     {"as stop", {"closeAutoScroll"}},
                     {"as OFF", {"closeAutoScroll"}},
                     {"autoscroll -1", {"status: Usage: :autoscroll [pages/min] | :autoscroll off"}},
                     {"autoscroll 0.0", {"status: Usage: :autoscroll [pages/min] | :autoscroll off"}},
                     {"autoscroll fast", {"status: Usage: :autoscroll [pages/min] | :autoscroll off"}},
                     {"recent 2", {"openRecentDocument(2)"}},
                     {"recent", {"status: Usage: :recent <index>"}},
                     {"recent two", {"status: Usage: :recent <index>"}},
                     {"workspace SAVE", {"saveAsWorkspace"}},
                     {"workspace", {"status: Usage: :workspace save"}},
                     {"workspace open", {"status: Usage: :workspace save"}},
                     {"comment", {"status: Usage: :comment <text>"}},
                     {"comment hello There", {"addThreadCommentWithAIAnchor(hello There)"}},
                     {"find", {"openFind(none)"}},
                     {"find Needle", {"openFind(Needle)"}},
                     {"xray", {"runXRay(none)"}},
                     {"xray corvane", {"runXRay(corvane)"}},
                     {"ocr 2", {"runOCRCommand(2)"}},
                     {"ocr", {"runOCRCommand()"}},
                     {"note hi  there", {"addTextNote(hi  there)"}},
                     {"slice 1-2", {"exportPDFSliceArtifact(1-2)"}},
                     {"live stop", {"liveModeCommand(stop)"}},
                     {"csv sort", {"csvAction(sort)"}},
                     {"code copy", {"codeAction(copy)"}},
                     {"artifact flow 3-5", {"createStudyArtifact(flow 3-5)"}},
                     {"searchcomments term", {"searchComments(term)"}},
                     {"caudio 3-5", {"clearAudio(3-5)"}},
                 });
  fake->textSelected = true;
  EXPECT_EQ(run("c hello"), QStringList{"addComment(hello)"});
}

TEST_F(CommandExecutionTest, ShortAndAlternativeWordsBehaveAsTheirLongForms) {
  const std::pair<const char*, const char*> pairs[] = {
      {"paste", "newdoc"},
      {"md 3-5", "copymarkdown 3-5"},
      {"?", "help"},
      {"nt", "newtab"},
      {"reload", "refresh"},
      {"showinfinder", "finder"},
      {"cp", "copypath"},
      {"jumpback", "prevloc"},
      {"laudio", "listaudio"},
      {"audio", "listaudio"},
      {"config", "setup"},
      {"clearagent", "clearchat"},
      {"ec", "exportcomments"},
      {"selectregion", "region"},
      {"t", "theme"},
      {"full", "fullwidth"},
      {"practice --pages 3-5", "quiz --pages 3-5"},
      {"q", "quiz"},
      {"copyreg", "copyregion"},
  };
  attachQuiz();
  for (const auto& [shortForm, longForm] : pairs) {
    const QStringList expected = run(longForm);
    EXPECT_EQ(run(shortForm), expected) << shortForm;
    EXPECT_FALSE(expected.isEmpty()) << longForm;
  }
}

TEST_F(CommandExecutionTest, PanelWordsChangeTheWindowStateAndReport) {
  UIStore& ui = fake->ui;
  EXPECT_EQ(run("setup"), (QStringList{"loadSettingsFromDotEnv", "status: Settings"}));
  EXPECT_EQ(ui.activeModal(), ActiveModal::settings);
  EXPECT_EQ(run("help"), QStringList{"status: Hotkeys"});
  EXPECT_EQ(ui.activeModal(), ActiveModal::hotkeys);

  const bool railShown = ui.showThreadRail();
  EXPECT_EQ(run("rail"), QStringList{railShown ? "status: Comments rail hidden" : "status: Comments rail shown"});
  EXPECT_EQ(run("comments"), QStringList{railShown ? "status: Comments rail shown" : "status: Comments rail hidden"});
  EXPECT_EQ(ui.showThreadRail(), railShown);

  const bool panelShown = ui.showAgentPanel();
  EXPECT_EQ(run("panel"), QStringList{});
  EXPECT_EQ(ui.showAgentPanel(), !panelShown);
  EXPECT_EQ(run("chat"), QStringList{QStringLiteral("showAgentPanelTab(%1)").arg(int(SidePanelTab::threads))});
  EXPECT_EQ(run("progress"), QStringList{QStringLiteral("showAgentPanelTab(%1)").arg(int(SidePanelTab::progress))});

  ui.setActiveModal(ActiveModal::settings);
  ui.setShowAgentPanel(false);
  EXPECT_EQ(run("cards"), QStringList{});
  EXPECT_EQ(ui.quizStudyMode(), QuizStudyMode::flashcards);
  EXPECT_EQ(ui.sidePanelTab(), SidePanelTab::quiz);
  EXPECT_TRUE(ui.showAgentPanel());
  EXPECT_EQ(ui.activeModal(), std::nullopt);
}

TEST_F(CommandExecutionTest, AMissingStatusStoreOrControllerIsNoCrash) {
  const QString before = fake->status.current();
  fake->runtime.status = nullptr;
  fake->runtime.ui = nullptr;
  for (const char* line : {"cl", "12", "setup", "rail", "cards", "exit", "voice", "review", "sr", "panel"}) {
    router.execute(line, fake->runtime);
  }
  EXPECT_EQ(fake->status.current(), before);
}

TEST_F(CommandExecutionTest, TheQuizWordsReachTheQuizEngine) {
  attachQuiz();
  for (const char* line : {"quiz 3-5", "practice", "fastquiz --count 3"}) {
    EXPECT_EQ(run(line), QStringList{"status: Open a document first"}) << line;
  }
  QuizQuestionState question;
  question.options = {"a", "b", "c", "d"};
  quiz.setQuestions({question, question, question});
  quiz.setContinuousPracticeEnabled(false);
  EXPECT_EQ(run("next"), QStringList{"status: Quiz: skipped"});
  EXPECT_EQ(run("skip"), QStringList{"status: Quiz: skipped"});
  EXPECT_EQ(quiz.index(), 2);
  EXPECT_EQ(run("exit"), QStringList{"status: Exited quiz"});
  EXPECT_TRUE(quiz.questions().isEmpty());
}
}  // namespace CommandRouterTesting
