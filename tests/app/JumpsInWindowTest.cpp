#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "assistant/AgentStore.h"
#include "assistant/records/PassageThreadReply.h"
#include "documents/ZipFixture.h"
#include "documents/tabs/DocumentStore.h"
#include "platform/web/WebViewSurface.h"
#include "support/DesktopUrlSpy.h"
#include "support/SampleBooks.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"
#include "support/WebPagesInWindow.h"
#include "support/WebSurfaceScripts.h"
#include "viewer/views/DocumentHostView.h"
#include "viewer/views/WebDocumentPresentation.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
QString filler(const QString& marker, int count) {
  QString out;
  for (int i = 0; i < count; ++i) {
    out += QStringLiteral(
               "<p>%1 paragraph %2: the text runs on for a while so that the page has to scroll, "
               "line after line after line of it.</p>\n")
               .arg(marker)
               .arg(i);
  }
  return out;
}

QString markdownFiller(const QString& marker, int count) {
  QString out;
  for (int i = 0; i < count; ++i) {
    out += QStringLiteral("%1 paragraph %2 runs on for a while so that the note has to scroll, line after line.\n\n")
               .arg(marker)
               .arg(i);
  }
  return out;
}

bool writeText(const QString& path, const QString& text) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
}

// A book of four chapters whose navigation lists ten entries (chapters and sections), each heading
// far down the one before.
SampleBooks::Book tenHeadingBook() {
  SampleBooks::Book book;
  book.title = QStringLiteral("Ten Headings");
  QString nav;
  for (int chapter = 1; chapter <= 4; ++chapter) {
    QString body =
        QStringLiteral("<h1>Chapter %1</h1>").arg(chapter) + filler(QStringLiteral("Opening %1").arg(chapter), 12);
    nav += QStringLiteral("<li><a href=\"c%1.xhtml\">Chapter %1</a><ol>").arg(chapter);
    for (int section = 1; section <= (chapter <= 2 ? 2 : 1); ++section) {
      body += QStringLiteral("<section id=\"s%1\"><h2>Section %2.%1</h2>").arg(section).arg(chapter) +
              filler(QStringLiteral("Section %1.%2").arg(chapter).arg(section), 14) + QStringLiteral("</section>");
      nav += QStringLiteral("<li><a href=\"c%1.xhtml#s%2\">Section %1.%2</a></li>").arg(chapter).arg(section);
    }
    nav += QStringLiteral("</ol></li>");
    book.items << SampleBooks::Item{QStringLiteral("c%1").arg(chapter), QStringLiteral("c%1.xhtml").arg(chapter),
                                    QStringLiteral("application/xhtml+xml"), SampleBooks::xhtml(body), true};
  }
  book.items << SampleBooks::Item{"nav",
                                  "nav.xhtml",
                                  "application/xhtml+xml",
                                  SampleBooks::xhtml("<nav epub:type=\"toc\"><ol>" + nav + "</ol></nav>"),
                                  false,
                                  {},
                                  "nav"};
  return book;
}

// A DOCX of ten headings on two levels, each with paragraphs under it.
QByteArray tenHeadingDocx() {
  const auto paragraph = [](const QString& text, const QString& style = {}) {
    return QStringLiteral("<w:p>") +
           (style.isEmpty() ? QString() : QStringLiteral("<w:pPr><w:pStyle w:val=\"%1\"/></w:pPr>").arg(style)) +
           QStringLiteral("<w:r><w:t xml:space=\"preserve\">%1</w:t></w:r></w:p>").arg(text);
  };
  QString body;
  for (int heading = 1; heading <= 10; ++heading) {
    body += paragraph(QStringLiteral("Heading %1").arg(heading), heading % 3 == 1 ? "Heading1" : "Heading2");
    for (int i = 0; i < 14; ++i) {
      body += paragraph(QStringLiteral("Under heading %1, paragraph %2, which runs on so that the document has to "
                                       "scroll, line after line after line of it.")
                            .arg(heading)
                            .arg(i));
    }
  }
  return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                         "<w:body>") +
          body + QStringLiteral("<w:sectPr/></w:body></w:document>"))
      .toUtf8();
}

