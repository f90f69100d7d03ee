/*
 * Checks the small pieces that fit the application to a Linux desktop: shortcut labels, the
 * reduced motion setting, showing a file in its folder, termination signals and a window's drawing
 * buffer. The tests are independent of each other. Where the desktop would answer, a fake or a
 * forced environment variable takes its place, while the signal and buffer tests act on the real
 * process and inspect its signal action and memory pages.
 */
#include "platform/desktop/BackingStoreAhead.h"
#include "platform/desktop/FileManager.h"
#include "platform/desktop/ReduceMotion.h"
#include "platform/desktop/ShortcutNotation.h"
#include "platform/desktop/TerminationSignals.h"
#include "support/FakeFileManager.h"
#include "support/ScopedEnvironment.h"
#include "support/Waiting.h"

#include <QBackingStore>
#include <QDBusVariant>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QThreadPool>
#include <QWindow>

#include <csignal>
#include <cstdint>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

// Modifiers come out in the order Meta, Ctrl, Alt, Shift, whatever order they were written in.
// Control becomes Meta because Command takes Ctrl, yet a label that already says Ctrl must stay as
// it is, so converting a converted label changes nothing. A plus or slash between ordinary
// characters, as in 1+2 or J/K, is kept.
TEST(ShortcutNotationTest, DesignLabelsBecomeLinuxLabels) {
  const struct {
    const char* design;
    const char* shown;
  } cases[] = {
      {"⌘1", "Ctrl+1"},
      {"⌘⌥4", "Ctrl+Alt+4"},
      {"⌘⇧R", "Ctrl+Shift+R"},
      {"⇧⌘P", "Ctrl+Shift+P"},                  // written in either order, shown in Qt's
      {"⌘⇧⌥S", "Ctrl+Alt+Shift+S"},
      {"⌃⌘F", "Meta+Ctrl+F"},                   // Control is Meta
      {"⌘⇧⌫", "Ctrl+Shift+Backspace"},
      {"⌘↩", "Ctrl+Return"},
      {"⌘J/K", "Ctrl+J/K"},
      {"⌘,", "Ctrl+,"},
      {"⌘⌥", "Ctrl+Alt"},
      {"⌘", "Ctrl"},
      {"⎋", "Esc"},
      {"O", "O"},
      {"Ctrl+Shift+R", "Ctrl+Shift+R"},        // already converted: unchanged
      // Chords written in words, one by one across " / ".
      {"Cmd+Shift+Option+S", "Ctrl+Alt+Shift+S"},
      {"Control+Option", "Meta+Alt"},
      {"Option+Shift", "Alt+Shift"},
      {"Esc / Cmd+J / Cmd+D / Cmd+Shift+Delete", "Esc / Ctrl+J / Ctrl+D / Ctrl+Shift+Backspace"},
      {"Cmd+= / - / 0", "Ctrl+= / - / 0"},
      {"Cmd+Shift+R / :region", "Ctrl+Shift+R / :region"},
      {"Space / g / - / + / Esc", "Space / g / - / + / Esc"},
      {"Space / Shift+Space", "Space / Shift+Space"},
      {"1+2", "1+2"},
      {"Ctrl+Alt+Shift+S", "Ctrl+Alt+Shift+S"},
      {" ", " "},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShortcutNotation::linuxLabel(QString::fromUtf8(c.design)), QString::fromUtf8(c.shown)) << c.design;
  }
}

TEST(ReduceMotionTest, EnvironmentForcesEitherWay) {
  ScopedEnvironment environment;
  environment.set("TARNWICK_REDUCE_MOTION", "1");
  EXPECT_TRUE(ReduceMotion::enabled());
  // The answer has to change within one process, so the variable is read on each call and not
  // remembered from the first.
  environment.set("TARNWICK_REDUCE_MOTION", "0");
  EXPECT_FALSE(ReduceMotion::enabled());
}

TEST(ReduceMotionTest, PortalRepliesAreUnwrapped) {
  // Shows that a real false is told apart from no answer: a wrapped false gives an optional
  // holding false, while an empty or non-boolean reply gives nullopt.
  const QVariant once = QVariant::fromValue(QDBusVariant(false));
  const QVariant twice = QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(true))));
  EXPECT_EQ(ReduceMotion::animationsEnabledFrom(once), std::optional<bool>(false));
  EXPECT_EQ(ReduceMotion::animationsEnabledFrom(twice), std::optional<bool>(true)) << "the older Read nests the value";
  EXPECT_EQ(ReduceMotion::animationsEnabledFrom(QVariant::fromValue(QDBusVariant(QStringLiteral("false")))),
            std::nullopt)
      << "only a boolean counts";
  EXPECT_EQ(ReduceMotion::animationsEnabledFrom(QVariant()), std::nullopt);
}

TEST(FileManagerTest, RevealSendsTheExactPathAsOneUri) {
  FakeFileManager desktop;
  // Spaces, quotes, a semicolon, a dollar sign and a non-ASCII letter would each break a path that
  // was split, expanded by a shell or left unencoded.
  const QString path = QStringLiteral("/tmp/notes; rm -rf ~/'quoted' $HOME/ü.pdf");
  FileManager::reveal(path);
  ASSERT_EQ(desktop.shown.size(), 1);
  ASSERT_EQ(desktop.shown[0].size(), 1) << "one item, one argument";
  // Strict mode rejects badly encoded characters that the tolerant default would quietly repair,
  // so the encoding itself is tested.
  const QUrl sent(desktop.shown[0][0], QUrl::StrictMode);
  EXPECT_TRUE(sent.isValid());
  EXPECT_EQ(sent.toLocalFile(), path);
  EXPECT_TRUE(desktop.openedFolders.isEmpty()) << "a file manager answered";
}

