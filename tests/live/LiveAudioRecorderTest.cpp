/*
 * Drives the microphone recorder against a fake capture backend and a clock the fixture controls,
 * then checks the files, callbacks and streams it leaves. Pushed samples pass through the recorder
 * into an encoded file and on to onBuffer, while a change of default source arrives as a backend
 * event. A new source of the same format carries on in the same file; another format rolls to a
 * numbered part. Rolled parts and failures collect in the fixture's vectors.
 */
#include "live/LiveAudioRecorder.h"

#include "platform/audio/AudioFileReader.h"
#include "support/FakeCaptureBackend.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class LiveAudioRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend->setSource(QStringLiteral("mic"), {48000, 1});
    backend->setDefaultSource(QStringLiteral("mic"));
    recorder.onPartRolled = [this](const QUrl& url) { rolled.push_back(url); };
    recorder.onFailure = [this](const Error& error) { failures.push_back(error); };
  }

  QUrl destination(const QString& name = QStringLiteral("name.m4a")) const {
    return QUrl::fromLocalFile(folder.filePath(name));
  }

  // The server changes its default source to `name` and the recorder hears of it.
  void switchTo(const QString& name) {
    backend->setDefaultSource(name);
    backend->fire(CaptureEvent::server);
    // Runs the work queued on the event loop, so the recorder has reacted before the test checks
    // it.
    QCoreApplication::processEvents();
  }

  QTemporaryDir folder;
  // Declared before recorder, because members are initialised in order and the recorder takes the
  // backend in its constructor.
  std::shared_ptr<FakeCaptureBackend> backend = std::make_shared<FakeCaptureBackend>();
  double now = 10;
  LiveAudioRecorder recorder{backend, [this] { return now; }};
  std::vector<QUrl> rolled;
  std::vector<Error> failures;
};

TEST_F(LiveAudioRecorderTest, RecordsBuffersIntoTheFileAndStampsThem) {
  int delivered = 0;
  recorder.onBuffer = [&](const CapturedAudio& buffer) {
    EXPECT_EQ(buffer.channelCount, 1);
    ++delivered;
  };
  ASSERT_TRUE(recorder.start(destination()));
  EXPECT_TRUE(recorder.isRecording());
  EXPECT_FALSE(recorder.lastBuffer().uptime());
  for (int i = 0; i < 12; ++i) backend->push(QStringLiteral("mic"), 4096, 0.25f);
  // The count is read without waiting, so push() has to deliver before it returns.
  EXPECT_EQ(delivered, 12);
  EXPECT_EQ(recorder.lastBuffer().uptime(), 10.0);
  recorder.stop();
  EXPECT_FALSE(recorder.isRecording());
  EXPECT_FALSE(recorder.lastBuffer().uptime());
  EXPECT_TRUE(backend->openStreams().empty());

  auto reader = AudioFileReader::open(destination().toLocalFile());
  ASSERT_TRUE(reader) << reader.error().message.toStdString();
  EXPECT_EQ((*reader)->sampleRate(), 48000);
  EXPECT_EQ((*reader)->channels(), 1);
  // 12 buffers of 4096 are 49152 frames; the encoder works in whole blocks, so 47104 to 51200 are
  // accepted.
  EXPECT_NEAR(double((*reader)->frames()), 12 * 4096, 2048);
}

TEST_F(LiveAudioRecorderTest, StartingTwiceKeepsTheFirstRecording) {
  ASSERT_TRUE(recorder.start(destination()));
  ASSERT_TRUE(recorder.start(destination(QStringLiteral("other.m4a"))));
  EXPECT_EQ(backend->openStreams().size(), 1u);
  EXPECT_FALSE(QFile::exists(destination(QStringLiteral("other.m4a")).toLocalFile()));
  recorder.stop();
}

