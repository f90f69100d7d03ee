#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "documents/tabs/DocumentStore.h"
#include "narration/VoiceController.h"
#include "support/ManualClockFixture.h"
#include "support/TestEnvironment.h"
#include "support/TextPagesDriver.h"
#include "support/Waiting.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {
// The application state with nothing configured (no provider key), and the toasts one action
// brings on screen: every hotkey or action toast the status channel shows, by id.
class OneToastInAppTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    state->documents->setCurrentDocumentSource("/books/Field Notes.txt");
    state->documents->setDriver(std::make_shared<TextPagesDriver>(QStringList(3, "Silt reaches the sea."), "Notes"));
  }
  void TearDown() override {
    state.reset();
    ManualClockTest::TearDown();
  }

  // The messages of the toasts shown while `action` and what it started run.
  QStringList toastsOf(const std::function<void()>& action) {
    QSet<QUuid> seen;
    QStringList shown;
    const auto note = [&] {
      for (const std::optional<StatusEvent>& toast :
           {state->statusStore->hotkeyToast(), state->statusStore->actionToast()}) {
        if (toast && !seen.contains(toast->id)) {
          seen.insert(toast->id);
          shown << toast->message;
        }
      }
    };
    const QMetaObject::Connection watching = QObject::connect(state->statusStore.get(), &Store::changed, note);
    action();
    // What the action left running has its turn.
    advance(1.0);
    QCoreApplication::processEvents();
    QObject::disconnect(watching);
    return shown;
  }

  std::unique_ptr<AppState> state;
};
}  // namespace

TEST_F(OneToastInAppTest, OneAskOneChipClickAndOneBadFileEachShowOneToast) {
  const QString bad = QDir(TestEnvironment::home()).filePath("bad.pdf");
  QFile file(bad);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a PDF at all");
  file.close();
  const struct {
    const char* name;
    std::function<void()> action;
  } actions[] = {
      {"Ask on a selected passage", [this] { state->askAgentAboutPassage("What reaches the sea?", "Silt", 0); }},
      {"a question chip", [this] { state->askAgentAboutPassage("Why does this matter?", std::nullopt, std::nullopt); }},
      {"a bad file", [this, bad] { state->openTarget(bad); }},
  };
  for (const auto& a : actions) {
    SCOPED_TRACE(a.name);
    // Each on a quiet channel, as the reader meets it after a pause.
    advance(10);
    const QStringList shown = toastsOf(a.action);
    EXPECT_EQ(shown.size(), 1) << shown.join(" | ").toStdString();
  }
}

// Narration's own word and the same word from the key that started it are one toast.
TEST_F(OneToastInAppTest, TheSameWordsFromTwoPlacesOfOneActionAreOneToast) {
  advance(10);
  const QStringList shown = toastsOf([this] {
    state->statusStore->showHotkeyToast("Reading page 1", QStringLiteral("waveform.badge.plus"),
                                        VoiceController::toastDuration);
    state->statusStore->setCurrentWithToast("Reading page 1");
  });
  EXPECT_EQ(shown, QStringList{"Reading page 1"});
}