TEST(FileManagerTest, SurroundingSpacesStayAndRelativePathsStartAtTheCurrentFolder) {
  FakeFileManager desktop;
  // Trimming either path would point at a different file, since spaces are legal in file names.
  FileManager::reveal(QStringLiteral("/tmp/report.md  "));
  FileManager::reveal(QStringLiteral("  /tmp/report.md"));
  ASSERT_EQ(desktop.shown.size(), 2);
  EXPECT_EQ(QUrl(desktop.shown[0][0]).toLocalFile(), "/tmp/report.md  ");
  EXPECT_EQ(QUrl(desktop.shown[1][0]).toLocalFile(), QDir::currentPath() + "/  /tmp/report.md")
      << "the leading spaces make it a relative path, as given";
}

TEST(FileManagerTest, WithoutAFileManagerTheFolderOpens) {
  // With no file manager answering, the fallback opens the parent folder, so the file itself is no
  // longer singled out.
  FakeFileManager desktop(false);
  FileManager::reveal(QStringLiteral("/tmp/exports/page 4.pdf"));
  ASSERT_EQ(desktop.openedFolders.size(), 1);
  EXPECT_EQ(desktop.openedFolders[0], QUrl::fromLocalFile(QStringLiteral("/tmp/exports")));
}

TEST(FileManagerTest, AnEmptyPathDoesNothing) {
  // The fake refuses to answer here so that a fallback for the empty path would show up in
  // openedFolders too.
  FakeFileManager desktop(false);
  FileManager::reveal(QString());
  EXPECT_TRUE(desktop.shown.isEmpty());
  EXPECT_TRUE(desktop.openedFolders.isEmpty());
}

TEST(TerminationSignalsTest, ARequestToEndArrivesOnTheMainThreadOnceAndASecondInstanceInstallsNothing) {
  // Must exist before the raise below, because the default action of SIGTERM would end the whole
  // test run.
  TerminationSignals handlers;
  ASSERT_TRUE(handlers.installed());
  TerminationSignals second;
  EXPECT_FALSE(second.installed()) << "one set of handlers per process";
  QSignalSpy received(&handlers, &TerminationSignals::received);
  ASSERT_EQ(::raise(SIGTERM), 0) << "handled, so the test process lives on";
  // The Qt signal does not have to be there when raise returns, so the test waits for it.
  ASSERT_TRUE(waitUntil([&] { return received.count() == 1; }));
  EXPECT_EQ(received.front().front().toInt(), SIGTERM);
  // The handler is used once: a second SIGTERM would end the process the usual way.
  struct sigaction now {};
  ::sigaction(SIGTERM, nullptr, &now);
  // The null new action above makes sigaction a pure query, so this look at the handler changes
  // nothing.
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

namespace {
// How many of the pages under an image's pixels are mapped into the process now.
std::pair<std::size_t, std::size_t> residentPages(const QImage& image) {
  const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
  // mincore needs a page-aligned start, so the first address is rounded down and the page count
  // up. With 4096-byte pages and pixels at address 10000, first is 8192, and 7,680,000 bytes of
  // pixels cover 1876 pages.
  const auto first = reinterpret_cast<std::uintptr_t>(image.constBits()) / page * page;
  const auto end = reinterpret_cast<std::uintptr_t>(image.constBits()) + std::uintptr_t(image.sizeInBytes());
  std::vector<unsigned char> resident((end - first + page - 1) / page);
  // A failed query counts as no resident pages while keeping the total, so the final equality
  // check fails instead of passing on 0 == 0.
  if (mincore(reinterpret_cast<void*>(first), end - first, resident.data()) != 0) return {0, resident.size()};
  std::size_t count = 0;
  // Only the lowest bit of each byte has a defined meaning; the others are reserved.
  for (unsigned char flags : resident) count += flags & 1;
  return {count, resident.size()};
}
}  // namespace

// The buffer a window's first painting draws into is given its size and mapped, every page,
// before anything is drawn; a buffer of that size made the usual way has its pages mapped only
// as they are written.
TEST(BackingStoreAheadTest, TheWindowsBufferIsMappedBeforeItsFirstPainting) {
  const QSize size(1600, 1200);
  const QImage untouched(size, QImage::Format_ARGB32_Premultiplied);
  const auto [untouchedResident, untouchedPages] = residentPages(untouched);
  // The control: if an unwritten image already had most pages mapped, the check at the end would
  // prove nothing.
  ASSERT_LT(untouchedResident, untouchedPages / 2);

  QWindow window;
  window.resize(size);
  QBackingStore store(&window);
  prepareBackingStore(store, size);
  EXPECT_EQ(store.size(), size);
  const auto* image = dynamic_cast<const QImage*>(store.paintDevice());
  ASSERT_NE(image, nullptr);
  ASSERT_GE(image->width(), size.width());
  // Pages may still be being mapped on the global thread pool, so counting before it is idle could
  // come up short.
  QThreadPool::globalInstance()->waitForDone();
  const auto [resident, pages] = residentPages(*image);
  EXPECT_EQ(resident, pages);
}
