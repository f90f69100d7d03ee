/*
 * Checks that transcription is refused with one fixed error, whether the recording exists or not,
 * and that the calls leave nothing behind on disk. The test lists the home folder before and after
 * two calls and compares the lists.
 */
#include "narration/speech/WhisperQuizTranscriber.h"

#include "support/TestEnvironment.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace {
// Every path under the test's HOME (its cache, data, config and runtime folders among them).
QStringList everythingUnderHome() {
  QStringList found;
  for (QDirIterator it(TestEnvironment::home(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
       it.hasNext();) {
    found << it.next();
  }
  // Directory iteration promises no fixed order, so the lists are sorted to compare equal when
  // their contents do.
  found.sort();
  return found;
}
}  // namespace

TEST(WhisperQuizTranscriberTest, EveryCallFailsAtOnceWithTheSameDisabledError) {
  const QString recording = TestEnvironment::home() + "/answer.wav";
  QFile file(recording);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("RIFF");
  file.close();
  // Taken after the recording is written, so that file is in both lists.
  const QStringList before = everythingUnderHome();

  const WhisperQuizTranscriber transcriber;
  const auto first = transcriber.transcribe(recording, "base.en");
  const auto second = transcriber.transcribe(TestEnvironment::home() + "/missing.wav");
  ASSERT_FALSE(first);
  ASSERT_FALSE(second);
  EXPECT_EQ(first.error(), (Error{"Local speech input is disabled in this build.", "WhisperQuizTranscriber", 1}));
  EXPECT_EQ(second.error(), first.error());
  EXPECT_EQ(everythingUnderHome(), before) << "no model, cache or file is made";
}
