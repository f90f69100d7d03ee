#pragma once

#include "documents/DocumentDriver.h"
#include "progress/HeatmapStore.h"
#include "progress/ProgressController.h"
#include "progress/ProgressRuntime.h"
#include "progress/ProgressStore.h"
#include "support/ManualClockFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QList>

#include <memory>

// A document of a given number of pages and nothing else.
class PagedDriver : public DocumentDriver {
 public:
  PagedDriver(int pages, QString title) : pages_(pages), title_(std::move(title)) {}
  QString title() const override { return title_; }
  int pageCount() const override { return pages_; }
  QString text(int, int) const override { return {}; }
  QString readableText(int, int) const override { return {}; }
  QList<Section> outlineSections() const override { return {}; }
  QString docType() const override { return QStringLiteral("pdf"); }

 private:
  int pages_;
  QString title_;
};

// A controller and store on the manual clock, with a viewer page the test sets and the
// flashcard extractions the steps asked for.
class ProgressTest : public ManualClockTest {
 protected:
  // File work still running belongs to this test's folders, which go when it ends.
  void TearDown() override {
    HeatmapStore::shared().executor().waitForDone();
    controller.waitForCommentFiles();
    ManualClockTest::TearDown();
  }

  ProgressRuntime runtime() {
    ProgressRuntime runtime;
    runtime.progress = &progress;
    runtime.database = {};
    runtime.driver = driver;
    runtime.autoFlashcardsEnabled = autoFlashcards;
    runtime.activityLogPath = QDir::home().filePath(QStringLiteral(".local/share/activity/events.jsonl"));
    runtime.currentPage = [this] { return viewerPage; };
    runtime.currentDocumentId = [this] { return documentId; };
    runtime.runAutomaticFlashcardExtraction = [this](int pageIndex) { extractedPages << pageIndex; };
    return runtime;
  }
  // Moves the viewer to a page and runs the page-change step, as a new page label does.
  void turnTo(int page) {
    viewerPage = page;
    controller.updateReadingProgressForPageChange(runtime());
  }
  void snapshot() { controller.snapshotCurrentPageTime(runtime()); }
  // Lets queued work on the main thread run.
  static void settle() { QCoreApplication::processEvents(); }

  ProgressController controller{clock};
  ProgressStore progress;
  DocumentDriverPtr driver = std::make_shared<PagedDriver>(10, QStringLiteral("Field Notes"));
  std::optional<int> viewerPage;
  QString documentId = QString(64, u'a');
  bool autoFlashcards = false;
  QList<int> extractedPages;
};
