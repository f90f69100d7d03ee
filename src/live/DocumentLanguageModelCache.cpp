/*
 * Turns a document's page texts into an ARPA model file on disk and gives back its path. modelFor
 * derives the file name from the document id and the texts, so a file already under that name is
 * the answer without being opened. Otherwise it gathers the pages' sentences, builds and writes
 * the model, then deletes the document's other files. documentLanguageModelFile awaits the page
 * texts, runs modelFor on a worker and passes on the path or the error message.
 */
#include "live/DocumentLanguageModelCache.h"

#include "base/HopJitter.h"
#include "documents/DocumentIdentity.h"
#include "documents/text/PageTextExtractor.h"
#include "live/DocumentLanguageModel.h"
#include "model_service/ModelServicePaths.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrentMap>
#include <QtConcurrentRun>

DocumentLanguageModelCache::DocumentLanguageModelCache(const QString& folder)
    : folder_(folder.isEmpty() ? ModelServicePaths::documentLanguageModelFolder() : QDir::cleanPath(folder)) {}

QString DocumentLanguageModelCache::contentHash(const QStringList& pageTexts) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // Hashed first, so raising the version renames every model. With version 1, the pages "ab" and
  // "c" feed in "1", "2\nab", "1\nc"; "a" and "bc" feed in "1", "1\na", "2\nbc".
  hash.addData(QByteArray::number(version));
  for (const QString& page : pageTexts) {
    const QByteArray bytes = page.toUtf8();
    // Each page's length first, so that moving text across a page break changes the hash.
    hash.addData(QByteArray::number(bytes.size()) + '\n');
    hash.addData(bytes);
  }
  return QString::fromLatin1(hash.result().toHex().left(16));
}

QString DocumentLanguageModelCache::filePath(const QString& documentId, const QString& contentHash) const {
  return QDir(folder_).filePath(DocumentIdentity::sha256Hex(documentId) + QLatin1Char('-') + contentHash +
                                QStringLiteral(".arpa"));
}

Result<DocumentLanguageModelCache::Model> DocumentLanguageModelCache::modelFor(const QString& documentId,
                                                                               const QStringList& pageTexts) const {
  if (documentId.isEmpty()) return fail(QStringLiteral("The document has no id"));
  const QString path = filePath(documentId, contentHash(pageTexts));
  // Existence is enough, because a file gets this name only through the commit below, once it is
  // fully written.
  if (QFileInfo(path).isFile()) return Model{path, false};

  // The pages are normalised for speech on the pool's threads: that is most of the work.
  const QList<QList<QStringList>> perPage = QtConcurrent::blockingMapped(
      pageTexts, [](const QString& page) { return DocumentLanguageModel::spokenSentences(page); });
  // Joined in page order. Each page was cut into sentences by itself, so no n-gram spans a page
  // break.
  QList<QStringList> sentences;
  for (const QList<QStringList>& page : perPage) sentences += page;
  // Returns before anything is written, so a document without words leaves no empty model to be
  // found next time.
  if (sentences.isEmpty()) return fail(QStringLiteral("The document has no words to model"));
  const DocumentLanguageModel model = DocumentLanguageModel::build(sentences, true);

  if (!QDir().mkpath(folder_)) return fail(QStringLiteral("Could not create the folder \"%1\"").arg(folder_));
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return fail(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
  file.write(model.arpa());
  // A failed write surfaces here, which is why write's own result is not checked. On failure the
  // older models stay, since they are removed only after the commit.
  if (!file.commit()) return fail(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
  // The models of the document's earlier texts are of no more use.
  const QString prefix = DocumentIdentity::sha256Hex(documentId) + QLatin1Char('-');
  for (const QFileInfo& older : QDir(folder_).entryInfoList({prefix + QStringLiteral("*.arpa")}, QDir::Files)) {
    if (older.absoluteFilePath() != QFileInfo(path).absoluteFilePath()) QFile::remove(older.absoluteFilePath());
  }
  return Model{path, true};
}

QCoro::Task<Result<QString>> documentLanguageModelFile(QString documentId, DocumentDriverPtr driver) {
  auto extracting = PageTextExtractor::shared().extractPageTexts(documentId, driver);
  const std::optional<QStringList> texts = co_await extracting;
  if (!texts) co_return fail(QStringLiteral("The document's text could not be read"));
  // The worker gets its own copies of the id and texts, so it never reaches into the coroutine's
  // frame.
  QFuture<Result<DocumentLanguageModelCache::Model>> building = QtConcurrent::run(HopJitter::around(
      [documentId, texts = *texts] { return DocumentLanguageModelCache().modelFor(documentId, texts); }));
  const Result<DocumentLanguageModelCache::Model> built = co_await building;
  if (!built) co_return fail(built.error().message);
  co_return built->path;
}
