/*
 * Tests how documents in a workspace keep a stable id while files are renamed, edited, copied or
 * deleted. The ids live in a JSON file inside the workspace, and each test works on real files in
 * a folder W under the test home. Asking for an id may itself write that file, so the order of
 * file operations and idOf() calls is part of each test: a move is noticed only at the next
 * request. stored() reads the file back to show which record was matched and how it changed.
 */
#include "WorkspaceTree.h"
#include "documents/DocumentIdentity.h"
#include "support/TestEnvironment.h"
#include "workspaces/WorkspaceIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

using WorkspaceTree::touch;

class WorkspaceIdentityTest : public ::testing::Test {
 protected:
  QString root() const { return QDir(TestEnvironment::home()).filePath("W"); }
  QUrl rootURL() const { return QUrl::fromLocalFile(root()); }
  QString at(const QString& relative) const { return QDir(root()).filePath(relative); }
  // Failure is recorded with EXPECT and an empty string is returned, so the calling test goes on
  // and its own comparison fails as well.
  QString idOf(const QString& relative) {
    const Result<QString> id = WorkspaceIdentity::documentId(QUrl::fromLocalFile(at(relative)), rootURL());
    EXPECT_TRUE(id) << (id ? "" : id.error().message.toStdString());
    return id.value_or(QString());
  }
  // A missing or undecodable file gives a default value with no records, so tests check the number
  // of records before they index into them.
  WorkspaceIdentityFile stored() const {
    QFile file(WorkspaceIdentity::identityFilePath(rootURL()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return WorkspaceIdentityFile::fromJson(QJsonDocument::fromJson(file.readAll()).object())
        .value_or(WorkspaceIdentityFile{});
  }
  QDateTime modified() const { return QFileInfo(WorkspaceIdentity::identityFilePath(rootURL())).lastModified(); }
  // Creates the target's folder first, because a rename does not make missing folders.
  static void move(const QString& from, const QString& to) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(to).path()));
    ASSERT_TRUE(QFile::rename(from, to));
  }
  // Replaces the whole file through the same save() the code under test offers, which gives a test
  // a known starting state.
  void writeRecords(const QList<WorkspaceIdentityRecord>& records, qint64 version = 1) {
    ASSERT_TRUE(WorkspaceIdentity::save(version, records, rootURL()));
  }
};

TEST_F(WorkspaceIdentityTest, TheFirstOpenRegistersTheFileAndTheNextOnlyReads) {
  touch(at("papers/a.pdf"), "alpha");
  const QString id = idOf("papers/a.pdf");
  // A new id is the hash of the file name, a bar and the absolute path at registration. It is not
  // recomputed later, which is why it survives a rename.
  EXPECT_EQ(id, DocumentIdentity::sha256Hex("a.pdf|" + at("papers/a.pdf")));

  const WorkspaceIdentityFile file = stored();
  EXPECT_EQ(file.version, 1);
  ASSERT_EQ(file.documents.size(), 1);
  // The record holds the path relative to the root, no aliases yet, the content hash, and a size
  // of 5 for the five bytes of "alpha".
  EXPECT_EQ(file.documents[0],
            (WorkspaceIdentityRecord{id, "papers/a.pdf", {}, WorkspaceIdentity::contentHash("alpha"), 5}));

  // Back a second so that a rewrite would show in the time stamp.
  QFile identity(WorkspaceIdentity::identityFilePath(rootURL()));
  ASSERT_TRUE(identity.open(QIODevice::ReadWrite));
  ASSERT_TRUE(identity.setFileTime(modified().addSecs(-60), QFileDevice::FileModificationTime));
  identity.close();
  const QDateTime before = modified();
  EXPECT_EQ(idOf("papers/a.pdf"), id);
  EXPECT_EQ(modified(), before) << "nothing written";
}

