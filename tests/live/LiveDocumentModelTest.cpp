/*
 * Checks when the recogniser is given a language model built for the open document and when it
 * falls back to the general one. Each test opens a document, starts a live session or an import,
 * then moves a manual clock past the build delay. What happened is read from the fake recogniser's
 * list of models received, the list of build requests and the store's ready flag. In that list an
 * empty string stands for the general model.
 */
#include "live/LiveModeControllerFixture.h"
#include "support/TextPagesDriver.h"

namespace {

class LiveDocumentModelTest : public LiveReviewTest {
 protected:
  // Opens a document of one page; returns the model the fake builds for it.
  QString open(const QString& source, const QString& text) {
    documents.setCurrentDocumentSource(source);
    documents.setDriver(std::make_shared<TextPagesDriver>(QStringList{text}, QFileInfo(source).baseName()));
    // The id is read only after the source and driver are set, so the path belongs to the document
    // just opened.
    return QStringLiteral("/models/%1.arpa").arg(documents.currentDocumentId());
  }

  // Runs the transcription loop for a second of captured audio.
  void listenForASecond() {
    capture();
    advance(1);
    settle();
  }
};

// A Qt message handler is a plain function and cannot capture a test's state, so the warnings are
// gathered in a variable at namespace scope.
QStringList languageModelWarnings;
void keepLanguageModelWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtWarningMsg) languageModelWarnings << message;
}

}  // namespace

TEST_F(LiveDocumentModelTest, TheGeneralModelRunsUntilTheDocumentsModelIsBuiltThenTheRecogniserGetsIt) {
  const QString cells = open(QStringLiteral("/docs/cells.txt"), QStringLiteral("Cells divide by mitosis."));
  languageModelDelay = 3s;
  ASSERT_NO_FATAL_FAILURE(startListening());
  EXPECT_EQ(languageModelRequests, QStringList{documents.currentDocumentId()});
  // An empty list and a last entry that is empty both mean that no document model has been given
  // yet.
  EXPECT_TRUE(transcriber().languageModels.isEmpty() || transcriber().languageModels.last().isEmpty());
  EXPECT_FALSE(store.documentLanguageModelReady());

  // Capture and transcription do not wait for it.
  listenForASecond();
  EXPECT_GT(transcriber().processCalls, 0);
  EXPECT_EQ(store.phase(), LiveModeStore::Phase::recording);

  // One second went by in listenForASecond(), so these two reach the 3 s build delay.
  advance(2);
  settle();
  EXPECT_EQ(transcriber().languageModels.last(), cells);
  EXPECT_EQ(controller->documentLanguageModel(), cells);
  EXPECT_TRUE(store.documentLanguageModelReady());
  ASSERT_NO_FATAL_FAILURE(stopAndWait());

  // The next session over the same document starts with its model, built once.
  ASSERT_NO_FATAL_FAILURE(startListening());
  // There is no empty entry in front, so this session did not begin on the general model.
  EXPECT_EQ(transcriber().languageModels, (QStringList{cells, cells}));
  EXPECT_TRUE(store.documentLanguageModelReady());
  EXPECT_EQ(languageModelRequests.size(), 1);
}

// A model already built when the recogniser opens is in its first request; an import gets it too.
TEST_F(LiveDocumentModelTest, AModelReadyBeforeTheRecogniserOpensIsGivenToItFromTheStart) {
  const QString cells = open(QStringLiteral("/docs/cells.txt"), QStringLiteral("Cells divide by mitosis."));
  // The model is built without delay while the recogniser needs 500 ms to open, so the model is
  // there first.
  transcriberStartDelay = 500ms;
  const QString talk = TestEnvironment::home() + QStringLiteral("/talk.wav");
  ASSERT_TRUE(AudioSignals::writeTone(talk, {.seconds = 1, .sampleRate = 16000}));
  controller->importRecording(QUrl::fromLocalFile(talk));
  settle();
  ASSERT_FALSE(transcribers.empty());
  EXPECT_EQ(transcriber().languageModels, QStringList{cells});
  advance(0.5);
  drive();
  EXPECT_EQ(store.statusLine(), QStringLiteral("Done · 0:01"));
  EXPECT_EQ(transcriber().languageModels.last(), cells);
}

TEST_F(LiveDocumentModelTest, AModelThatCannotBeBuiltIsLoggedAndTheGeneralModelGoesOn) {
  open(QStringLiteral("/docs/cells.txt"), QStringLiteral("Cells divide by mitosis."));
  languageModelFailure = QStringLiteral("Could not write /models/x.arpa: No space left on device");
  languageModelWarnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(keepLanguageModelWarnings);
  ASSERT_NO_FATAL_FAILURE(startListening());
  settle();
  qInstallMessageHandler(previous);
  ASSERT_EQ(languageModelWarnings.size(), 1);
  EXPECT_TRUE(languageModelWarnings[0].contains(QStringLiteral("general language model")))
      << languageModelWarnings[0].toStdString();
  EXPECT_TRUE(languageModelWarnings[0].contains(*languageModelFailure)) << languageModelWarnings[0].toStdString();
  EXPECT_FALSE(store.documentLanguageModelReady());

  listenForASecond();
  EXPECT_GT(transcriber().processCalls, 0);
  EXPECT_EQ(store.phase(), LiveModeStore::Phase::recording);
  EXPECT_TRUE(transcriber().languageModels.isEmpty() || transcriber().languageModels.last().isEmpty());
}

TEST_F(LiveDocumentModelTest, AnotherDocumentGetsItsOwnModelAndTheGeneralOneWhileItIsBuilt) {
  const QString cells = open(QStringLiteral("/docs/cells.txt"), QStringLiteral("Cells divide by mitosis."));
  // With 1 s for each build, cells is ready after the first advance, planets is left half built at
  // 0.5 s, and stars needs a full second of its own.
  languageModelDelay = 1s;
  ASSERT_NO_FATAL_FAILURE(startListening());
  advance(1);
  settle();
  ASSERT_EQ(transcriber().languageModels.last(), cells);

  const QString planets = open(QStringLiteral("/docs/planets.txt"), QStringLiteral("Planets orbit."));
  settle();
  // The empty name takes the cells model away at once, so words about planets are not weighed by
  // the previous document.
  EXPECT_EQ(transcriber().languageModels.last(), QString());
  EXPECT_FALSE(store.documentLanguageModelReady());
  // Left again before its model was built: that model never reaches the recogniser.
  advance(0.5);
  const QString stars = open(QStringLiteral("/docs/stars.txt"), QStringLiteral("Stars shine."));
  // This second covers the half that planets still needed as well as the whole build of stars, so
  // a planets model that was still wanted would have shown up by now.
  advance(1);
  settle();
  EXPECT_EQ(transcriber().languageModels.last(), stars);
  EXPECT_FALSE(transcriber().languageModels.contains(planets));
  EXPECT_EQ(languageModelRequests.size(), 3);

  // Without a session a new document builds nothing.
  ASSERT_NO_FATAL_FAILURE(stopAndWait());
  // The count stays at the three requests for cells, planets and stars.
  open(QStringLiteral("/docs/moons.txt"), QStringLiteral("Moons."));
  advance(1);
  EXPECT_EQ(languageModelRequests.size(), 3);
}
