/*
 * Biases transcription towards the words of the current document. Tuning drops the old model at
 * once, then a coroutine builds the new one and hands it to whichever transcriber is open when it
 * finishes; a transcriber made later picks up the stored model as it is created. The token in
 * languageModelTask_ also marks a build in progress.
 */
#include "documents/tabs/DocumentStore.h"
#include "live/DocumentLanguageModelCache.h"
#include "live/LiveModeController.h"
#include "live/LiveModeStore.h"
#include "narration/NarrationTask.h"

#include <QDebug>

void LiveModeController::tuneToDocument() {
  const DocumentDriverPtr driver = documents_ ? documents_->driver() : nullptr;
  const QString documentId = driver ? documents_->currentDocumentId() : QString();
  // The document whose model is built or being built: a new session takes it as it is.
  if (driver && documentId == languageModelDocumentId_ && languageModelDriver_.lock() == driver &&
      (languageModelTask_ || !documentLanguageModel_.isEmpty())) {
    if (store_) store_->setDocumentLanguageModelReady(!documentLanguageModel_.isEmpty());
    return;
  }
  if (languageModelTask_) languageModelTask_->cancel();
  languageModelTask_.reset();
  // Another document's model would favour the wrong words: the general one runs until this
  // document's is ready.
  documentLanguageModel_.clear();
  // Recorded before the build starts, so that a second call for the same document and driver
  // returns early while the build runs. A failed build leaves no model and no task, so the next
  // call tries again.
  languageModelDocumentId_ = documentId;
  languageModelDriver_ = driver;
  if (transcriber_) transcriber_->setLanguageModel({});
  if (store_) store_->setDocumentLanguageModelReady(false);
  if (!parts_.documentLanguageModels || !driver) return;
  languageModelTask_ = std::make_shared<NarrationCancellation>();
  buildDocumentLanguageModel(documentId, driver, languageModelTask_);
}

QCoro::Task<> LiveModeController::buildDocumentLanguageModel(QString documentId, DocumentDriverPtr driver,
                                                             std::shared_ptr<NarrationCancellation> task) {
  QPointer<LiveModeController> self(this);
  auto building = parts_.documentLanguageModels(documentId, driver);
  const Result<QString> built = co_await building;
  // A build cancelled by a later tuning belongs to a document already left, and must not overwrite
  // the newer state.
  if (!self || task->isCancelled()) co_return;
  if (languageModelTask_ == task) languageModelTask_.reset();
  if (!built) {
    qWarning().noquote()
        << "Live Mode: transcribing with the general language model; the document's could not be built:"
        << built.error().message;
    co_return;
  }
  documentLanguageModel_ = *built;
  if (transcriber_) transcriber_->setLanguageModel(documentLanguageModel_);
  if (store_) store_->setDocumentLanguageModelReady(true);
}

std::shared_ptr<LiveTranscriber> LiveModeController::makeTranscriber(const QUuid& sessionID) {
  std::shared_ptr<LiveTranscriber> transcriber = parts_.transcribers(sessionID);
  if (!documentLanguageModel_.isEmpty()) transcriber->setLanguageModel(documentLanguageModel_);
  return transcriber;
}
