#pragma once

#include "app/state/StatusStore.h"
#include "base/Clock.h"
#include "documents/DocumentViewport.h"
#include "documents/TabStudyFields.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentStore.h"
#include "persistence/Database.h"
#include "persistence/SettingsStore.h"
#include "platform/pdf/PdfDocument.h"
#include "quiz/QuizStore.h"
#include "support/PdfFixtureWriter.h"
#include "support/TestEnvironment.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// The quiz and progress stores, reduced to the fields a tab keeps.
class FakeStudyStores : public TabStudyStores {
 public:
  TabQuizFields quizFields() const override { return quiz; }
  void setQuizFields(const TabQuizFields& fields) override { quiz = fields; }
  TabProgressFields progressFields() const override { return progress; }
  void setProgressFields(const TabProgressFields& fields) override { progress = fields; }
  void startTrackingPage(int page, const QDateTime&) override { trackedPages.append(page); }

  TabQuizFields quiz;
  TabProgressFields progress;
  QList<int> trackedPages;
};

// A viewer that shows one driver's document at a set position and records what it is told.
class FakeViewport : public DocumentViewport {
 public:
  std::optional<ViewportPosition> currentPosition(const DocumentDriver& driver) const override {
    if (&driver != showing) return std::nullopt;
    return position;
  }
  bool showsPdfDocument(const PdfDocument* document) const override {
    return showing && document && showing->pdfDocument() == document;
  }
  void goToPage(int pageIndex) override {
    calls << QStringLiteral("page %1").arg(pageIndex);
    position.page = pageIndex + 1;
  }
  void setZoomScale(double zoom) override { calls << QStringLiteral("zoom %1").arg(zoom); }
  // A PDF's ratio spans the whole document, so it also picks the page.
  void setScrollRatio(double ratio) override {
    calls << QStringLiteral("scroll %1").arg(ratio);
    if (pageCount > 1) position.page = 1 + int(ratio * (pageCount - 1) + 0.5);
  }
  bool hasWebView() const override { return webView; }
  void restoreWebScrollRatio(double ratio, std::function<void(std::optional<double>)> completion) override {
    calls << QStringLiteral("web %1").arg(ratio);
    completion(webReady ? std::optional(ratio) : std::nullopt);
  }
  void revealWebAnchor(const QString& id, std::function<void(std::optional<bool>)> completion) override {
    calls << QStringLiteral("anchor ") + id;
    completion(webReady ? std::optional(!id.startsWith(QLatin1String("missing"))) : std::nullopt);
  }

  const DocumentDriver* showing = nullptr;
  ViewportPosition position;
  // The shown document's pages, for the ratio's page; 0 leaves the page to goToPage alone.
  int pageCount = 0;
  bool webView = false;
  bool webReady = false;
  QStringList calls;
};

// Opens documents through a controller whose runtime reaches every store of the fixture, a
// database, a viewer that can be told what it shows, and a document folder of its own.
class DocumentControllerFixture : public ::testing::Test {
 protected:
  DocumentControllerFixture() { settings.setDocumentStorageDirectory(storage()); }

  DocumentRuntime runtime() {
    DocumentRuntime runtime;
    runtime.documents = &documents;
    runtime.quiz = &quiz;
    runtime.status = &status;
    runtime.settings = &settings;
    runtime.database = {&database, &fixtureAlive};
    runtime.study = {&study, &fixtureAlive};
    runtime.viewport = {&viewport, &fixtureAlive};
    runtime.saveWorkspaceTabs = [this] { ++workspaceSaves; };
    runtime.refreshViewportStatus = [this] { ++viewportRefreshes; };
    runtime.hydrateHeatmapFromStoreIfNeeded = [this](const QString& id) { hydratedIds << id; };
    return runtime;
  }

  void open(const QString& target) { QCoro::waitFor(controller.open(target, runtime())); }
  // Long enough for any toast on show to have been read and gone.
  void letToastsEnd() { statusClock.advance(std::chrono::seconds(30)); }

  static QString path(const QString& name) { return QDir(TestEnvironment::home()).filePath(name); }
  // Where downloaded and created documents go.
  static QString storage() { return path("Stored"); }
  static QStringList storedFiles() { return QDir(storage()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

  static QString writePdf(const QString& name, int pageCount) {
    PdfFixtureWriter writer;
    for (int i = 0; i < pageCount; ++i) {
      PdfFixtureWriter::Page page{300, 400};
      page.texts = {{40, 360, 12, QStringLiteral("Page %1").arg(i + 1)}};
      writer.pages.append(page);
    }
    writer.write(path(name));
    return path(name);
  }

  static QString writeFile(const QString& name, const QByteArray& content) {
    QFile file(path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path(name);
  }

  // An editing session over the file with its text changed, so it holds unsaved edits.
  static std::shared_ptr<DocumentEditingSession> editsInProgress(const QString& file) {
    Result<std::shared_ptr<DocumentEditingSession>> session =
        DocumentEditingSession::open(QUrl::fromLocalFile(file), DocumentEditingSession::Kind::markdown);
    EXPECT_TRUE(session) << (session ? "" : session.error().message.toStdString());
    if (!session) return nullptr;
    (*session)->setText((*session)->text() + QStringLiteral("edited\n"));
    return *session;
  }

  QStringList tabTitles() const {
    QStringList titles;
    for (const DocumentTabState& tab : documents.tabs()) titles << tab.title;
    return titles;
  }
  QString activeTitle() const { return documents.activeTab() ? documents.activeTab()->title : QString(); }

  // The anchor of the parts that are not QObjects; the fixture outlives every runtime it makes.
  QObject fixtureAlive;
  Database database{QDir(TestEnvironment::dataHome()).filePath("test.sqlite")};
  // Toasts end only when a test lets their time pass: a failure on show holds its place.
  ManualClock statusClock;
  StatusStore status{statusClock};
  SettingsStore settings;
  DocumentStore documents;
  QuizStore quiz;
  DocumentController controller;
  FakeStudyStores study;
  FakeViewport viewport;
  int workspaceSaves = 0;
  int viewportRefreshes = 0;
  QStringList hydratedIds;
};
