/*
 * Runs Markdown and PDF slice exports against documents held in memory or written as small PDFs,
 * and checks what they leave in the export folder, on the clipboard, in the status store and with
 * the fake file manager. A test first gives the document store a driver, then passes a page
 * argument to the controller, which turns it into page numbers, a file name and the file's
 * content. The controller and the status store share one manual clock, so stamps in file names are
 * known in advance and repeated messages merge predictably. The current page reaches the
 * controller through a callback that reads a field of the fixture.
 */
#include "app/state/StatusStore.h"
#include "artifacts/ArtifactController.h"
#include "documents/tabs/DocumentStore.h"
#include "documents/text/PDFDriver.h"
#include "platform/desktop/FileManager.h"
#include "platform/pdf/PdfDocument.h"
#include "support/FakeFileManager.h"
#include "support/ManualClockFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
// A document shown as a web page: fixed page texts and no PDF behind them.
class TextDriver : public DocumentDriver {
 public:
  TextDriver(QString title, QStringList pages) : title_(std::move(title)), pages_(std::move(pages)) {}
  QString title() const override { return title_; }
  int pageCount() const override { return int(pages_.size()); }
  QString text(int from, int to) const override {
    // The callback gets a zero-based index and looks it up directly, so the page count passed
    // along has to match the list's size.
    return joinPageTexts(pageCount(), from, to, [this](int index) { return pages_[index]; });
  }
  QString readableText(int from, int to) const override { return text(from, to); }
  QList<Section> outlineSections() const override { return {}; }
  QString docType() const override { return QStringLiteral("markdown"); }

 private:
  QString title_;
  QStringList pages_;
};

QString exportFolder() { return TestEnvironment::home() + QStringLiteral("/Documents/Tarnwick Artifacts"); }

// Counts plain files only. A folder that a test puts in the way of an export is not listed, and
// neither are hidden files.
QStringList exportedFiles() { return QDir(exportFolder()).entryList(QDir::Files); }

QString fileText(const QString& path) {
  QFile file(path);
  // A file that cannot be opened gives a marker instead of an empty string, so a missing export
  // cannot pass for an empty one.
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<unreadable>");
}

// Reads the exported page numbers back from the headings, in file order. The prefix is 8
// characters long, so "## Page 12" leaves "12" to convert.
QList<int> pagesOf(const QString& markdown) {
  QList<int> pages;
  for (const QString& line : markdown.split(u'\n')) {
    if (line.startsWith(QLatin1String("## Page "))) pages << line.mid(8).toInt();
  }
  return pages;
}

class ArtifactExportTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    // File names carry local time while the header inside the Markdown is in UTC. Pinning the zone
    // makes both agree with the manual clock, whatever the zone of the machine.
    environment.set(QStringLiteral("TZ"), QStringLiteral("UTC"));
    // A known text on the clipboard lets a test prove that a failed or refused export did not
    // touch it.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  }

  // The store indexes every document it is given; that work ends before the test's folders go.
  void TearDown() override {
    // Without a driver there is no indexing to wait for. With one, the wait has to come before the
    // base class's TearDown.
    if (documents.driver()) {
      EXPECT_TRUE(waitUntil([this] { return !documents.searchIndexing(); }));
    }
    ManualClockTest::TearDown();
  }

  // Opens a text document as the current one. The default title is what gives the "Deep_Learning"
  // prefix in the expected file names, and the source path is what the "Source" line of the export
  // shows.
  std::shared_ptr<TextDriver> openText(QStringList pages, QString title = QStringLiteral("Deep Learning")) {
    auto driver = std::make_shared<TextDriver>(std::move(title), std::move(pages));
    documents.setCurrentDocumentSource(QStringLiteral("/library/deep.md"));
    documents.setDriver(driver);
    return driver;
  }

  // The pages the Markdown export picks for the argument.
  QList<int> markdownPages(const QString& argument) {
    // The last two arguments are the page count, 5, and the current page, 4, so this path does not
    // ask the viewer callback. Callers need a document of five pages open. As the clock stands
    // still, arguments that pick the same pages write to the same name, which is why the file is
    // read right after its export.
    const auto exported = controller.exportMarkdown(*documents.driver(), QString(), argument, 5, 4);
    // No page has the number -1, so a refused argument differs from every expected list, the empty
    // one included.
    if (!exported) return {-1};
    return pagesOf(fileText(exported->path));
  }

  ScopedEnvironment environment;
  // Declared before the controller, whose callback reads it at the time of the call. Changing it
  // between two exports is therefore enough to move the viewer to another page.
  std::optional<int> shownPage = 2;
  ArtifactController controller{[this] { return shownPage; }, clock};
  DocumentStore documents;
  StatusStore status{clock};
  FakeFileManager fileManager;
};
}  // namespace

