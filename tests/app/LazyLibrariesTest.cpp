#include "support/Waiting.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

// What the libraries opened when first needed are for: neither the program, nor its model
// service, nor a test program maps FFmpeg or the text recogniser as it starts.
TEST(LazyLibrariesTest, NoProgramLoadsFfmpegOrTheTextRecogniserAtStart) {
  for (const char* program : {"tarnwick", "TarnwickModelService", "test_app"}) {
    SCOPED_TRACE(program);
    // What ldd prints, from the dynamic loader itself: the program lists what it loads and ends.
    QProcess ldd;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    ldd.setProcessEnvironment(environment);
    ldd.start(QStringLiteral(TARNWICK_BINARY_DIR "/bin/") + QLatin1String(program), {});
    ASSERT_TRUE(ldd.waitForFinished(hangBoundMs));
    ASSERT_EQ(ldd.exitCode(), 0) << ldd.readAllStandardError().toStdString();
    const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    ASSERT_TRUE(libraries.contains(QStringLiteral("libQt6Core.so"))) << libraries.toStdString();
    for (const char* lazy : {"libavformat", "libavcodec", "libavutil", "libswresample", "libtesseract"}) {
      EXPECT_FALSE(libraries.contains(QLatin1String(lazy))) << lazy << " is linked:\n" << libraries.toStdString();
    }
  }
}
