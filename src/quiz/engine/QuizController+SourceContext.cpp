#include "quiz/engine/QuizController.h"

#include "artifacts/store/StudyArtifactFiles.h"
#include "base/Graphemes.h"
#include "documents/tabs/DocumentStore.h"
#include "live/LiveModeStore.h"
#include "live/records/LiveSessionStore.h"
#include "platform/DateFormatting.h"
#include "workspaces/records/WorkspaceStore.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

namespace {
constexpr int quizArtifactLimit = 8;
constexpr int quizSessionItemLimit = 4;
constexpr int quizRecentSessionsRead = 20;
constexpr int quizWorkspaceDocumentLimit = 8;
constexpr int quizWorkspaceCharacterBudget = 60000;
constexpr qint64 quizWorkspaceReadChunk = 64 * 1024;

QString quizContextDocumentKey(const QuizRuntime& runtime) {
  const DocumentStore* documents = runtime.documents;
  return QuizController::normalizedSourceKey(documents ? documents->currentDocumentSource() : QString());
}

// The document's saved artifacts that overlap the pages, newest first, at most eight.
QList<StudyArtifact> quizArtifactsInRange(int pageStart, int pageEnd, const QuizRuntime& runtime) {
  const DocumentStore* documents = runtime.documents;
  const QString documentId = documents ? documents->currentDocumentId() : QString();
  if (documentId.isEmpty()) return {};
  QList<StudyArtifact> kept;
  for (const StudyArtifact& artifact : sortNewestFirst(loadStudyArtifacts(documentId))) {
    if (kept.size() >= quizArtifactLimit) break;
    if (artifact.pageEnd < pageStart || artifact.pageStart > pageEnd) continue;
    kept << artifact;
  }
  return kept;
}

// Markdown and text files of the workspace, in tree order, other than the open document.
QList<WorkspaceFileItem> quizWorkspaceDocuments(const QuizRuntime& runtime) {
  const WorkspaceStore* workspace = runtime.workspace;
  if (!workspace) return {};
  const QString documentKey = quizContextDocumentKey(runtime);
  QList<WorkspaceFileItem> documents;
  for (const WorkspaceFileItem& item : QuizController::flattenWorkspaceFiles(workspace->files())) {
    if (item.kind != WorkspaceFileItem::Kind::markdown && item.kind != WorkspaceFileItem::Kind::text) continue;
    if (QuizController::normalizedSourceKey(item.url.toLocalFile()) == documentKey) continue;
    documents << item;
  }
  return documents;
}

// The first `budget` characters of a UTF-8 file, read only as far as they reach; none when the file
// cannot be opened or read, or what was read is not UTF-8.
std::optional<QString> quizWorkspaceTextPrefix(const QString& path, int budget) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QStringDecoder decoder(QStringDecoder::Utf8);
  QString text;
  // One character past the budget settles where the last kept character ends. A run of combining
  // marks is one character however long, so the read also ends at a multiple of the budget.
  while (text.size() <= budget || (text.size() <= qsizetype(budget) * 8 && graphemeCount(text) <= budget)) {
    const QByteArray chunk = file.read(quizWorkspaceReadChunk);
    if (chunk.isEmpty()) break;
    text += decoder.decode(chunk);
    if (decoder.hasError()) return std::nullopt;
  }
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return graphemePrefix(text, budget);
}

QString quizSessionStartText(const LiveSessionManifest& manifest) {
  return DateFormatting::abbreviatedDateShortTime(manifest.startedAt);
}
}  // namespace

