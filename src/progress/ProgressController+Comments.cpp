/*
 * Loads, adds, saves and exports the reader's comments on a document. The list in ProgressStore is
 * the working copy: addComment changes it first and then writes the whole list, while loadComments
 * replaces it with what the file holds. File access runs as jobs on commentFiles_ that get the
 * path and list by value, and the coroutines pick up the results. Exporting goes to the clipboard
 * as Markdown and touches no file.
 */
#include "app/state/StatusStore.h"
#include "persistence/UnreadableFile.h"
#include "platform/DateFormatting.h"
#include "progress/ProgressController.h"
#include "progress/ProgressStore.h"

#include <QClipboard>
#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>

#include <algorithm>

namespace {
// A missing file, one that will not open and one that will not decode all give an empty list;
// writeComments looks at the file again before replacing it.
QList<Comment> readComments(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return decodeComments(file.readAll()).value_or(QList<Comment>{});
}

Result<void> writeComments(const QString& path, const QList<Comment>& comments, const QDateTime& now) {
  // A list that could not be read is the reader's notes all the same: keep it beside the new one.
  if (QFileInfo(path).isFile()) {
    QFile existing(path);
    if (!existing.open(QIODevice::ReadOnly) || !decodeComments(existing.readAll())) {
      // Closed before the move, since Windows does not rename a file that is held open.
      existing.close();
      const Result<QString> moved = moveUnreadableFileAside(path, now);
      // Without a copy set aside nothing is written, and the old file stays where it is.
      if (!moved) return std::unexpected(moved.error());
    }
  }
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
  // halfway leaves the old comments whole. A failed write needs no check of its own, because
  // commit then returns false.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
  file.write(encodeComments(comments));
  if (!file.commit()) return fail(file.errorString());
  return {};
}

void reportComment(const ProgressRuntime& runtime, const QString& message) {
  if (runtime.status) runtime.status->setCurrent(message);
}
}  // namespace

QCoro::Task<> ProgressController::loadComments(QString documentId, QPointer<ProgressStore> progress,
                                               std::function<QString()> currentDocumentId) {
  QFuture<QList<Comment>> loading =
      commentFiles_.run([path = commentsFilePath(documentId)] { return readComments(path); });
  const QList<Comment> comments = co_await loading;
  // Asked again after the read: a list that arrives late would otherwise be shown, and later
  // saved, under another document's id.
  if (!progress || currentDocumentId() != documentId) co_return;
  progress->setComments(comments);
}

QCoro::Task<Result<void>> ProgressController::saveComments(QList<Comment> comments, QString documentId) {
  QFuture<Result<void>> saving =
      commentFiles_.run([path = commentsFilePath(documentId), comments, now = clock_.wallNow()] {
        return writeComments(path, comments, now);
      });
  Result<void> saved = co_await saving;
  co_return saved;
}

// In page order, and by time within a page; the stable sort keeps list order for equal times. Each
// comment gives a "p.4 · date" line, its text and a blank line, and trimming drops the last blank.
// An empty list leaves just the heading.
QString ProgressController::commentsMarkdown(const QString& title, const QList<Comment>& comments) {
  QList<Comment> sorted = comments;
  std::ranges::stable_sort(sorted, [](const Comment& a, const Comment& b) {
    return a.page != b.page ? a.page < b.page : a.createdAt < b.createdAt;
  });
  QStringList lines = {QStringLiteral("# Comments — ") + title, QString()};
  for (const Comment& comment : sorted) {
    lines << QStringLiteral("p.%1 · %2")
                 .arg(comment.page)
                 .arg(DateFormatting::abbreviatedDateShortTime(comment.createdAt))
          << comment.text << QString();
  }
  return lines.join(u'\n').trimmed();
}

// Takes the runtime by value because it is used again after the save has been awaited.
QCoro::Task<> ProgressController::addComment(QString text, ProgressRuntime runtime) {
  QPointer<ProgressStore> progress = runtime.progress;
  if (!progress) co_return;
  const int page = clampedCurrentPage(runtime);
  QList<Comment> comments = progress->comments();
  comments.append(Comment{QUuid::createUuid(), page, text, clock_.wallNow()});
  // Shown before it is saved. If the save fails the comment stays in the store, and the next save
  // tries it again with the whole list.
  progress->setComments(comments);
  // Started before the message, which it does not wait for; a failure is said when it comes.
  QCoro::Task<Result<void>> saving = saveComments(comments, runtime.currentDocumentId());
  reportComment(runtime, QStringLiteral("Comment added · p.%1").arg(page));
  const Result<void> saved = co_await saving;
  if (!saved) reportComment(runtime, QStringLiteral("Could not save comments: ") + saved.error().message);
}

void ProgressController::exportComments(const ProgressRuntime& runtime) {
  if (!runtime.progress) return;
  if (runtime.progress->comments().isEmpty()) {
    reportComment(runtime, QStringLiteral("No comments to export"));
    return;
  }
  copyCommentsMarkdown(runtime);
}

// Has no check for an empty list, which exportComments makes first; called directly with none, it
// copies the heading and reports "0 comments".
void ProgressController::copyCommentsMarkdown(const ProgressRuntime& runtime) {
  if (!runtime.progress) return;
  const QList<Comment>& comments = runtime.progress->comments();
  const QString title = runtime.driver ? runtime.driver->title() : QStringLiteral("Document");
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(commentsMarkdown(title, comments));
  const qsizetype count = comments.size();
  reportComment(runtime, QStringLiteral("Comments copied · %1 comment%2").arg(count).arg(count == 1 ? "" : "s"));
}
