#include "app/AppState.h"
#include "app/LaunchRouter.h"
#include "app/WindowScene.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/views/AppDelegate.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentStore.h"
#include "omnibar/views/OmnibarView.h"
#include "persistence/Database.h"
#include "platform/pdf/views/PdfView.h"
#include "shell/views/HotkeyToastView.h"
#include "support/DesktopUrlSpy.h"
#include "support/FakeFilePanels.h"
#include "support/InWindowFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"
#include "workspaces/WorkspaceCoordinator.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// The bad files a reader meets, each with the one sentence the window must show for it.
struct BadFile {
  const char* name;
  std::function<QString()> make;  // writes the file (or not) and gives its path
  std::function<QString(const QString& path)> sentence;
};

QString homeFile(const QString& name) { return QDir(TestEnvironment::home()).filePath(name); }

QString write(const QString& name, const QByteArray& bytes) {
  const QString path = homeFile(name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
  return path;
}

const QList<BadFile>& badFiles() {
  static const QList<BadFile> files = {
      {"missing", [] { return homeFile(QStringLiteral("typo.pdf")); },
       [](const QString& path) { return QStringLiteral("File not found: ") + path; }},
      {"mislabelled",
       [] {
         // A PNG picture saved under a PDF's name.
         return write(QStringLiteral("fake.pdf"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01", 24));
       },
       [](const QString&) {
         return QStringLiteral("Cannot open fake.pdf: it is not a PDF (it looks like a PNG image)");
       }},
      {"empty", [] { return write(QStringLiteral("empty.pdf"), QByteArray()); },
       [](const QString&) { return QStringLiteral("Cannot open empty.pdf: it is empty"); }},
  };
  return files;
}

// The window as the application composes it, with nothing open and dialogs that answer at once.
class OpenFailuresInWindowTest : public InWindowTest {
 protected:
  WindowParts parts() const override {
    return {.environment = {{"TARNWICK_REDUCE_MOTION", "1"}, {"TARNWICK_CLEAN_LAUNCH", std::nullopt}}};
  }
  void SetUp() override {
    LaunchRouter::shared().takePendingTargets();
    InWindowTest::SetUp();
    auto owned = std::make_unique<FakeFilePanels>();
    panels = owned.get();
    state->setFilePanels(std::move(owned));
    scene = std::make_unique<WindowScene>(*state);
  }
  void TearDown() override {
    scene.reset();
    InWindowTest::TearDown();
    LaunchRouter::shared().takePendingTargets();
  }

  // The toast the window shows now, if any.
  HotkeyToastView* toast() const {
    for (HotkeyToastView* view : root->findChildren<HotkeyToastView*>()) {
      if (view->isVisible() && !view->testAttribute(Qt::WA_WState_Hidden)) return view;
    }
    return nullptr;
  }

  // The sentence is on screen whole, as an error, over a window that takes clicks and opened nothing.
  void expectShown(const QString& sentence) {
    ASSERT_TRUE(waitUntil([&] { return toast() && toast()->event().message == sentence; }))
        << "on screen: " << (toast() ? toast()->event().message.toStdString() : std::string("nothing"));
    HotkeyToastView* shown = toast();
    EXPECT_EQ(shown->shownMessage(), sentence) << "readable whole, not cut";
    EXPECT_LE(shown->geometry().right(), root->width());
    EXPECT_TRUE(shown->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the window stays usable under it";
    EXPECT_EQ(state->statusStore->latestEvent()->message, sentence);
    EXPECT_EQ(state->statusStore->latestEvent()->level, StatusLevel::error);
    EXPECT_TRUE(state->documents->tabs().isEmpty());
    picture();
  }

  void picture() const {
    const QString screenshot = qEnvironmentVariable("TARNWICK_GALLERY_SCREENSHOT");
    if (screenshot.isEmpty()) return;
    QTest::qWait(300);
    const QString name = QString::fromStdString(testing::UnitTest::GetInstance()->current_test_info()->name());
    QString path = screenshot;
    path.replace(QStringLiteral(".png"), QStringLiteral("-%1-%2.png").arg(name, shotName));
    EXPECT_TRUE(window->screen()->grabWindow(window->winId()).save(path));
  }

  // Runs `way` for each bad file in a fresh window and checks what it shows.
  void forEachBadFile(const std::function<void(const QString& path)>& way) {
    for (const BadFile& file : badFiles()) {
      SCOPED_TRACE(file.name);
      TearDown();
      SetUp();
      shotName = QString::fromLatin1(file.name);
      const QString path = file.make();
      way(path);
      expectShown(file.sentence(path));
    }
  }

  FakeFilePanels* panels = nullptr;
  std::unique_ptr<WindowScene> scene;
  QString shotName;
};

}  // namespace

TEST_F(OpenFailuresInWindowTest, TheCommandLine) {
  forEachBadFile([&](const QString& path) {
    LaunchRouter::shared().enqueue(path);
    scene->contentShown();
  });
}

TEST_F(OpenFailuresInWindowTest, TheOmnibar) {
  forEachBadFile([&](const QString& path) {
    scene->contentShown();
    state->openOmnibar(QStringLiteral(":open ") + path);
    auto* omnibar = qobject_cast<OmnibarView*>(root->omnibar());
    ASSERT_TRUE(omnibar);
    QTest::keyClick(omnibar->field(), Qt::Key_Return);
    EXPECT_FALSE(state->ui->omnibarVisible());
  });
}

TEST_F(OpenFailuresInWindowTest, TheFileDialog) {
  forEachBadFile([&](const QString& path) {
    scene->contentShown();
    panels->toOpen = {path};
    QAction* open = menuEntry(QStringLiteral("Documents"), QStringLiteral("Open…"));
    ASSERT_TRUE(open);
    open->trigger();
    ASSERT_EQ(panels->openRequests.size(), 1);
  });
}

TEST_F(OpenFailuresInWindowTest, ADrop) {
  forEachBadFile([&](const QString& path) {
    scene->contentShown();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(root, &enter);
    QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(root, &drop);
    EXPECT_TRUE(drop.isAccepted());
  });
}

TEST_F(OpenFailuresInWindowTest, ATarnwickLink) {
  forEachBadFile([&](const QString& path) {
    scene->contentShown();
    AppDelegate delegate([this](const QString& url) { scene->openURL(url); }, clock);
    delegate.openURLs({QStringLiteral("tarnwick://open?path=") + QUrl::toPercentEncoding(path)});
    advance(1);
  });
}

TEST_F(OpenFailuresInWindowTest, TheWorkspaceRestore) {
  forEachBadFile([&](const QString& path) {
    const QJsonArray tabs{
        QJsonObject{{"source", path}, {"active", true}, {"page", 1}, {"zoom", 1}, {"scrollRatio", 0}}};
    state->database().setAppStateValue(QString::fromLatin1(WorkspaceCoordinator::tabsKey),
                                       QString::fromUtf8(QJsonDocument(tabs).toJson(QJsonDocument::Compact)));
    scene->contentShown();
    // The restore runs a quarter second after the window shows.
    advance(0.3);
    QCoreApplication::processEvents();
  });
}

TEST_F(OpenFailuresInWindowTest, TheRecentLibrary) {
  forEachBadFile([&](const QString& path) {
    scene->contentShown();
    ASSERT_TRUE(state->database().recordRecentDocument(QStringLiteral("Once read"), path, QStringLiteral("pdf")));
    // As at a start after it was read.
    state->documentController->loadLibrary(*state->documents, state->database());
    QMenu* documents = menus->menu(QStringLiteral("Documents"));
    ASSERT_TRUE(documents);
    QMenu* recent = nullptr;
    for (QAction* action : documents->actions()) {
      if (action->menu() && action->text() == QStringLiteral("Open Recent")) recent = action->menu();
    }
    ASSERT_TRUE(recent);
    emit recent->aboutToShow();
    ASSERT_FALSE(recent->actions().isEmpty());
    ASSERT_EQ(recent->actions().first()->text(), QStringLiteral("1. Once read"));
    recent->actions().first()->trigger();
  });
}

// Two files opened one after the other: the toast tells of the second as soon as it is being
// opened, and the first, slower to fail, never comes back over it (its words go to the history).
TEST_F(OpenFailuresInWindowTest, TwoOpensInARowAndTheToastIsOfTheSecond) {
  scene->contentShown();
  // As the command bar's "open" hands each path on, a turn of the event loop apart.
  const auto openTyped = [&](const QString& path) {
    QCoreApplication::processEvents();
    state->openTarget(path);
  };
  const QString missing = homeFile(QStringLiteral("typo.pdf"));
  // A Word document whose archive is cut short: read in the background, it fails a moment later.
  const QString damaged = write(QStringLiteral("report.docx"), QByteArray("PK\x03\x04 cut short", 15));

  openTyped(missing);
  ASSERT_TRUE(toast());
  EXPECT_EQ(toast()->event().message, "File not found: " + missing);
  openTyped(damaged);
  EXPECT_FALSE(toast() && toast()->event().message.startsWith("File not found"))
      << "the first file's failure is gone while the second is read";
  ASSERT_TRUE(waitUntil([&] { return toast() && toast()->event().message.contains("report.docx"); }))
      << "on screen: " << (toast() ? toast()->event().message.toStdString() : std::string("nothing"));
  const QString second = toast()->event().message;
  EXPECT_EQ(state->statusStore->current(), second);

  // The other way round: the slow one first, and the quick one after it is the one on screen.
  advance(10);
  QCoreApplication::processEvents();
  const QString other = write(QStringLiteral("notes.docx"), QByteArray("PK\x03\x04 cut short", 15));
  openTyped(other);
  openTyped(missing);
  // The slow failure may land before or after the quick one; either way the later open is on screen.
  const auto saidOfNotes = [&] {
    const auto events = state->statusStore->events();
    return std::any_of(events.cbegin(), events.cend(),
                       [](const StatusEvent& event) { return event.message.contains("notes.docx"); });
  };
  ASSERT_TRUE(waitUntil(saidOfNotes));
  ASSERT_TRUE(toast());
  EXPECT_EQ(toast()->event().message, "File not found: " + missing);
  EXPECT_EQ(state->statusStore->current(), "File not found: " + missing);
}

// A web link in a PDF on a desktop where no program opens web addresses: said where the reader
// looks, in words whose point the toast's line keeps, and the link is on the clipboard to paste.
TEST_F(OpenFailuresInWindowTest, ALinkNoProgramOpensIsSaidAndCopied) {
  const QString address = QStringLiteral("https://peps.python.org/pep-3107/");
  PdfFixtureWriter writer;
  PdfFixtureWriter::Page page;
  page.texts = {{40, 300, 12, QStringLiteral("PEP 3107")}};
  page.links = {{QRectF(40, 100, 120, 16), -1, 0, address}};
  writer.pages.append(page);
  const QString path = homeFile(QStringLiteral("links.pdf"));
  writer.write(path);
  scene->contentShown();
  open(path);
  auto* view = root->findChild<PdfView*>();
  ASSERT_TRUE(view);
  const auto clickLink = [&] {
    const QPointF point = view->convertFromPage(QPointF(100, 108), 0);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, point, view->viewport()->mapToGlobal(point), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(view->viewport(), &event);
    }
  };

  {
    DesktopUrlSpy desktop({QStringLiteral("https")}, false);
    clickLink();
    ASSERT_TRUE(waitUntil([&] { return toast() && toast()->event().level == StatusLevel::error; }));
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl(address)});
    EXPECT_EQ(toast()->event().message, "No program on this computer opens " + address + "; the link was copied");
    EXPECT_EQ(toast()->event().headline, "No program opened the link; it was copied");
    EXPECT_TRUE(toast()->shownMessage() == toast()->event().message ||
                toast()->shownMessage() == toast()->event().headline)
        << "whole, or its point whole, never cut: " << toast()->shownMessage().toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address);
    EXPECT_NE(state->statusStore->current(), "Sent to the desktop's browser: " + address);
  }
  QCoreApplication::processEvents();
  DesktopUrlSpy browser({QStringLiteral("https")});
  clickLink();
  ASSERT_TRUE(waitUntil([&] { return state->statusStore->current() == "Sent to the desktop's browser: " + address; }));
  EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(address)});
}