// Both commands run at the same manual time, so the second message falls inside the window in
// which the status store merges repeats. The check for the document comes before the export folder
// is made.
TEST_F(ArtifactExportTest, WithoutADocumentBothCommandsAskForOneAndWriteNothing) {
  controller.exportMarkdownArtifact(QStringLiteral("all"), documents, status);
  EXPECT_EQ(status.current(), "Open a document first");
  controller.exportPDFSliceArtifact(QStringLiteral("all"), documents, status);
  EXPECT_EQ(status.current(), "Open a document first");
  EXPECT_EQ(status.events().size(), 1) << "the repeat within 0.75 s is one event";
  EXPECT_FALSE(QDir(exportFolder()).exists());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
}

// Words are matched without regard to case, and an empty argument means the current page. Numbers
// outside the document are clamped, so 0 gives page 1 and 99 gives page 5 of 5. The result is
// sorted and free of duplicates: "3,1,3" gives 1 and 3, and the backward range "5-3" gives 3, 4,
// 5.
TEST_F(ArtifactExportTest, PageArgumentsPickTheCurrentPageEveryPageOrTheListedOnes) {
  openText({"one", "two", "three", "four", "five"});
  const struct {
    const char* argument;
    QList<int> pages;
  } cases[] = {
      {"", {4}},
      {"p", {4}},
      {"PAGE", {4}},
      {"Current", {4}},
      {"currentpage", {4}},
      {"all", {1, 2, 3, 4, 5}},
      {"A", {1, 2, 3, 4, 5}},
      {"0", {1}},
      {"99", {5}},
      {"5-3", {3, 4, 5}},
      {"3,1,3", {1, 3}},
      {" 2 - 3 , 5 ", {2, 3, 5}},
  };
  for (const auto& c : cases) EXPECT_EQ(markdownPages(QString::fromUtf8(c.argument)), c.pages) << c.argument;

  // Spaces may surround a comma or a dash, as in the last accepted case above, but cannot stand in
  // for a comma: "1 3" is refused. So are an open range, a list without numbers and a range with
  // three ends.
  for (const char* wrong : {"x", "1 3", "3-", ",", "1-2-3"}) {
    const auto exported = controller.exportMarkdown(*documents.driver(), QString(), QString::fromUtf8(wrong), 5, 4);
    ASSERT_FALSE(exported.has_value()) << wrong;
    EXPECT_EQ(exported.error().message(), "Usage: :markdown [p|page|a|all|3|3-5|1,3-5] [--reveal]") << wrong;
  }
}

// With three pages, a viewer that reports no page or page 0 gives page 1, and one that reports
// page 9 gives page 3.
TEST_F(ArtifactExportTest, TheCurrentPageComesFromTheViewerWithinTheDocument) {
  openText({"one", "two", "three"});
  const struct {
    std::optional<int> shown;
    int page;
  } cases[] = {{2, 2}, {std::nullopt, 1}, {9, 3}, {0, 1}};
  for (const auto& c : cases) {
    shownPage = c.shown;
    controller.exportMarkdownArtifact(QString(), documents, status);
    EXPECT_EQ(pagesOf(QGuiApplication::clipboard()->text()), QList<int>{c.page}) << c.shown.value_or(-1);
    // Two of the cases export page 1. Moving the clock a second gives them different stamps, so
    // neither replaces the other's file.
    advance(1);
  }
}

