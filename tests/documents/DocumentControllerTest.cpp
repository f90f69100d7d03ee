#include "DocumentControllerFixture.h"
#include "ZipFixture.h"
#include "app/state/StatusStore.h"
#include "documents/CodeDriver.h"
#include "documents/DocumentIdentity.h"
#include "documents/DocumentViewport.h"
#include "documents/ReadingPosition.h"
#include "documents/TabStudyFields.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentStore.h"
#include "persistence/Database.h"
#include "platform/pdf/PdfDocument.h"
#include "quiz/QuizStore.h"
#include "support/PdfFixtureWriter.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>

namespace {
class DocumentControllerTest : public DocumentControllerFixture {};
}  // namespace

TEST_F(DocumentControllerTest, OpensEachKindAndShowsTheNewTab) {
  const QString pdf = writePdf("Report.pdf", 2);
  const QString markdown = writeFile("Notes.md", "# Intro\n\nSome text.\n");
  const QString text = writeFile("plain.txt", "# not a heading\n");

  open(pdf);
  EXPECT_EQ(documents.currentDocumentSource(), pdf);
  EXPECT_EQ(documents.driver()->pdfDocument()->pageCount(), 2);
  EXPECT_TRUE(documents.fitWidthOnNextDocumentLoad()) << "a PDF never opened before starts fitted to width";
  EXPECT_FALSE(documents.pendingViewportRestore());

  open(markdown);
  open(text);
  EXPECT_EQ(tabTitles(), (QStringList{"Report", "Notes", "plain"}));
  QStringList types;
  for (const DocumentTabState& tab : documents.tabs()) types << tab.docType;
  EXPECT_EQ(types, (QStringList{"pdf", "markdown", "txt"}));
  EXPECT_EQ(activeTitle(), "plain");
  EXPECT_EQ(documents.driver(), documents.activeTab()->driver);
  EXPECT_EQ(status.current(), "Opened plain");
  EXPECT_EQ(documents.pendingViewportRestore(), (PendingViewportRestore{text, 1, 1.0, 0.0, 0}));
  EXPECT_EQ(documents.openingDocumentCount(), 0);
  EXPECT_EQ(hydratedIds.last(), documents.currentDocumentId());
  EXPECT_EQ(workspaceSaves, 3);
}

TEST_F(DocumentControllerTest, TablesAndSourceFilesOpenInTheirOwnDrivers) {
  open(writeFile("sales.csv", "region,total\nnorth,12\n"));
  open(writeFile("Tool.PY", "def run():\n    pass\n"));
  EXPECT_EQ(tabTitles(), (QStringList{"sales", "Tool.PY"}));
  QStringList types;
  for (const DocumentTabState& tab : documents.tabs()) types << tab.docType;
  EXPECT_EQ(types, (QStringList{"csv", "code"}));
  const auto* code = dynamic_cast<const CodeDriver*>(documents.driver().get());
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->language(), "Python");
  EXPECT_TRUE(documents.driver()->webDocument().has_value());
}

// A save a killed run did not finish left its temporary copy beside the file: opening the file
// removes it, and nothing that is not its own.
TEST_F(DocumentControllerTest, OpeningAFileRemovesTheTemporaryAKilledSaveOfItLeft) {
  const QString markdown = writeFile("Draft.md", "# Draft\n");
  const QString pdf = writePdf("Atlas.pdf", 1);
  const QStringList left = {path(".Draft.md.tmp-00c0ffee00c0ffee"), path(".Atlas.pdf.tmp-0123456789abcdef")};
  const QStringList kept = {path(".Other.md.tmp-00c0ffee00c0ffee"), path(".Draft.md.tmp-notours")};
  const timespec hourAgo{std::time(nullptr) - 3600, 0};
  const timespec times[2] = {hourAgo, hourAgo};
  for (const QString& file : left + kept) {
    writeFile(QFileInfo(file).fileName(), "half a save");
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
  }
  open(markdown);
  open(pdf);
  EXPECT_EQ(tabTitles(), (QStringList{"Draft", "Atlas"}));
  for (const QString& file : left) EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
  for (const QString& file : kept) EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
}

