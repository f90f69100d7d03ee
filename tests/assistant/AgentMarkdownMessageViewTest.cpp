/*
 * Renders Markdown messages in real web pages and checks the resulting DOM, colours, links and
 * widget heights. Most tests go through shown(), which puts text into a 320-pixel view and hands
 * it over once the first measurement has arrived; run() and json() then question the page itself.
 * A height travels from page script to view to widget over several event-loop turns, so tests
 * attach a signal spy first, act, and then wait for heightMeasured or messageHeightChanged. The
 * closing gallery test places a dark and a light message in a scrolling list and checks how wheel
 * events pass through them.
 */
#include "app/state/UIStore.h"
#include "app/style/Palette.h"
#include "assistant/AgentMessagePage.h"
#include "assistant/views/AgentMarkdownMessageView.h"
#include "support/DrawnFrames.h"
#include "support/PageScripts.h"
#include "support/Waiting.h"
#include "viewer/views/WebDocumentScheme.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

// Stands in for the desktop browser: records the addresses it was asked to open.
class RecordingBrowser : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  // Must be a slot: QDesktopServices calls its handler by name through the meta-object. That is
  // also why the class carries Q_OBJECT and the .moc file is included at the end.
  void open(const QUrl& url) { opened << url; }
};

namespace {
// Several rounds, because handling one event can queue another that only a later round delivers.
// It does not wait for the render process, so it suits work that is already queued on this side.
void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

QVariant run(QWebEnginePage* page, const QString& script) { return runPageScript(page, script); }

// Stringifies in the page and parses here, so arrays and objects arrive as QVariantList and
// QVariantMap and compare with plain Qt values. The text is pasted into a call, so it has to be
// one expression, not statements. Undefined results end up as an invalid QVariant, which toList()
// turns into an empty list.
QVariant json(QWebEnginePage* page, const QString& expression) {
  return QJsonDocument::fromJson(run(page, QStringLiteral("JSON.stringify(%1)").arg(expression)).toString().toUtf8())
      .toVariant();
}

// A shown view, 320 pixels wide, whose text has loaded and been measured; null (and a test
// failure) when it never was.
std::unique_ptr<AgentMarkdownMessageView> shown(const QString& markdown, int initialHeight = 24,
                                                UIStore* ui = nullptr) {
  auto view = std::make_unique<AgentMarkdownMessageView>(ui, initialHeight);
  // Text wraps by width, so one fixed width makes the heights of separately built views
  // comparable.
  view->setFixedWidth(320);
  view->show();
  // Attached before the text is set, so that even an early measurement is counted.
  QSignalSpy measured(view.get(), &AgentMarkdownMessageView::heightMeasured);
  view->setMarkdown(markdown);
  if (!waitUntil(view.get(), &AgentMarkdownMessageView::heightMeasured, [&] { return measured.count() > 0; })) {
    ADD_FAILURE() << "the message was never measured";
    return nullptr;
  }
  settle();  // the height is applied on a later turn
  return view;
}

// The blank line between entries makes each one a Markdown paragraph of its own, so the height
// grows with the count.
QString paragraphs(int count) {
  QStringList list;
  for (int i = 0; i < count; ++i) list << QStringLiteral("Paragraph %1 of a long answer.").arg(i);
  return list.join(QStringLiteral("\n\n"));
}

TEST(AgentMarkdownMessageViewTest, MarksCycleThroughThreeColoursOutsideCode) {
  // Four marks for three colours: d wraps round to tw-hl-1. The c inside emphasis still takes its
  // turn, so the count runs through the message and not through one parent element.
  const auto view =
      shown(QStringLiteral("==a== then ==b== and *==c==* ==d==\n\n"
                           "Inline `==x==` stays.\n\n```\n==y==\n```\n"));
  ASSERT_TRUE(view);
  const QVariantList marks =
      json(view->page(), "[...document.querySelectorAll('mark')].map(m => m.className + ':' + m.textContent)").toList();
  EXPECT_EQ(marks, (QVariantList{"tw-hl-1:a", "tw-hl-2:b", "tw-hl-3:c", "tw-hl-1:d"}));
  const QVariantList code =
      json(view->page(), "[...document.querySelectorAll('code')].map(c => c.textContent.trim())").toList();
  EXPECT_EQ(code, (QVariantList{"==x==", "==y=="}));
}

TEST(AgentMarkdownMessageViewTest, AListItemOpeningWithAnEmojiGetsItsIcon) {
  // Three placings of an emoji: at the start of an item, in mid-sentence, and at the start but
  // followed by U+FE0F, which asks for the coloured form.
  const auto view = shown(QStringLiteral("- \u26A1 Fast path\n- Keep \u26A1 here\n- \u2705\uFE0F Checked\n"));
  ASSERT_TRUE(view);
  // An item of plain text has no firstElementChild, so the script answers with empty strings
  // there. Reading className of null would throw and lose the answers for the other items as well.
  const QVariantList items =
      json(view->page(),
           "[...document.querySelectorAll('li')].map(li => ({"
           " icon: li.classList.contains('tw-icon-li'),"
           " first: li.firstElementChild ? li.firstElementChild.className : '',"
           " hidden: li.firstElementChild ? li.firstElementChild.getAttribute('aria-hidden') : '',"
           " paths: [...li.querySelectorAll('svg path')].map(p => p.getAttribute('d')),"
           " box: li.querySelector('svg') ? li.querySelector('svg').getAttribute('viewBox') : '',"
           " text: li.textContent.trim() }))")
          .toList();
  ASSERT_EQ(items.size(), 3);
  const QVariantMap lightning = items[0].toMap();
  EXPECT_TRUE(lightning["icon"].toBool());
  EXPECT_EQ(lightning["first"].toString(), "tw-agent-icon");
  EXPECT_EQ(lightning["hidden"].toString(), "true");
  EXPECT_EQ(lightning["box"].toString(), "0 0 24 24");
  EXPECT_EQ(lightning["paths"].toList(), QVariantList{"M13 2 4 14h7l-1 8 9-12h-7l1-8Z"});
  // The icon takes the place of the emoji, so the words alone are left in the text.
  EXPECT_EQ(lightning["text"].toString(), "Fast path");

  const QVariantMap middle = items[1].toMap();
  // The position decides: the same character further along stays ordinary text and brings no svg.
  EXPECT_FALSE(middle["icon"].toBool());
  EXPECT_TRUE(middle["paths"].toList().isEmpty());
  EXPECT_EQ(middle["text"].toString(), QStringLiteral("Keep \u26A1 here"));

  const QVariantMap checked = items[2].toMap();  // written with a presentation selector
  EXPECT_TRUE(checked["icon"].toBool());
  EXPECT_EQ(checked["paths"].toList(), QVariantList{"M20 6 9 17l-5-5"});
  EXPECT_EQ(checked["text"].toString(), "Checked");
}

TEST(AgentMarkdownMessageViewTest, AnEmptyTextLoadsNothingAndSettlesAt26) {
  AgentMarkdownMessageView view(nullptr, 24);
  view.show();
  // Spying starts before the text is set, so the zero expected at the end covers the entire run.
  QSignalSpy loads(view.page(), &QWebEnginePage::loadStarted);
  QSignalSpy measured(&view, &AgentMarkdownMessageView::heightMeasured);
  view.setMarkdown(QString());
  EXPECT_EQ(view.messageHeight(), 24) << "never inside the call that asked";
  // The step from 24 to 26 is two pixels, just enough to pass the one-pixel tolerance.
  // AgentMessagePage::heightFor() gives the same 26 for a measurement that is not a number.
  ASSERT_TRUE(waitUntil(&view, &AgentMarkdownMessageView::messageHeightChanged, [&] { return view.height() == 26; }));
  EXPECT_EQ(view.messageHeight(), 26);
  EXPECT_EQ(loads.count(), 0);
}

TEST(AgentMarkdownMessageViewTest, HeightFollowsTheContentUpToTheCap) {
  const auto shortView = shown(QStringLiteral("One line."));
  const auto longerView = shown(paragraphs(6));
  const auto tallView = shown(paragraphs(400));
  ASSERT_TRUE(shortView && longerView && tallView);
  // The bounds are loose because the line height depends on the fonts installed. Only the cap is
  // exact: 400 paragraphs need far more than 2400 pixels, and the widget and messageHeight() must
  // both stop there.
  EXPECT_GE(shortView->height(), 24);
  EXPECT_LT(shortView->height(), 60);
  EXPECT_GT(longerView->height(), shortView->height() * 3);
  EXPECT_EQ(tallView->height(), 2400);
  EXPECT_EQ(tallView->messageHeight(), 2400);
}

TEST(AgentMarkdownMessageViewTest, ANarrowerViewGrowsTallerAndAWiderOneShrinksBack) {
  const auto view = shown(paragraphs(4));
  ASSERT_TRUE(view);
  const int wide = view->height();
  // At 140 pixels the paragraphs wrap onto more lines, so the page has to be measured again
  // without any new text being set.
  view->setFixedWidth(140);
  ASSERT_TRUE(waitUntil(view.get(), &AgentMarkdownMessageView::messageHeightChanged, [&] {
    return view->height() > wide + 40;
  })) << view->height();
  view->setFixedWidth(320);
  // One pixel of slack, because the view ignores a change that small and may therefore come to
  // rest a pixel away from where it began.
  EXPECT_TRUE(waitUntil(view.get(), &AgentMarkdownMessageView::messageHeightChanged,
                        [&] { return std::abs(view->height() - wide) <= 1; }))
      << view->height() << " after " << wide;
}

TEST(AgentMarkdownMessageViewTest, TheSameTextLoadsOnceAndIsOnlyMeasuredAgain) {
  const auto view = shown(QStringLiteral("Mitosis in **four** phases."));
  ASSERT_TRUE(view);
  const int height = view->height();
  // Both spies are attached after shown() has returned, so the first load and its measurement are
  // not counted.
  QSignalSpy loads(view->page(), &QWebEnginePage::loadStarted);
  QSignalSpy measured(view.get(), &AgentMarkdownMessageView::heightMeasured);
  view->setMarkdown(QStringLiteral("Mitosis in **four** phases."));
  ASSERT_TRUE(waitUntil(view.get(), &AgentMarkdownMessageView::heightMeasured, [&] { return measured.count() > 0; }));
  settle();
  EXPECT_EQ(loads.count(), 0);
  // A measurement adds two pixels to the content height, 100 giving 102. If it read the height of
  // the view and not of the content, each repeat would add two more.
  EXPECT_EQ(view->height(), height) << "measuring again must not make the message grow";

  view->setMarkdown(QStringLiteral("Meiosis in **eight** phases."));
  // The spy still counts the measurement of the repeated text, so one is not enough to show that
  // the new text was measured.
  ASSERT_TRUE(waitUntil(view.get(), &AgentMarkdownMessageView::heightMeasured, [&] { return measured.count() > 1; }));
  EXPECT_EQ(loads.count(), 1);
  EXPECT_TRUE(run(view->page(), "document.body.textContent").toString().contains("Meiosis"));
}

TEST(AgentMarkdownMessageViewTest, AChangeOfOnePixelKeepsTheHeight) {
  const QString text = paragraphs(3);
  const auto natural = shown(text);
  ASSERT_TRUE(natural);
  const int height = natural->height();
  // Keeps the starting heights below clear of the 24-pixel minimum, so that only the tolerance is
  // being tested.
  ASSERT_GT(height, 40);

  // The offset goes into the initial height. With a natural height of 80, a view starting at 79 or
  // 81 stays as it is, while one starting at 78 or 82 moves to 80.
  for (const int offset : {-1, 1}) {
    const auto view = shown(text, height + offset);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->height(), height + offset) << offset;
  }
  for (const int offset : {-2, 2}) {
    const auto view = shown(text, height + offset);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->height(), height) << offset;
  }
}

