/*
 * Checks how the web engine's module hands out named entries and how it prepares the environment
 * the engine starts with. The tests steer it through static functions alone: a library path set
 * for testing, entries provided by name, and functions that read and rewrite process-wide
 * variables. The first two tests set the library path back through a scope guard, since static
 * state outlasts a test. The last two walk through tables of starting values, call the module, and
 * compare what is then left in the environment.
 */
#include "platform/web/WebEngineModule.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <optional>

// An entry the program provides itself is used as it is, and nothing is loaded for it.
TEST(WebEngineModule, AProvidedEntryNeedsNoLibrary) {
  int marker = 0;
  // With the path pointing at a file that does not exist, an attempt to load the library would
  // fail, so the successful lookup below shows the provided pointer was found first.
  WebEngineModule::setLibraryPathForTesting(QDir(TestEnvironment::home()).filePath(QStringLiteral("missing.so")));
  const auto restore = qScopeGuard([] { WebEngineModule::setLibraryPathForTesting({}); });
  WebEngineModule::provide(QStringLiteral("testEntry"), &marker);
  const Result<void*> entry = WebEngineModule::entry(QStringLiteral("testEntry"));
  ASSERT_TRUE(entry.has_value()) << entry.error().message.toStdString();
  EXPECT_EQ(*entry, &marker);
  EXPECT_FALSE(WebEngineModule::isLoaded());
  // The marker lives on this test's stack, so its address is replaced before the test returns; an
  // entry left behind would point at a dead variable.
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
  // Closing writes out what QFile still buffers, so the text is on disk before the module is
  // pointed at the file.
  file.close();
  const auto restore = qScopeGuard([] { WebEngineModule::setLibraryPathForTesting({}); });

  for (const QString& path : {home.filePath(QStringLiteral("missing.so")), notALibrary}) {
    SCOPED_TRACE(path.toStdString());
    WebEngineModule::setLibraryPathForTesting(path);
    // The second attempt checks that the first failure left nothing behind that would turn the
    // next lookup into a success or change its message.
    for (int attempt = 0; attempt < 2; ++attempt) {
      const Result<void*> entry = WebEngineModule::entry(QStringLiteral("unprovidedEntry"));
      ASSERT_FALSE(entry.has_value());
      EXPECT_TRUE(entry.error().message.startsWith(QStringLiteral("Web pages cannot be shown:")))
          << entry.error().message.toStdString();
      // Only the file name is compared, "missing.so" or "text.so", so the message may give the
      // whole path or just its end.
      EXPECT_TRUE(entry.error().message.contains(QFileInfo(path).fileName())) << entry.error().message.toStdString();
    }
    EXPECT_FALSE(WebEngineModule::isLoaded());
  }
}

// Document pages share renderers unless the reader's own engine flags choose how pages get their
// processes; any other flags of the reader's are kept.
TEST(WebEngineModule, DocumentsShareRenderersAndTheReadersFlagsStay) {
  // Unset and empty are separate starting points with one result. Flags that say nothing about
  // processes are trimmed and added to, as " --disable-gpu " shows; a flag that already settles
  // it, such as --renderer-process-limit=3, leaves the value as given.
  const struct {
    std::optional<QByteArray> given;
    QByteArray wanted;
  } cases[] = {
      {std::nullopt, "--process-per-site"},
      {"", "--process-per-site"},
      {" --disable-gpu ", "--disable-gpu --process-per-site"},
      {"--renderer-process-limit=3", "--renderer-process-limit=3"},
      {"--enable-logging --single-process", "--enable-logging --single-process"},
      {"--process-per-tab", "--process-per-tab"},
      {"--process-per-site", "--process-per-site"},
  };
  ScopedEnvironment environment;
  for (const auto& c : cases) {
    // Each case writes or removes the variable first, because the call below changes it in place
    // and the previous case's result would otherwise be the next one's input.
    if (c.given) {
      environment.set("QTWEBENGINE_CHROMIUM_FLAGS", QString::fromUtf8(*c.given));
    } else {
      environment.unset("QTWEBENGINE_CHROMIUM_FLAGS");
    }
    WebEngineModule::shareRenderersBetweenDocuments();
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), c.wanted) << c.given.value_or("(unset)").constData();
  }
}