TEST_F(DocumentControllerTest, TheSameFileOpensOnceHoweverItIsWritten) {
  ScopedEnvironment environment;
  environment.set("TARNWICK_LAUNCH_CWD", TestEnvironment::home());
  const QString pdf = writePdf("Paper.pdf", 1);
  const QString markdown = writeFile("Draft.md", "text\n");
  open(pdf);
  open(markdown);

  const QStringList spellings = {pdf,
                                 "Paper.pdf",
                                 "~/Paper.pdf",
                                 "  " + pdf + "  ",
                                 QUrl::fromLocalFile(pdf).toString(),
                                 "tarnwick://open?path=" + QUrl::toPercentEncoding(pdf),
                                 "./sub/../Paper.pdf"};
  for (const QString& spelling : spellings) {
    open(markdown);
    open(spelling);
    EXPECT_EQ(tabTitles(), (QStringList{"Paper", "Draft"})) << spelling.toStdString();
    EXPECT_EQ(activeTitle(), "Paper") << spelling.toStdString();
  }
  EXPECT_EQ(status.current(), "Switched to Paper");
}

TEST_F(DocumentControllerTest, TwoOpensOfOneFileInFlightGiveOneTab) {
  const QString markdown = writeFile("Twice.md", "# Twice\n");
  QList<int> counts;
  QObject::connect(&documents, &Store::changed, [&] {
    if (counts.isEmpty() || counts.last() != documents.openingDocumentCount()) {
      counts << documents.openingDocumentCount();
    }
  });
  QCoro::Task<> first = controller.open(markdown, runtime());
  QCoro::Task<> second = controller.open(markdown, runtime());
  QCoro::waitFor(first);
  QCoro::waitFor(second);
  EXPECT_EQ(tabTitles(), (QStringList{"Twice"}));
  ASSERT_FALSE(counts.isEmpty());
  EXPECT_GE(*std::max_element(counts.begin(), counts.end()), 1) << "the count rises while a build runs";
  EXPECT_EQ(documents.openingDocumentCount(), 0);
}

TEST_F(DocumentControllerTest, WhatCannotBeOpenedIsReportedAndOpensNothing) {
  writeFile("data.xyz", "1,2,3\n");
  writeFile("README", "plain\n");
  writeFile("broken.pdf", "this is not a PDF");
  QDir(TestEnvironment::home()).mkdir("Project");
  const QList<std::pair<QString, QString>> cases = {
      {path("data.xyz"), "Cannot open data.xyz: Tarnwick does not open .xyz files"},
      {path("README"), "Cannot open README: it has no file type Tarnwick opens"},
      {path("missing.md"), "File not found: " + path("missing.md")},
      {path("Project"), "Folders open as workspaces in a later version: Project"},
      {"tarnwick://open?page=3", "Open failed: invalid app URL tarnwick://open?page=3"},
  };
  for (const auto& [target, message] : cases) {
    open(target);
    EXPECT_EQ(status.current(), message) << target.toStdString();
  }
  open(path("broken.pdf"));
  EXPECT_EQ(status.current(), "Cannot open broken.pdf: it is not a PDF");
  EXPECT_TRUE(documents.tabs().isEmpty());
  EXPECT_EQ(documents.driver(), nullptr);
  EXPECT_TRUE(documents.libraryItems().isEmpty());
  EXPECT_TRUE(database.recentDocuments(10, 0).isEmpty());
}

TEST_F(DocumentControllerTest, ClosingTheShownTabShowsItsNeighbourAndSaysSo) {
  for (const char* name : {"A.md", "B.md", "C.md"}) open(writeFile(name, "text\n"));
  controller.switchToTab(2, runtime());
  ASSERT_EQ(activeTitle(), "B");

  controller.closeActiveTab(runtime());
  EXPECT_EQ(status.current(), "Closed tab \"B\"");
  EXPECT_EQ(tabTitles(), (QStringList{"A", "C"}));
  EXPECT_EQ(activeTitle(), "C") << "the tab now at the closed position";
  EXPECT_EQ(documents.driver(), documents.activeTab()->driver);

  controller.closeTab(documents.tabs()[0].id, runtime());
  EXPECT_EQ(status.current(), "Closed tab \"B\"") << "closing a background tab posts nothing";
  EXPECT_EQ(activeTitle(), "C");

  open(path("A.md"));
  controller.closeActiveTab(runtime());
  EXPECT_EQ(activeTitle(), "C") << "the last tab closed gives way to the one before it";

  controller.closeActiveTab(runtime());
  EXPECT_EQ(status.current(), "Closed tab \"C\"");
  EXPECT_TRUE(documents.tabs().isEmpty());
  EXPECT_EQ(documents.driver(), nullptr);
  EXPECT_EQ(documents.currentDocumentSource(), "");
  EXPECT_EQ(documents.currentDocumentId(), "");
  controller.closeActiveTab(runtime());
  EXPECT_EQ(status.current(), "Closed tab \"C\"");
}

