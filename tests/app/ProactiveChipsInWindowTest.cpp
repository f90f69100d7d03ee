/*
 * Runs the suggestion chips inside the full window, from a page turn to the titles on the strip.
 * Turning a page makes the chip store extract the page's text, the manual clock then releases the
 * analysis, and the strip over the document shows the resulting chips. One test uses a generated
 * PDF and follows chips through a modal and further page turns; the other uses an installed manual
 * and a fake provider to replace the chips with better questions. Because the clock moves only
 * when told, a test must process events after a page turn before advancing it, then wait for the
 * analysis.
 */
#include "app/AppState.h"
#include "app/state/UIStore.h"
#include "app/views/RootViewSlots.h"
#include "app/views/Theme.h"
#include "app/views/controls/PlainContentButton.h"
#include "documents/tabs/DocumentStore.h"
#include "platform/net/ServiceEndpoint.h"
#include "platform/pdf/views/PdfView.h"
#include "progress/ProactiveTileStore.h"
#include "progress/views/ProactiveChipStrip.h"
#include "shell/views/RootView.h"
#include "shell/views/ViewSlots.h"
#include "support/FakeHttpServer.h"
#include "support/InWindowFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/ScopedEnvironment.h"
#include "support/Waiting.h"
#include "viewer/DocumentViewportController.h"

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// An installed file that may be absent; the test that opens it skips itself in that case.
const QString chipsManual = QStringLiteral("/usr/share/doc/octave/octave.pdf");

// Pages of a few sentences each; page 2 points at a figure.
void writeTextPdf(const QString& path, int pages) {
  PdfFixtureWriter writer;
  for (int page = 1; page <= pages; ++page) {
    PdfFixtureWriter::Page sheet;
    // The page number is worked into the sentences so that pages differ, and only page 2 names a
    // figure, which is what the figure chip depends on.
    const QStringList lines = {
        QString("Section %1 explains how the membrane of a living cell moves water.").arg(page),
        QString("Osmosis on page %1 pulls water toward the side that holds more solutes.").arg(page),
        page == 2 ? QString("Figure 2 shows plant cells that swell as water fills the vacuole.")
                  : QString("Plant cells in section %1 swell as water fills their vacuole.").arg(page),
    };
    // Lines go down the page in steps of 18, at 720, 702 and 684.
    double baseline = 720;
    for (const QString& line : lines) {
      sheet.texts.append({72, baseline, 12, line});
      baseline -= 18;
    }
    writer.pages.append(sheet);
  }
  writer.write(path);
}

// Builds a chat-completion reply with five questions, more than the strip shows at once, so the
// test also covers the choice among them.
QByteArray readingQuestionsReply() {
  QJsonArray questions;
  const std::pair<const char*, const char*> items[] = {
      {"definition", "What exactly does the manual mean by a function handle?"},
      {"mechanism", "How does Octave decide which overloaded function to call?"},
      {"figure", "What does the plotted example on this page demonstrate?"},
      {"comparison", "How do anonymous functions differ from inline ones?"},
      {"misconception", "Is a function handle the same as the function's name?"},
  };
  for (const auto& [category, question] : items)
    questions.append(QJsonObject{{"category", category}, {"question", question}});
  // The questions are JSON inside JSON: the array is first written out as text, and that text
  // becomes the message's content string, as a model's answer would arrive.
  const QString content = QString::fromUtf8(QJsonDocument(questions).toJson(QJsonDocument::Compact));
  return QJsonDocument(
             QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"content", content}}}}}}})
      .toJson(QJsonDocument::Compact);
}

}  // namespace

// The chips as the application shows them: the root view over a PDF view, its page hook over the
// application's chip store, and the strip registered by registerRootViews.
class ProactiveChipsInWindowTest : public InWindowTest {
 protected:
  WindowParts parts() const override { return {.documentArea = WindowParts::DocumentArea::pdfView, .chips = true}; }

  // Null while no strip is shown, so callers test the result before using it.
  ProactiveChipStrip* strip() const { return qobject_cast<ProactiveChipStrip*>(root->chipStrip()); }
  // The list is empty both without a strip and with a strip that has no chips; a test that must
  // tell these apart checks strip() as well.
  QStringList chipTitles() const {
    QStringList titles;
    if (strip()) {
      for (PlainContentButton* button : strip()->chipButtons()) titles << button->accessibleName();
    }
    return titles;
  }
  // Shows a page and lets the store analyse it.
  void turnTo(int page, Clock::Duration wait) {
    // The events are processed before the clock moves, so that the page turn has reached the store
    // and its delay counts from there. A failing ASSERT in this helper leaves only the helper, and
    // the calling test goes on.
    state->goToPage(page);
    QCoreApplication::processEvents();
    clock.advance(wait);
    state->proactive->waitForAnalyses();
    ASSERT_TRUE(waitUntil([&] { return state->proactive->lastExtractedPage() == page; }));
  }
};