TEST(AgentMarkdownMessageViewTest, ASmuggledScriptNeverRunsAndLinksOpenInTheBrowser) {
  RecordingBrowser browser;
  // The handler holds for the whole process, so it is taken out again as soon as the click has
  // been recorded.
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
  // Script is carried in three ways: a script element, an event attribute on an image that fails
  // to load, and a script inside an svg. Each would leave a different number behind.
  const auto view =
      shown(QStringLiteral("See ==this== in [the paper](https://example.org/paper).\n\n"
                           "<script>window.smuggled = 1</script>\n\n"
                           "<img src=\"none.png\" onerror=\"window.smuggled = 2\">\n\n"
                           "<svg><script>window.smuggled = 3</script></svg>\n"));
  ASSERT_TRUE(view);
  const QUrl address = view->url();
  // The page's own script ran; what the text carried did not.
  EXPECT_EQ(run(view->page(), "document.querySelectorAll('mark').length").toInt(), 1);
  // An untouched property gives "undefined"; any of the three assignments would give "number".
  EXPECT_EQ(run(view->page(), "typeof window.smuggled").toString(), "undefined");

  // A click from script starts a navigation just as a user's click would. The view has to pass it
  // to the desktop and keep showing the message, which is why the address is compared from inside
  // the page and from outside.
  run(view->page(), "document.querySelector('a').click()");
  EXPECT_TRUE(waitUntil(view->page(), &QWebEnginePage::loadStarted, [&] { return !browser.opened.isEmpty(); }));
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  EXPECT_EQ(browser.opened, QList<QUrl>{QUrl("https://example.org/paper")});
  EXPECT_EQ(run(view->page(), "location.href").toUrl(), address);
  EXPECT_EQ(view->url(), address);
}