TEST_F(DocumentControllerTest, NextAndPreviousWrapAround) {
  for (const char* name : {"A.md", "B.md", "C.md"}) open(writeFile(name, "text\n"));
  QStringList visited;
  for (int i = 0; i < 4; ++i) {
    controller.selectNextTab(runtime());
    visited << activeTitle();
  }
  EXPECT_EQ(visited, (QStringList{"A", "B", "C", "A"}));
  visited.clear();
  for (int i = 0; i < 3; ++i) {
    controller.selectPreviousTab(runtime());
    visited << activeTitle();
  }
  EXPECT_EQ(visited, (QStringList{"C", "B", "A"}));
  controller.switchToTab(0, runtime());
  controller.switchToTab(4, runtime());
  EXPECT_EQ(activeTitle(), "A");
  controller.switchToTab(3, runtime());
  EXPECT_EQ(activeTitle(), "C");
  // Ctrl's digits: 1 to 8 by position, 9 the last tab of however many.
  controller.switchToTabByDigit(1, runtime());
  EXPECT_EQ(activeTitle(), "A");
  controller.switchToTabByDigit(9, runtime());
  EXPECT_EQ(activeTitle(), "C");
  const struct {
    int position;
    int count;
    std::optional<int> digit;
  } digits[] = {{1, 3, 1},   {3, 3, 3}, {8, 15, 8},           {9, 15, std::nullopt}, {14, 15, std::nullopt},
                {15, 15, 9}, {9, 9, 9}, {0, 3, std::nullopt}, {4, 3, std::nullopt}};
  for (const auto& d : digits) {
    EXPECT_EQ(DocumentController::tabDigit(d.position, d.count), d.digit) << d.position << " of " << d.count;
  }
}

TEST_F(DocumentControllerTest, QuizAndProgressFieldsTravelWithTheirTab) {
  open(writeFile("A.md", "a\n"));
  study.quiz.title = "Quiz on A";
  study.quiz.sessionId = "session-a";
  study.progress.pagesVisited = {1, 2};
  open(writeFile("B.md", "b\n"));
  EXPECT_EQ(study.quiz, TabQuizFields{}) << "a new document starts with no quiz";
  EXPECT_EQ(study.progress, TabProgressFields{});
  EXPECT_EQ(documents.tabs()[0].quiz.title, "Quiz on A");

  study.quiz.title = "Quiz on B";
  ASSERT_TRUE(database.createQuizSession("doc", "A", "Quiz on A", 0, 0, {}));
  controller.switchToTab(1, runtime());
  EXPECT_EQ(study.quiz.title, "Quiz on A");
  EXPECT_EQ(study.quiz.sessionId, "session-a");
  EXPECT_EQ(study.progress.pagesVisited, (QSet<int>{1, 2}));
  EXPECT_EQ(documents.tabs()[1].quiz.title, "Quiz on B");
  ASSERT_EQ(quiz.historyRows().size(), 1) << "the quiz history is read again";
  EXPECT_EQ(quiz.historyRows()[0].quizTitle, "Quiz on A");
  EXPECT_EQ(study.trackedPages.last(), 1);
}

TEST_F(DocumentControllerTest, ReopeningRestoresTheReadingPosition) {
  const QString pdf = writePdf("Long.pdf", 10);
  open(pdf);
  viewport.showing = documents.driver().get();
  viewport.position = ViewportPosition{7, 1.5, 0.25};
  controller.closeActiveTab(runtime());

  const std::optional<QString> stored = database.appStateValue(DocumentIdentity::readingPositionKey(pdf));
  ASSERT_TRUE(stored);
  const QJsonObject json = QJsonDocument::fromJson(stored->toUtf8()).object();
  EXPECT_EQ(json.value("page").toInt(), 7);
  EXPECT_GT(json.value("savedAt").toDouble(), 0);

  open(pdf);
  EXPECT_EQ(documents.activeTab()->viewportPage, 7);
  EXPECT_EQ(documents.pendingViewportRestore(), (PendingViewportRestore{pdf, 7, 1.5, 0.25, 0}));
  EXPECT_FALSE(documents.fitWidthOnNextDocumentLoad());
}

