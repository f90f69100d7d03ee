/*
 * Checks how the recorded parts of a session folder are found, mixed into one file and offered for
 * playback. The helpers write small audio files with known samples, the tests call parts,
 * playbackURL or render on them, and readMix loads the result so it can be compared frame by
 * frame. Files are shared through one session folder under the test home, so what a test writes
 * first decides what a later call in it finds. Failure cases also look for hidden files, because a
 * render works under a hidden temporary name before the move.
 */
#include "live_core/VeskLiveAudioMixdown.h"

#include "platform/audio/AacFileWriter.h"
#include "platform/audio/AudioFileReader.h"
#include "platform/audio/FloatAudioFileWriter.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using VeskLiveAudioMixdown::Part;

// Creates the folder on each call, which does nothing when it already exists. Paths built with
// pathIn therefore have a directory to be written into.
QString folderPath() {
  const QString path = QDir(TestEnvironment::home()).filePath(QStringLiteral("session"));
  QDir().mkpath(path);
  return path;
}

QString pathIn(const QString& name) { return QDir(folderPath()).filePath(name); }

// Exact float samples, interleaved, so the mix can be checked sample by sample.
QString writeSamples(const QString& name, int rate, int channels, const std::vector<float>& samples) {
  const QString path = pathIn(name);
  auto writer = FloatAudioFileWriter::create(path, rate, channels);
  EXPECT_TRUE(writer) << writer.error().message.toStdString();
  // EXPECT lets the function run on, and ASSERT cannot be used in a function that returns a value.
  // Without this return, the lines below would dereference a writer that does not exist.
  if (!writer) return path;
  // The writer counts frames, not samples, so the interleaved total is divided by the channels:
  // 200 stereo samples are 100 frames. The vector must hold whole frames.
  EXPECT_TRUE((*writer)->write(samples.data(), qint64(samples.size()) / channels));
  EXPECT_TRUE((*writer)->close());
  return path;
}

QString writeConstant(const QString& name, int rate, qint64 frames, float value) {
  return writeSamples(name, rate, 1, std::vector<float>(size_t(frames), value));
}

// Opening with WriteOnly empties an existing file, so old content cannot show through. The text is
// flushed when the QFile goes out of scope, before the caller reads the path.
void writeText(const QString& name, const QByteArray& text) {
  QFile file(pathIn(name));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
}

QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Samples are interleaved. The zeros and the empty vector are what a caller gets when the file
// cannot be opened.
struct Mix {
  int rate = 0;
  int channels = 0;
  std::vector<float> samples;
};

Mix readMix(const QString& path) {
  Mix mix;
  auto reader = AudioFileReader::open(path);
  EXPECT_TRUE(reader) << reader.error().message.toStdString();
  // Returns the empty Mix after a recorded failure. Callers have to assert the sample count before
  // they index into it.
  if (!reader) return mix;
  mix.rate = (*reader)->sampleRate();
  mix.channels = (*reader)->channels();
  mix.samples.resize(size_t((*reader)->frames() * mix.channels));
  EXPECT_EQ((*reader)->read(0, mix.samples.data(), (*reader)->frames()), (*reader)->frames());
  return mix;
}

Part mixPart(const QString& path, qint64 startMs = 0) { return Part{QUrl::fromLocalFile(path), startMs}; }