// The window as the application shows web documents, with folders of linked pages and notes.
class JumpsInWindowTest : public WebPagesInWindowTest {
 protected:
  WindowParts parts() const override {
    WindowParts parts = WebPagesInWindowTest::parts();
    parts.chips = true;
    return parts;
  }

  void SetUp() override {
    WebPagesInWindowTest::SetUp();
    state->ui->setIsDarkMode(false);
    const QDir home(TestEnvironment::home());
    ASSERT_TRUE(home.mkpath("site/guide"));
    ASSERT_TRUE(home.mkpath("notes"));
    site = home.filePath("site");
    notes = home.filePath("notes");
    ASSERT_TRUE(writeText(site + "/index.html",
                          "<html><head><title>Index</title></head><body><h1>Index</h1>" + filler("Index", 30) +
                              "<p><a id=\"to-guide\" href=\"guide/part.html#part-two\">the guide's second part</a> and "
                              "<a id=\"out\" href=\"https://example.org/docs?x=1\">the web</a></p>" +
                              filler("More", 30) + "</body></html>"));
    ASSERT_TRUE(writeText(site + "/guide/part.html",
                          "<html><head><title>Part</title></head><body><h1>Part one</h1>" + filler("One", 40) +
                              "<section id=\"part-two\"><h2>Part two</h2>" + filler("Two", 40) +
                              "<p><a id=\"home\" href=\"../index.html\">home</a></p></section></body></html>"));
    ASSERT_TRUE(writeText(notes + "/alpha.md", "# Alpha\n\n" + markdownFiller("Alpha", 20) + "See [Beta](beta.md).\n"));
    ASSERT_TRUE(writeText(notes + "/beta.md", "# Beta\n\nOn to [the details of Gamma](gamma.md#details).\n\n" +
                                                  markdownFiller("Beta", 20)));
    ASSERT_TRUE(writeText(notes + "/gamma.md", "# Gamma\n\n" + markdownFiller("Gamma", 40) + "## Details\n\n" +
                                                   markdownFiller("Detail", 30) + "Back to [Alpha](alpha.md).\n"));
  }

  // The top of the heading with this text, as a share of the window's height.
  double headingTop(WebDocumentPresentation& page, const QString& title) {
    return number(page,
                  "(() => { const h = Array.from(document.querySelectorAll('h1, h2, h3, h4, h5, h6'))"
                  ".find((e) => e.textContent.trim() === " +
                      literal(title) + "); return h ? h.getBoundingClientRect().top / innerHeight : -9; })()");
  }
  // Goes to each section of the outline, in this order, and says where its heading landed.
  void expectEveryHeadingAtTheTop(WebDocumentPresentation& page, QList<Section> sections) {
    for (const Section& section : sections) {
      state->goToSection(section);
      double top = 0;
      EXPECT_TRUE(waitUntil([&] {
        top = headingTop(page, section.title);
        return top >= -0.01 && top <= 0.1;
      })) << section.title.toStdString()
          << " stands at " << top << " of the window";
    }
  }
  QString site;
  QString notes;
};

TEST_F(JumpsInWindowTest, LinksBetweenPagesOpenTheirTargetsAndAltArrowsGoBackAndForth) {
  const QString index = site + "/index.html";
  const QString part = site + "/guide/part.html";
  open(index);
  WebDocumentPresentation* page = waitForPage(index);
  ASSERT_TRUE(page);

  // A relative link with a fragment: the page is shown in this tab, its section at the top.
  const double clickedAt = click(*page, "to-guide");
  ASSERT_GT(clickedAt, 100) << "the link sits down the page";
  page = waitForPage(part);
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitUntil([&] { return std::abs(topOf(*page, "part-two")) < 8; })) << topOf(*page, "part-two");
  EXPECT_EQ(state->documents->tabs().size(), 1);
  picture("link-to-another-page");

  press(Qt::Key_Left, Qt::AltModifier);
  page = waitForPage(index);
  ASSERT_TRUE(page);
  EXPECT_TRUE(waitUntil([&] { return std::abs(scrollY(*page) - clickedAt) < 4; }))
      << "back where the click was: " << scrollY(*page) << " for " << clickedAt;
  press(Qt::Key_Right, Qt::AltModifier);
  page = waitForPage(part);
  ASSERT_TRUE(page);
  EXPECT_TRUE(waitUntil([&] { return std::abs(topOf(*page, "part-two")) < 8; }));

  // "../index.html" from the guide's folder: the page that really sits there.
  click(*page, "home");
  page = waitForPage(index);
  ASSERT_TRUE(page);
  // The mouse's own back and forward buttons, over the page.
  const auto button = [&](Qt::MouseButton which) {
    QTest::mouseClick(page->widget()->focusProxy() ? page->widget()->focusProxy() : page->widget(), which);
  };
  button(Qt::BackButton);
  page = waitForPage(part);
  ASSERT_TRUE(page);
  button(Qt::ForwardButton);
  page = waitForPage(index);
  ASSERT_TRUE(page);

  // The web goes to the desktop's browser; the page stays.
  DesktopUrlSpy browser({"https"});
  click(*page, "out");
  ASSERT_TRUE(waitUntil([&] { return !browser.opened.isEmpty(); }));
  EXPECT_EQ(browser.opened, QList<QUrl>{QUrl("https://example.org/docs?x=1")});
  EXPECT_EQ(state->documents->currentDocumentSource(), index);
}