TEST_F(DocumentControllerTest, SavedPositionsAreFittedToTheDocument) {
  const QString pdf = writePdf("Short.pdf", 3);
  const QString key = DocumentIdentity::readingPositionKey(pdf);
  const QList<std::tuple<QString, int, double>> cases = {
      {R"({"page": 9, "zoom": 2, "scrollRatio": 4})", 3, 1.0},
      {R"({"page": -2, "zoom": 1, "scrollRatio": -1})", 1, 0.0},
      {R"({"page": 2, "zoom": 1, "scrollRatio": 0.5})", 2, 0.5},
  };
  for (const auto& [value, page, ratio] : cases) {
    database.setAppStateValue(key, value);
    open(pdf);
    EXPECT_EQ(documents.activeTab()->viewportPage, page) << value.toStdString();
    EXPECT_EQ(documents.activeTab()->viewportScrollRatio, ratio) << value.toStdString();
    documents.clearAllDocuments();
  }
  database.setAppStateValue(key, "{not json");
  open(pdf);
  EXPECT_EQ(documents.activeTab()->viewportPage, 1);
  EXPECT_TRUE(documents.fitWidthOnNextDocumentLoad()) << "an unreadable position counts as none";
}

TEST_F(DocumentControllerTest, AViewerShowingAnotherDocumentDoesNotOverwriteThePosition) {
  const QString first = writePdf("First.pdf", 5);
  open(first);
  viewport.showing = documents.driver().get();
  viewport.position = ViewportPosition{4, 1, 0};
  open(writeFile("Second.md", "text\n"));  // the viewer still shows First
  controller.saveActiveTabState(runtime());
  EXPECT_EQ(documents.activeTab()->viewportPage, 1);
  EXPECT_EQ(documents.tabs()[0].viewportPage, 4);
}

TEST_F(DocumentControllerTest, AnAppURLPageWaitsForTheDocument) {
  const QString pdf = writePdf("Manual.pdf", 15);
  open("tarnwick://open?path=" + QUrl::toPercentEncoding(pdf) + "&page=12");
  ASSERT_EQ(activeTitle(), "Manual");
  EXPECT_EQ(documents.pendingViewportRestore()->page, 12);
  EXPECT_TRUE(controller.pendingExplicitPages().isEmpty());

  open(writeFile("Other.md", "text\n"));
  open("tarnwick://open?path=" + QUrl::toPercentEncoding(pdf) + "&page=40");
  EXPECT_EQ(activeTitle(), "Manual");
  EXPECT_EQ(documents.pendingViewportRestore()->page, 15) << "kept within the document";
  EXPECT_EQ(tabTitles().size(), 2);

  open("tarnwick://open?path=" + QUrl::toPercentEncoding(path("gone.pdf")) + "&page=3");
  EXPECT_TRUE(controller.pendingExplicitPages().isEmpty()) << "a failed open leaves no page behind";
}

TEST_F(DocumentControllerTest, PendingRestoreReachesThePdfViewOnlyOnceItShowsTheDocument) {
  const QString pdf = writePdf("View.pdf", 6);
  database.setAppStateValue(DocumentIdentity::readingPositionKey(pdf), R"({"page": 5, "zoom": 2, "scrollRatio": 0.5})");
  open(pdf);

  controller.applyPendingViewportRestore(runtime());
  EXPECT_TRUE(viewport.calls.isEmpty());
  EXPECT_TRUE(documents.pendingViewportRestore());

  viewport.showing = documents.driver().get();
  controller.applyPendingViewportRestore(runtime());
  EXPECT_EQ(viewport.calls, (QStringList{"page 4", "zoom 2", "scroll 0.5"}));
  EXPECT_FALSE(documents.pendingViewportRestore());
  EXPECT_EQ(viewportRefreshes, 1);
}

TEST_F(DocumentControllerTest, AnAskedPageIsNotUndoneByASavedScrollRatio) {
  const QString pdf = writePdf("Asked.pdf", 6);
  database.setAppStateValue(DocumentIdentity::readingPositionKey(pdf), R"({"page": 1, "zoom": 2, "scrollRatio": 0})");
  open("tarnwick://open?path=" + QUrl::toPercentEncoding(pdf) + "&page=4");
  viewport.showing = documents.driver().get();
  viewport.pageCount = 6;
  controller.applyPendingViewportRestore(runtime());
  EXPECT_EQ(viewport.calls, (QStringList{"page 3", "zoom 2", "scroll 0", "page 3"}));
  EXPECT_EQ(viewport.position.page, 4);
}

