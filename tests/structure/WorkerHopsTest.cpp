/*
 * Tests the check that work given to worker threads is wrapped for the test jitter, first on
 * one-line samples with known results and then on the files under src, where a single unwrapped
 * call fails the test.
 */
#include "structure/SourceText.h"
#include "structure/WorkerHops.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(WorkerHops, WorkHandedToAWorkerMustGoThroughTheJitter) {
  const struct {
    const char* source;
    QList<int> lines;
  } cases[] = {
      {"auto f = QtConcurrent::run(HopJitter::around([x] { return x; }));", {}},
      {"auto f = QtConcurrent::run(&pool_, HopJitter::around(&scan), path);", {}},
      {"auto f = QtConcurrent::run(\n    &store->pool_,\n    HopJitter::around([] {}));", {}},
      {"worker_.start(HopJitter::around([this] { work(); }));", {}},
      {"auto f = QtConcurrent::run([x] { return x; });", {1}},
      {"int a;\nauto f = QtConcurrent::run(&pool_, &scan, HopJitter::around(path));", {2}},
      {"pool_.start([] {});\nblockingPool->start(job);", {1, 2}},
      {"timer_.start(20);\nplayer->start();", {}},
      {"// QtConcurrent::run([] {});\nconst char* s = \"QtConcurrent::run(f)\";", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WorkerHops::unwrapped(QString::fromUtf8(c.source)), c.lines) << c.source;
  }
}

TEST(WorkerHops, TheSourcesHandEveryPieceOfWorkThroughTheJitter) {
  const QString root = QStringLiteral(TARNWICK_SOURCE_DIR "/src");
  QStringList found;
  for (const QString& file : SourceText::sourceFiles(root)) {
    QFile source(root + QLatin1Char('/') + file);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << file.toStdString();
    for (int line : WorkerHops::unwrapped(QString::fromUtf8(source.readAll()))) {
      found.append(QStringLiteral("src/%1:%2").arg(file).arg(line));
    }
  }
  // Findings are collected over all files first, so one failing run lists every place.
  EXPECT_TRUE(found.isEmpty()) << "wrap the work in HopJitter::around(…) so the test jitter reaches it:\n"
                               << found.join('\n').toStdString();
}
