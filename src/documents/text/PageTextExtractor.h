#pragma once

#include "documents/DocumentDriver.h"
#include "documents/text/PageTextSource.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// The texts of every page of a document, with how they were had and how long it took.
struct PageTextExtraction {
  QStringList texts;
  // None for a request that joined an extraction another request had started.
  std::optional<PageTextSource> source;
  double milliseconds = 0;  // from the request to its answer
};

// How one request wants its page texts.
struct PageTextOptions {
  // Pages done and the page count, on the main thread. Reports may be coalesced; the last
  // one a request sees is (count, count).
  std::function<void(int done, int total)> progress;
  // The file the document was read from, when not the driver's own.
  std::optional<QUrl> sourceFileURL;
  bool allowParallel = true;
  // Where the cache lives; the standard folder when empty.
  QString cacheFolder;
};

// Gets the text of every page of a document off the main thread: from the page-text cache
// when the file is unchanged, else from the driver. PDFs are read through handles of their
// own, so the viewer's reads never wait on the extraction; with enough pages, several
// workers each open the file and take a contiguous block of pages. Requests for a document
// whose extraction is running share it.
//
// Lives on the main thread; requests are made and answered there.
class PageTextExtractor : public QObject {
  Q_OBJECT

 public:
  using Options = PageTextOptions;

  // The one extractor the application shares.
  static PageTextExtractor& shared();

  explicit PageTextExtractor(QObject* parent = nullptr);
  ~PageTextExtractor() override;

  // The texts of every page in order; [] for a document without pages; none without a
  // document id or a driver.
  QCoro::Task<std::optional<QStringList>> extractPageTexts(QString documentId, DocumentDriverPtr driver,
                                                           Options options = {});
  // The same, with the source of the texts and the time taken.
  QCoro::Task<std::optional<PageTextExtraction>> extractPageTextsWithSource(QString documentId,
                                                                            DocumentDriverPtr driver,
                                                                            Options options = {});

  // Extractions started so far; requests that joined a running one are not counted.
  int extractionsStarted() const { return started_; }

  // Workers for a PDF of this many pages: up to one per core, with enough pages each to be
  // worth a handle of its own. One means a serial extraction.
  static int parallelWorkerCount(int pageCount);

 private:
  struct Flight;
  std::shared_ptr<Flight> start(const QString& documentId, const DocumentDriverPtr& driver, const Options& options);
  void forget(const QString& documentId, const Flight* flight);

  QThreadPool pool_;
  QHash<QString, std::shared_ptr<Flight>> flights_;
  int started_ = 0;
};