// Lists names with a leading dot, so an empty list means that no temporary mix was left beside the
// destination.
QStringList hiddenFiles() {
  return QDir(folderPath()).entryList(QStringList{QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
}

// The range is half open, and an index equals a frame only for a mono mix. ASSERT leaves just this
// helper, not the calling test, so the caller checks the size first to keep the indexes in range.
void expectRange(const Mix& mix, size_t from, size_t to, float value) {
  for (size_t i = from; i < to; ++i) ASSERT_FLOAT_EQ(mix.samples[i], value) << "at frame " << i;
}

TEST(VeskLiveAudioMixdown, ReadsTheManifestOrFallsBackToTheDefaultFiles) {
  struct Case {
    const char* manifest;  // nullptr: no manifest
    QList<std::pair<QString, qint64>> expected;
  };
  const QList<std::pair<QString, qint64>> defaults{{QStringLiteral("microphone.caf"), 0},
                                                   {QStringLiteral("device-audio.m4a"), 0}};
  // An entry without a usable file name is dropped on its own, but an entry that is not an object,
  // like the 1 beside "a.caf", makes the whole list fall back to the defaults. The defaults also
  // apply when nothing is left after skipping. A kept path comes back normalised: "sub/../ok.caf"
  // is expected as "ok.caf".
  const Case cases[] = {
      {nullptr, defaults},
      {"not json", defaults},
      {R"({"parts": []})", defaults},
      {R"({"parts": [1, {"file": "a.caf"}]})", defaults},
      {R"({"parts": [{"startMs": 5}, {"file": "a.caf", "startMs": 250}]})", {{QStringLiteral("a.caf"), 250}}},
      // Negative, fractional and non-number starts are all the session start; files need not exist.
      {R"({"parts": [{"file": "a.caf", "startMs": -500}, {"file": "sub/b.caf", "startMs": 1.5},
                     {"file": "c.caf", "startMs": "9"}]})",
       {{QStringLiteral("a.caf"), 0}, {QStringLiteral("sub/b.caf"), 0}, {QStringLiteral("c.caf"), 0}}},
      // Paths that would read outside the session folder are skipped.
      {R"({"parts": [{"file": "../x.caf"}, {"file": "/etc/hostname"}, {"file": "sub/../../y.caf"},
                     {"file": "sub/../ok.caf", "startMs": 3}]})",
       {{QStringLiteral("ok.caf"), 3}}},
      {R"({"parts": [{"file": "../x.caf"}]})", defaults},
  };
  writeConstant(QStringLiteral("microphone.caf"), 48000, 10, 0.1f);
  writeText(QStringLiteral("device-audio.m4a"), "any bytes");
  for (const Case& c : cases) {
    // Clears the previous row's manifest, which a row without one would otherwise read.
    QFile::remove(pathIn(QStringLiteral("manifest.json")));
    if (c.manifest) writeText(QStringLiteral("manifest.json"), c.manifest);
    QList<Part> expected;
    for (const auto& [name, startMs] : c.expected) expected.append(mixPart(pathIn(name), startMs));
    EXPECT_EQ(VeskLiveAudioMixdown::parts(folderPath()), expected) << (c.manifest ? c.manifest : "no manifest");
  }
  // A folder that does not exist has no default files to fall back to, so the list is empty.
  EXPECT_TRUE(VeskLiveAudioMixdown::parts(pathIn(QStringLiteral("missing"))).isEmpty());
}

TEST(VeskLiveAudioMixdown, PlaybackUsesTheOnePartOrMixesSeveralOnce) {
  EXPECT_EQ(VeskLiveAudioMixdown::playbackURL(folderPath()), std::nullopt);

  const QString microphone = writeConstant(QStringLiteral("microphone.caf"), 48000, 4800, 0.25f);
  EXPECT_EQ(VeskLiveAudioMixdown::playbackURL(folderPath()), QUrl::fromLocalFile(microphone));
  // A lone part is played directly, so no mix file is made for it.
  EXPECT_FALSE(QFile::exists(pathIn(VeskLiveAudioMixdown::fileName)));

  // Device audio as a recorder writes it: AAC in an M4A file.
  auto writer = AacFileWriter::create(pathIn(QStringLiteral("device-audio.m4a")), 48000, 1);
  ASSERT_TRUE(writer);
  const std::vector<float> silence(4800, 0.0f);
  ASSERT_TRUE((*writer)->write(silence.data(), qint64(silence.size())));
  ASSERT_TRUE((*writer)->close());

  const QString mixPath = pathIn(VeskLiveAudioMixdown::fileName);
  EXPECT_EQ(VeskLiveAudioMixdown::playbackURL(folderPath()), QUrl::fromLocalFile(mixPath));
  const Mix mix = readMix(mixPath);
  EXPECT_EQ(mix.rate, 48000);
  EXPECT_EQ(mix.channels, 1);
  // AAC codes sound in whole blocks, so the decoded part may run past its 4800 frames and only a
  // lower bound is fixed. The assertion also guards the index below, where the wide tolerance
  // allows for the lossy codec.
  ASSERT_GE(mix.samples.size(), 4800u);
  // Both parts lie at 0: the microphone's 0.25 averaged with the device's silence.
  EXPECT_NEAR(mix.samples[100], 0.125f, 0.01f);
  EXPECT_TRUE(hiddenFiles().isEmpty());

  // An existing mix is reused as it is, never rendered again.
  writeText(VeskLiveAudioMixdown::fileName, "kept");
  EXPECT_EQ(VeskLiveAudioMixdown::playbackURL(folderPath()), QUrl::fromLocalFile(mixPath));
  // The four bytes are not audio, so getting the URL back with them untouched shows that the
  // existing file was neither decoded nor rewritten.
  EXPECT_EQ(contents(mixPath), "kept");
}