TEST_F(DocumentControllerTest, AWebPageNotReadyIsAskedAtMostFiveTimes) {
  const QString markdown = writeFile("Web.md", "text\n");
  database.setAppStateValue(DocumentIdentity::readingPositionKey(markdown), R"({"page": 1, "scrollRatio": 0.75})");
  open(markdown);
  controller.applyPendingViewportRestore(runtime());
  EXPECT_TRUE(viewport.calls.isEmpty()) << "no web view attached yet";
  viewport.webView = true;
  controller.applyPendingViewportRestore(runtime());
  EXPECT_TRUE(viewport.calls.isEmpty()) << "the web view attached still shows another tab's page";

  viewport.showing = documents.driver().get();
  for (int attempt = 1; attempt <= 5; ++attempt) {
    ASSERT_TRUE(documents.pendingViewportRestore()) << attempt;
    controller.applyPendingViewportRestore(runtime());
  }
  EXPECT_EQ(viewport.calls.size(), 5);
  EXPECT_FALSE(documents.pendingViewportRestore());
  EXPECT_EQ(viewportRefreshes, 1);

  documents.setPendingViewportRestore(PendingViewportRestore{markdown, 1, 1, 0.75, 0});
  viewport.webReady = true;
  controller.applyPendingViewportRestore(runtime());
  EXPECT_FALSE(documents.pendingViewportRestore());
  EXPECT_EQ(viewport.calls.last(), "web 0.75");
}

TEST_F(DocumentControllerTest, ALinkedDocumentTakesTheTabsPlaceAtItsAnchorNotAtItsSavedPosition) {
  const QString alpha = writeFile("Alpha.md", "alpha\n");
  const QString beta = writeFile("Beta.md", "# Beta\n\n## Details\n");
  database.setAppStateValue(DocumentIdentity::readingPositionKey(beta), R"({"page": 1, "scrollRatio": 0.75})");
  open(alpha);
  const QUuid tab = *documents.activeTabId();
  DocumentController::Landing landing;
  landing.tab = DocumentController::Landing::Tab::replacing;
  landing.replacedTab = tab;
  landing.anchor = "details";
  QCoro::waitFor(controller.openLanding(beta, landing, runtime()));
  EXPECT_EQ(tabTitles(), QStringList{"Beta"});
  EXPECT_EQ(documents.activeTabId(), tab) << "the same tab, now with the linked document";
  ASSERT_TRUE(documents.pendingViewportRestore());
  const PendingViewportRestore pending = *documents.pendingViewportRestore();
  EXPECT_EQ(pending.source, beta);
  EXPECT_EQ(pending.page, 1);
  EXPECT_EQ(pending.scrollRatio, 0.0) << "the top, not the saved 0.75";
  EXPECT_EQ(pending.anchor, "details");

  viewport.webView = true;
  viewport.webReady = true;
  viewport.showing = documents.driver().get();
  controller.applyPendingViewportRestore(runtime());
  EXPECT_EQ(viewport.calls, QStringList{"anchor details"});
  EXPECT_FALSE(documents.pendingViewportRestore());

  // Behind: a tab of its own, the shown one stays; an open document is not opened twice.
  landing.tab = DocumentController::Landing::Tab::behind;
  QCoro::waitFor(controller.openLanding(alpha, landing, runtime()));
  EXPECT_EQ(tabTitles(), (QStringList{"Beta", "Alpha"}));
  EXPECT_EQ(activeTitle(), "Beta");
  QCoro::waitFor(controller.openLanding(alpha, landing, runtime()));
  EXPECT_EQ(tabTitles(), (QStringList{"Beta", "Alpha"}));
  EXPECT_EQ(status.current(), "Already open in a tab: Alpha");

  // A tab being edited keeps its document and its edits: the link's comes in a tab of its own.
  const std::shared_ptr<DocumentEditingSession> edits = editsInProgress(beta);
  documents.setEditingSession(edits);
  landing.tab = DocumentController::Landing::Tab::replacing;
  QCoro::waitFor(controller.openLanding(writeFile("Gamma.md", "gamma\n"), landing, runtime()));
  EXPECT_EQ(tabTitles(), (QStringList{"Beta", "Alpha", "Gamma"}));
  EXPECT_EQ(activeTitle(), "Gamma");
  EXPECT_EQ(documents.editingSessionOfTab(tab), edits);
}

