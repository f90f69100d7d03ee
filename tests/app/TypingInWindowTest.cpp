#include "app/UIController.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "documents/tabs/DocumentStore.h"
#include "narration/VoiceStore.h"
#include "omnibar/views/OmnibarView.h"
#include "persistence/Database.h"
#include "settings_ui/views/SettingsGeneralTab.h"
#include "shell/RootLayout.h"
#include "support/InWindowFixture.h"
#include "support/Waiting.h"
#include "threads/PassageThreadController.h"
#include "threads/PassageThreadStore.h"
#include "viewer/views/FindBar.h"
#include "xray/XRayStore.h"
#include "xray/views/XRayPanelView.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextEdit>

#include <functional>

namespace {
// What a stray reading key would change: the tabs, the page and zoom, the panels and overlays.
struct WindowSnapshot {
  qsizetype tabs = 0;
  std::optional<QUuid> activeTab;
  QString page;
  QString zoom;
  std::optional<ActiveModal> modal;
  bool chipsCollapsed = false;
  bool voicePanel = false;
  bool studyPanel = false;
  bool activityBar = false;
  bool dark = false;
  bool omnibar = false;
  double glide = 0;
  bool operator==(const WindowSnapshot&) const = default;
};

QString fieldText(const QWidget* field) {
  if (const auto* line = qobject_cast<const QLineEdit*>(field)) return line->text();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(field)) return plain->toPlainText();
  if (const auto* rich = qobject_cast<const QTextEdit*>(field)) return rich->toPlainText();
  return QStringLiteral("<not a text field>");
}

bool isComposer(const QWidget* widget) { return widget && widget->objectName() == u"composerField"; }

// The agent as it answers when it cannot be reached: a question still opens its thread, as it does
// with a provider set up (without one, Ask opens none and says which key it needs).
QCoro::Task<Result<AgentThreadReply>> unreachableAgent(QString, QString, QList<AgentTurn>) {
  co_return fail(QStringLiteral("The agent cannot be reached."));
}

class TypingInWindowTest : public InWindowTest {
 protected:
  WindowParts parts() const override { return {.size = {1180, 800}, .chips = true}; }
  void SetUp() override {
    InWindowTest::SetUp();
    state->setThreadReplyProvider(&unreachableAgent);
  }
  WindowSnapshot snapshot() const {
    const UIStore& ui = *state->ui;
    return {state->documents->tabs().size(),
            state->documents->activeTabId(),
            ui.viewportPageText(),
            ui.viewportZoomText(),
            ui.activeModal(),
            ui.chipsCollapsed(),
            state->voiceStore->visible(),
            ui.showAgentPanel(),
            ui.activityBarVisible(),
            ui.isDarkMode(),
            ui.omnibarVisible(),
            DocumentViewportController::shared().keyboardScrollPendingDelta()};
  }
  // The widget given the keyboard, as a click in it gives it.
  QWidget* focused(QWidget* field) const {
    if (!field) return nullptr;
    field->setFocus(Qt::MouseFocusReason);
    return focusWhen([field](QWidget* now) { return now == field; });
  }
};
}  // namespace