TEST_F(JumpsInWindowTest, NotesLinkToEachOtherAndAMissingNoteIsSaidOnScreen) {
  const QString alpha = notes + "/alpha.md";
  const QString beta = notes + "/beta.md";
  const QString gamma = notes + "/gamma.md";
  open(alpha);
  WebDocumentPresentation* page = waitForPage(alpha);
  ASSERT_TRUE(page);
  name(*page, "a[href=\"beta.md\"]", "beta");
  click(*page, "beta");
  page = waitForPage(beta);
  ASSERT_TRUE(page);
  picture("note-link");

  // A new tab with the middle button, behind this one.
  name(*page, "a[href^=\"gamma.md\"]", "gamma");
  click(*page, "gamma", Qt::MiddleButton);
  ASSERT_TRUE(waitUntil([&] { return state->documents->tabs().size() == 2; }));
  EXPECT_EQ(state->documents->currentDocumentSource(), beta);
  // A plain click: gamma is open in that tab now, which is shown at the heading.
  click(*page, "gamma");
  page = waitForPage(gamma);
  ASSERT_TRUE(page);
  EXPECT_TRUE(waitUntil([&] { return std::abs(topOf(*page, "details")) < 8; })) << topOf(*page, "details");
  picture("note-link-to-a-heading");

  press(Qt::Key_Left, Qt::AltModifier);
  EXPECT_TRUE(waitForPage(beta));
  press(Qt::Key_Left, Qt::AltModifier);
  page = waitForPage(alpha);
  ASSERT_TRUE(page);

  ASSERT_TRUE(QFile::remove(beta));
  name(*page, "a[href=\"beta.md\"]", "beta");
  click(*page, "beta");
  ASSERT_TRUE(waitUntil([&] { return state->statusStore->current() == "beta.md was not found next to alpha.md"; }))
      << state->statusStore->current().toStdString();
  EXPECT_EQ(state->documents->currentDocumentSource(), alpha);
}
TEST_F(JumpsInWindowTest, EveryOutlineEntryPutsItsHeadingAtTheTopOfABookAndADocx) {
  const QString book = TestEnvironment::home() + "/ten.epub";
  ASSERT_TRUE(SampleBooks::write(book, tenHeadingBook()));
  const QString docx = TestEnvironment::home() + "/ten.docx";
  ASSERT_TRUE(writeZip(docx, {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", tenHeadingDocx()}}));
  for (const QString& path : {book, docx}) {
    SCOPED_TRACE(path.toStdString());
    open(path);
    WebDocumentPresentation* page = waitForPage(path);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return state->documents->documentSections().size() == 10; }))
        << state->documents->documentSections().size();
    QList<Section> sections = state->documents->documentSections();
    expectEveryHeadingAtTheTop(*page, sections);
    // Backwards too: a jump up never stops short of its heading, nor one down past it.
    std::reverse(sections.begin(), sections.end());
    expectEveryHeadingAtTheTop(*page, sections);
  }
  picture("outline-jump");
}

