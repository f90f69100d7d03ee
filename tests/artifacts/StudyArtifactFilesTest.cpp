#include "artifacts/store/StudyArtifactFiles.h"
#include "base/JsonFields.h"
#include "documents/DocumentIdentity.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

StudyArtifact artifactAt(double createdAt, const QString& title) {
  return {QUuid::createUuid(),
          QStringLiteral("doc"),
          QStringLiteral("Doc"),
          title,
          StudyArtifactKind::flow,
          1,
          2,
          createdAt,
          {{QUuid::createUuid(), QStringLiteral("One"), QStringLiteral("First."), {1, QStringLiteral("a b c")}},
           {QUuid::createUuid(), QStringLiteral("Two"), QStringLiteral("Second."), {2, QStringLiteral("d e f")}}},
          {},
          {}};
}

QString artifactsFolder() { return TestEnvironment::dataHome() + QStringLiteral("/Tarnwick/Artifacts"); }

QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

QStringList storedTitles(const QList<StudyArtifact>& artifacts) {
  QStringList result;
  for (const StudyArtifact& artifact : artifacts) result << artifact.title;
  return result;
}

}  // namespace

TEST(StudyArtifactFiles, FilesAreNamedByTheDigestOfTheExactKey) {
  const QString upper = studyArtifactFileURL(QStringLiteral("Doc-A")).toLocalFile();
  const QString lower = studyArtifactFileURL(QStringLiteral("doc-a")).toLocalFile();
  EXPECT_NE(upper, lower);
  // SHA-256 of the UTF-8 bytes of "abc".
  EXPECT_EQ(studyArtifactFileURL(QStringLiteral("abc")).toLocalFile(),
            artifactsFolder() + "/ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.json");
  EXPECT_EQ(studyArtifactsFolderURL().toLocalFile(), artifactsFolder());
  EXPECT_TRUE(QDir(artifactsFolder()).exists());

  saveStudyArtifacts({artifactAt(10, "upper")}, QStringLiteral("Doc-A"));
  saveStudyArtifacts({artifactAt(10, "lower")}, QStringLiteral("doc-a"));
  EXPECT_EQ(storedTitles(loadStudyArtifacts(QStringLiteral("Doc-A"))), QStringList{"upper"});
  EXPECT_EQ(storedTitles(loadStudyArtifacts(QStringLiteral("doc-a"))), QStringList{"lower"});
}

TEST(StudyArtifactFiles, EmptyListsAndEmptyKeys) {
  saveStudyArtifacts({}, QStringLiteral("doc"));
  EXPECT_EQ(contents(studyArtifactFileURL(QStringLiteral("doc")).toLocalFile()), "[]");
  EXPECT_TRUE(loadStudyArtifacts(QStringLiteral("doc")).isEmpty());

  saveStudyArtifacts({artifactAt(1, "kept nowhere")}, QString());
  EXPECT_EQ(QDir(artifactsFolder()).entryList(QDir::Files), QStringList{DocumentIdentity::sha256Hex("doc") + ".json"});
  EXPECT_TRUE(loadStudyArtifacts(QString()).isEmpty());
  EXPECT_TRUE(loadStudyArtifacts(QStringLiteral("never saved")).isEmpty());
}

TEST(StudyArtifactFiles, ListsReadNewestFirstWithEqualDatesInFileOrder) {
  saveStudyArtifacts(
      {artifactAt(100, "old"), artifactAt(300, "new A"), artifactAt(200, "middle"), artifactAt(300, "new B")},
      QStringLiteral("doc"));
  EXPECT_EQ(storedTitles(loadStudyArtifacts(QStringLiteral("doc"))), (QStringList{"new A", "new B", "middle", "old"}));
}

TEST(StudyArtifactFiles, ADamagedFileIsMovedAsideBeforeTheNextSave) {
  ManualClock clock;
  const QString path = studyArtifactFileURL(QStringLiteral("doc")).toLocalFile();
  // One good artifact next to one of an unknown kind: the whole file is unreadable.
  QByteArray damaged = StudyArtifact::encodeList({artifactAt(5, "saved earlier"), artifactAt(6, "other")});
  damaged.replace(R"("kind":"flow")", R"("kind":"compare")");
  writeBytes(path, damaged);
  EXPECT_TRUE(loadStudyArtifacts(QStringLiteral("doc")).isEmpty());

  const StudyArtifact added = artifactAt(7, "added");
  saveStudyArtifacts({added}, QStringLiteral("doc"), clock);
  EXPECT_EQ(loadStudyArtifacts(QStringLiteral("doc")), QList<StudyArtifact>{added});
  const QString aside = path + ".unreadable-20260101-090000";
  EXPECT_EQ(contents(aside), damaged) << "what the damaged file held stays on disk";

  // A readable file is simply replaced.
  saveStudyArtifacts({}, QStringLiteral("doc"), clock);
  EXPECT_EQ(QDir(artifactsFolder()).entryList(QDir::Files).size(), 2);
  EXPECT_EQ(contents(path), "[]");
}

TEST(StudyArtifactFiles, WithoutADataFolderFilesLiveInTheTemporaryFolder) {
  QTemporaryDir temporary;
  ASSERT_TRUE(temporary.isValid());
  const QString blocker = temporary.filePath("a-file");
  writeBytes(blocker, "not a folder");
  ScopedEnvironment environment;
  environment.set("XDG_DATA_HOME", blocker + "/data");
  environment.set("TMPDIR", temporary.path());

  saveStudyArtifacts({artifactAt(1, "in temp")}, QStringLiteral("doc"));
  EXPECT_TRUE(
      studyArtifactFileURL(QStringLiteral("doc")).toLocalFile().startsWith(temporary.path() + "/Tarnwick/Artifacts/"));
  EXPECT_EQ(storedTitles(loadStudyArtifacts(QStringLiteral("doc"))), QStringList{"in temp"});
}
