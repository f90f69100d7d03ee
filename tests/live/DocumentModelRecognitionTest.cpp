/*
 * Speaks a sentence through the model service, feeds the recording back to its recogniser and
 * compares the words heard with and without a language model built from document pages. SetUp
 * writes the speech file that heard() streams, so a test can switch sentences by reassigning
 * speech before it calls heard(). Each test listens without a model first and uses that result as
 * its baseline.
 */
#include "live/DocumentLanguageModel.h"
#include "live/DocumentLanguageModelCache.h"
#include "model_service/ModelServicePaths.h"
#include "model_service/RemoteLiveTranscriber.h"
#include "model_service/TarnwickModelServiceClient.h"
#include "platform/audio/AudioFileReader.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <vector>

// The recogniser of the real model service, weighing in a model built from a document's text.
namespace {

// A page of the Octave manual whose sentence the general model mishears.
const QString spoken =
    QStringLiteral("It is possible to represent missing data explicitly in Octave using NA, short for not available.");
const QStringList documentPages = {
    QStringLiteral("Missing Data\n\nIt is possible to represent missing data explicitly in Octave using NA (short "
                   "for Not Available). Missing data can only be represented when data is represented as floating "
                   "point numbers. In this case missing data is represented as a special case of the representation "
                   "of NaN."),
    QStringLiteral("The function isna tests whether a value is missing data. Octave treats NA as a special value."),
};

class DocumentModelRecognitionTest : public ::testing::Test {
 protected:
  static TarnwickModelServiceClient::Options options() {
    TarnwickModelServiceClient::Options result;
    result.applicationExecutable = QStringLiteral(TARNWICK_BINARY_DIR "/bin/tarnwick");
    result.log = [](const QString&) {};
    return result;
  }

  void SetUp() override {
    const auto root = ModelServicePaths::outputFolder();
    // A fatal failure in SetUp keeps the test body from running, so no test listens to a file that
    // was never written.
    ASSERT_TRUE(root);
    speech = *root + QStringLiteral("/missing-data.wav");
    const auto made = QCoro::waitFor(client.synthesizeKokoro(spoken, QStringLiteral("af_heart"), 1.0f, speech));
    ASSERT_TRUE(made) << made.error().message.toStdString();
  }

  // What the recogniser hears of the speech, fed half a second at a time, with the given model.
  QStringList heard(const QString& languageModel) {
    RemoteLiveTranscriber transcriber(QUuid::createUuid(), &client);
    transcriber.setLanguageModel(languageModel);
    EXPECT_TRUE(QCoro::waitFor(transcriber.start()));
    auto reader = AudioFileReader::open(speech);
    // EXPECT stands here because ASSERT macros need a void function; the explicit return keeps a
    // failed reader from being dereferenced.
    EXPECT_TRUE(reader);
    if (!reader) return {};
    // Half a second in frames, for example 12000 at 24000 Hz. The block has room for one float per
    // frame, so the speech file has to be mono.
    const qint64 step = (*reader)->sampleRate() / 2;
    std::vector<float> block(static_cast<size_t>(step));
    // Ends on a failed read or one of zero frames. A shorter last block is sent with just the
    // frames that were read.
    for (qint64 at = 0;; at += step) {
      const auto read = (*reader)->read(at, block.data(), step);
      if (!read || *read == 0) break;
      EXPECT_TRUE(transcriber.appendAudio(CapturedAudio{
          .sampleRate = double((*reader)->sampleRate()),
          .channelCount = 1,
          .frameLength = *read,
          .planes = {QByteArray(reinterpret_cast<const char*>(block.data()), qsizetype(*read * sizeof(float)))}}));
    }
    const auto finished = QCoro::waitFor(transcriber.finish());
    QCoro::waitFor(transcriber.release());
    EXPECT_TRUE(finished);
    return finished ? finished->split(QLatin1Char(' '), Qt::SkipEmptyParts) : QStringList{};
  }