TEST(AgentMarkdownMessageViewTest, TheLightPaletteShowsDarkInkAndFollowsAChange) {
  // Declared before the view, so it is destroyed after it; the view is given a plain pointer to
  // it.
  UIStore ui;
  ui.setIsDarkMode(false);
  const auto view = shown(QStringLiteral("Plain words."), 24, &ui);
  ASSERT_TRUE(view);
  const QString bodyColour = QStringLiteral("getComputedStyle(document.body).color");
  // Computed styles are spelled in decimal: the light ink #2f2a21 is 0x2f = 47, 0x2a = 42, 0x21 =
  // 33.
  EXPECT_EQ(run(view->page(), bodyColour).toString(), "rgb(47, 42, 33)");

  QSignalSpy measured(view.get(), &AgentMarkdownMessageView::heightMeasured);
  // Changing the store is enough. The text is not set again, and the new measurement tells that
  // the page has taken on the other palette.
  ui.setIsDarkMode(true);
  ASSERT_TRUE(waitUntil(view.get(), &AgentMarkdownMessageView::heightMeasured, [&] { return measured.count() > 0; }));
  EXPECT_EQ(run(view->page(), bodyColour).toString(), "rgb(229, 231, 235)");
  // An alpha of zero leaves the page transparent, so the widget behind it provides the background
  // in either palette.
  EXPECT_EQ(run(view->page(), "getComputedStyle(document.documentElement).backgroundColor").toString(),
            "rgba(0, 0, 0, 0)");
}