TEST_F(WorkspaceIdentityTest, ARenameKeepsTheIdAndMovingBackFindsItByAlias) {
  touch(at("a.pdf"), "alpha");
  const QString id = idOf("a.pdf");
  move(at("a.pdf"), at("sub/b.pdf"));
  // The new path is unknown, but the content hash matches a record whose file is gone, so this
  // counts as a move and the old path becomes an alias.
  EXPECT_EQ(idOf("sub/b.pdf"), id);
  EXPECT_EQ(stored().documents[0].relativePath, "sub/b.pdf");
  EXPECT_EQ(stored().documents[0].aliases, QStringList{"a.pdf"});

  move(at("sub/b.pdf"), at("a.pdf"));
  EXPECT_EQ(idOf("a.pdf"), id);
  EXPECT_EQ(stored().documents[0].relativePath, "a.pdf");
  // Moving back adds sub/b.pdf and leaves a.pdf in the list, so a path can be the current one and
  // an alias at the same time.
  EXPECT_EQ(stored().documents[0].aliases, (QStringList{"a.pdf", "sub/b.pdf"}));
}

TEST_F(WorkspaceIdentityTest, AnEditKeepsTheIdInPlaceButAnEditedFileMovedElsewhereIsNew) {
  touch(at("a.md"), "one");
  const QString id = idOf("a.md");
  touch(at("a.md"), "one and two");
  // The path still matches, and that is enough: the changed content is not compared.
  EXPECT_EQ(idOf("a.md"), id);
  EXPECT_EQ(stored().documents[0].contentHash, WorkspaceIdentity::contentHash("one")) << "set once";

  // The record still carries the hash of "one" while the file now holds "one and two". Neither
  // path nor content matches, so a new record is made.
  move(at("a.md"), at("b.md"));
  EXPECT_NE(idOf("b.md"), id);
  EXPECT_EQ(stored().documents.size(), 2) << "the old record stays";
}

TEST_F(WorkspaceIdentityTest, ACopyBesideItsOriginalGetsItsOwnIdAndTakesOverOnlyOnceTheOriginalIsGone) {
  touch(at("a.pdf"), "same");
  touch(at("empty1.txt"), "");
  touch(at("empty2.txt"), "");
  const QString original = idOf("a.pdf");
  touch(at("copy.pdf"), "same");
  const QString copy = idOf("copy.pdf");
  // The content matches the first record, but a.pdf still exists at its path, so this is a copy
  // and not a move.
  EXPECT_NE(copy, original);
  EXPECT_EQ(stored().documents[0].relativePath, "a.pdf") << "the original keeps its record";
  EXPECT_NE(idOf("empty1.txt"), idOf("empty2.txt")) << "empty files do not share one id";

  // Three files now share the same bytes. Once a.pdf is removed, only its record points to
  // nothing; copy.pdf's record is still in use, so later.pdf takes over the first id.
  touch(at("later.pdf"), "same");
  ASSERT_TRUE(QFile::remove(at("a.pdf")));
  EXPECT_EQ(idOf("later.pdf"), original) << "a real move: nothing is left at the record's path";
}

TEST_F(WorkspaceIdentityTest, AnUndecodableFileIsMovedAsideBeforeItIsReplaced) {
  ASSERT_TRUE(QDir().mkpath(at(".tarnwick")));
  // This is valid JSON, but its record has only an id and lacks the other fields, so it fails in
  // decoding and not in parsing.
  touch(at(".tarnwick/identity.json"), R"({"version":1,"documents":[{"documentId":"x"}]})");
  touch(at("a.pdf"), "alpha");
  idOf("a.pdf");
  EXPECT_EQ(stored().documents.size(), 1);
  const QStringList aside = QDir(at(".tarnwick")).entryList({"identity.json.unreadable-*"}, QDir::Files);
  ASSERT_EQ(aside.size(), 1);
  QFile kept(QDir(at(".tarnwick")).filePath(aside[0]));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  // The old bytes must survive unchanged, so that a file this code cannot read is not lost when a
  // new one takes its place.
  EXPECT_EQ(kept.readAll(), R"({"version":1,"documents":[{"documentId":"x"}]})");
}

