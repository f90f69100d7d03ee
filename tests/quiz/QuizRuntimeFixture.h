#pragma once

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "documents/tabs/DocumentStore.h"
#include "live/LiveModeStore.h"
#include "persistence/Database.h"
#include "persistence/SettingsStore.h"
#include "progress/ProgressStore.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/QuizController.h"
#include "quiz/engine/QuizRuntime.h"
#include "quiz/records/QuizQuestionFingerprint.h"
#include "support/ManualClockFixture.h"
#include "support/TestEnvironment.h"
#include "support/TextPagesDriver.h"
#include "workspaces/records/WorkspaceStore.h"

#include <QDir>
#include <QList>
#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>

#include <memory>
#include <optional>

// The stores a quiz operation works on, a database of its own on the manual clock, and a viewer
// that records where it was sent. The open document's id is "doc-1" unless a test says otherwise.
class QuizRuntimeTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    database = std::make_unique<Database>(QDir(TestEnvironment::dataHome()).filePath(QStringLiteral("quiz.sqlite")),
                                          FailureReporter{}, clock);
  }

  QuizRuntime runtime() {
    QuizRuntime runtime;
    runtime.documents = &documents;
    runtime.quiz = &quiz;
    runtime.ui = &ui;
    runtime.progress = &progress;
    runtime.status = &status;
    runtime.settings = &settings;
    runtime.liveMode = &liveMode;
    runtime.workspace = &workspace;
    runtime.database = {database.get(), &anchor};
    runtime.viewport.currentPageNumber = [this] { return viewerPage; };
    runtime.viewport.goToPage = [this](int page) { shownPages << page; };
    runtime.viewport.scrollToCodeLine = [this](int line) { scrolledLines << line; };
    return runtime;
  }

  // Opens a document of these page texts from `source`, filed under `documentId`.
  void openDocument(const QStringList& pages, const QString& source = QStringLiteral("/books/biology.pdf"),
                    const QString& documentId = QStringLiteral("doc-1")) {
    documents.setStableDocumentId(source, documentId);
    documents.setCurrentDocumentSource(source);
    documents.setDriver(std::make_shared<TextPagesDriver>(pages, QStringLiteral("Biology"), QStringLiteral("pdf")));
  }

  // Banks the question for the open document and records attempts of it, oldest first: an index
  // answers with that option, none skips. Each attempt is a second after the one before unless
  // `sameInstant`.
  void recordAttempts(const QuizQuestionState& question, const QList<std::optional<int>>& choices,
                      bool sameInstant = false) {
    const QString documentId = documents.currentDocumentId();
    ASSERT_EQ(database->upsertBankedQuizQuestions({question}, documentId, QString()), 1);
    for (const std::optional<int>& choice : choices) {
      if (!sameInstant) clock.advance(std::chrono::seconds(1));
      ASSERT_TRUE(database->recordQuizQuestionAttempt(std::nullopt, choice, choice == question.correctIndex,
                                                      !choice.has_value(), documentId,
                                                      quizQuestionFingerprint(question)));
    }
  }

  // How many events the status history gained since `before`.
  qsizetype eventsSince(qsizetype before) const { return status.events().size() - before; }

  QObject anchor;
  DocumentStore documents;
  QuizStore quiz{clock};
  UIStore ui;
  ProgressStore progress;
  StatusStore status{clock};
  SettingsStore settings;
  LiveModeStore liveMode;
  WorkspaceStore workspace;
  std::unique_ptr<Database> database;
  std::optional<int> viewerPage;
  QList<int> shownPages;
  QList<int> scrolledLines;
};

// A question with four options, the first one right.
inline QuizQuestionState quizTestQuestion(const QString& prompt, std::optional<int> selectedIndex = std::nullopt) {
  QuizQuestionState question;
  question.id = prompt;
  question.prompt = prompt;
  question.options = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
  question.correctIndex = 0;
  question.selectedIndex = selectedIndex;
  return question;
}
