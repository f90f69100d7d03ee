#include "platform/web/WebEngineModule.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

// An entry the program provides itself is used as it is, and nothing is loaded for it.
TEST(WebEngineModule, AProvidedEntryNeedsNoLibrary) {
  int marker = 0;
  WebEngineModule::setLibraryPathForTesting(QDir(TestEnvironment::home()).filePath(QStringLiteral("missing.so")));
  const auto restore = qScopeGuard([] { WebEngineModule::setLibraryPathForTesting({}); });
  WebEngineModule::provide(QStringLiteral("testEntry"), &marker);
  const Result<void*> entry = WebEngineModule::entry(QStringLiteral("testEntry"));
  ASSERT_TRUE(entry.has_value()) << entry.error().message.toStdString();
  EXPECT_EQ(*entry, &marker);
  EXPECT_FALSE(WebEngineModule::isLoaded());
  WebEngineModule::provide(QStringLiteral("testEntry"), nullptr);
}

// A library that is missing or is not a library at all gives the reader a sentence, every time it
// is asked for, and leaves nothing loaded.
TEST(WebEngineModule, ALibraryThatCannotBeLoadedFailsWithAReason) {
  const QDir home(TestEnvironment::home());
  const QString notALibrary = home.filePath(QStringLiteral("text.so"));
  QFile file(notALibrary);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a library\n");
  file.close();
  const auto restore = qScopeGuard([] { WebEngineModule::setLibraryPathForTesting({}); });

  for (const QString& path : {home.filePath(QStringLiteral("missing.so")), notALibrary}) {
    SCOPED_TRACE(path.toStdString());
    WebEngineModule::setLibraryPathForTesting(path);
    for (int attempt = 0; attempt < 2; ++attempt) {
      const Result<void*> entry = WebEngineModule::entry(QStringLiteral("unprovidedEntry"));
      ASSERT_FALSE(entry.has_value());
      EXPECT_TRUE(entry.error().message.startsWith(QStringLiteral("Web pages cannot be shown:")))
          << entry.error().message.toStdString();
      EXPECT_TRUE(entry.error().message.contains(QFileInfo(path).fileName())) << entry.error().message.toStdString();
    }
    EXPECT_FALSE(WebEngineModule::isLoaded());
  }
}