QString QuizController::sourceContext(const QSet<QuizContentSource>& sources, int pageStart, int pageEnd,
                                      const QuizRuntime& runtime) {
  QStringList blocks;
  if (sources.contains(QuizContentSource::pages)) {
    const QString pages = documentPagesText(pageStart, pageEnd, runtime);
    if (!pages.isEmpty()) {
      blocks << QStringLiteral("<document_pages>\n") + pages + QStringLiteral("\n</document_pages>");
    }
  }
  if (sources.contains(QuizContentSource::artifacts)) {
    QStringList entries;
    for (const StudyArtifact& artifact : quizArtifactsInRange(pageStart, pageEnd, runtime)) {
      const QString kind =
          artifact.kind == StudyArtifactKind::flow ? QStringLiteral("Flow") : QStringLiteral("Comparison");
      entries << QStringLiteral("### ") + artifact.title + QStringLiteral(" (") + kind + QStringLiteral(", ") +
                     artifact.pageLabel() + QStringLiteral(")\n") + artifact.plainText();
    }
    if (!entries.isEmpty()) {
      blocks << QStringLiteral("<study_artifacts>\n") + entries.join(QStringLiteral("\n\n")) +
                    QStringLiteral("\n</study_artifacts>");
    }
  }
  if (sources.contains(QuizContentSource::live)) {
    if (const std::optional<QString> transcript = liveSessionTranscriptContext(runtime)) blocks << *transcript;
  }
  if (sources.contains(QuizContentSource::sessions)) {
    const QString sessions = associatedLiveSessionsContext(runtime);
    if (!sessions.isEmpty()) blocks << sessions;
  }
  if (sources.contains(QuizContentSource::workspace)) {
    const QString workspace = workspaceDocumentsContext(runtime);
    if (!workspace.isEmpty()) blocks << workspace;
  }
  return blocks.join(QStringLiteral("\n\n"));
}

QStringList QuizController::sourceItems(const QSet<QuizContentSource>& sources, int pageStart, int pageEnd,
                                        const QuizRuntime& runtime) {
  QStringList items;
  if (sources.contains(QuizContentSource::pages)) {
    items << (pageStart == pageEnd ? QStringLiteral("Page ") + QString::number(pageStart)
                                   : QStringLiteral("Pages ") + QString::number(pageStart) + QStringLiteral("–") +
                                         QString::number(pageEnd));
  }
  if (sources.contains(QuizContentSource::artifacts)) {
    for (const StudyArtifact& artifact : quizArtifactsInRange(pageStart, pageEnd, runtime)) {
      items << QStringLiteral("Artifact: ") + artifact.title;
    }
  }
  if (sources.contains(QuizContentSource::live)) {
    const LiveModeStore* live = runtime.liveMode;
    items << (live && live->isRunning() ? QStringLiteral("Current Live session · latest transcript")
                                        : QStringLiteral("Most recent Live transcript"));
  }
  if (sources.contains(QuizContentSource::sessions)) {
    const QString documentKey = quizContextDocumentKey(runtime);
    int listed = 0;
    for (const LiveSessionSummary& summary : LiveSessionStore::recentSessions(quizRecentSessionsRead)) {
      if (listed >= quizSessionItemLimit) break;
      if (normalizedSourceKey(summary.manifest.documentSource) != documentKey) continue;
      items << QStringLiteral("Live: ") + quizSessionStartText(summary.manifest);
      ++listed;
    }
  }
  if (sources.contains(QuizContentSource::workspace)) {
    for (const WorkspaceFileItem& item : quizWorkspaceDocuments(runtime).mid(0, quizWorkspaceDocumentLimit)) {
      items << QStringLiteral("Workspace: ") + item.relativePath;
    }
  }
  return items;
}

QString QuizController::workspaceDocumentsContext(const QuizRuntime& runtime) {
  QStringList entries;
  int budget = quizWorkspaceCharacterBudget;
  for (const WorkspaceFileItem& item : quizWorkspaceDocuments(runtime).mid(0, quizWorkspaceDocumentLimit)) {
    if (budget < 1) continue;
    const std::optional<QString> prefix = quizWorkspaceTextPrefix(item.url.toLocalFile(), budget);
    if (!prefix) continue;
    const QString text = prefix->trimmed();
    if (text.isEmpty()) continue;
    entries << QStringLiteral("## Workspace document · ") + item.relativePath + QLatin1Char('\n') + text;
    budget -= graphemeCount(text);
  }
  if (entries.isEmpty()) return {};
  return QStringLiteral("<workspace_documents>\n") + entries.join(QStringLiteral("\n\n")) +
         QStringLiteral("\n</workspace_documents>");
}

QList<WorkspaceFileItem> QuizController::flattenWorkspaceFiles(const QList<WorkspaceFileItem>& items) {
  QList<WorkspaceFileItem> flat;
  for (const WorkspaceFileItem& item : items) {
    flat << item;
    flat << flattenWorkspaceFiles(item.children);
  }
  return flat;
}