TEST_F(DocumentControllerTest, TheLibraryListsRecentDocumentsNewestFirstWithoutRepeats) {
  for (int i = 0; i < 85; ++i) {
    const QString source = QStringLiteral("/docs/%1.pdf").arg(i);
    ASSERT_TRUE(database.recordRecentDocument(QStringLiteral("Doc %1").arg(i), source, "pdf"));
  }
  controller.loadLibrary(documents, database);
  ASSERT_EQ(documents.libraryItems().size(), 80);
  EXPECT_EQ(documents.libraryItems().first().title, "Doc 84");

  const QString a = writeFile("A.md", "a\n");
  const QString b = writeFile("B.md", "b\n");
  open(a);
  open(b);
  controller.closeActiveTab(runtime());
  open(b);
  QStringList sources;
  for (const LibraryItem& item : documents.libraryItems()) sources << item.source;
  EXPECT_EQ(sources.size(), 80);
  EXPECT_EQ(sources.mid(0, 3), (QStringList{b, a, "/docs/84.pdf"}));
  EXPECT_EQ(sources.count(b), 1);
  EXPECT_EQ(database.recentDocuments(2, 0).first().source, b);
  EXPECT_EQ(database.recentDocuments(2, 0).first().docType, "markdown");
}

namespace {
// A socket file at `path`, left bound for the test's life.
int bindSocket(const QString& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray name = QFile::encodeName(path);
  std::memcpy(address.sun_path, name.constData(), std::min<size_t>(name.size(), sizeof(address.sun_path) - 1));
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  return fd;
}

QByteArray encoded(const QString& text, QStringConverter::Encoding encoding) {
  QStringEncoder encoder(encoding, QStringEncoder::Flag::WriteBom);
  return encoder.encode(text);
}
}  // namespace