TEST(AgentMarkdownMessageViewTest, AViewThatGoesTakesItsPageAlong) {
  auto view = shown(QStringLiteral("Soon gone."));
  ASSERT_TRUE(view);
  // Copied now, because the view is gone by the time the address is tried again.
  const QUrl address = view->url();
  ASSERT_EQ(address.scheme(), WebDocumentScheme::scheme);
  // The same text is only measured again, so the script's answer can come back after reset(). It
  // must find no view to call.
  view->setMarkdown(QStringLiteral("Soon gone."));  // a measurement on its way when the view goes
  view.reset();
  settle();

  // Uses the profile that serves this scheme, so the failed load below means that the message is
  // no longer held under its address.
  QWebEnginePage probe(WebDocumentScheme::profile());
  QSignalSpy finished(&probe, &QWebEnginePage::loadFinished);
  probe.load(address);
  ASSERT_TRUE(waitUntil(&probe, &QWebEnginePage::loadFinished, [&] { return finished.count() > 0; }));
  EXPECT_FALSE(finished.first().at(0).toBool());
}

// A scroll area holding a dark and a light message, as a panel would. With
// TARNWICK_GALLERY_SCREENSHOT naming a file, the screen is saved there; meant for
// xvfb-run build/bin/test_assistant -platform xcb --gtest_filter=*Gallery*
TEST(AgentMarkdownMessageViewTest, GalleryOfMessagesInAScrollingList) {
  // The counts checked further down come from this text: four formulas, one table, one code block
  // and three list items that open with an emoji.
  const QString message = QStringLiteral(
      "## Cell division at a glance\n\n"
      "Mitosis makes ==two identical nuclei==, while meiosis ==halves the chromosomes== and ==shuffles alleles==.\n\n"
      "- \u26A1 Prophase: chromatin condenses\n"
      "- \U0001F9E0 Key idea: ploidy goes $2n \\to n$\n"
      "- \u2B50 Worth a flashcard\n\n"
      "$$N(t) = N_0 \\, 2^{t/\\tau}$$\n\n"
      "| Division | Daughter cells | Ploidy |\n| --- | --- | --- |\n| Mitosis | 2 | $2n$ |\n| Meiosis | 4 | $n$ |\n\n"
      "```python\ndef cells(n0, t, tau):\n    return n0 * 2 ** (t / tau)\n```\n");
  // Declared before the scroll area, so it outlives the light view inside it.
  UIStore lightUI;
  lightUI.setIsDarkMode(false);

  QScrollArea area;
  area.setWindowTitle(QStringLiteral("Tarnwick messages"));
  area.resize(1000, 860);
  area.setWidgetResizable(true);
  // The widgets made with new are freed through their Qt parents: the layouts give them to
  // content, and setWidget() gives content to the area.
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  auto* row = new QHBoxLayout;
  column->addLayout(row);
  QList<AgentMarkdownMessageView*> views;
  for (const bool dark : {true, false}) {
    auto* card = new QWidget;
    card->setAutoFillBackground(true);
    QPalette palette = card->palette();
    palette.setColor(QPalette::Window, dark ? Palette::surface().dark : Palette::surface().light);
    card->setPalette(palette);
    auto* inside = new QVBoxLayout(card);
    inside->setContentsMargins(14, 14, 14, 14);
    // Without a UIStore a view shows the dark palette, which matches the dark card.
    auto* view = new AgentMarkdownMessageView(dark ? nullptr : &lightUI, 24);
    inside->addWidget(view);
    // Takes up spare room, so that a view keeps to its own height when the card beside it is
    // taller.
    inside->addStretch();
    row->addWidget(card);
    views << view;
  }
  auto* below = new QLabel(QStringLiteral("Earlier messages"));
  // Together with the messages this exceeds the 860-pixel window, so the scroll bar has somewhere
  // to go when the wheel turns.
  below->setMinimumHeight(1400);
  below->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  column->addWidget(below);
  area.setWidget(content);
  area.show();

  for (AgentMarkdownMessageView* view : views) view->setMarkdown(message);
  for (AgentMarkdownMessageView* view : views) {
    ASSERT_TRUE(waitUntil(view, &AgentMarkdownMessageView::messageHeightChanged, [&] { return view->height() > 300; }))
        << view->height();
  }
  // Math is typeset and the table and code are there.
  for (AgentMarkdownMessageView* view : views) {
    // Two formulas stand in the prose and two in the table cells. The dollar-free code block adds
    // none.
    EXPECT_EQ(run(view->page(), "document.querySelectorAll('.tw-math .katex').length").toInt(), 4);
    // One table, one code block and three icon items make five.
    EXPECT_EQ(run(view->page(), "document.querySelectorAll('table, pre code, li.tw-icon-li').length").toInt(), 5);
  }

  const QString screenshot = qEnvironmentVariable("TARNWICK_GALLERY_SCREENSHOT");
  if (!screenshot.isEmpty()) {
    // The picture is taken once each page has drawn two frames at its view's height with its fonts
    // in, so that what the view shows is no longer the frame drawn before the view grew.
    for (AgentMarkdownMessageView* view : views) {
      // The height fills all four places marked %1. The first call that finds the page at that
      // height clears the flag and asks for two animation frames; later calls only report the
      // flag. Without the __paintedAt test each poll would clear it and start over.
      const QString painted = QStringLiteral(
                                  "(() => {"
                                  "  if (window.__paintedAt !== %1 && innerHeight === %1) {"
                                  "    window.__paintedAt = %1;"
                                  "    window.__painted = false;"
                                  "    document.fonts.ready.then(() => requestAnimationFrame(() =>"
                                  "      requestAnimationFrame(() => { window.__painted = true; })));"
                                  "  }"
                                  "  return window.__paintedAt === %1 && window.__painted === true;"
                                  "})()")
                                  .arg(view->height());
      EXPECT_TRUE(waitUntil([&] { return run(view->page(), painted).toBool() && showsADrawnFrame(view); }));
    }
    EXPECT_TRUE(area.screen()->grabWindow(0).save(screenshot)) << screenshot.toStdString();
  }

  // A wheel over a message scrolls the list, not the message.
  QWidget* surface = views.first()->focusProxy();
  ASSERT_TRUE(surface);
  ASSERT_EQ(area.verticalScrollBar()->value(), 0);
  const QPoint inside(60, 40);
  // An angle delta of 120 is one notch, so -240 turns the wheel two notches down.
  QWheelEvent wheel(inside, surface->mapToGlobal(inside), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  // Delivered before sendEvent() returns, so the scroll bar can be read without waiting.
  QCoreApplication::sendEvent(surface, &wheel);
  EXPECT_GT(area.verticalScrollBar()->value(), 0);
  EXPECT_EQ(run(views.first()->page(), "window.scrollY").toInt(), 0);
}

}  // namespace

#include "AgentMarkdownMessageViewTest.moc"
