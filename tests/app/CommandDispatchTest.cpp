/*
 * Checks what AppState does with submitted command text: where it is routed, what goes into the
 * history, and what becomes of the text, the omnibar and the keyboard focus. Each test prepares
 * the state, submits through setCommandText and submitCommand, and reads the stores or the reached
 * list. The hooks installed by SetUp write a tagged entry there for a routed command, an opened
 * target or a remark. Finds and X-Ray lookups have no spy, so they are checked by their effect on
 * the UI and X-Ray stores.
 */
#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "commands/CommandRuntime.h"
#include "documents/tabs/DocumentStore.h"
#include "support/ManualClockFixture.h"
#include "support/TestEnvironment.h"
#include "xray/XRayStore.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
// The command text submitted as the omnibar submits it, with spies where the text goes on: the
// router, the document opener and the remark that becomes a passage thread.
class CommandDispatchTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    AppState::CommandDispatchHooks hooks;
    hooks.execute = [this](const QString& line, const CommandRuntime& runtime) {
      // The line arrives without its leading : or >, so >zoom 150 is recorded as execute:zoom 150.
      reached << "execute:" + line;
      EXPECT_EQ(runtime.ui.data(), state->ui.get()) << "a bundle of this state";
    };
    hooks.openTarget = [this](const QString& target) { reached << "open:" + target; };
    hooks.adjustRuntime = [this](CommandRuntime& runtime) {
      // Overwrites a single callback and leaves the rest of the bundle as the state made it.
      runtime.addThreadCommentWithAIAnchor = [this](const QString& text) { reached << "remark:" + text; };
    };
    state->setCommandDispatchHooks(hooks);
  }
  void TearDown() override {
    // The state was built on the fixture's clock, so it goes first.
    state.reset();
    ManualClockTest::TearDown();
  }

  void submit(const QString& text) {
    state->setCommandText(text);
    state->submitCommand();
  }

  std::unique_ptr<AppState> state;
  QStringList reached;
};
}  // namespace

TEST_F(CommandDispatchTest, WhiteSpaceAloneChangesNothing) {
  state->setCommandHistory({"earlier"});
  state->setCommandHistoryIndex(0);
  state->ui->setOmnibarVisible(true);
  submit(" \t\n ");
  EXPECT_EQ(state->commandText(), " \t\n ");
  EXPECT_EQ(state->commandHistory(), QStringList{"earlier"});
  EXPECT_EQ(state->commandHistoryIndex(), 0) << "still stepping through the history";
  EXPECT_TRUE(state->ui->omnibarVisible());
  EXPECT_EQ(state->ui->commandBarBlurRequest(), 0);
  EXPECT_TRUE(reached.isEmpty());
}

TEST_F(CommandDispatchTest, TheHistoryKeepsTheLastHundredWithoutRepeatingTheNewest) {
  // Set so that the test can see a submission end the stepping through the history and drop the
  // draft.
  state->setCommandHistoryIndex(3);
  state->setCommandHistoryDraft("half typed");
  submit("  :next  ");
  submit(":next");
  EXPECT_EQ(state->commandHistory(), QStringList{":next"}) << "trimmed, and not twice in a row";
  EXPECT_EQ(state->commandHistoryIndex(), std::nullopt);
  EXPECT_EQ(state->commandHistoryDraft(), "");

  submit(":prev");
  submit(":next");
  EXPECT_EQ(state->commandHistory(), (QStringList{":next", ":prev", ":next"})) << "A, B, A is three";

  // Three entries are there already, so 101 more make 104. The oldest four go, the three from
  // above and :1, which leaves :2 to :101, a hundred in all.
  for (int n = 1; n <= 101; ++n) submit(QStringLiteral(":%1").arg(n));
  ASSERT_EQ(state->commandHistory().size(), AppState::commandHistoryLimit);
  EXPECT_EQ(state->commandHistory().first(), ":2");
  EXPECT_EQ(state->commandHistory().last(), ":101");
}

TEST_F(CommandDispatchTest, TheFirstCharactersDecideWhereTheTextGoes) {
  const struct {
    const char* typed;
    const char* reaches;  // empty: none of the spies
  } cases[] = {
      {": 12", "execute: 12"},  // the rest untrimmed
      {">zoom 150", "execute:zoom 150"},
      {"open /usr/share/doc", "open:/usr/share/doc"},
      {"Open ~/x.pdf", "open:~/x.pdf"},
      {"OPEN    ~/x.pdf  ", "open:~/x.pdf"},
      {"open", "remark:open"},  // the word alone is no open
      {"opening remarks.pdf", "open:opening remarks.pdf"},  // openable by its name alone
      {"https://example.org/essay", "open:https://example.org/essay"},
      {"/usr/share/doc", ""},  // a find, even though it is a folder
      {"#", ""},
      {"why does the author say this?", "remark:why does the author say this?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    reached.clear();
    const int blurs = state->ui->commandBarBlurRequest();
    state->ui->setOmnibarVisible(true);
    submit(QString::fromUtf8(c.typed));
    // Compares the whole list, so a text that reached two spies, or the same one twice, fails as
    // well.
    EXPECT_EQ(reached, QString::fromUtf8(c.reaches).isEmpty() ? QStringList{} : QStringList{c.reaches});
    EXPECT_EQ(state->commandText(), "");
    EXPECT_FALSE(state->ui->omnibarVisible());
    EXPECT_EQ(state->ui->commandBarBlurRequest(), blurs + 1);
  }
  // Left from the /usr/share/doc case of the loop: the slash is taken off the front, and no later
  // case has replaced the query.
  EXPECT_EQ(state->ui->findQuery(), "usr/share/doc");
  EXPECT_TRUE(state->xray->isVisible()) << "a lone # opens the X-Ray";
}

TEST_F(CommandDispatchTest, ALoneSlashOpensTheFindOverlayWithTheKeyboardAndSearchesNothing) {
  state->ui->setFindQuery("kept");
  state->ui->setSearchPresentation(SearchPresentation::sidebar);
  submit("/");
  EXPECT_TRUE(state->ui->findVisible());
  EXPECT_EQ(state->ui->searchPresentation(), SearchPresentation::overlay);
  EXPECT_EQ(state->ui->leftSidebarTab(), LeftSidebarTab::search);
  EXPECT_EQ(state->ui->findBarFocusRequest(), 1);
  EXPECT_EQ(state->ui->findQuery(), "kept") << "no search was started";
  EXPECT_EQ(state->statusStore->current(), "Find");
  EXPECT_EQ(state->statusStore->events().first().message, "Find");

  // Only the ends are trimmed; the two spaces between the words stay part of the query.
  submit("/  the  term ");
  EXPECT_EQ(state->ui->findQuery(), "the  term") << "the rest, trimmed";
  EXPECT_EQ(state->ui->findBarFocusRequest(), 2);
}

TEST_F(CommandDispatchTest, AHashLooksTheRestUpInTheXRay) {
  // Gives the lone # a filter to clear; without it the empty query expected below would prove
  // nothing.
  state->xray->setFilterQuery("earlier");
  submit("#");
  EXPECT_TRUE(state->xray->isVisible());
  EXPECT_EQ(state->xray->filterQuery(), "") << "a lone # opens it unfiltered";
  submit("#  Ada ");
  EXPECT_EQ(state->xray->filterQuery(), "Ada");
}
