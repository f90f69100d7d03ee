#pragma once

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "documents/DocumentDriver.h"
#include "flashcards/FlashcardController.h"
#include "flashcards/FlashcardStore.h"
#include "persistence/Database.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ServiceEndpoint.h"
#include "support/FakeHttpServer.h"
#include "support/ManualClockFixture.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"
#include "support/TextPagesDriver.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>

// A controller with its stores and a database on the manual clock; Gemini is the fake server.
class FlashcardTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    env.set(ServiceEndpoint::environmentName(Service::gemini), server.baseUrl().toString());
    db = std::make_unique<Database>(QDir(TestEnvironment::dataHome()).filePath(QStringLiteral("cards.sqlite")),
                                    FailureReporter{}, clock);
  }

  // The open document as the runtime's functions report it, read when they are called.
  FlashcardRuntime runtime() {
    FlashcardRuntime runtime;
    runtime.flashcards = &store;
    runtime.ui = &ui;
    runtime.status = &status;
    runtime.database = {db.get(), &anchor};
    runtime.http = &http;
    runtime.resolvedAPIKey = [this] { return apiKey; };
    runtime.geminiModel = [this] { return model; };
    runtime.currentDocumentId = [this] { return docId; };
    runtime.currentDocumentTitle = [this] { return driver ? driver->title() : QString(); };
    runtime.currentDocumentSource = [this] { return docSource; };
    runtime.documentDriver = [this] { return driver; };
    return runtime;
  }

  void openDocument(const QString& id, const QStringList& pages, const QString& title = QStringLiteral("Biology")) {
    docId = id;
    docSource = "/books/" + id + ".pdf";
    driver = std::make_shared<TextPagesDriver>(pages, title, QStringLiteral("pdf"));
  }

  // The page left, with the extraction awaited to its end.
  void pageRead(int pageIndex) { QCoro::waitFor(controller.onPageRead(pageIndex, runtime())); }

  // A generateContent reply whose first candidate's parts carry these texts.
  static QByteArray geminiReply(const QStringList& texts) {
    QJsonArray parts;
    for (const QString& text : texts) parts.append(QJsonObject{{"text", text}});
    const QJsonObject candidate{{"content", QJsonObject{{"parts", parts}}}};
    return QJsonDocument(QJsonObject{{"candidates", QJsonArray{candidate}}}).toJson(QJsonDocument::Compact);
  }
  void replyWithCards(const QString& cardsJson) { server.enqueue(ScriptedReply::json(200, geminiReply({cardsJson}))); }

  // A stored card, created `createdOffset` seconds from now and due `dueOffset` seconds from now.
  Flashcard storeCard(const QString& id, const QString& doc, double createdOffset = -60, double dueOffset = -60,
                      int pageIndex = 0) {
    const QDateTime now = clock.wallNow();
    const Flashcard card{id,
                         doc,
                         "Title of " + doc,
                         "/books/" + doc + ".pdf",
                         pageIndex,
                         "Front " + id,
                         "Back " + id,
                         now.addMSecs(qint64(createdOffset * 1000)),
                         now.addMSecs(qint64(dueOffset * 1000)),
                         2.5,
                         1,
                         0};
    EXPECT_TRUE(db->insertFlashcard(card));
    return card;
  }

  static QStringList ids(const QList<Flashcard>& cards) {
    QStringList result;
    for (const Flashcard& card : cards) result << card.id;
    return result;
  }

  FakeHttpServer server;
  // After the server, so it goes first: the server would otherwise wait out its kept-alive connection.
  HttpClient http{&clock};
  ScopedEnvironment env;
  std::unique_ptr<Database> db;
  QObject anchor;
  FlashcardStore store;
  UIStore ui;
  StatusStore status{clock};
  FlashcardController controller{clock};

  QString docId;
  QString docSource;
  DocumentDriverPtr driver;
  QString apiKey = QStringLiteral("g-key");
  QString model = QStringLiteral("gemini-test");
};