TEST_F(JumpsInWindowTest, JumpToSourceShowsTheCitedSentenceMarkedEvenWhenItsPageIsAGuess) {
  const QString path = notes + "/long.md";
  const QString sentence = QStringLiteral("The cited sentence sits in the middle of its page and nowhere else.");
  ASSERT_TRUE(
      writeText(path, "# Long\n\n" + markdownFiller("Before", 45) + sentence + "\n\n" + markdownFiller("After", 45)));
  open(path);
  WebDocumentPresentation* page = waitForPage(path);
  ASSERT_TRUE(page);
  const DocumentDriverPtr driver = state->documents->driver();
  int citedPage = 0;
  for (int i = 0; i < driver->pageCount(); ++i) {
    if (driver->text(i, i).contains(sentence)) citedPage = i + 1;
  }
  ASSERT_GT(citedPage, 1) << "the sentence is past the first page";

  // The page the citation names, and the first page an on-device reply names when it names none.
  for (const int named : {citedPage, 1}) {
    SCOPED_TRACE(named);
    runSurfaceScript(*page->surface(), "window.tarnwickClearFind(); window.scrollTo(0, 0); true");
    PassageThreadReplyStep step;
    step.text = QStringLiteral("Why it matters.");
    AgentResolvedSourceAnchor citation;
    citation.page = named;
    citation.quote = sentence;
    citation.matchedQuote = sentence;
    step.citation = citation;
    state->showCitationSource(step, named - 1);
    QVariantMap mark;
    EXPECT_TRUE(waitUntil([&] {
      mark = runSurfaceScript(*page->surface(),
                              "(() => { const m = document.querySelector('mark.tarnwick-find-current');"
                              " if (!m) return null; const r = m.getBoundingClientRect(); return {top: "
                              "r.top, bottom: r.bottom, text: m.closest('p').textContent}; })()")
                 .toMap();
      return !mark.isEmpty() && mark["top"].toDouble() >= 0 &&
             mark["bottom"].toDouble() <= number(*page, "innerHeight");
    })) << "the sentence is marked and on screen";
    EXPECT_EQ(mark["text"].toString(), sentence);
    EXPECT_EQ(state->agent->activeHighlights().value(0), sentence);
  }
  picture("jump-to-source");
}

TEST_F(JumpsInWindowTest, ZoomingKeepsTheTextAtTheTopOfTheWindowInPlace) {
  // A long outline of numbered entries in nested lists, as a book's contents are, where the page's
  // own scroll anchoring lets the entries drift by a few lines.
  QString entries;
  for (int i = 0; i < 300; ++i) {
    entries += QStringLiteral("- [w%1 part](#p%1)\n  - [w%1 first](#a%1)\n  - [w%1 second](#b%1)\n").arg(i);
  }
  const QString path = notes + "/zoom.md";
  ASSERT_TRUE(writeText(path, "# Zoom\n\n" + entries));
  open(path);
  WebDocumentPresentation* page = waitForPage(path);
  ASSERT_TRUE(page);
  runSurfaceScript(*page->surface(), "window.scrollTo(0, document.scrollingElement.scrollHeight * 0.4); true");
  // The number of the entry at the top of the window.
  const auto wordAtTop = [&] {
    return runSurfaceScript(*page->surface(),
                            "(() => { const e = document.elementFromPoint(innerWidth / 3, 8); const li = e && "
                            "e.closest('li'); const m = li && li.textContent.match(/w(\\d+)/); return m ? "
                            "Number(m[1]) : -1; })()")
        .toInt();
  };
  int before = -1;
  ASSERT_TRUE(waitUntil([&] { return (before = wordAtTop()) > 0; }));
  DocumentViewportController& viewport = DocumentViewportController::shared();
  for (const double zoom : {1.32, 1.0, 0.8}) {
    SCOPED_TRACE(zoom);
    const double shownAt = number(*page, "devicePixelRatio");
    viewport.setZoomScale(zoom);
    ASSERT_TRUE(waitUntil([&] { return std::abs(number(*page, "devicePixelRatio") - shownAt) > 0.01; }));
    int now = -1;
    EXPECT_TRUE(waitUntil([&] { return (now = wordAtTop()) == before; }))
        << "entry " << now << " at the top for " << before;
  }
}
}  // namespace
