/*
 * Follows a reader's comments from being added, through the file they are saved in, to the
 * Markdown put on the clipboard. The controller changes the list held in progress and hands the
 * file work on, so a test calls drain() before it looks at the file or at the outcome of a save.
 * What the reader is told is read from a StatusStore passed along with each call. Loading takes a
 * callable that names the document shown, which decides whether the result is still wanted.
 */
#include "app/state/StatusStore.h"
#include "progress/ProgressFixture.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {
QList<int> commentPagesOf(const QList<Comment>& comments) {
  QList<int> pages;
  for (const Comment& comment : comments) pages << comment.page;
  return pages;
}
}  // namespace

class CommentsTest : public ProgressTest {
 protected:
  // The bundle points at the fixture's own status store, so the messages of a call can be read
  // from status afterwards; the pointer is good for as long as the fixture lives.
  ProgressRuntime statusRuntime() {
    ProgressRuntime bundle = runtime();
    bundle.status = &status;
    return bundle;
  }
  // Runs the comment file work to its end and the results back on the main thread.
  void drain() {
    // One round waits for the file work and then delivers what it posted. Handling that may start
    // more file work, which only a further round would wait for.
    for (int round = 0; round < 3; ++round) {
      controller.waitForCommentFiles();
      QCoreApplication::processEvents();
    }
  }
  // Reads the file, not the list in memory. A missing or undecodable file gives an empty list, so
  // comparing the result with a list that holds comments also proves the file was written and is
  // readable.
  QList<Comment> savedComments() {
    QFile file(controller.commentsFilePath(documentId));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return decodeComments(file.readAll()).value_or(QList<Comment>{});
  }

  StatusStore status{clock};
};

TEST_F(CommentsTest, EveryAdditionSavesTheWholeListOnTheViewersPage) {
  viewerPage = std::nullopt;
  controller.addComment("first", statusRuntime());
  EXPECT_EQ(status.current(), "Comment added · p.1") << "no page on screen";
  viewerPage = 12;
  controller.addComment("second", statusRuntime());
  EXPECT_EQ(status.current(), "Comment added · p.10") << "page 12 of a 10-page document";
  drain();
  EXPECT_EQ(savedComments(), progress.comments()) << "the later save, with both";
  EXPECT_EQ(commentPagesOf(savedComments()), (QList<int>{1, 10}));

  QFile file(controller.commentsFilePath(documentId));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray raw = file.readAll();
  // The id is looked for in the raw bytes because a decoded QUuid has no letter case; only the
  // file's text can show that ids are written in capitals and without braces.
  EXPECT_TRUE(raw.contains(progress.comments()[0].id.toString(QUuid::WithoutBraces).toUpper().toUtf8()));
  EXPECT_EQ(status.current(), "Comment added · p.10") << "a save that worked says nothing more";
}

TEST_F(CommentsTest, AFailedSaveIsReported) {
  // A folder standing where the file goes: the write cannot replace it.
  ASSERT_TRUE(QDir().mkpath(controller.commentsFilePath(documentId)));
  controller.addComment("lost?", statusRuntime());
  drain();
  EXPECT_TRUE(status.current().startsWith("Could not save comments: ")) << status.current().toStdString();
  EXPECT_EQ(progress.comments().size(), 1) << "the comment stays to be written with the next one";
}

TEST_F(CommentsTest, AnUnreadableFileLoadsEmptyAndIsKeptAsideWhenSavedOver) {
  const QString path = controller.commentsFilePath(documentId);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Well-formed JSON whose only entry is no usable comment, since "broken" is not a UUID and the
  // other fields are absent. It tests the decoding of comments and not the JSON parser.
  file.write("[{\"id\":\"broken\"}]");
  file.close();

  QCoro::waitFor(controller.loadComments(documentId, &progress, [this] { return documentId; }));
  EXPECT_TRUE(progress.comments().isEmpty());
  controller.addComment("new", statusRuntime());
  drain();
  // The pattern leaves the end of the name open. Exactly one match is expected, and its bytes must
  // be those written above, so nothing of the old file is lost when the new one takes its place.
  const QStringList aside = QFileInfo(path).dir().entryList({"*.unreadable-*"}, QDir::Files);
  ASSERT_EQ(aside.size(), 1);
  QFile kept(QFileInfo(path).dir().filePath(aside[0]));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "[{\"id\":\"broken\"}]");
  EXPECT_EQ(savedComments().size(), 1);
}