// The tabs of the last session come back as one action: the tab in front that could not be
// opened keeps its toast while the tabs behind it open after it.
TEST_F(OpenFailuresInWindowTest, ARestoredTabThatFailsKeepsItsToastWhileTheOthersOpen) {
  const QString missing = homeFile(QStringLiteral("typo.pdf"));
  PdfFixtureWriter writer;
  writer.pages.append(PdfFixtureWriter::Page{});
  const QString kept = homeFile(QStringLiteral("kept.pdf"));
  writer.write(kept);
  const QJsonArray tabs{
      QJsonObject{{"source", missing}, {"active", true}, {"page", 1}, {"zoom", 1}, {"scrollRatio", 0}},
      QJsonObject{{"source", kept}, {"active", false}, {"page", 1}, {"zoom", 1}, {"scrollRatio", 0}}};
  state->database().setAppStateValue(QString::fromLatin1(WorkspaceCoordinator::tabsKey),
                                     QString::fromUtf8(QJsonDocument(tabs).toJson(QJsonDocument::Compact)));
  scene->contentShown();
  advance(0.3);
  QCoreApplication::processEvents();
  ASSERT_TRUE(toast());
  EXPECT_EQ(toast()->event().message, "File not found: " + missing);
  // The tabs behind come a moment later, on a turn of their own.
  QCoreApplication::processEvents();
  advance(std::chrono::duration<double>(WorkspaceCoordinator::backgroundTabsDelay).count());
  ASSERT_TRUE(waitUntil([&] { return state->documents->tabs().size() == 1; }));
  ASSERT_TRUE(state->statusStore->hotkeyToast());
  EXPECT_EQ(state->statusStore->hotkeyToast()->message, "File not found: " + missing);
}