TEST(VeskLiveAudioMixdown, PlaybackFallsBackToTheFirstPartWhenTheMixFails) {
  writeText(QStringLiteral("microphone.caf"), "not audio");
  writeConstant(QStringLiteral("device-audio.caf"), 48000, 100, 0.5f);
  // The returned file holds plain text, so its URL comes back without any promise that it can be
  // played.
  EXPECT_EQ(VeskLiveAudioMixdown::playbackURL(folderPath()),
            QUrl::fromLocalFile(pathIn(QStringLiteral("microphone.caf"))));
  EXPECT_FALSE(QFile::exists(pathIn(VeskLiveAudioMixdown::fileName)));
}

TEST(VeskLiveAudioMixdown, MixesAtTheHighestRateRepeatingEarlierSamplesAndLeavesGapsSilent) {
  // A 44.1 kHz ramp of 441 frames (10 ms), and one 48 kHz frame at 20 ms.
  std::vector<float> ramp(441);
  // Values run from 0.001 to 0.441 with no zero among them, so each output sample tells which
  // input frame it came from, and silence cannot be mistaken for the ramp.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i + 1) / 1000.0f;
  const QString slow = writeSamples(QStringLiteral("slow.caf"), 44100, 1, ramp);
  const QString fast = writeSamples(QStringLiteral("fast.caf"), 48000, 1, {0.9f});
  const QString out = pathIn(QStringLiteral("out.caf"));
  ASSERT_TRUE(VeskLiveAudioMixdown::render({mixPart(slow), mixPart(fast, 20)}, QUrl::fromLocalFile(out)));

  const Mix mix = readMix(out);
  EXPECT_EQ(mix.rate, 48000);
  EXPECT_EQ(mix.channels, 1);
  ASSERT_EQ(mix.samples.size(), 961u);  // 20 ms at 48 kHz, then the one frame
  // Every output sample is one of the ramp's, in order, the earlier one repeated: never a blend.
  EXPECT_FLOAT_EQ(mix.samples[0], 0.001f);
  EXPECT_FLOAT_EQ(mix.samples[1], 0.001f);
  EXPECT_FLOAT_EQ(mix.samples[2], 0.002f);
  // 441 input frames fill 480 output frames, so 39 of them repeat. Output frame k takes input
  // frame k * 44100 / 48000 rounded down: k = 1 gives 0, k = 2 gives 1 and k = 479 gives 440,
  // whose value is 0.441.
  for (size_t k = 1; k < 480; ++k) {
    const float step = mix.samples[k] - mix.samples[k - 1];
    ASSERT_TRUE(std::abs(step) < 1e-6f || std::abs(step - 0.001f) < 1e-6f) << "at frame " << k;
  }
  EXPECT_FLOAT_EQ(mix.samples[479], 0.441f);
  expectRange(mix, 480, 960, 0.0f);
  // The first part has ended long before, so it does not count in the average and 0.9 keeps its
  // full level.
  EXPECT_FLOAT_EQ(mix.samples[960], 0.9f);
}

TEST(VeskLiveAudioMixdown, AveragesOverlapsAndTheChannelsOfAStereoPart) {
  const QString mono = writeConstant(QStringLiteral("mono.caf"), 48000, 100, 0.6f);
  std::vector<float> stereo;
  // Each insert adds one frame, 0.2 on the left and 0 on the right, which folds down to 0.1.
  for (int f = 0; f < 100; ++f) stereo.insert(stereo.end(), {0.2f, 0.0f});
  const QString wide = writeSamples(QStringLiteral("wide.caf"), 48000, 2, stereo);
  const QString out = pathIn(QStringLiteral("out.caf"));
  ASSERT_TRUE(VeskLiveAudioMixdown::render({mixPart(mono), mixPart(wide, 1)}, QUrl::fromLocalFile(out)));

  const Mix mix = readMix(out);
  ASSERT_EQ(mix.samples.size(), 148u);  // the stereo part starts at frame 48 and ends last
  expectRange(mix, 0, 48, 0.6f);
  expectRange(mix, 48, 100, 0.35f);  // mean of 0.6 and the stereo mean 0.1
  // Only the stereo part still sounds here. Dividing by the number of parts in the list instead of
  // those present at the frame would give 0.05.
  expectRange(mix, 100, 148, 0.1f);
}