// After Return in any text field the next sentence, full of reading keys ("x" closes the tab, "-"
// and "=" zoom, "?" opens the shortcut sheet, "j" scrolls), is typed into a field and does nothing
// else: the field keeps the keyboard, or an asked question hands it to the thread it opened.
TEST_F(TypingInWindowTest, ASentenceTypedAfterReturnLandsInTheFieldAndNothingElseHappens) {
  if (!openManual()) GTEST_SKIP() << "needs the octave-doc package";
  const QString sentence = QStringLiteral("Why is <- preferred over = ? jjj x");
  const QString markdown = write(QStringLiteral("notes.md"), "# Notes\n\nA first line.\n");
  PassageThreadStore& threads = *state->passageThreads;
  const QString manualId = state->documents->currentDocumentId();
  const struct Case {
    const char* name;
    // Opens the field and answers it with the keyboard in it.
    std::function<QWidget*()> open;
    QString before;
    // Where the sentence lands after Return: the same field when empty.
    std::function<QWidget*()> landing;
  } cases[] = {
      {"thread composer",
       [&]() -> QWidget* {
         const std::optional<PassageThread> thread = state->passageThreadController->createThread(
             state->documents->currentDocumentId(), 0,
             QStringLiteral("A high-level interactive language for numerical computations"), threads);
         if (!thread) return nullptr;
         state->passageThreadController->openThread(thread->id, threads, true);
         return focusWhen(isComposer);
       },
       QStringLiteral("First note"),
       {}},
      {"omnibar, asking",
       [&]() -> QWidget* {
         state->openOmnibar(QString());
         return focusWhen([this](QWidget* now) {
           const auto* omnibar = window->findChild<OmnibarView*>();
           return omnibar && now == omnibar->field();
         });
       },
       QStringLiteral("what does octave compute"), [&]() -> QWidget* { return focusWhen(isComposer); }},
      {"find bar",
       [&]() -> QWidget* {
         state->openFind(SearchPresentation::overlay);
         return focusWhen([this](QWidget* now) {
           const auto* bar = window->findChild<FindOverlayBar*>();
           return bar && now == bar->field();
         });
       },
       QStringLiteral("octave"),
       {}},
      {"settings field",
       [&]() -> QWidget* {
         state->openSettings();
         auto* general = waitUntil([&] { return window->findChild<SettingsGeneralTab*>() != nullptr; })
                             ? window->findChild<SettingsGeneralTab*>()
                             : nullptr;
         return general ? focused(general->documentField()) : nullptr;
       },
       QStringLiteral("/tmp/reading"),
       {}},
      {"X-Ray filter",
       [&]() -> QWidget* {
         state->xray->setVisible(true);
         auto* panel = waitUntil([&] { return window->findChild<XRayPanelView*>() != nullptr; })
                           ? window->findChild<XRayPanelView*>()
                           : nullptr;
         return panel ? focused(panel->searchLineEdit()) : nullptr;
       },
       QStringLiteral("octave"),
       {}},
      {"Markdown editor",
       [&]() -> QWidget* {
         open(markdown);
         RootLayout::beginEditingCurrentDocument(*state->documents, *state->statusStore);
         stack->sync();
         QWidget* editor = stack->editor();
         if (!editor) return nullptr;
         QWidget* text = editor->findChild<QPlainTextEdit*>();
         if (!text) text = editor->findChild<QTextEdit*>();
         return focused(text);
       },
       QStringLiteral("A second line."),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* field = c.open();
    ASSERT_TRUE(field) << "the field has the keyboard";
    type(c.before);
    press(Qt::Key_Return);
    QCoreApplication::processEvents();
    QWidget* landing = c.landing ? c.landing() : field;
    ASSERT_TRUE(landing);
    const WindowSnapshot before = snapshot();
    const QString start = fieldText(landing);
    type(sentence);
    EXPECT_EQ(QApplication::focusWidget(), landing);
    // Typed where the caret was: an editor's caret may stand before the rest of its document.
    EXPECT_TRUE(fieldText(landing).contains(sentence)) << fieldText(landing).toStdString();
    EXPECT_EQ(fieldText(landing).size(), start.size() + sentence.size());
    EXPECT_EQ(snapshot(), before) << "no reading key acted";
    // Out of the field, and back to the document, for the next case.
    press(Qt::Key_Escape);
    state->ui->setActiveModal(std::nullopt);
    state->ui->setOmnibarVisible(false);
    state->xray->setVisible(false);
    state->uiController->closeFind(*state->ui, *state->statusStore);
    for (const QString& id : threads.expandedThreadIds()) state->passageThreadController->closeThread(id, threads);
    QCoreApplication::processEvents();
  }
  // The composer's Return kept the note.
  bool kept = false;
  for (const PassageThread& thread : state->database().passageThreads(manualId, std::nullopt, false)) {
    for (const PassageThreadComment& comment : state->database().passageThreadComments(thread.id, false)) {
      kept = kept || comment.text == u"First note";
    }
  }
  EXPECT_TRUE(kept);
}