// A shared folder could point .tarnwick (or identity.json) anywhere the user can write: nothing is
// written through the link, and the ids are kept in memory so they stay stable meanwhile.
class WorkspaceIdentityLinkTest : public WorkspaceIdentityTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WorkspaceIdentityLinkTest, NothingIsWrittenThroughALinkAndTheIdsAreKeptInMemory) {
  // True links only identity.json to an outside file; false links the whole .tarnwick folder to an
  // outside folder.
  const bool linkedFile = GetParam();
  const QString outside = QDir(TestEnvironment::home()).filePath("Elsewhere");
  ASSERT_TRUE(QDir().mkpath(outside));
  const QString victim = QDir(outside).filePath("identity.json");
  touch(at("a.pdf"), "alpha");
  if (linkedFile) {
    ASSERT_TRUE(QDir().mkpath(at(".tarnwick")));
    // The target gets known content, so that a write through the link would show.
    touch(victim, "mine");
    ASSERT_TRUE(QFile::link(victim, at(".tarnwick/identity.json")));
  } else {
    ASSERT_TRUE(QFile::link(outside, at(".tarnwick")));
  }
  EXPECT_NE(WorkspaceIdentity::writeRefusal(rootURL()), std::nullopt);

  const QString id = idOf("a.pdf");
  EXPECT_FALSE(id.isEmpty());
  // Nothing could be stored, so the second request can only agree if the first id was remembered.
  EXPECT_EQ(idOf("a.pdf"), id);
  move(at("a.pdf"), at("renamed.pdf"));
  EXPECT_EQ(idOf("renamed.pdf"), id) << "the rename is followed from memory";

  QFile written(victim);
  if (linkedFile) {
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "mine") << "the link's target is left alone";
  } else {
    EXPECT_FALSE(written.exists()) << "nothing is written into the folder the link names";
  }
  // An explicit save is refused as well, even with no records to write.
  EXPECT_FALSE(WorkspaceIdentity::save(1, {}, rootURL()));
}

INSTANTIATE_TEST_SUITE_P(FolderOrFile, WorkspaceIdentityLinkTest, ::testing::Bool());

