#pragma once

#include "base/Error.h"
#include "documents/DocumentDriver.h"

#include <QCoroTask>

#include <QString>
#include <QStringList>

// The language models of documents on disk, where the model service's recogniser reads them: one
// ARPA file per document, "<SHA-256 of the document id>-<hash of its page texts>.arpa", so that
// no id leads out of the folder and a document whose text changed gets a model of its own; the
// older model of that document is removed when the new one is written.
class DocumentLanguageModelCache {
 public:
  // Raised when the model's form changes, so that older files are built again.
  static constexpr int version = 1;

  struct Model {
    QString path;
    bool built = false;  // false: the cached file was reused
  };

  // An empty folder means the one the service reads (ModelServicePaths::documentLanguageModelFolder).
  explicit DocumentLanguageModelCache(const QString& folder = {});

  const QString& folder() const { return folder_; }
  // Sixteen hex digits of the SHA-256 of the texts (and the model's version).
  static QString contentHash(const QStringList& pageTexts);
  QString filePath(const QString& documentId, const QString& contentHash) const;

  // The document's model: the cached file when its texts are unchanged, else built from them and
  // written in one step. Blocking (a long book takes seconds); any thread.
  Result<Model> modelFor(const QString& documentId, const QStringList& pageTexts) const;

 private:
  QString folder_;
};

// The document's model in the standard cache, from its page texts as the search index has them
// (the page-text cache or an extraction); built on a worker when missing. Main thread.
QCoro::Task<Result<QString>> documentLanguageModelFile(QString documentId, DocumentDriverPtr driver);