  // Counts the spoken words absent from the given list, whatever their order and whatever else was
  // heard. Without commas and full stops the sentence has 16 words, so hearing nothing gives 16.
  // Case matters: the sentence is lowered, the heard words are not.
  static qsizetype missed(const QStringList& words) {
    qsizetype count = 0;
    for (const QString& word : QString(spoken).toLower().remove(QRegularExpression("[,.]")).split(' ')) {
      if (!words.contains(word)) ++count;
    }
    return count;
  }

  TarnwickModelServiceClient client{options()};
  QString speech;
};

}  // namespace

TEST_F(DocumentModelRecognitionTest, TheDocumentsModelMakesTheRecogniserHearItsWords) {
  const QStringList general = heard({});
  // Half of the 16 words must be heard, or a baseline that heard nothing would be beaten too
  // easily.
  ASSERT_GE(general.size(), 8);

  const auto model = DocumentLanguageModelCache().modelFor(QStringLiteral("octave-missing-data"), documentPages);
  ASSERT_TRUE(model) << model.error().message.toStdString();
  const QStringList tuned = heard(model->path);
  EXPECT_LT(missed(tuned), missed(general))
      << general.join(' ').toStdString() << " | " << tuned.join(' ').toStdString();
  for (const char* word : {"missing", "data", "explicitly", "octave"}) {
    EXPECT_TRUE(tuned.contains(QString::fromLatin1(word))) << word << ": " << tuned.join(' ').toStdString();
  }
}

// The service reads models from its own folder only; anything else, or a file that is no model,
// is logged and the general model goes on as if none had been named.
TEST_F(DocumentModelRecognitionTest, AModelOutsideItsFolderOrUnreadableLeavesTheGeneralModel) {
  const QStringList general = heard({});
  const QString folder = ModelServicePaths::documentLanguageModelFolder();
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString outside = QDir::temp().filePath(QStringLiteral("stray-model.arpa"));
  QFile stray(outside);
  ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
  stray.write(DocumentLanguageModel::build({QString("octave using missing data").split(' ')}).arpa());
  stray.close();
  QFile broken(folder + QStringLiteral("/broken.arpa"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  // An ARPA header followed by a count that is no number, so this file fails by its content and
  // not by its place.
  broken.write("\\data\\\nngram 1=nonsense\n");
  broken.close();
  // The third path begins with the folder's own name but climbs out through "..", so a comparison
  // of prefixes alone would accept it.
  for (const QString& path : {outside, broken.fileName(), folder + QStringLiteral("/../missing.arpa")}) {
    EXPECT_EQ(heard(path), general) << path.toStdString();
  }
  QFile::remove(outside);
}

// A word the recogniser's dictionary lacks is pronounced from its spelling and heard.
TEST_F(DocumentModelRecognitionTest, TheDocumentsWordsTheDictionaryLacksAreHeardToo) {
  const auto root = ModelServicePaths::outputFolder();
  ASSERT_TRUE(root);
  // Replaces the sentence SetUp recorded, since heard() reads whichever file speech names.
  speech = *root + QStringLiteral("/linsolve.wav");
  const QString sentence = QStringLiteral("Call linsolve to solve the linear system.");
  ASSERT_TRUE(QCoro::waitFor(client.synthesizeKokoro(sentence, QStringLiteral("af_heart"), 1.0f, speech)));
  // The baseline must lack the word, so that hearing it below can be put down to the model.
  EXPECT_FALSE(heard({}).contains(QStringLiteral("linsolve")));
  const auto model = DocumentLanguageModelCache().modelFor(
      QStringLiteral("octave-linsolve"),
      {QStringLiteral("Linear Algebra\n\nCall linsolve to solve the linear system. The function linsolve returns "
                      "the solution of the linear system and its reciprocal condition number.")});
  ASSERT_TRUE(model) << model.error().message.toStdString();
  const QStringList tuned = heard(model->path);
  EXPECT_TRUE(tuned.contains(QStringLiteral("linsolve"))) << tuned.join(' ').toStdString();
}