TEST_F(WorkspaceIdentityTest, WritesSortedPrettyJsonAndKeepsTheVersion) {
  touch(at("a.pdf"), "alpha");
  // Starts from an empty file with version 7, to show that adding a record keeps the number found
  // there and does not reset it to 1.
  writeRecords({}, 7);
  idOf("a.pdf");
  EXPECT_EQ(stored().version, 7);
  QFile file(WorkspaceIdentity::identityFilePath(rootURL()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  // Keys are sorted at each level: documents comes before version, and a record's own keys stand
  // between them. With a single record, each first occurrence must lie further on than the one
  // before.
  const QStringList order = {"\"documents\"",    "\"aliases\"", "\"contentHash\"", "\"documentId\"",
                             "\"relativePath\"", "\"size\"",    "\"version\""};
  qsizetype last = -1;
  for (const QString& key : order) {
    const qsizetype at = text.indexOf(key);
    EXPECT_GT(at, last) << key.toStdString();
    last = at;
  }
  // The line break, the indentation and the space after the colon prove the indented form, and the
  // id must be 64 lowercase hex digits.
  EXPECT_TRUE(text.contains(QRegularExpression("\n +\"documentId\": \"[0-9a-f]{64}\",\n"))) << text.toStdString();
}

TEST_F(WorkspaceIdentityTest, RelativePathsIgnoreATrailingSlashAndFallBackToTheName) {
  const QUrl file = QUrl::fromLocalFile(at("a/b.pdf"));
  EXPECT_EQ(WorkspaceIdentity::relativePath(file, rootURL()), "a/b.pdf");
  EXPECT_EQ(WorkspaceIdentity::relativePath(file, QUrl::fromLocalFile(root() + "/")), "a/b.pdf");
  EXPECT_EQ(WorkspaceIdentity::relativePath(QUrl::fromLocalFile("/elsewhere/c.pdf"), rootURL()), "c.pdf");
  // The length is given because the first byte is zero, which would otherwise end the string at
  // once. Each byte becomes two digits, so 0x0f gives "0f" and not "f".
  EXPECT_EQ(WorkspaceIdentity::hexBytes(QByteArray("\x00\x0f\xff", 3)), (QStringList{"00", "0f", "ff"}));
}

TEST_F(WorkspaceIdentityTest, ResolvesAMovedFileByItsRecordOrByItsContent) {
  touch(at("a.pdf"), "alpha");
  idOf("a.pdf");
  // The stored path still exists: it is the answer, and nothing is written.
  EXPECT_EQ(WorkspaceIdentity::resolveMovedFile(QUrl::fromLocalFile(at("a.pdf")), rootURL()),
            QUrl::fromLocalFile(at("a.pdf")));

  // Moved: hidden folders and other extensions are never read, even with the same bytes.
  touch(at(".hidden/a.pdf"), "alpha");
  // The same bytes under another extension would match by hash, so only the extension keeps this
  // file out.
  touch(at("pictures/a.png"), "alpha");
  move(at("a.pdf"), at("z/deep/moved.pdf"));
  EXPECT_EQ(WorkspaceIdentity::resolveMovedFile(QUrl::fromLocalFile(at("a.pdf")), rootURL()),
            QUrl::fromLocalFile(at("z/deep/moved.pdf")));
  // No id was requested after the move, so it was the lookup itself that updated the record and
  // added the alias.
  EXPECT_EQ(stored().documents[0].relativePath, "z/deep/moved.pdf");
  EXPECT_EQ(stored().documents[0].aliases, QStringList{"a.pdf"});

  // A path outside the workspace is looked up by its bare name.
  EXPECT_EQ(WorkspaceIdentity::resolveMovedFile(QUrl::fromLocalFile("/gone/a.pdf"), rootURL()),
            QUrl::fromLocalFile(at("z/deep/moved.pdf")));

  // The record now points to a missing file, so the search by content runs again and has to come
  // back empty.
  ASSERT_TRUE(QFile::remove(at("z/deep/moved.pdf")));
  EXPECT_EQ(WorkspaceIdentity::resolveMovedFile(QUrl::fromLocalFile(at("a.pdf")), rootURL()), std::nullopt)
      << "only the hidden and the .png copies are left";
}

TEST_F(WorkspaceIdentityTest, RecordsThatPointOutsideTheWorkspaceResolveToNothing) {
  touch(QDir(TestEnvironment::home()).filePath("secret.txt"), "s");
  // This file holds the recorded bytes too, but has no extension, so the search by content must
  // pass over it.
  touch(at("x"), "s");
  for (const QString& path :
       {QStringLiteral("../secret.txt"), QDir(TestEnvironment::home()).filePath("secret.txt"),
        QStringLiteral("a/../../secret.txt"), QStringLiteral("../../etc/passwd"), QStringLiteral("/etc/passwd")}) {
    // The alias notes.txt makes the lookup find this record, and its hash and size fit secret.txt.
    // Only the path is left as a reason to refuse: a/../../secret.txt, for example, climbs from
    // W/a to the home folder above W.
    writeRecords({{QString(64, 'a'), path, {"notes.txt"}, WorkspaceIdentity::contentHash("s"), 1}});
    EXPECT_EQ(WorkspaceIdentity::resolveMovedFile(QUrl::fromLocalFile(at("notes.txt")), rootURL()), std::nullopt)
        << path.toStdString();
  }
}