TEST(VeskLiveAudioMixdown, MixesPartsLongerThanOneChunk) {
  const QString first = writeConstant(QStringLiteral("first.caf"), 48000, 100000, 0.5f);
  const QString second = writeConstant(QStringLiteral("second.caf"), 48000, 48000, -0.5f);
  const QString out = pathIn(QStringLiteral("out.caf"));
  // The second part starts at 1000 ms, frame 48000, and ends at 96000. Opposite values cancel
  // where both sound, so a part read from the wrong place after a chunk edge would break the zeros
  // or the 0.5 that follows them.
  ASSERT_TRUE(VeskLiveAudioMixdown::render({mixPart(first), mixPart(second, 1000)}, QUrl::fromLocalFile(out)));

  const Mix mix = readMix(out);
  ASSERT_EQ(mix.samples.size(), 100000u);
  expectRange(mix, 0, 48000, 0.5f);
  expectRange(mix, 48000, 96000, 0.0f);  // across the chunk edge at 65,536
  expectRange(mix, 96000, 100000, 0.5f);
}

TEST(VeskLiveAudioMixdown, AFailedRenderLeavesTheDestinationAndNoTemporaryFile) {
  const QString good = writeConstant(QStringLiteral("good.caf"), 48000, 100, 0.5f);
  writeText(QStringLiteral("bad.caf"), "not audio");
  writeText(VeskLiveAudioMixdown::fileName, "old mix");
  const QUrl destination = QUrl::fromLocalFile(pathIn(VeskLiveAudioMixdown::fileName));

  EXPECT_FALSE(VeskLiveAudioMixdown::render({}, destination));
  // The readable part comes first, yet one unreadable part fails the whole render instead of being
  // left out of the mix.
  EXPECT_FALSE(VeskLiveAudioMixdown::render({mixPart(good), mixPart(pathIn(QStringLiteral("bad.caf")))}, destination));
  EXPECT_FALSE(VeskLiveAudioMixdown::render({mixPart(good), mixPart(pathIn(QStringLiteral("none.caf")))}, destination));
  // A part with no frames at all gives nothing to mix.
  const QString empty = writeSamples(QStringLiteral("empty.caf"), 48000, 1, {});
  EXPECT_FALSE(VeskLiveAudioMixdown::render({mixPart(empty)}, destination));

  QString movedFrom;
  // Replaces the final move with one that notes its source path and fails. It deletes nothing, so
  // removing the finished temporary file is left to render, and its error text has to reach the
  // caller unchanged.
  const auto failingMove = [&](const QString& from, const QString&) -> Result<void> {
    movedFrom = from;
    return fail(QStringLiteral("disk went away"));
  };
  const auto moved = VeskLiveAudioMixdown::render({mixPart(good)}, destination, failingMove);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().message, QStringLiteral("disk went away"));
  // Splitting at dots gives an empty piece, "session-mix" and "caf", which join again as
  // ".session-mix.caf". Whatever follows the third dot is left out of the comparison.
  EXPECT_EQ(QFileInfo(movedFrom).fileName().section(QLatin1Char('.'), 0, 2),
            QStringLiteral(".session-mix.caf"));  // the hidden temporary name beside the destination

  // Checked after all the failures above, so none of them may have touched the earlier file.
  EXPECT_EQ(contents(destination.toLocalFile()), "old mix");
  EXPECT_TRUE(hiddenFiles().isEmpty());

  // The real move replaces the old mix in one step.
  ASSERT_EQ(VeskLiveAudioMixdown::render({mixPart(good)}, destination), destination);
  EXPECT_EQ(readMix(destination.toLocalFile()).samples.size(), 100u);
  EXPECT_TRUE(hiddenFiles().isEmpty());
}

}  // namespace
