/*
 * Tests the co_await check first on short snippets with known answers, then on the project's own
 * tree. The second test lists the sources of four folders through SourceText, hands each text to
 * violations() and collects folder/file:line entries, so one failure message shows the places
 * together.
 */
#include "structure/CoroutineRule.h"
#include "structure/SourceText.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(CoroutineRule, OnlyPlainNamesMayBeAwaited) {
  const struct {
    const char* source;
    // An empty list means the snippet passes. A line is listed once however many awaits it holds:
    // the snippet with both `a()` and `b()` expects {1}, not {1, 1}. `Namespace::task` is refused
    // because a colon that ends the name may not be followed by another.
    QList<int> lines;
  } cases[] = {
      {"auto r = co_await task;", {}},
      {"co_await this->task_;", {}},
      {"co_await job.future;\nco_await self->pending;", {}},
      {"co_return (co_await a) + 1;", {}},
      {"x = ready ? co_await a : co_await b;", {}},
      {"co_await QtConcurrent::run([] { work(); });", {1}},
      {"int a;\nco_await\n    http_.send(*request);", {2}},
      {"co_return co_await fetch(QString(\"x\"));", {1}},
      {"x = c ? co_await a() : co_await b();", {1}},
      {"co_await std::move(extracting);", {1}},
      {"co_await Namespace::task;", {1}},
      {"co_await (task);", {1}},
      {"// co_await f();\nconst char* s = \"co_await f()\"; /* co_await g(); */", {}},
      {"auto s = R\"(co_await f();)\";\nco_await f();", {2}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CoroutineRule::violations(QString::fromUtf8(c.source)), c.lines) << c.source;
  }
}

TEST(CoroutineRule, TheSourcesAwaitOnlyPlainNames) {
  QStringList found;
  for (const QString& folder :
       {QStringLiteral("src"), QStringLiteral("tests"), QStringLiteral("bench"), QStringLiteral("fuzz")}) {
    const QString root = QStringLiteral(TARNWICK_SOURCE_DIR "/") + folder;
    for (const QString& file : SourceText::sourceFiles(root)) {
      QFile source(root + QLatin1Char('/') + file);
      ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << file.toStdString();
      for (int line : CoroutineRule::violations(QString::fromUtf8(source.readAll()))) {
        found.append(QStringLiteral("%1/%2:%3").arg(folder, file).arg(line));
      }
    }
  }
  EXPECT_TRUE(found.isEmpty()) << "co_await a named local or member instead (GCC 12 destroys temporaries "
                                  "in a co_await expression twice):\n"
                               << found.join('\n').toStdString();
}