// Covers the whole file text. Page 2 loses its outer white space but keeps the indent of its inner
// line, and page 3, which holds only spaces, still gets its heading with a placeholder below it.
TEST_F(ArtifactExportTest, MarkdownFileHoldsEachPageUnderItsHeadingAndGoesToTheClipboard) {
  openText({"one", "  Two\n  lines \n", "   ", "four", "five"});
  advance(75.5);  // 09:01:15.5 UTC, the fraction dropped
  // The reveal word is recognised in capitals too and is taken out before the pages are parsed, so
  // it appears neither in the file name nor in the page label.
  controller.exportMarkdownArtifact(QStringLiteral("2-4 --REVEAL"), documents, status);

  const QString path = exportFolder() + QStringLiteral("/Deep_Learning_p2-4_20260101-090115.md");
  const QString expected = QStringLiteral(
      "# Deep Learning\n"
      "\n"
      "- Source: /library/deep.md\n"
      "- Pages: p2-4\n"
      "- Generated: 2026-01-01T09:01:15Z\n"
      "\n"
      "---\n"
      "\n"
      "## Page 2\n"
      "\n"
      "Two\n  lines\n"
      "\n"
      "## Page 3\n"
      "\n"
      "_No text extracted._\n"
      "\n"
      "## Page 4\n"
      "\n"
      "four\n");
  EXPECT_EQ(exportedFiles(), QStringList{QFileInfo(path).fileName()});
  EXPECT_EQ(fileText(path), expected);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);

  EXPECT_EQ(status.current(), "Copied markdown to clipboard and revealed");
  ASSERT_TRUE(status.latestEvent());
  EXPECT_EQ(status.latestEvent()->message, "Copied markdown to clipboard and revealed");
  EXPECT_EQ(status.latestEvent()->detail, path);
  ASSERT_TRUE(status.actionToast()) << "the path is shown as the action toast";
  // One call to the file manager with one encoded file URI.
  EXPECT_EQ(fileManager.shown, QList<QStringList>{{QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded())}});

  // The same export again within the second replaces the file; without a reveal word none.
  controller.exportMarkdownArtifact(QStringLiteral("2-4"), documents, status);
  EXPECT_EQ(exportedFiles().size(), 1);
  EXPECT_EQ(status.current(), "Copied markdown to clipboard");
  // Still the one call from the first export.
  EXPECT_EQ(fileManager.shown.size(), 1);
}

TEST_F(ArtifactExportTest, ARevealWordAloneExportsTheCurrentPage) {
  openText({"one", "two", "three"});
  for (const char* word : {"--finder", "Show", "reveal"}) {
    const ArtifactController::PageArgument argument = ArtifactController::splitRevealOption(QString::fromUtf8(word));
    EXPECT_TRUE(argument.reveal) << word;
    EXPECT_EQ(argument.pages, "") << word;
  }
  // The word can stand anywhere between the pages. What remains is joined with single spaces but
  // not checked: "1, 3 5" is passed on as it is, and judging it is left to the page parser.
  EXPECT_EQ(ArtifactController::splitRevealOption(QStringLiteral(" 1,\t3  --show \n 5 ")),
            (ArtifactController::PageArgument{QStringLiteral("1, 3 5"), true}));
  // Only a whole word counts, so "--revealed" stays in the argument.
  EXPECT_EQ(ArtifactController::splitRevealOption(QStringLiteral("--revealed 2")),
            (ArtifactController::PageArgument{QStringLiteral("--revealed 2"), false}));

  controller.exportMarkdownArtifact(QStringLiteral("--finder"), documents, status);
  // Taking the word away leaves an empty argument, which means the viewer's page, 2 in this
  // fixture.
  EXPECT_EQ(pagesOf(QGuiApplication::clipboard()->text()), QList<int>{2});
  EXPECT_EQ(fileManager.shown.size(), 1);
}

TEST_F(ArtifactExportTest, LabelsAndSlugsForFileNames) {
  const struct {
    QList<int> pages;
    const char* label;
  } labels[] = {{{7}, "p7"}, {{1, 2, 3, 7, 9, 10}, "p1-3,7,9-10"}, {{3, 1, 2}, "p3,1-2"}, {{}, "p"}};
  // Neighbours that rise by one are joined into a range, even when there are just two, as in 9-10.
  // The label keeps the order it is given: 3, 1, 2 becomes "p3,1-2". Sorting has to happen before,
  // and an empty list leaves the bare "p".
  for (const auto& c : labels) EXPECT_EQ(ArtifactController::pagesLabel(c.pages), c.label) << c.label;

  const struct {
    QString title;
    QString slug;
  } slugs[] = {
      {"", "document"},
      {"???", "document"},
      {"A  B", "A_B"},
      {"Q&A / Notes", "Q_A__Notes"},
      {"a___b", "a__b"},
      {"a_____b", "a___b"},
      {"__x-y__", "x-y"},
      {"Café Ω 3½", "Café_Ω_3½"},
      {"e\u0301t\u00e9", "e\u0301t\u00e9"},  // a combining mark stays with its letter
      {"Math 𝔸𝔹 😀 end", "Math_𝔸𝔹__end"},    // letters beyond 16 bits stay whole; "___" becomes "__"
      {QString(70, u'x'), QString(60, u'x')},
      {QString(59, u'x') + " tail", QString(59, u'x') + "_"},
  };
  // Characters other than letters, digits, dashes and the like become underscores, and underscores
  // then shrink in pairs: two become one, three become two and five become three. Outer
  // underscores are dropped before the cut to 60 characters, so a cut can leave one at the end, as
  // after the 59 letters. A slug with nothing left becomes "document".
  for (const auto& c : slugs) EXPECT_EQ(ArtifactController::fileSlug(c.title), c.slug) << c.title.toStdString();
}

