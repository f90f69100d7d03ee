#include "narration/VoiceController.h"

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "base/LogLine.h"
#include "documents/tabs/DocumentStore.h"
#include "documents/text/PageRange.h"
#include "narration/VoiceStore.h"
#include "persistence/Database.h"
#include "persistence/SettingsStore.h"
#include "platform/StandardFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QUuid>

#include <algorithm>
#include <cstdio>

namespace {

// How many saved narrations the history reloads for the audio list and after a deletion.
constexpr int historyReloadLimit = 200;
constexpr int audioListLimit = 500;
constexpr int clearAudioLimit = 1000;

QString documentId(const VoiceRuntime& runtime) {
  return runtime.documents ? runtime.documents->currentDocumentId() : QString();
}

bool isLowerHex(const QString& text) {
  return !text.isEmpty() && std::all_of(text.begin(), text.end(),
                                        [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

}  // namespace

std::optional<PersistedVoiceSession> VoiceController::savedSession(int page, const VoiceRuntime& runtime) const {
  const QString id = documentId(runtime);
  if (id.trimmed().isEmpty() || !runtime.database || !runtime.settings) return std::nullopt;
  return runtime.database->savedVoiceSession(id, page, narrationEngine(*runtime.settings),
                                             narrationVoiceName(*runtime.settings));
}

void VoiceController::loadSavedSession(const PersistedVoiceSession& session, const VoiceRuntime& runtime, bool replay) {
  if (!runtime.voiceStore || !runtime.voice) return;
  const DocumentDriverPtr driver = openDriver(runtime);
  const int total = driver ? driver->pageCount() : std::max(session.pageStart, session.pageEnd);
  const int pages = std::max(total, 1);
  const int start = std::clamp(session.pageStart, 1, pages);
  const int end = std::clamp(session.pageEnd, 1, pages);
  const QString label = rangeLabel(start, end);

  const QString folder = session.audioPath.value_or(QString());
  if (!folder.trimmed().isEmpty()) {
    if (replay) runtime.prepareAudioOutput();
    const bool loaded =
        runtime.voice->loadSavedNarration(QDir(folder).absolutePath(), QStringLiteral("Voice · ") + label,
                                          savedNarrationDescription(session.provider, session.voiceName), start, end,
                                          std::nullopt, runtime.voiceStore->rate(), replay);
    if (loaded) {
      report(runtime, (replay ? QStringLiteral("Voice replay · ") : QStringLiteral("Voice loaded · ")) + label);
      return;
    }
  }
  if (!driver) {
    report(runtime, QStringLiteral("Open a document first"));
    return;
  }
  startPageGeneration(driver, start, end, label, runtime);
  report(runtime, QStringLiteral("Voice replay · ") + label);
}

void VoiceController::replaySelection(const VoiceRuntime& runtime) {
  std::optional<SelectionVoiceTarget> target = viewerSelectionTarget(runtime);
  if (!target) target = storedSelectionTarget(runtime);
  const std::optional<QString> folder = target ? selectionAudioFolder(target->id) : std::nullopt;
  if (folder && runtime.voice && runtime.voiceStore && runtime.settings) {
    runtime.prepareAudioOutput();
    // Only audio made for this very text with this engine and voice carries the target's id.
    if (runtime.voice->loadSavedNarration(*folder, QStringLiteral("Voice · Selection"),
                                          engineDescription(*runtime.settings), target->page, target->page, target->id,
                                          runtime.voiceStore->rate(), true)) {
      report(runtime, QStringLiteral("Voice selection replay"));
      return;
    }
  }
  report(runtime, QStringLiteral("No voice audio for selection"));
  refreshVoicePanelTarget(runtime);
}

std::optional<PersistedVoiceSession> VoiceController::adjacentSession(int fromPage, int direction,
                                                                      const VoiceRuntime& runtime) {
  const QString id = documentId(runtime);
  if (id.trimmed().isEmpty() || !runtime.voiceStore || !runtime.settings) return std::nullopt;
  const QString engine = narrationEngine(*runtime.settings);
  const QString voiceName = narrationVoiceName(*runtime.settings);
  const auto candidates = [&] {
    QMap<int, PersistedVoiceSession> byPage;
    for (const PersistedVoiceSession& row : runtime.voiceStore->historyRows()) {
      if (row.docId != id || row.pageStart != row.pageEnd || row.provider != engine || row.voiceName != voiceName ||
          row.audioPath.value_or(QString()).trimmed().isEmpty())
        continue;
      const auto kept = byPage.find(row.pageStart);
      if (kept == byPage.end() || row.createdAt > kept->createdAt) byPage.insert(row.pageStart, row);
    }
    return byPage;
  };
  QMap<int, PersistedVoiceSession> byPage = candidates();
  if (byPage.isEmpty() && runtime.database) {
    runtime.voiceStore->setHistoryRows(runtime.database->recentVoiceSessions(VoiceStore::historyLimit));
    byPage = candidates();
  }
  if (byPage.isEmpty()) return std::nullopt;
  if (direction < 0) {
    const auto above = byPage.lowerBound(fromPage);
    if (above == byPage.begin()) return std::nullopt;
    return *std::prev(above);
  }
  const auto after = byPage.upperBound(fromPage);
  if (after == byPage.end()) return std::nullopt;
  return *after;
}

void VoiceController::loadAdjacentSession(int direction, const VoiceRuntime& runtime) {
  if (!openDriver(runtime) || !runtime.voiceStore) {
    report(runtime, QStringLiteral("Open a document first"));
    return;
  }
  const std::optional<PersistedVoiceSession> session = adjacentSession(viewedPage(runtime), direction, runtime);
  if (!session) {
    report(runtime, direction < 0 ? QStringLiteral("No previous voice audio") : QStringLiteral("No next voice audio"));
    return;
  }
  const int page = std::clamp(session->pageStart, 1, pageCount(runtime));
  if (runtime.viewport.goToPage) runtime.viewport.goToPage(page - 1);
  runtime.voiceStore->setCurrentPage(page);
  loadSavedSession(*session, runtime, false);
  report(runtime, QStringLiteral("Voice loaded · p.%1").arg(page));
}

QList<PersistedVoiceSession> VoiceController::voiceSessions(const QString& documentId, int limit,
                                                            const VoiceRuntime& runtime) const {
  if (runtime.database) {
    QList<PersistedVoiceSession> rows = runtime.database->voiceSessions(documentId, limit);
    if (!rows.isEmpty()) return rows;
  }
  QList<PersistedVoiceSession> rows;
  if (!runtime.voiceStore) return rows;
  const int most = std::max(limit, 1);
  for (const PersistedVoiceSession& row : runtime.voiceStore->historyRows()) {
    if (rows.size() >= most) break;
    if (row.docId == documentId) rows.append(row);
  }
  return rows;
}

void VoiceController::openAudioPanel(const VoiceRuntime& runtime) {
  const QString id = documentId(runtime);
  if (id.trimmed().isEmpty() || !openDriver(runtime)) {
    report(runtime, QStringLiteral("Open a document first"));
    return;
  }
  if (runtime.voiceStore && runtime.database) {
    runtime.voiceStore->setHistoryRows(runtime.database->recentVoiceSessions(historyReloadLimit));
  }
  if (runtime.ui) {
    runtime.ui->setShowAgentPanel(true);
    runtime.ui->setSidePanelTab(SidePanelTab::audio);
  }
  const qsizetype count = voiceSessions(id, audioListLimit, runtime).size();
  report(runtime, count == 1 ? QStringLiteral("1 audio item") : QStringLiteral("%1 audio items").arg(count));
}

void VoiceController::clearAudio(const QString& arguments, const VoiceRuntime& runtime) {
  if (!openDriver(runtime)) {
    report(runtime, QStringLiteral("Open a document first"));
    return;
  }
  const std::optional<QList<int>> pages = clearAudioPages(arguments, pageCount(runtime), viewedPage(runtime));
  if (!pages) {
    report(runtime, clearAudioUsage);
    return;
  }
  const QString label = pageSelectionLabel(*pages);
  const QList<PersistedVoiceSession> rows = runtime.database
                                                ? runtime.database->voiceSessions(documentId(runtime), clearAudioLimit)
                                                : QList<PersistedVoiceSession>();
  QList<PersistedVoiceSession> matching;
  for (const PersistedVoiceSession& row : rows) {
    // A row stored with page 0 still counts as page 1.
    const int first = std::max(std::min(row.pageStart, row.pageEnd), 1);
    const int last = std::max(std::max(row.pageStart, row.pageEnd), 1);
    if (std::any_of(pages->begin(), pages->end(), [&](int page) { return page >= first && page <= last; }))
      matching.append(row);
  }
  if (matching.isEmpty()) {
    report(runtime, QStringLiteral("No audio found for ") + label);
    return;
  }

  VoiceStore* store = runtime.voiceStore;
  for (const PersistedVoiceSession& row : matching) {
    if (store && store->loadedPageStart() == row.pageStart && store->loadedPageEnd() == row.pageEnd) {
      if (runtime.voice) runtime.voice->stop();
      store->setVisible(false);
      break;
    }
  }
  QStringList ids;
  for (const PersistedVoiceSession& row : matching) {
    const QString folder = row.audioPath.value_or(QString());
    if (!folder.trimmed().isEmpty()) removeSavedNarrationFolder(folder);
    ids.append(row.id);
  }
  if (runtime.database) runtime.database->deleteVoiceSessions(ids);
  if (store && runtime.database) store->setHistoryRows(runtime.database->recentVoiceSessions(historyReloadLimit));
  refreshVoicePanelTarget(runtime);
  const qsizetype count = matching.size();
  report(runtime, QStringLiteral("Cleared %1 %2 for ")
                          .arg(count)
                          .arg(count == 1 ? QStringLiteral("audio item") : QStringLiteral("audio items")) +
                      label);
}

std::optional<QString> VoiceController::selectionAudioFolder(const QString& id) {
  // The id becomes a path component: anything but the hash it is made as could leave the folder.
  if (!isLowerHex(id)) return std::nullopt;
  const QString support = StandardFolders::applicationData();
  if (!QDir().mkpath(support)) return std::nullopt;
  return support + QStringLiteral("/voice-selection/") + id;
}

std::optional<QList<int>> VoiceController::clearAudioPages(const QString& argument, int pageCount, int currentPage) {
  const QString text = argument.trimmed().toLower();
  if (text.isEmpty() || text == QLatin1String("p") || text == QLatin1String("page")) return QList<int>{currentPage};
  if (text == QLatin1String("a") || text == QLatin1String("all")) {
    QList<int> all;
    for (int page = 1; page <= std::max(pageCount, 1); ++page) all.append(page);
    return all;
  }
  return parsePageSelection(text, currentPage, pageCount);
}

QString VoiceController::pageSelectionLabel(const QList<int>& pages) {
  if (pages.isEmpty()) return QStringLiteral("p.--");
  QStringList runs;
  qsizetype start = 0;
  for (qsizetype index = 1; index <= pages.size(); ++index) {
    if (index < pages.size() && pages[index] == pages[index - 1] + 1) continue;
    const int first = pages[start];
    const int last = pages[index - 1];
    runs.append(first == last ? QString::number(first) : QStringLiteral("%1-%2").arg(first).arg(last));
    start = index;
  }
  return QStringLiteral("p.") + runs.join(QLatin1Char(','));
}

void VoiceController::keepNarratedPages(int first, int last, const VoiceRuntime& runtime) {
  const QString id = documentId(runtime);
  const DocumentDriverPtr driver = openDriver(runtime);
  if (id.trimmed().isEmpty() || !driver || !runtime.database || !runtime.settings || !runtime.voice) return;
  // Only what finished without an error: a failed or cut-short narration is not worth replaying.
  if (!runtime.voice->snapshot().error.value_or(QString()).isEmpty() || runtime.voice->chunkDurations().empty()) return;
  const QString provider = narrationEngine(*runtime.settings);
  const QString voiceName = narrationVoiceName(*runtime.settings);
  const QString sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString folder = StandardFolders::applicationData() + QStringLiteral("/voice-sessions/") + sessionId;
  const Result<int> saved =
      runtime.voice->saveNarratedPages(first, last, folder, savedNarrationDescription(provider, voiceName));
  if (!saved) {
    writeLogLine(QStringLiteral("[Voice] narration of p.%1-%2 not kept: ").arg(first).arg(last) +
                 saved.error().message);
    return;
  }
  const PersistedVoiceSession session{sessionId, id,        driver->title(), first,  last,
                                      provider,  voiceName, std::nullopt,    folder, runtime.database->now()};
  if (!runtime.database->insertVoiceSession(session)) {
    removeSavedNarrationFolder(folder);
    writeLogLine(QStringLiteral("[Voice] narration of p.%1-%2 not kept: the database refused it").arg(first).arg(last));
    return;
  }
  if (runtime.voiceStore) runtime.voiceStore->setHistoryRows(runtime.database->recentVoiceSessions(historyReloadLimit));
}

bool VoiceController::removeSavedNarrationFolder(const QString& path) {
  // The path comes from the database, which a copied or damaged file can point anywhere: only
  // the application's own narration folders are ever removed.
  const QFileInfo folder(path);
  if (!folder.exists() && !folder.isSymLink()) return false;
  const QString data = StandardFolders::applicationData();
  const QString canonical = folder.canonicalFilePath();
  bool inside = false;
  for (const QString& name : {QStringLiteral("voice-sessions"), QStringLiteral("voice-selection")}) {
    const QString root = QFileInfo(data + QLatin1Char('/') + name).canonicalFilePath();
    if (!root.isEmpty() && canonical.startsWith(root + QLatin1Char('/'))) inside = true;
  }
  if (folder.isSymLink() || !folder.isDir() || !inside) {
    writeLogLine(QStringLiteral("[Voice] refused to remove saved narration folder outside the narration folders: ") +
                 path);
    return false;
  }
  return QDir(canonical).removeRecursively();
}