TEST_F(LiveAudioRecorderTest, FormatChangesRollPartsAndSameFormatKeepsThePart) {
  backend->setSource(QStringLiteral("headset"), {48000, 1});
  backend->setSource(QStringLiteral("usb"), {44100, 1});
  // The same rate as usb but two channels, so the channel count alone has to roll a part.
  backend->setSource(QStringLiteral("stereo"), {44100, 2});
  ASSERT_TRUE(recorder.start(destination()));

  switchTo(QStringLiteral("headset"));
  EXPECT_TRUE(rolled.empty());
  EXPECT_EQ(backend->openStreams(), std::vector<QString>{QStringLiteral("headset")});

  switchTo(QStringLiteral("usb"));
  backend->push(QStringLiteral("usb"), 44100, 0.5f);
  switchTo(QStringLiteral("stereo"));
  backend->push(QStringLiteral("stereo"), 44100, 0.5f);
  // Numbering starts at 1 after the destination's base name. The destination itself holds the
  // first part and is not reported as rolled.
  const std::vector<QUrl> expected{destination(QStringLiteral("name-1.m4a")),
                                   destination(QStringLiteral("name-2.m4a"))};
  EXPECT_EQ(rolled, expected);
  EXPECT_TRUE(failures.empty());

  // A server event that changes neither the source nor its format reopens nothing.
  backend->fire(CaptureEvent::source);
  QCoreApplication::processEvents();
  EXPECT_EQ(rolled.size(), 2u);
  recorder.stop();
  for (const QUrl& part : expected)
    EXPECT_TRUE(AudioFileReader::open(part.toLocalFile())) << part.toString().toStdString();
}

TEST_F(LiveAudioRecorderTest, ChangesAfterStopDoNothingAndStopWhenIdleIsSafe) {
  recorder.stop();
  ASSERT_TRUE(recorder.start(destination()));
  recorder.stop();
  backend->setSource(QStringLiteral("usb"), {44100, 1});
  // Acting on this event would open a stream after the stop, with no recording to own it.
  switchTo(QStringLiteral("usb"));
  EXPECT_TRUE(rolled.empty());
  EXPECT_TRUE(failures.empty());
  EXPECT_TRUE(backend->openStreams().empty());
  recorder.stop();
  EXPECT_FALSE(recorder.isRecording());
}

TEST_F(LiveAudioRecorderTest, NoUsableInputIsNoInputFormat) {
  // Zero channels and a zero rate each make a format unusable on their own.
  for (const CaptureFormat format : {CaptureFormat{48000, 0}, CaptureFormat{0, 1}}) {
    backend->setSource(QStringLiteral("mic"), format);
    auto started = recorder.start(destination());
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message, QStringLiteral("No microphone input is available."));
    EXPECT_EQ(started.error().domain, QString::fromLatin1(LiveAudioRecorderError::domain));
    EXPECT_FALSE(recorder.isRecording());
  }
  backend->setDefaultSource(std::nullopt);
  EXPECT_FALSE(recorder.start(destination()));
}

TEST_F(LiveAudioRecorderTest, FailedStartLeavesNoOpenFileOrStream) {
  // The source's format is valid, so this start gets as far as opening the stream and has to undo
  // its work.
  backend->failNextOpen({CaptureStreamFailure::Stage::ready, 7});
  ASSERT_FALSE(recorder.start(destination(QStringLiteral("first.m4a"))));
  EXPECT_TRUE(backend->openStreams().empty());

  // The next start writes its own destination, not the failed attempt's file.
  ASSERT_TRUE(recorder.start(destination(QStringLiteral("second.m4a"))));
  backend->push(QStringLiteral("mic"), 48000, 0.5f);
  recorder.stop();
  auto first = AudioFileReader::open(destination(QStringLiteral("first.m4a")).toLocalFile());
  EXPECT_TRUE(!first || (*first)->frames() == 0);
  auto second = AudioFileReader::open(destination(QStringLiteral("second.m4a")).toLocalFile());
  ASSERT_TRUE(second);
  EXPECT_GT((*second)->frames(), 40000);
}

TEST_F(LiveAudioRecorderTest, FailedRestartIsReportedAndKeepsRecordingUntilStop) {
  ASSERT_TRUE(recorder.start(destination()));
  backend->setSource(QStringLiteral("broken"), {48000, 0});
  switchTo(QStringLiteral("broken"));
  // The restart happens inside an event, with no caller to return an error to, so the error comes
  // through onFailure.
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].message, QStringLiteral("No microphone input is available."));
  // The recording stays open without a stream until stop(), so isRecording() does not promise that
  // audio is arriving.
  EXPECT_TRUE(recorder.isRecording());
  EXPECT_TRUE(backend->openStreams().empty());
  recorder.stop();
  EXPECT_FALSE(recorder.isRecording());
}

}  // namespace