TEST_F(CommentsTest, ALoadForADocumentNoLongerShownIsDropped) {
  const QList<Comment> stored = {Comment{QUuid::createUuid(), 4, "kept", clock.wallNow()}};
  QFile file(controller.commentsFilePath(documentId));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(encodeComments(stored));
  file.close();

  const QString requested = documentId;
  // The file is there and valid, so the empty list after this load can only come from the change
  // of document. The second load, with the requested id shown again, confirms it by returning the
  // same file's comments.
  documentId = "another";
  QCoro::waitFor(controller.loadComments(requested, &progress, [this] { return documentId; }));
  EXPECT_TRUE(progress.comments().isEmpty());
  documentId = requested;
  QCoro::waitFor(controller.loadComments(requested, &progress, [this] { return documentId; }));
  EXPECT_EQ(progress.comments(), stored);
}

TEST_F(CommentsTest, MarkdownListsCommentsByPageThenTime) {
  // Built in the system's time zone so that the hours in the text are 10:00 and 9:00 wherever the
  // test runs. The comment on page 5 is the earliest, at 8:00, and is listed first: sorting by
  // time alone, or not at all, would leave it on top.
  const QDateTime day(QDate(2025, 3, 4), QTime(10, 0), QTimeZone::systemTimeZone());
  const QList<Comment> comments = {Comment{QUuid::createUuid(), 5, "on five  \n\n", day.addSecs(-7200)},
                                   Comment{QUuid::createUuid(), 2, "at ten", day},
                                   Comment{QUuid::createUuid(), 2, "at nine", day.addSecs(-3600)}};
  const QString markdown = ProgressController::commentsMarkdown("Field Notes", comments);
  const QStringList lines = markdown.split(u'\n');
  // Ten lines are the title and a blank, three comments of two lines each, and a blank between
  // neighbours: 2 + 6 + 2. The spaces and line breaks after "on five" would add to this if they
  // were kept.
  ASSERT_EQ(lines.size(), 10) << markdown.toStdString();
  EXPECT_EQ(lines[0], "# Comments — Field Notes");
  EXPECT_EQ(lines[1], "");
  EXPECT_TRUE(lines[2].startsWith("p.2 · ") && lines[2].contains("Mar") && lines[2].contains("9:00"));
  EXPECT_EQ(lines[3], "at nine");
  EXPECT_TRUE(lines[5].startsWith("p.2 · ") && lines[5].contains("10:00"));
  EXPECT_EQ(lines[6], "at ten");
  EXPECT_TRUE(lines[8].startsWith("p.5 · "));
  EXPECT_EQ(lines[9], "on five") << "nothing trails the last text";
}

TEST_F(CommentsTest, ExportAndCopyTellHowManyWereCopied) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText("before");
  // Without a driver there is no title to take, and the Markdown heading falls back to "Document".
  driver = nullptr;
  controller.exportComments(statusRuntime());
  EXPECT_EQ(status.current(), "No comments to export");
  EXPECT_EQ(clipboard->text(), "before");

  // Unlike exporting, copying does not stop at an empty list: it replaces the clipboard with the
  // heading alone and reports a count of 0.
  controller.copyCommentsMarkdown(statusRuntime());
  EXPECT_EQ(status.current(), "Comments copied · 0 comments");
  EXPECT_EQ(clipboard->text(), "# Comments — Document");

  progress.setComments({Comment{QUuid::createUuid(), 1, "one", clock.wallNow()}});
  controller.exportComments(statusRuntime());
  EXPECT_EQ(status.current(), "Comments copied · 1 comment");
  // The list added to itself holds the same id twice. The count is of entries, so it says 2, and
  // the plural comes with it.
  progress.setComments(progress.comments() + progress.comments());
  driver = std::make_shared<PagedDriver>(3, "Atlas");
  controller.exportComments(statusRuntime());
  EXPECT_EQ(status.current(), "Comments copied · 2 comments");
  EXPECT_TRUE(clipboard->text().startsWith("# Comments — Atlas\n\np.1 · "));
}
