#include "QuizRuntimeFixture.h"

#include "artifacts/store/StudyArtifactFiles.h"
#include "live/records/LiveSessionStore.h"
#include "support/ScopedEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocale>
#include <QTimeZone>
#include <QUuid>

#include <gtest/gtest.h>

namespace {
LiveTranscriptSegment liveSegment(qint64 startMs, const QString& text) {
  return LiveTranscriptSegment(QUuid::createUuid(), startMs, startMs + 1000, text);
}

// Segments starting at 0 s, 1 s, 2 s... with the given texts.
QList<LiveTranscriptSegment> liveSegments(const QStringList& texts) {
  QList<LiveTranscriptSegment> segments;
  for (int i = 0; i < texts.size(); ++i) segments << liveSegment(i * 1000, texts[i]);
  return segments;
}

bool writeQuizTestFile(const QString& path, const QByteArray& bytes) {
  if (!QDir().mkpath(QFileInfo(path).path())) return false;
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

StudyArtifact flowArtifact(const QString& title, int pageStart, int pageEnd, double createdAt) {
  StudyArtifact artifact;
  artifact.id = QUuid::createUuid();
  artifact.documentID = "doc-1";
  artifact.documentTitle = "Biology";
  artifact.title = title;
  artifact.kind = StudyArtifactKind::flow;
  artifact.pageStart = pageStart;
  artifact.pageEnd = pageEnd;
  artifact.createdAt = createdAt;
  artifact.steps = {{QUuid::createUuid(), "Light", "is absorbed", {pageStart, "light"}}};
  return artifact;
}

WorkspaceFileItem workspaceItem(const QString& root, const QString& relativePath, WorkspaceFileItem::Kind kind,
                                QList<WorkspaceFileItem> children = {}) {
  WorkspaceFileItem item;
  item.id = relativePath;
  item.name = QFileInfo(relativePath).fileName();
  item.url = QUrl::fromLocalFile(root + "/" + relativePath);
  item.relativePath = relativePath;
  item.kind = kind;
  item.children = std::move(children);
  return item;
}
}  // namespace

class QuizSourceTextsTest : public QuizRuntimeTest {
 protected:
  void SetUp() override {
    QuizRuntimeTest::SetUp();
    sessionsRoot = TestEnvironment::home() + "/live-sessions";
    environment.set(LiveSessionStore::sessionsDirectoryVariable, sessionsRoot);
    // Session start times read in American English, in UTC.
    environment.set("TZ", "UTC");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void TearDown() override {
    QLocale::setDefault(savedLocale);
    QuizRuntimeTest::TearDown();
  }

  // A saved session folder as the live store writes it; folder names sort by start time.
  QUrl saveSession(const QString& name, const QString& source, const QList<LiveTranscriptSegment>& segments,
                   LiveSessionManifest::Status status = LiveSessionManifest::Status::stopped,
                   const QDateTime& startedAt = QDateTime(QDate(2026, 3, 1), QTime(9, 15), QTimeZone::utc())) {
    LiveSessionManifest manifest;
    manifest.id = name;
    manifest.documentTitle = "Biology";
    manifest.documentSource = source;
    manifest.startedAt = startedAt;
    manifest.lastHeartbeatAt = startedAt.addSecs(60);
    manifest.durationMs = 60000;
    manifest.status = status;
    if (status == LiveSessionManifest::Status::stopped) manifest.stoppedAt = startedAt.addSecs(61);
    const QString folder = sessionsRoot + "/" + name;
    QByteArray transcript;
    for (const LiveTranscriptSegment& segment : segments) {
      transcript += QJsonDocument(segment.toJson()).toJson(QJsonDocument::Compact) + '\n';
    }
    EXPECT_TRUE(
        writeQuizTestFile(folder + "/session.json", QJsonDocument(manifest.toJson()).toJson(QJsonDocument::Compact)));
    EXPECT_TRUE(writeQuizTestFile(folder + "/transcript.jsonl", transcript));
    return QUrl::fromLocalFile(folder);
  }

  ScopedEnvironment environment;
  QString sessionsRoot;
  QLocale savedLocale;
};

TEST_F(QuizSourceTextsTest, PageTextHoldsTheNonBlankPagesOfTheRangeOnly) {
  EXPECT_EQ(QuizController::documentPagesText(1, 3, runtime()), "") << "no document open";
  openDocument({"  Cells divide.\n", " \n\t", "Mitosis has phases.", "Meiosis halves."});
  EXPECT_EQ(QuizController::documentPagesText(1, 3, runtime()),
            "## Page 1\nCells divide.\n\n## Page 3\nMitosis has phases.");
  EXPECT_EQ(QuizController::documentPagesText(2, 2, runtime()), "") << "a blank page leaves no heading";
  EXPECT_EQ(QuizController::documentPagesText(3, 1, runtime()), "") << "a reversed range";
  EXPECT_EQ(QuizController::documentPagesText(4, 9, runtime()), "## Page 4\nMeiosis halves.")
      << "pages past the end do not repeat the last page";
}

TEST_F(QuizSourceTextsTest, SourceKeysKeepURLsAndCleanPaths) {
  const QString here = QDir::currentPath();
  struct Case {
    QString source;
    QString key;
  };
  const Case cases[] = {
      {"", ""},
      {"https://example.org/a/../b?q=1", "https://example.org/a/../b?q=1"},
      {"file:///books/./a.pdf", "file:///books/./a.pdf"},
      {"tarnwick://open?path=/a.pdf", "tarnwick://open?path=/a.pdf"},
      {"/books/./notes/../a.pdf", "/books/a.pdf"},
      {"/books//a.pdf", "/books/a.pdf"},
      {"notes/today.md", here + "/notes/today.md"},
      {"../up.md", QDir::cleanPath(here + "/../up.md")},
  };
  for (const Case& c : cases) EXPECT_EQ(QuizController::normalizedSourceKey(c.source), c.key) << c.source.toStdString();
}

TEST_F(QuizSourceTextsTest, TheLiveTranscriptComesFromTheRunningThenTheReplayedThenTheNewestSavedSession) {
  openDocument({"Page"}, "/books/biology.pdf");
  const auto transcript = [](const QString& lines) {
    return "<live_session_transcript>\nFinalized transcript from the reader's active or most recently opened Live "
           "session:\n" +
           lines + "\n</live_session_transcript>";
  };
  EXPECT_EQ(QuizController::liveSessionTranscriptContext(runtime()), std::nullopt) << "no session at all";

  saveSession("2026-03-01-090000-000-AAAAAAAA", "/books/./biology.pdf", liveSegments({"older saved"}));
  saveSession("2026-03-02-090000-000-BBBBBBBB", "/books/chemistry.pdf", liveSegments({"other book"}));
  EXPECT_EQ(QuizController::liveSessionTranscriptContext(runtime()), transcript("[LIVE 0:00] older saved"))
      << "the newest saved session of this document, its path written with a dot";
  saveSession("2026-03-03-090000-000-CCCCCCCC", "/books/biology.pdf", liveSegments({"newest saved"}));
  EXPECT_EQ(QuizController::liveSessionTranscriptContext(runtime()), transcript("[LIVE 0:00] newest saved"));

  LoadedLiveSession replay;
  replay.manifest.documentSource = "/books/chemistry.pdf";
  replay.segments = liveSegments({"replayed chemistry"});
  liveMode.setReplaySession(replay);
  EXPECT_EQ(QuizController::liveSessionTranscriptContext(runtime()), transcript("[LIVE 0:00] newest saved"))
      << "a replay of another document is passed over";
  replay.manifest.documentSource = "/books/biology.pdf";
  replay.segments = liveSegments({"replayed", "  "});
  liveMode.setReplaySession(replay);
  EXPECT_EQ(QuizController::liveSessionTranscriptContext(runtime()), transcript("[LIVE 0:00] replayed"));

  liveMode.setPhase(LiveModeStore::Phase::recording);
  EXPECT_EQ(QuizController::liveSessionTranscriptContext(runtime()), transcript("[LIVE 0:00] replayed"))
      << "a running session without segments falls through";
  liveMode.setSegments(liveSegments({"running, any book", "said next"}));
  EXPECT_EQ(QuizController::liveSessionTranscriptContext(runtime()),
            transcript("[LIVE 0:00] running, any book\n[LIVE 0:01] said next"));

  liveMode.setPhase(LiveModeStore::Phase::replay);
  replay.segments = {};
  liveMode.setReplaySession(replay);
  EXPECT_EQ(QuizController::liveSessionTranscriptContext(runtime()), std::nullopt)
      << "a replay of this document without segments gives none; the saved sessions are not read";
}

TEST_F(QuizSourceTextsTest, TheTranscriptKeepsTheLast40SegmentsLessTheBlankOnesWithClockStamps) {
  QList<LiveTranscriptSegment> segments;
  for (int i = 0; i < 45; ++i) segments << liveSegment(1000 * i, QString("line %1").arg(i));
  segments[41] = liveSegment(41000, " \n ");
  segments[42] = liveSegment(42000, "");
  segments[43] = liveSegment(43000, "\t");
  liveMode.setPhase(LiveModeStore::Phase::preparing);
  liveMode.setSegments(segments);
  const QStringList lines = QuizController::liveSessionTranscriptContext(runtime())->split('\n');
  ASSERT_EQ(lines.size(), 2 + 37 + 1);
  EXPECT_EQ(lines[2], "[LIVE 0:05] line 5") << "the first five are not used";
  EXPECT_EQ(lines[38], "[LIVE 0:44] line 44");

  liveMode.setSegments({liveSegment(65000, " one  "), liveSegment(-500, "early"), liveSegment(-5000, "earlier"),
                        liveSegment(3600000, "an hour"), liveSegment(187400, "three")});
  EXPECT_EQ(*QuizController::liveSessionTranscriptContext(runtime()),
            "<live_session_transcript>\nFinalized transcript from the reader's active or most recently opened Live "
            "session:\n[LIVE 1:05]  one  \n[LIVE 0:00] early\n[LIVE 0:00] earlier\n[LIVE 60:00] an hour\n"
            "[LIVE 3:07] three\n</live_session_transcript>");
}

TEST_F(QuizSourceTextsTest, AssociatedSessionsAreTheFourNewestOfThisDocumentWithTheirStartTimes) {
  openDocument({"Page"}, "/books/biology.pdf");
  EXPECT_EQ(QuizController::associatedLiveSessionsContext(runtime()), "");
  for (int day = 1; day <= 5; ++day) {
    saveSession(QString("2026-03-0%1-090000-000-AAAAAAAA").arg(day), "/books/biology.pdf",
                {liveSegment(0, QString("day %1").arg(day)), liveSegment(61000, "")},
                LiveSessionManifest::Status::stopped, QDateTime(QDate(2026, 3, day), QTime(9, 15), QTimeZone::utc()));
  }
  saveSession("2026-03-06-090000-000-EMPTYEMP", "/books/biology.pdf", {});
  saveSession("2026-03-07-090000-000-OTHEROTH", "/books/chemistry.pdf", liveSegments({"other"}));
  writeQuizTestFile(sessionsRoot + "/2026-03-08-090000-000-BROKENBR/session.json", "{not json");

  const auto block = [](int day) {
    return QString("## Saved Live session · Mar %1, 2026, 9:15\u202FAM\n[LIVE 0:00] day %1\n[LIVE 1:01] ").arg(day);
  };
  EXPECT_EQ(QuizController::associatedLiveSessionsContext(runtime()),
            "<associated_live_sessions>\n" + block(5) + "\n\n" + block(4) + "\n\n" + block(3) + "\n\n" + block(2) +
                "\n</associated_live_sessions>")
      << "blank segments keep their lines; a session without segments does not count";
}

TEST_F(QuizSourceTextsTest, TheSessionBeingRecordedIsLeftOutOnlyWhileLiveModeRecords) {
  openDocument({"Page"}, "/books/biology.pdf");
  saveSession("2026-03-01-090000-000-AAAAAAAA", "/books/biology.pdf", liveSegments({"being recorded"}),
              LiveSessionManifest::Status::recording);
  liveMode.setPhase(LiveModeStore::Phase::recording);
  EXPECT_EQ(QuizController::associatedLiveSessionsContext(runtime()), "");
  liveMode.setPhase(LiveModeStore::Phase::idle);
  EXPECT_TRUE(QuizController::associatedLiveSessionsContext(runtime()).contains("being recorded"));
}

TEST_F(QuizSourceTextsTest, ArtifactsOverlappingTheRangeAreUsedNewestFirstUpToEight) {
  openDocument(QStringList(20, "text"));
  saveStudyArtifacts({flowArtifact("Photosynthesis", 8, 12, 100)}, "doc-1", clock);
  EXPECT_EQ(QuizController::sourceContext({QuizContentSource::artifacts}, 10, 15, runtime()),
            "<study_artifacts>\n### Photosynthesis (Flow, p.8–12)\n1. Light: is absorbed [p.8]\n</study_artifacts>");
  EXPECT_EQ(QuizController::sourceContext({QuizContentSource::artifacts}, 13, 15, runtime()), "");

  QList<StudyArtifact> ten;
  for (int i = 0; i < 10; ++i) ten << flowArtifact(QString("A%1").arg(i), 3, 3, 100 + i);
  saveStudyArtifacts(ten, "doc-1", clock);
  EXPECT_EQ(QuizController::sourceItems({QuizContentSource::artifacts}, 1, 5, runtime()),
            (QStringList{"Artifact: A9", "Artifact: A8", "Artifact: A7", "Artifact: A6", "Artifact: A5", "Artifact: A4",
                         "Artifact: A3", "Artifact: A2"}));
  EXPECT_EQ(QuizController::sourceContext({QuizContentSource::artifacts}, 1, 5, runtime()).count("### "), 8);
}

TEST_F(QuizSourceTextsTest, WorkspaceDocumentsShareABudgetAndLeaveOutTheQuizzedDocument) {
  const QString root = TestEnvironment::home() + "/ws";
  ASSERT_TRUE(writeQuizTestFile(root + "/big.md", QByteArray(70000, 'x')));
  ASSERT_TRUE(writeQuizTestFile(root + "/notes/a.txt", "\n  alpha  \n"));
  ASSERT_TRUE(writeQuizTestFile(root + "/notes/b.md", "beta"));
  ASSERT_TRUE(writeQuizTestFile(root + "/blank.md", " \n "));
  ASSERT_TRUE(writeQuizTestFile(root + "/bad.md", "\xff\xfe broken"));
  workspace.setFiles({
      workspaceItem(root, "blank.md", WorkspaceFileItem::Kind::markdown),
      workspaceItem(root, "bad.md", WorkspaceFileItem::Kind::markdown),
      workspaceItem(root, "missing.md", WorkspaceFileItem::Kind::markdown),
      workspaceItem(root, "notes", WorkspaceFileItem::Kind::folder,
                    {workspaceItem(root, "notes/a.txt", WorkspaceFileItem::Kind::text),
                     workspaceItem(root, "notes/code.py", WorkspaceFileItem::Kind::code),
                     workspaceItem(root, "notes/b.md", WorkspaceFileItem::Kind::markdown)}),
      workspaceItem(root, "paper.pdf", WorkspaceFileItem::Kind::pdf),
  });
  documents.setCurrentDocumentSource(root + "/notes/../notes/b.md");
  EXPECT_EQ(QuizController::sourceContext({QuizContentSource::pages, QuizContentSource::workspace}, 1, 1, runtime()),
            "<workspace_documents>\n## Workspace document · notes/a.txt\nalpha\n</workspace_documents>")
      << "the open note is not its own source; unreadable, undecodable and blank files give nothing";
  EXPECT_EQ(
      QuizController::sourceItems({QuizContentSource::workspace}, 1, 1, runtime()),
      (QStringList{"Workspace: blank.md", "Workspace: bad.md", "Workspace: missing.md", "Workspace: notes/a.txt"}));

  QList<WorkspaceFileItem> files = workspace.files();
  files.prepend(workspaceItem(root, "big.md", WorkspaceFileItem::Kind::markdown));
  workspace.setFiles(files);
  EXPECT_EQ(
      QuizController::workspaceDocumentsContext(runtime()),
      "<workspace_documents>\n## Workspace document · big.md\n" + QString(60000, 'x') + "\n</workspace_documents>")
      << "the first note uses the whole budget and no further document is read";
}

namespace {
// Bytes this process has read through read() and its kind so far (Linux).
qint64 quizTestBytesRead() {
  QFile io("/proc/self/io");
  if (!io.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : io.readAll().split('\n')) {
    if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
  }
  return -1;
}
}  // namespace

TEST_F(QuizSourceTextsTest, ALargeWorkspaceNoteIsReadOnlyAsFarAsTheBudgetReaches) {
  const QString root = TestEnvironment::home() + "/ws";
  ASSERT_TRUE(writeQuizTestFile(root + "/huge.md", QByteArray(8 * 1024 * 1024, 'y')));
  workspace.setFiles({workspaceItem(root, "huge.md", WorkspaceFileItem::Kind::markdown)});
  const qint64 before = quizTestBytesRead();
  ASSERT_GE(before, 0);
  const QString context = QuizController::workspaceDocumentsContext(runtime());
  EXPECT_LT(quizTestBytesRead() - before, 1024 * 1024) << "not the whole 8 MiB";
  EXPECT_EQ(context.count('y'), 60000);
}

TEST_F(QuizSourceTextsTest, TheContextJoinsTheBlocksInSourceOrderAndTheItemsNameThem) {
  openDocument({"One.", "Two.", "Three.", "Four.", "Five.", "Six.", "Seven.", "Eight.", "Nine."}, "/books/bio.pdf");
  saveSession("2026-03-01-090000-000-AAAAAAAA", "/books/bio.pdf", liveSegments({"spoken"}));
  const QSet<QuizContentSource> all{QuizContentSource::workspace, QuizContentSource::sessions, QuizContentSource::live,
                                    QuizContentSource::artifacts, QuizContentSource::pages};
  const QString sessionBlock =
      "<associated_live_sessions>\n## Saved Live session · Mar 1, 2026, 9:15\u202FAM\n[LIVE 0:00] spoken\n"
      "</associated_live_sessions>";
  EXPECT_EQ(QuizController::sourceContext(all, 7, 9, runtime()),
            "<document_pages>\n## Page 7\nSeven.\n\n## Page 8\nEight.\n\n## Page 9\nNine.\n</document_pages>\n\n"
            "<live_session_transcript>\nFinalized transcript from the reader's active or most recently opened Live "
            "session:\n[LIVE 0:00] spoken\n</live_session_transcript>\n\n" +
                sessionBlock);
  EXPECT_EQ(QuizController::sourceItems(all, 7, 9, runtime()),
            (QStringList{"Pages 7–9", "Most recent Live transcript", "Live: Mar 1, 2026, 9:15\u202FAM"}));
  liveMode.setPhase(LiveModeStore::Phase::recording);
  EXPECT_EQ(QuizController::sourceItems({QuizContentSource::pages, QuizContentSource::live}, 7, 7, runtime()),
            (QStringList{"Page 7", "Current Live session · latest transcript"}));
  EXPECT_EQ(QuizController::sourceContext({}, 7, 9, runtime()), "");
}

TEST(QuizWorkspaceTreeTest, FlatteningListsEachItemBeforeItsChildren) {
  const auto item = [](const QString& path, QList<WorkspaceFileItem> children = {}) {
    return workspaceItem("/ws", path,
                         children.isEmpty() ? WorkspaceFileItem::Kind::text : WorkspaceFileItem::Kind::folder,
                         std::move(children));
  };
  const QList<WorkspaceFileItem> tree{item("a", {item("a/b", {item("a/b/c")}), item("a/d")}), item("e")};
  QStringList order;
  for (const WorkspaceFileItem& flat : QuizController::flattenWorkspaceFiles(tree)) order << flat.relativePath;
  EXPECT_EQ(order, (QStringList{"a", "a/b", "a/b/c", "a/d", "e"}));
}