TEST_F(DocumentControllerTest, BadFilesGiveOneSentenceAndNothingElseHappens) {
  const QString greeting = QStringLiteral("Hi there, caf\u00e9");
  // Each row makes its file; `text` is what a file that opens must read as (empty: nothing opens).
  struct Row {
    QString name;
    std::function<QString()> make;
    QString status;
    QString text;
    // For a file that changes while open: what happens to it, and what the next read says.
    std::function<void(const QString&)> meanwhile = {};
    QString nextRead = {};
  };
  const QString cutFrom = writePdf("whole.pdf", 3);
  int socketFd = -1;
  // The first bytes of a PNG picture, as a file saved under the wrong name starts.
  const QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0", 29);
  const QList<Row> rows = {
      {"png named pdf", [&] { return writeFile("fake.pdf", png); },
       "Cannot open fake.pdf: it is not a PDF (it looks like a PNG image)"},
      {"png named markdown", [&] { return writeFile("picture.md", png); },
       "Cannot open picture.md: it is not a Markdown file (it looks like a PNG image)"},
      {"pdf named epub",
       [&] {
         QFile whole(cutFrom);
         EXPECT_TRUE(whole.open(QIODevice::ReadOnly));
         return writeFile("book.epub", whole.readAll());
       },
       "Cannot open book.epub: it is not an EPUB book (it looks like a PDF)"},
      {"epub without its package file",
       [] {
         const QString file = path("nopackage.epub");
         EXPECT_TRUE(writeZip(file, {{"mimetype", "application/epub+zip"}, {"OEBPS/a.xhtml", "<html/>"}}));
         return file;
       },
       "Cannot open nopackage.epub: it is not an EPUB book (it has no META-INF/container.xml)"},
      {"pdf cut short",
       [&] {
         QFile whole(cutFrom);
         EXPECT_TRUE(whole.open(QIODevice::ReadOnly));
         return writeFile("cut.pdf", whole.read(whole.size() / 3));
       },
       "Cannot open cut.pdf: it is damaged"},
      {"pdf without pages",
       [] {
         return writeFile("pageless.pdf",
                          "%PDF-1.4\n1 0 obj <</Type /Catalog /Pages 2 0 R>> endobj\n"
                          "2 0 obj <</Type /Pages /Kids [] /Count 0>> endobj\n"
                          "trailer <</Root 1 0 R>>\n%%EOF\n");
       },
       "Cannot open pageless.pdf: it is damaged"},
      {"empty pdf", [] { return writeFile("empty.pdf", ""); }, "Cannot open empty.pdf: it is empty"},
      {"empty text", [] { return writeFile("empty.md", ""); }, "Cannot open empty.md: it is empty"},
      {"word document without a word",
       [] {
         EXPECT_TRUE(QFile::copy(TARNWICK_SOURCE_DIR "/tests/fixtures/docx/empty.docx", path("empty.docx")));
         return path("empty.docx");
       },
       "Cannot open empty.docx: it has no text"},
      {"named pipe",
       [] {
         EXPECT_EQ(::mkfifo(QFile::encodeName(path("pipe.md")).constData(), 0600), 0);
         return path("pipe.md");
       },
       "Cannot open pipe.md: it is not a regular file"},
      {"socket",
       [&] {
         socketFd = bindSocket(path("socket.txt"));
         return path("socket.txt");
       },
       "Cannot open socket.txt: it is not a regular file"},
      // Reading an endless device through a link would never finish.
      {"link to a device",
       [] {
         EXPECT_TRUE(QFile::link("/dev/zero", path("zero.md")));
         return path("zero.md");
       },
       "Cannot open zero.md: it is not a regular file"},
      {"device", [] { return QStringLiteral("/dev/null"); }, "Cannot open null: it is not a regular file"},
      {"folder",
       [] {
         QDir(TestEnvironment::home()).mkdir("Notes");
         return path("Notes");
       },
       "Folders open as workspaces in a later version: Notes"},
      {"utf-16 le with mark", [&] { return writeFile("le.txt", encoded(greeting, QStringConverter::Utf16LE)); },
       "Opened le", greeting},
      {"utf-16 be with mark", [&] { return writeFile("be.txt", encoded(greeting, QStringConverter::Utf16BE)); },
       "Opened be", greeting},
      {"utf-32 with mark", [&] { return writeFile("wide.txt", encoded(greeting, QStringConverter::Utf32LE)); },
       "Opened wide", greeting},
      {"utf-8 with mark", [&] { return writeFile("marked.txt", "\xEF\xBB\xBF" + greeting.toUtf8()); }, "Opened marked",
       greeting},
      {"utf-8 without mark", [&] { return writeFile("plain.txt", greeting.toUtf8()); }, "Opened plain", greeting},
      {"vanishes while open", [&] { return writeFile("gone.md", "Still here\n"); }, "Opened gone", "Still here",
       [](const QString& file) { QFile::remove(file); },
       "Refresh failed: Could not read gone.md: No such file or directory"},
      {"becomes a pipe while open", [&] { return writeFile("swapped.md", "Still here\n"); }, "Opened swapped",
       "Still here",
       [](const QString& file) {
         QFile::remove(file);
         EXPECT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
       },
       "Refresh failed: swapped.md is not a regular file"},
      {"latin-1 stays latin-1", [] { return writeFile("old.txt", "caf\xE9"); }, "Opened old", "caf\u00e9"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name.toStdString());
    letToastsEnd();
    documents.setTabs({});
    documents.setDriver(nullptr);
    const qsizetype recent = database.recentDocuments(50, 0).size();
    const QString file = row.make();
    open(file);
    EXPECT_EQ(status.current(), row.status);
    if (row.text.isEmpty() && row.status.startsWith("Cannot open")) {
      // On screen at once, and in the history as the error it is.
      ASSERT_TRUE(status.hotkeyToast());
      EXPECT_EQ(status.hotkeyToast()->message, row.status);
      EXPECT_EQ(status.latestEvent()->level, StatusLevel::error);
    }
    if (row.meanwhile) {
      row.meanwhile(file);
      QCoro::waitFor(controller.refreshCurrentDocument(runtime()));
      EXPECT_EQ(status.current(), row.nextRead);
      EXPECT_EQ(documents.tabs().size(), 1);
    }
    if (row.text.isEmpty()) {
      EXPECT_TRUE(documents.tabs().isEmpty());
      EXPECT_EQ(documents.driver(), nullptr);
      EXPECT_EQ(database.recentDocuments(50, 0).size(), recent);
    } else {
      ASSERT_NE(documents.driver(), nullptr);
      EXPECT_EQ(documents.driver()->text(0, documents.driver()->pageCount() - 1).trimmed(), row.text);
    }
  }
  if (socketFd >= 0) ::close(socketFd);
}
