/*
 * Handles the session commands beside recording itself: showing or copying a session's folder,
 * picking a recording to import, and saving or suggesting the intent. A suggestion goes from
 * suggestSessionIntent through insights_ and comes back to applySuggestedIntent, which puts it in
 * store_ and calls saveIntent. store_ holds the intent in memory, and saveIntent decides which
 * session folder it is written to.
 */
#include "ai/AgentClient.h"
#include "app/state/StatusStore.h"
#include "base/Graphemes.h"
#include "documents/tabs/DocumentStore.h"
#include "documents/tabs/FilePanels.h"
#include "live/LiveModeController.h"
#include "live/LiveModeStore.h"
#include "live/records/LiveSessionStore.h"
#include "persistence/SettingsStore.h"
#include "platform/desktop/FileManager.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

namespace {
constexpr int contextTranscriptCharacters = 1800;
constexpr qsizetype contextSuggestionCount = 5;
}  // namespace

// The controller's own session wins over the first of the saved ones. The report is made here, so
// callers simply return on nullopt.
std::optional<QUrl> LiveModeController::commandSessionFolder() {
  if (sessionStore_) return sessionStore_->folder();
  const QList<QUrl> saved = LiveSessionStore::sessionFolders();
  if (!saved.isEmpty()) return saved.first();
  report(QStringLiteral("No Live Mode sessions yet"));
  return std::nullopt;
}

void LiveModeController::revealSessionsFolder() {
  if (const auto folder = commandSessionFolder()) FileManager::reveal(folder->toLocalFile());
}

void LiveModeController::copySessionFolderPath() {
  const auto folder = commandSessionFolder();
  if (!folder) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(folder->toLocalFile());
  report(QStringLiteral("Live session folder path copied"));
}

QCoro::Task<> LiveModeController::pickRecordingToImport() {
  FilePanels* panels = filePanels_ ? filePanels_() : nullptr;
  if (!panels) co_return;
  // The file panel may stay open longer than the controller lives, so the pointer is taken before
  // the wait and tested before importRecording touches any member.
  QPointer<LiveModeController> self(this);
  auto choosing = panels->chooseOneFile(OneFilePanelRequest{
      .message = QStringLiteral("Choose a recording to transcribe and ground against the open document"),
      .prompt = QStringLiteral("Transcribe"),
      .mimeTypePrefix = QStringLiteral("audio/"),
  });
  const std::optional<QString> chosen = co_await choosing;
  if (!self || !chosen || chosen->isEmpty()) co_return;
  importRecording(QUrl::fromLocalFile(*chosen));
}

void LiveModeController::saveIntent() {
  if (!store_) return;
  // A running session is the one being named, even while an older one is reviewed beside it.
  const bool running = activeSessionID_.has_value() || isFileSession_;
  const auto& reviewed = store_->replaySession();
  // A reviewed session is written only when nothing runs. With neither a review nor a session
  // store the intent stays in store_ alone, which is why runImport calls this again once its
  // folder exists.
  if (reviewed && !running) {
    (void)LiveSessionStore::writeIntent(store_->sessionDescription(), store_->sessionGoals(), reviewed->folder);
  } else if (sessionStore_) {
    (void)sessionStore_->updateIntent(store_->sessionDescription(), store_->sessionGoals());
  }
}

void LiveModeController::suggestSessionIntent() {
  if (!store_) return;
  QString transcript = store_->liveTranscript();
  // In a replay the text comes from the saved segments, joined by spaces, instead of from the live
  // transcript.
  if (store_->phase() == LiveModeStore::Phase::replay && store_->replaySession()) {
    QStringList texts;
    for (const LiveTranscriptSegment& segment : store_->replaySession()->segments) texts << segment.text();
    transcript = texts.join(QLatin1Char(' '));
  }
  QPointer<LiveModeController> self(this);
  insights_.refreshIntent(store_->sessionDescription(), store_->sessionGoals(), transcript, intentContext(transcript),
                          [self](const QString& description, const QStringList& goals) {
                            if (self) self->applySuggestedIntent(description, goals);
                          });
}

QString LiveModeController::intentContext(const QString& transcript) const {
  const DocumentDriverPtr driver = documents_ ? documents_->driver() : DocumentDriverPtr{};
  const QString title = driver ? driver->title() : QStringLiteral("Current document");
  const QString source = documents_ ? documents_->currentDocumentSource() : QString();
  const QString sourceLine = source.isEmpty() ? QString() : QStringLiteral("\nSource: ") + source;
  const QString transcriptPart =
      transcript.trimmed().isEmpty()
          ? QStringLiteral("Transcript: none yet")
          : QStringLiteral("Transcript excerpt:\n") + graphemeSuffix(transcript, contextTranscriptCharacters);
  QStringList lines;
  if (store_) {
    const QList<LiveSourceSuggestion>& suggestions = store_->suggestions();
    // Takes the last five suggestions in their own order: with 8 of them i runs from 3 to 7, and
    // with 3 the max keeps the start at 0.
    for (qsizetype i = std::max<qsizetype>(0, suggestions.size() - contextSuggestionCount); i < suggestions.size();
         ++i) {
      // Page index 0 is shown as "p.1". The snippet is filled in last, so a "%1" inside it is not
      // taken for a placeholder.
      lines << QStringLiteral("p.%1: %2").arg(suggestions[i].pageIndex + 1).arg(suggestions[i].snippet);
    }
  }
  const QString retrieved = lines.isEmpty() ? QStringLiteral("none yet") : lines.join(QLatin1Char('\n'));
  return QStringLiteral("Document: ") + title + sourceLine + QLatin1Char('\n') + transcriptPart +
         QStringLiteral("\n\nRetrieved context:\n") + retrieved;
}

// The reply comes on a later turn, so store_ is tested again. Both values must be set before
// saveIntent, which reads them back from the store.
void LiveModeController::applySuggestedIntent(const QString& description, const QStringList& goals) {
  if (!store_) return;
  store_->setSessionDescription(description);
  store_->setSessionGoals(goals);
  saveIntent();
}

// The provider name is matched trimmed and in lower case, so " Claude " counts as "claude". A
// blank model setting gives way to that provider's default, the local provider ignores the model
// settings, and an unknown provider takes the last line.
QString LiveModeController::insightsModel(const SettingsStore* settings) {
  if (!settings) return QStringLiteral("gemini-3.6-flash");
  const QString provider = settings->modelProvider().trimmed().toLower();
  const auto chosen = [](const QString& value, const QString& fallback) {
    const QString trimmed = value.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
  };
  if (provider == QLatin1String("claude"))
    return chosen(settings->liveInsightsModel(), QStringLiteral("claude-sonnet-4-6"));
  if (provider == QLatin1String("local")) return AgentClient::onDeviceModel;
  if (provider == QLatin1String("openai")) return chosen(settings->openAIModel(), QStringLiteral("gpt-5-mini"));
  return chosen(settings->geminiModel(), QStringLiteral("gemini-3.6-flash"));
}
