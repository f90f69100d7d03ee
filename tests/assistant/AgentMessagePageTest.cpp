/*
 * Checks the HTML text and the height arithmetic behind a message without opening a web view.
 * Pages from build() are searched for the order of their styles, scripts and policy, and for what
 * the Markdown body became; insert() gives the palette-dependent part by itself so that it can be
 * located in the page. The last two tests pin heightFor(), which turns a script's answer into a
 * height, and shouldResize(), which decides whether that height is worth applying.
 */
#include "assistant/AgentMessagePage.h"

#include "documents/ReaderPage.h"

#include <QVariant>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Starts at the end of the head, so that the page's own styles and scripts cannot satisfy or spoil
// a search meant for the message.
QString bodyOf(const QString& page) { return page.mid(page.indexOf(QStringLiteral("</head>"))); }

TEST(AgentMessagePageTest, TheMessageStyleAndScriptFollowBothStyleElementsAheadOfTheBodyPolicy) {
  const QString page = AgentMessagePage::build(QStringLiteral("Hello"), true);
  const QString insert = AgentMessagePage::insert(true);
  // The insert carries a closing style tag itself. Two copies and still only two such tags in the
  // page mean that each copy stands where a stylesheet used to end.
  ASSERT_EQ(page.count(insert), 2);
  EXPECT_EQ(page.count(QStringLiteral("</style>")), 2) << "the message adds no style element of its own";

  // The first copy closes the math stylesheet, before the math script.
  const qsizetype first = page.indexOf(insert);
  EXPECT_LT(first, page.indexOf(ReaderPage::mathScript()));
  // The second closes the reader stylesheet, so its rules win; its script must still come
  // before the policy that stops every later script.
  const qsizetype second = page.indexOf(insert, first + 1);
  // Equal CSS selectors are settled by order, so the position decides whose rule holds.
  EXPECT_GT(second, page.indexOf(ReaderPage::readerStylesheet()));
  EXPECT_LT(second, page.indexOf(QStringLiteral("script-src 'none'")));
  EXPECT_TRUE(insert.contains(QStringLiteral("content=\"img-src 'self' data:; font-src 'self' data:\"")));

  EXPECT_TRUE(bodyOf(page).contains(QStringLiteral("<main class=\"agent-message\">\n  <p>Hello</p>")));
}

TEST(AgentMessagePageTest, MathAndTablesRenderWhileCodeStaysCode) {
  const QString page = AgentMessagePage::build(QStringLiteral("Square $x^2$ but `$x$` is code.\n\n"
                                                              "| Term | Page |\n| --- | --- |\n| Mitosis | 4 |\n"),
                                               true);
  const QString body = bodyOf(page);
  // The formula travels as Base64 in an attribute, so its characters need no HTML escaping: x^2
  // becomes eF4y.
  const QString tex = QString::fromLatin1(QByteArray("x^2").toBase64());
  EXPECT_TRUE(body.contains(QStringLiteral("tw-math")));
  EXPECT_TRUE(body.contains(QStringLiteral("data-tex=\"%1\"").arg(tex))) << body.toStdString();
  // Dollar signs in inline code have to stay dollars and must not start a formula.
  EXPECT_TRUE(body.contains(QStringLiteral("<code>$x$</code>"))) << body.toStdString();
  EXPECT_TRUE(body.contains(QStringLiteral("<table>")));
  EXPECT_TRUE(body.contains(QStringLiteral("Mitosis")));
}

TEST(AgentMessagePageTest, ScriptsWrittenInTheTextAreGone) {
  const QString body = bodyOf(AgentMessagePage::build(
      QStringLiteral("Quoted page:\n\n<script>window.smuggled = 1</script>\n\n"
                     "<img src=\"missing.png\" onerror=\"window.smuggled = 2\">\n\n"
                     "<a href=\"javascript:window.smuggled = 3\">run</a> <span onclick=\"x()\">tap</span>\n"),
      true));
  // HTML ignores case in tag and attribute names, hence the searches that do too. They look at the
  // body alone because the head has scripts of its own.
  EXPECT_FALSE(body.contains(QStringLiteral("<script"), Qt::CaseInsensitive)) << body.toStdString();
  EXPECT_FALSE(body.contains(QStringLiteral("onerror"), Qt::CaseInsensitive)) << body.toStdString();
  EXPECT_FALSE(body.contains(QStringLiteral("onclick"), Qt::CaseInsensitive)) << body.toStdString();
  EXPECT_FALSE(body.contains(QStringLiteral("javascript:"), Qt::CaseInsensitive)) << body.toStdString();
  EXPECT_TRUE(body.contains(QStringLiteral("missing.png"))) << "the image itself stays";
}

TEST(AgentMessagePageTest, TheLightPaletteOverridesTheDarkMessageColours) {
  const QString dark = AgentMessagePage::insert(true);
  const QString light = AgentMessagePage::insert(false);
  const QString darkInk = QStringLiteral("color: rgb(229, 231, 235)");
  const QString lightInk = QStringLiteral("color: #2f2a21");
  EXPECT_TRUE(dark.contains(darkInk));
  EXPECT_FALSE(dark.contains(lightInk));
  // The light page keeps the dark layout and overrides its colours after it.
  ASSERT_TRUE(light.contains(lightInk));
  // Both inks are present in the light insert, so it is the later one that takes effect.
  EXPECT_GT(light.indexOf(lightInk), light.indexOf(darkInk));
  EXPECT_GT(light.indexOf(QStringLiteral("color-scheme: light")), light.indexOf(QStringLiteral("color-scheme: dark")));
  EXPECT_LT(light.indexOf(lightInk), light.indexOf(QStringLiteral("</style>")));
}

TEST(AgentMessagePageTest, HeightOfAMeasurement) {
  // Fractions round up, two pixels are added and the result is held between 24 and 2400: 100.4
  // gives 103, and 2398 lands exactly on the cap. Anything that is not a number gives 26. That
  // includes the text "480" and true, although QVariant could convert both.
  const struct {
    QVariant measured;
    int height;
  } cases[] = {
      {QVariant(100), 102},
      {QVariant(100.4), 103},
      {QVariant(qlonglong(500)), 502},
      {QVariant(2398), 2400},
      {QVariant(90000), 2400},  // taller than allowed: clipped
      {QVariant(0), 24},        // never below the minimum
      {QVariant(-50.0), 24},
      {QVariant(), 26},  // the script failed
      {QVariant(QStringLiteral("480")), 26},
      {QVariant(std::nan("")), 26},
      {QVariant(true), 26},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AgentMessagePage::heightFor(c.measured), c.height) << c.measured.toString().toStdString();
  }
}

// The tolerance works in both directions. The last pair is the step from the minimum to the
// fallback height, which a tolerance of two would swallow.
TEST(AgentMessagePageTest, OnlyAChangeOfMoreThanOnePixelResizes) {
  EXPECT_FALSE(AgentMessagePage::shouldResize(100, 100));
  EXPECT_FALSE(AgentMessagePage::shouldResize(100, 101));
  EXPECT_FALSE(AgentMessagePage::shouldResize(100, 99));
  EXPECT_TRUE(AgentMessagePage::shouldResize(100, 102));
  EXPECT_TRUE(AgentMessagePage::shouldResize(24, 26));
}

}  // namespace