TEST_F(ProactiveChipsInWindowTest, APageTurnBringsItsTemplateChipsAndAModalHidesThem) {
  QTemporaryDir folder;
  const QString path = folder.filePath("cells.pdf");
  // Fourteen pages leave room for the turns to pages 10, 11 and 12 below.
  writeTextPdf(path, 14);
  open(path);
  ASSERT_TRUE(strip()) << "the strip shows over the document";

  state->goToPage(2);
  QCoreApplication::processEvents();
  // The text is extracted at once; only the chips wait for the clock.
  EXPECT_EQ(state->proactive->lastExtractedPage(), 2);
  // One millisecond short of the 800 ms delay. Waiting for analyses afterwards makes sure the chip
  // is missing because of the delay and not because work is still running.
  clock.advance(799ms);
  state->proactive->waitForAnalyses();
  QCoreApplication::processEvents();
  EXPECT_FALSE(chipTitles().contains("Connect to Figure 2"));
  clock.advance(1ms);
  ASSERT_TRUE(waitUntil([&] { return chipTitles().contains("Connect to Figure 2"); }))
      << chipTitles().join(", ").toStdString();
  EXPECT_TRUE(strip()->askBetterButton());
  EXPECT_GT(strip()->width(), 0);
  EXPECT_GE(strip()->y() + strip()->height(), root->height() - 80) << "at the bottom of the document area";

  state->ui->setActiveModal(ActiveModal::hotkeys);
  QCoreApplication::processEvents();
  EXPECT_FALSE(strip()) << "a modal hides the strip";
  // The clock is not advanced after this, so the chips that return are the ones the store kept,
  // not the outcome of a new analysis.
  state->ui->setActiveModal(std::nullopt);
  QCoreApplication::processEvents();
  ASSERT_TRUE(strip());
  EXPECT_TRUE(chipTitles().contains("Connect to Figure 2"));

  // Deep questions stay for the next page and go two pages away.
  turnTo(10, 400ms);
  state->proactive->setDeepQuestions({{QUuid::createUuid(), "figure", "What does the figure show?"}});
  // The distance is counted from this page. Page 11 is one away and keeps the question, page 12 is
  // two away and clears it, and the recorded page falls back to -1, meaning none.
  state->proactive->setLastDeepQuestionsPage(10);
  turnTo(11, 400ms);
  EXPECT_EQ(state->proactive->deepQuestions().size(), 1);
  // The exact list shows that a deep question stands in place of template chips rather than beside
  // them.
  EXPECT_EQ(chipTitles(), QStringList{"What does the figure show?"});
  turnTo(12, 400ms);
  EXPECT_TRUE(state->proactive->deepQuestions().isEmpty());
  EXPECT_EQ(state->proactive->lastDeepQuestionsPage(), -1);
}

// The strip over a page of the manual with its template chips, then while better questions are
// found, then with the provider's questions (a loopback fake provider). With
// TARNWICK_GALLERY_SCREENSHOT naming a file "x.png" the window is saved as "x-chips.png",
// "x-finding.png" and "x-deep.png"; meant for xvfb-run build/bin/test_app -platform xcb
// --gtest_filter=ProactiveChipsInWindowTest.TheManual*
TEST_F(ProactiveChipsInWindowTest, TheManualsChipsThenBetterQuestions) {
  if (!QFileInfo::exists(chipsManual)) GTEST_SKIP() << "the manual is not installed (Debian package octave-doc)";
  FakeHttpServer server;
  ScopedEnvironment env;
  // Points the provider's address at the local server before the document is opened, so the
  // questions come from the scripted reply.
  env.set(ServiceEndpoint::environmentName(Service::openAI), server.baseUrl().toString());
  env.set("MODEL_PROVIDER", "openai");
  env.set("OPENAI_API_KEY", "sk-oa");
  ScriptedReply reply = ScriptedReply::json(200, readingQuestionsReply());
  // A held reply stays back until server.release(), which keeps the strip in its busy state long
  // enough to be checked and pictured.
  reply.held = true;
  server.enqueue(reply);
  open(chipsManual);
  turnTo(233, 800ms);
  ASSERT_TRUE(waitUntil([&] { return !chipTitles().isEmpty(); }));

  const QString screenshot = qEnvironmentVariable("TARNWICK_GALLERY_SCREENSHOT");
  auto& app = *qobject_cast<QApplication*>(QCoreApplication::instance());
  // Does nothing unless the variable is set, so an ordinary run skips the real-time wait of 1.5
  // seconds for each picture.
  const auto picture = [&](const char* form) {
    if (screenshot.isEmpty()) return;
    // The window starts dark, as the application does.
    Theme::apply(app, Appearance::dark);
    // Lets the page draw; only for the picture.
    QTest::qWait(1500);
    QString file = screenshot;
    // The form is inserted by replacing ".png", so the given name has to contain it for the three
    // pictures to get names of their own.
    file.replace(".png", QString("-%1.png").arg(form));
    EXPECT_TRUE(window->screen()->grabWindow(window->winId()).save(file)) << file.toStdString();
  };
  picture("chips");

  ASSERT_TRUE(strip()->askBetterButton());
  QTest::mouseClick(strip()->askBetterButton(), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(strip()->busyText(), "Finding better questions…");
  picture("finding");

  server.release();
  ASSERT_TRUE(waitUntil([&] { return !state->proactive->isGeneratingDeepQuestions(); }));
  QCoreApplication::processEvents();
  // Only the first three of the five questions appear, each cut after five words: "What exactly
  // does the manual mean by a function handle?" ends at "manual".
  EXPECT_EQ(chipTitles(), (QStringList{"What exactly does the manual\u2026?", "How does Octave decide which\u2026?",
                                       "What does the plotted example\u2026?"}));
  picture("deep");
}
