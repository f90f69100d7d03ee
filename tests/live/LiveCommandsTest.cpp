/*
 * Runs the live mode's commands for session folders, names and imports and checks what reaches the
 * file manager, clipboard, file dialog and saved sessions. The folder commands prefer the running
 * or last session and fall back to the newest saved one; saving a name prefers the running session
 * over the reviewed one. Fakes record the requests made to the file manager and dialogs, and the
 * order in which a test saves, starts and stops sessions decides which folder a command should
 * find.
 */
#include "live/LiveModeControllerFixture.h"
#include "support/FakeFileManager.h"
#include "support/FakeFilePanels.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

class LiveCommandsTest : public LiveReviewTest {
 protected:
  // The file manager is handed a list of encoded URLs, not plain paths, so expected values are
  // built in that form.
  QStringList shownFolder(const QUrl& folder) const {
    return {QString::fromUtf8(FileManager::fileUrl(folder.toLocalFile()).toEncoded())};
  }
  QString clipboardText() const { return QGuiApplication::clipboard()->text(); }
};

}  // namespace

TEST_F(LiveCommandsTest, WithoutAnySessionTheCommandsSaySo) {
  FakeFileManager fileManager;
  controller->revealSessionsFolder();
  EXPECT_EQ(posted().last(), QStringLiteral("No Live Mode sessions yet"));
  // A known text shows that a copy with no session neither replaces nor clears the clipboard.
  QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
  advance(1);
  controller->copySessionFolderPath();
  EXPECT_EQ(posted().last(), QStringLiteral("No Live Mode sessions yet"));
  EXPECT_EQ(clipboardText(), QStringLiteral("untouched"));
  controller->replay();
  EXPECT_EQ(posted().last(), QStringLiteral("No Live Mode sessions to replay"));
  EXPECT_FALSE(store.replayLoading());
  EXPECT_TRUE(fileManager.shown.isEmpty());
}

TEST_F(LiveCommandsTest, RevealAndCopyUseTheRunningOrLastSessionElseTheNewestSaved) {
  FakeFileManager fileManager;
  const QUrl saved = savedSession(QStringLiteral("Saved"));
  controller->revealSessionsFolder();
  controller->copySessionFolderPath();
  ASSERT_EQ(fileManager.shown.size(), 1);
  EXPECT_EQ(fileManager.shown.last(), shownFolder(saved));
  EXPECT_EQ(clipboardText(), saved.toLocalFile());
  EXPECT_EQ(posted().last(), QStringLiteral("Live session folder path copied"));

  // While recording and after the stop: the session's own folder.
  startListening();
  const QUrl running = controller->sessionStore()->folder();
  controller->revealSessionsFolder();
  EXPECT_EQ(fileManager.shown.last(), shownFolder(running));
  stopAndWait();
  advance(1);
  // Newer than the session just stopped, so it would win if the commands looked at saved folders
  // alone.
  savedSession(QStringLiteral("Newer"));
  controller->revealSessionsFolder();
  controller->copySessionFolderPath();
  EXPECT_EQ(fileManager.shown.last(), shownFolder(running));
  EXPECT_EQ(clipboardText(), running.toLocalFile());

  // A start that failed leaves no session of its own: the newest saved folder.
  microphone->failure = Error{QStringLiteral("no microphone")};
  controller->start();
  // The failed start leaves no session in place of the stopped one, which sends the command back
  // to the saved folders.
  ASSERT_EQ(controller->sessionStore(), nullptr);
  controller->revealSessionsFolder();
  EXPECT_EQ(fileManager.shown.last(), shownFolder(LiveSessionStore::sessionFolders().first()));
}

TEST_F(LiveCommandsTest, WithNoFileManagerAnsweringTheFoldersParentOpens) {
  FakeFileManager fileManager(false);
  const QUrl saved = savedSession(QStringLiteral("Saved"));
  controller->revealSessionsFolder();
  ASSERT_EQ(fileManager.openedFolders.size(), 1);
  // absoluteDir() treats the last part of the path as a file name and so gives the parent:
  // /a/b/session becomes /a/b.
  EXPECT_EQ(fileManager.openedFolders[0].toLocalFile(), QFileInfo(saved.toLocalFile()).absoluteDir().absolutePath());
}

TEST_F(LiveCommandsTest, TheNameIsSavedIntoTheRunningSessionElseTheReviewedOne) {
  const QUrl reviewed = savedSession(QStringLiteral("Reviewed"));
  replayAndWait(reviewed);
  store.setSessionDescription(QStringLiteral("Renamed review"));
  // The spaces show that goals are trimmed when saved.
  store.setSessionGoals({QStringLiteral(" recall ")});
  controller->saveIntent();
  EXPECT_EQ(load(reviewed)->intent->description, QStringLiteral("Renamed review"));
  EXPECT_EQ(load(reviewed)->intent->goals, QStringList{QStringLiteral("recall")});

  // Recording with the review still loaded: the new session's folder takes the name.
  store.setSessionDescription(QStringLiteral("Live seminar"));
  startListening();
  const QUrl running = controller->sessionStore()->folder();
  // saveIntent() has not been called since the start, so starting a session stores the description
  // by itself.
  EXPECT_EQ(load(running)->intent->description, QStringLiteral("Live seminar"));
  store.setSessionDescription(QStringLiteral("Live seminar, week 2"));
  controller->saveIntent();
  EXPECT_EQ(load(running)->intent->description, QStringLiteral("Live seminar, week 2"));
  EXPECT_EQ(load(reviewed)->intent->description, QStringLiteral("Renamed review"));
  stopAndWait();
}

TEST_F(LiveCommandsTest, ARecordingChosenInTheDialogIsImported) {
  FakeFilePanels panels;
  controller->setFilePanels([&panels] { return &panels; });
  controller->pickRecordingToImport();
  settle();
  // No file is set in the fake yet, which counts as cancelling, but the dialog must still have
  // been asked for.
  ASSERT_EQ(panels.oneFileRequests.size(), 1);
  EXPECT_EQ(panels.oneFileRequests[0].message,
            QStringLiteral("Choose a recording to transcribe and ground against the open document"));
  EXPECT_EQ(panels.oneFileRequests[0].prompt, QStringLiteral("Transcribe"));
  EXPECT_EQ(panels.oneFileRequests[0].mimeTypePrefix, QStringLiteral("audio/"));
  EXPECT_FALSE(controller->isFileSession());  // cancelled

  const QString path = TestEnvironment::home() + QStringLiteral("/talk.wav");
  ASSERT_TRUE(AudioSignals::writeTone(path, {.seconds = 0.5, .sampleRate = 8000}));
  panels.oneFile = path;
  controller->pickRecordingToImport();
  settle();
  EXPECT_TRUE(controller->isFileSession());
  // The label shows the file name alone, while the manifest checked below keeps the full path.
  EXPECT_EQ(store.sourceLabel(), QStringLiteral("talk.wav"));
  controller->stop();
  drive();
  EXPECT_EQ(store.replaySession()->manifest.importedAudioPath, path);
}
