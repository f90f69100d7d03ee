#pragma once

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "assistant/AgentRuntime.h"
#include "assistant/AgentStore.h"
#include "documents/WebTextDriver.h"
#include "documents/tabs/DocumentStore.h"
#include "progress/ProgressStore.h"
#include "support/ManualClockFixture.h"
#include "support/Waiting.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

// An open document of given pages and outline in a real document store with its index built, and
// a viewer the test plays: its page, selection, layout text and which passages it can find.
class AgentDocumentTest : public ManualClockTest {
 protected:
  // Shows the pages as the open document and waits until they are indexed.
  void open(const QStringList& pages, const QList<Section>& outline = {}, const QString& title = "Cells") {
    QSignalSpy indexed(&documents, &DocumentStore::indexingFinished);
    documents.setCurrentDocumentSource(QStringLiteral("/home/reader/") + title + QStringLiteral(".txt"));
    documents.setDriver(std::make_shared<WebTextDriver>(
        WebTextDriver::Contents{.title = title, .docType = "txt", .pages = pages, .sections = outline}));
    ASSERT_TRUE(waitUntil([&] { return !indexed.isEmpty(); }));
    // The outline as the store publishes it once the document is read.
    documents.setDocumentSections(outline);
  }

  AgentRuntime runtime() {
    AgentRuntime runtime;
    runtime.documents = &documents;
    runtime.ui = &ui;
    runtime.agent = &agent;
    runtime.progress = &progress;
    runtime.status = &status;
    runtime.viewport.currentPageNumber = [this] { return currentPage; };
    runtime.viewport.selectedText = [this] { return selection; };
    runtime.viewport.layoutText = [this] { return layout; };
    runtime.viewport.highlightTerms = [this](const QStringList& terms, bool reveal) {
      highlightCalls.append(terms);
      revealed = reveal;
      QList<std::pair<QString, int>> counts;
      for (const QString& term : terms) counts.append({term, findable(term) ? 1 : 0});
      return counts;
    };
    runtime.getReadingProgress = [] { return QStringLiteral(R"({"currentPage":4})"); };
    runtime.getPagesSinceLastAgentCall = [] { return QStringLiteral(R"({"pagesSinceLastAgentCall":[2]})"); };
    return runtime;
  }

  DocumentStore documents;
  UIStore ui;
  AgentStore agent;
  ProgressStore progress;
  StatusStore status{clock};

  std::optional<int> currentPage;
  QString selection;
  QString layout;
  // Which passages the viewer finds in the document; every one by default.
  std::function<bool(const QString&)> findable = [](const QString&) { return true; };
  QList<QStringList> highlightCalls;
  bool revealed = true;
};
