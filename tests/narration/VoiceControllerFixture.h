/*
 * Connects a VoiceController to real stores, a narrator with a faked speech service, and a viewer
 * made of plain fields. Snapshots published by the narrator are both recorded and applied to the
 * store, so tests can check the final state as well as the states passed through. A test usually
 * opens pages, calls the controller, then pumps: runUntil turns only the event loop, settle also
 * moves the clock, and narrateUntil pulls audio as well.
 */
#pragma once

#include "LocalSpeechFake.h"
#include "NarratorFixture.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "documents/tabs/DocumentStore.h"
#include "narration/VoiceController.h"
#include "narration/VoiceStore.h"
#include "persistence/Database.h"
#include "persistence/SettingsStore.h"
#include "support/ScopedEnvironment.h"

#include <QMap>

// Pages whose text is given by number (1-based); pages not listed are blank.
class ScriptedPages final : public DocumentDriver {
 public:
  explicit ScriptedPages(QMap<int, QString> texts, int count = 10) : texts_(std::move(texts)), count_(count) {}
  QString title() const override { return "Pages"; }
  int pageCount() const override { return count_; }
  QString text(int from, int to) const override { return readableText(from, to); }
  // Here from and to are 0-based while the texts are keyed from 1: readableText(1, 1) gives the
  // text of page 2. A span of several pages gives an empty string, so pages have to be read one at
  // a time.
  QString readableText(int from, int to) const override {
    ++reads;
    return from == to ? texts_.value(from + 1) : QString();
  }
  QList<Section> outlineSections() const override { return {}; }
  QString docType() const override { return "txt"; }
  mutable int reads = 0;

 private:
  QMap<int, QString> texts_;
  int count_;
};

class VoiceControllerTest : public NarratorTest {
 protected:
  VoiceControllerTest() {
    // A key left in the machine's environment would count like a stored one and could turn an
    // ElevenLabs setting away from its expected fallback to Kokoro.
    environment.unset("ELEVENLABS_API_KEY");
    auto fake = std::make_unique<LocalSpeechFake>(clock);
    // The narrator takes ownership of the fake; this pointer only looks at it and is valid while
    // the narrator keeps that service.
    speech = fake.get();
    narrator->setLocalSpeechService(std::move(fake));
    narrator->onUpdate = [this](const VoicePlaybackSnapshot& snapshot) {
      published.append(snapshot);
      store.applySnapshot(snapshot);
    };
    runtime.documents = &documents;
    runtime.voiceStore = &store;
    runtime.voice = narrator.get();
    runtime.settings = &settings;
    runtime.status = &status;
    runtime.resolvedElevenLabsAPIKey = [this] {
      ++keyReads;
      return QStringLiteral("runtime-key");
    };
    runtime.pushAgentStatus = [this](const QString& message, const std::optional<QString>& detail) {
      status.post(message, detail);
    };
    runtime.prepareAudioOutput = [this] { ++audioOutputPreparations; };
    runtime.viewport.currentPageNumber = [this] { return viewer.page; };
    runtime.viewport.goToPage = [this](int pageIndex) { viewer.shownPages.append(pageIndex); };
    runtime.viewport.selectedText = [this] { return viewer.selection.trimmed(); };
    runtime.viewport.selectionPageNumber = [this] { return viewer.selectionPage; };
    runtime.viewport.webView = [this] { return viewer.web; };
    runtime.ui = &ui;
    runtime.database = {&database, &databaseAnchor};
  }
  // The narrator goes first: a late publish must not reach the stores below.
  ~VoiceControllerTest() override { narrator.reset(); }

  // Runs the event loop, without the clock, until `done` or a bounded number of turns.
  template <typename Done>
  void runUntil(Done done) {
    for (int i = 0; i < 50 && !done(); ++i) QCoreApplication::processEvents();
    ASSERT_TRUE(done());
  }

  // Runs the clock until no narration task is registered.
  void settle() {
    // At least two rounds run even with no task registered, and 400 rounds of 0.12 cover 48
    // seconds of clock time.
    for (int i = 0; i < 400 && (i < 2 || narrator->narrationTaskKey()); ++i) {
      advance(0.12);
      QCoreApplication::processEvents();
    }
    EXPECT_EQ(narrator->narrationTaskKey(), std::nullopt);
  }

  QStringList spokenTexts() const {
    QStringList texts;
    for (const LocalSpeechFake::Call& call : speech->calls) texts.append(call.text);
    return texts;
  }

  bool publishedTitle(const QString& title, qsizetype from) const {
    return std::any_of(published.begin() + from, published.end(),
                       [&](const VoicePlaybackSnapshot& snapshot) { return snapshot.title == title; });
  }

  // Opens the pages as the document "/papers/a.txt", viewed on `page`.
  void open(std::shared_ptr<ScriptedPages> pages, std::optional<int> page = 1) {
    documents.setCurrentDocumentSource("/papers/a.txt");
    documents.setDriver(std::move(pages));
    viewer.page = page;
  }

  // Runs clock, audio and events together until `done` or about a minute of narration.
  template <typename Done>
  bool narrateUntil(Done done) {
    for (int i = 0; i < 1500 && !done(); ++i) {
      advance(0.04);
      // Pulls 1/25 second of frames, the same 0.04 seconds the clock just moved, so that playback
      // and clock stay in step.
      output->pull(AudioOutput::sampleRate / 25);
      QCoreApplication::processEvents();
    }
    return done();
  }

  // What the viewer shows, as the runtime's viewport reads it.
  struct FakeViewer {
    std::optional<int> page;
    QString selection;
    std::optional<int> selectionPage;
    WebViewSurface* web = nullptr;
    QList<int> shownPages;  // 0-based, as asked
  };

  ScopedEnvironment environment;
  FakeViewer viewer;
  Database database{TestEnvironment::dataHome() + QStringLiteral("/voice-test.sqlite"), {}, clock};
  QObject databaseAnchor;
  UIStore ui;
  LocalSpeechFake* speech = nullptr;
  SettingsStore settings;
  DocumentStore documents;
  StatusStore status{clock};
  VoiceStore store;
  VoiceController controller;
  // Points at members above; they are destroyed after it, as members go in reverse order.
  VoiceRuntime runtime;
  int keyReads = 0;
  int audioOutputPreparations = 0;
};