TEST_F(ArtifactExportTest, TheFileStampIsLocalTime) {
  // In this POSIX notation the sign is reversed: "JST-9" lies nine hours ahead of UTC. The clock
  // starts at 09:00:00 UTC, which is 18:00:00 there, and 3661 seconds later it is 19:01:01.
  environment.set(QStringLiteral("TZ"), QStringLiteral("JST-9"));
  advance(3661);
  EXPECT_EQ(controller.fileTimestamp(), "20260101-190101");
}

TEST_F(ArtifactExportTest, AnEmptyTitleIsCalledDocument) {
  openText({"one"}, QString());
  controller.exportMarkdownArtifact(QStringLiteral("1"), documents, status);
  EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QLatin1String("# Document\n")));
  // The capital letter shows that the title is replaced before the slug is made, since the slug's
  // own fallback is lower case.
  EXPECT_EQ(exportedFiles(), QStringList{"Document_p1_20260101-090000.md"});
}

TEST_F(ArtifactExportTest, FailuresBeforeOrDuringTheWriteLeaveTheClipboardAlone) {
  openText({"one", "two"});

  // The documents folder is a file, so the export folder cannot be made.
  {
    // The block closes the file at its end, leaving a plain file at the path where a folder is
    // needed. It is removed again below so that the second failure can get as far as the write.
    QFile blocker(TestEnvironment::home() + QStringLiteral("/Documents"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  controller.exportMarkdownArtifact(QStringLiteral("1"), documents, status);
  EXPECT_EQ(status.current(), "Could not create artifacts directory");
  EXPECT_EQ(status.latestEvent()->level, StatusLevel::info);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
  ASSERT_TRUE(QFile::remove(TestEnvironment::home() + QStringLiteral("/Documents")));

  // A folder stands where the file would go.
  ASSERT_TRUE(QDir().mkpath(exportFolder() + QStringLiteral("/Deep_Learning_p1_20260101-090000.md")));
  // The clock has not moved since the start, so the target name is known and the folder can be put
  // there beforehand.
  controller.exportMarkdownArtifact(QStringLiteral("1"), documents, status);
  EXPECT_TRUE(status.current().startsWith(QLatin1String("Markdown export failed: "))) << status.current().toStdString();
  EXPECT_GT(status.current().size(), QStringLiteral("Markdown export failed: ").size()) << "with the reason";
  EXPECT_EQ(status.latestEvent()->level, StatusLevel::error);
  // No file was written, so there is no path to offer as the detail.
  EXPECT_FALSE(status.latestEvent()->detail);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
  EXPECT_TRUE(QFileInfo(exportFolder() + QStringLiteral("/Deep_Learning_p1_20260101-090000.md")).isDir());
}

TEST_F(ArtifactExportTest, SliceNeedsAPdfAndTakesNoRevealWord) {
  openText({"one"});
  controller.exportPDFSliceArtifact(QStringLiteral("1"), documents, status);
  EXPECT_EQ(status.current(), "PDF slice requires an open PDF-backed document");

  PdfFixtureWriter writer;
  for (int i = 0; i < 4; ++i) writer.pages.append({.texts = {{.text = QStringLiteral("Page %1").arg(i + 1)}}});
  const QString source = TestEnvironment::home() + QStringLiteral("/four.pdf");
  writer.write(source);
  auto pdf = PDFDriver::open(source);
  ASSERT_TRUE(pdf.has_value());
  documents.setDriver(*pdf);
  // Slices do not split off reveal words, so the whole text goes to the page parser, which refuses
  // it. The usage line accordingly lacks the reveal option.
  controller.exportPDFSliceArtifact(QStringLiteral("3 --reveal"), documents, status);
  EXPECT_EQ(status.current(), "Usage: :slice [p|page|a|all|3|3-5|1,3-5]");
  EXPECT_TRUE(exportedFiles().isEmpty());
  EXPECT_TRUE(fileManager.shown.isEmpty());
}

TEST_F(ArtifactExportTest, SliceCopiesTheChosenPagesIntoANewPdfAndPutsTheFileOnTheClipboard) {
  PdfFixtureWriter writer;
  for (int i = 0; i < 4; ++i) writer.pages.append({.texts = {{.text = QStringLiteral("Page %1 text").arg(i + 1)}}});
  const QString source = TestEnvironment::home() + QStringLiteral("/four.pdf");
  writer.write(source);
  auto pdf = PDFDriver::open(source);
  ASSERT_TRUE(pdf.has_value());
  documents.setCurrentDocumentSource(source);
  documents.setDriver(*pdf);

  controller.exportPDFSliceArtifact(QStringLiteral("3,1"), documents, status);
  const QStringList files = exportedFiles();
  ASSERT_EQ(files.size(), 1) << status.current().toStdString();
  const QString path = exportFolder() + u'/' + files.first();
  // The pages were asked for as "3,1", but the label and the new PDF both have them in ascending
  // order.
  EXPECT_TRUE(files.first().endsWith(QLatin1String("_p1,3_20260101-090000.pdf"))) << files.first().toStdString();
  EXPECT_EQ(status.current(), "PDF slice exported: " + path + " (file copied to clipboard)");
  EXPECT_EQ(status.latestEvent()->detail, path);
  EXPECT_TRUE(fileManager.shown.isEmpty()) << "a slice is never revealed";

  const auto slice = PdfDocument::open(path);
  ASSERT_TRUE(slice.has_value());
  ASSERT_EQ(slice->pageCount(), 2);
  EXPECT_EQ(slice->pageText(0).value().trimmed(), "Page 1 text");
  EXPECT_EQ(slice->pageText(1).value().trimmed(), "Page 3 text");

  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  EXPECT_EQ(mime->urls(), QList<QUrl>{QUrl::fromLocalFile(path)});
  // The format file managers of the GNOME family read when pasting: the operation on the first
  // line, then the URIs. The plain URL list above serves other programs.
  EXPECT_EQ(mime->data(QStringLiteral("x-special/gnome-copied-files")),
            "copy\n" + QUrl::fromLocalFile(path).toEncoded());

  // A folder where the next slice would go: the write fails and the clipboard keeps the first.
  ASSERT_TRUE(QDir().mkpath(exportFolder() + QStringLiteral("/four_p2_20260101-090000.pdf")));
  controller.exportPDFSliceArtifact(QStringLiteral("2"), documents, status);
  EXPECT_EQ(status.current(), "PDF slice export failed");
  EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->urls(), QList<QUrl>{QUrl::fromLocalFile(path)});
  // Hidden files are included here because a leftover temporary file could have a hidden name. The
  // blocking folder is left out by the file filter.
  EXPECT_EQ(QDir(exportFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{files.first()})
      << "no temporary file is left";
}

TEST_F(ArtifactExportTest, APdfWithoutPagesSlicesToNothing) {
  const QString source = TestEnvironment::home() + QStringLiteral("/empty.pdf");
  PdfFixtureWriter{}.write(source);
  auto pdf = PDFDriver::open(source);
  ASSERT_TRUE(pdf.has_value()) << pdf.error().message.toStdString();
  // Makes sure the fixture really has no pages, since the message below depends on the count and
  // not on a bad argument.
  ASSERT_EQ((*pdf)->pdfDocument()->pageCount(), 0);
  documents.setDriver(*pdf);
  controller.exportPDFSliceArtifact(QString(), documents, status);
  EXPECT_EQ(status.current(), "No pages available for slice");
  EXPECT_TRUE(exportedFiles().isEmpty());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
}

TEST_F(ArtifactExportTest, SliceOfTheOctaveManual) {
  const QString manual = QStringLiteral("/usr/share/doc/octave/octave.pdf");
  if (!QFileInfo::exists(manual)) GTEST_SKIP() << "octave-doc is not installed";
  auto driver = PDFDriver::open(manual);
  ASSERT_TRUE(driver.has_value());
  const PdfDocument& source = *(*driver)->pdfDocument();
  // Calls the export beneath the command, so neither the status store nor a document store takes
  // part.
  const auto exported = controller.exportPDFSlice(**driver, source, QStringLiteral("2-4"), source.pageCount(), 1);
  ASSERT_TRUE(exported.has_value()) << exported.error().message().toStdString();
  const auto slice = PdfDocument::open(exported->path);
  ASSERT_TRUE(slice.has_value());
  EXPECT_EQ(slice->pageCount(), 3);
  // Page texts are indexed from zero: pages 2 to 4 of the manual have indexes 1 to 3 there and 0
  // to 2 in the slice. The first and last are compared.
  EXPECT_EQ(slice->pageText(0).value(), source.pageText(1).value());
  EXPECT_EQ(slice->pageText(2).value(), source.pageText(3).value());
}