// Without a graphics device, or with Mesa told to draw in software, the engine and the window are
// kept off GL; a reader's own choice of how either draws stands, and the window's choice is not
// handed on to the programs started from here.
TEST(WebEngineModule, PagesAreDrawnInSoftwareOnlyWhereGLWouldBeTheProcessorDrawing) {
  const QDir home(TestEnvironment::home());
  const QString withNode = home.filePath(QStringLiteral("dri-with-node"));
  const QString withoutNode = home.filePath(QStringLiteral("dri-without-node"));
  ASSERT_TRUE(home.mkpath(withoutNode) && home.mkpath(withNode));
  QFile node(QDir(withNode).filePath(QStringLiteral("renderD128")));
  ASSERT_TRUE(node.open(QIODevice::WriteOnly));
  // An empty ordinary file named like a render node is enough, and the folder is passed in, so the
  // result does not depend on the devices of the machine that runs the test.
  node.close();

  // An empty optional means "not set", both for what goes in and for what is wanted. In the second
  // case there is no node and the flags are "--process-per-site": the GPU flag is added behind
  // them and the window's GL integration becomes "none".
  const struct {
    const char* what;
    bool renderNode;
    std::optional<QByteArray> flags;
    std::optional<QByteArray> softwareForced, quickBackend, glIntegration;
    std::optional<QByteArray> wantedFlags, wantedGLIntegration;
  } cases[] = {
      {"no device", false, std::nullopt, {}, {}, {}, "--disable-gpu", "none"},
      {"no device, the reader's flags kept",
       false,
       "--process-per-site",
       {},
       {},
       {},
       "--process-per-site --disable-gpu",
       "none"},
      {"a device", true, "--process-per-site", {}, {}, {}, "--process-per-site", std::nullopt},
      {"a device, Mesa told to draw in software", true, std::nullopt, "1", {}, {}, "--disable-gpu", "none"},
      {"a device, Mesa not told to", true, std::nullopt, "0", {}, {}, std::nullopt, std::nullopt},
      {"the reader's GPU flag", false, "--ignore-gpu-blocklist", {}, {}, {}, "--ignore-gpu-blocklist", std::nullopt},
      {"the reader's scene graph", false, std::nullopt, {}, "rhi", {}, std::nullopt, std::nullopt},
      {"the reader's window GL", false, std::nullopt, {}, {}, "xcb_egl", std::nullopt, "xcb_egl"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnvironment environment;
    const auto put = [&](const char* name, const std::optional<QByteArray>& value) {
      if (value) {
        environment.set(QString::fromLatin1(name), QString::fromUtf8(*value));
      } else {
        environment.unset(QString::fromLatin1(name));
      }
    };
    put("QTWEBENGINE_CHROMIUM_FLAGS", c.flags);
    put("LIBGL_ALWAYS_SOFTWARE", c.softwareForced);
    put("QT_QUICK_BACKEND", c.quickBackend);
    put("QT_XCB_GL_INTEGRATION", c.glIntegration);
    WebEngineModule::drawPagesInSoftwareWithoutGraphicsDevice(c.renderNode ? withNode : withoutNode);
    // qgetenv() alone gives an empty array for an unset variable as well as for an empty one; the
    // optional keeps the two apart.
    const auto value = [](const char* name) {
      return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    };
    EXPECT_EQ(value("QTWEBENGINE_CHROMIUM_FLAGS"), c.wantedFlags);
    EXPECT_EQ(value("QT_XCB_GL_INTEGRATION"), c.wantedGLIntegration);
    // Derived from the wanted flags rather than listed: true only in the cases that end with
    // --disable-gpu. With "--ignore-gpu-blocklist" kept as it was, the answer is false even though
    // there is no device.
    EXPECT_EQ(WebEngineModule::pagesDrawnInSoftware(), c.wantedFlags && c.wantedFlags->contains("--disable-gpu"));
    // Must come after the checks above, as it takes back the module's own setting: "none" returns
    // to unset, while a given "xcb_egl" is still there afterwards.
    WebEngineModule::keepWindowGLChoiceFromChildren();
    EXPECT_EQ(value("QT_XCB_GL_INTEGRATION"), c.glIntegration);
  }
}
