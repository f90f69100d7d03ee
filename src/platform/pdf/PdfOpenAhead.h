#pragma once

#include "platform/pdf/PdfDocument.h"

#include <QDateTime>
#include <QString>

#include <future>
#include <mutex>
#include <optional>
#include <thread>

// A PDF opened ahead of the viewer that will show it: while a launch makes its window, a thread
// of its own opens the file and has the engine decode the first page's images. The viewer's
// open then takes this document (take), and the first page's tiles draw without decoding them.
// At most one is live at a time.
class PdfOpenAhead {
 public:
  // Starts at once on `path`, which should name a PDF file.
  explicit PdfOpenAhead(const QString& path);
  // Waits for the thread (at most the decoding of one page's images).
  ~PdfOpenAhead();
  PdfOpenAhead(const PdfOpenAhead&) = delete;
  PdfOpenAhead& operator=(const PdfOpenAhead&) = delete;

  // The widest the first page may be drawn, in device pixels (the widest screen's): the images
  // are decoded for that size, which serves every smaller one. Until it is given, the thread
  // waits with the document open; the first call counts.
  void setWidestDrawing(int devicePixels);
  // Returns once the file has been opened, or has failed to open.
  void waitForOpening() const { opened_.wait(); }
  // Lets go of a document nobody took (the launch opened something else, or failed), so that it
  // is not kept open for nothing; take finds nothing from then on.
  void release();

  // The document opened ahead for `path`, once: after waiting for the opening, not for the
  // images. None when nothing was opened ahead for that file, when it could not be opened (the
  // caller's own open then says why) or when the file has changed since. Any thread.
  static std::optional<PdfDocument> take(const QString& path);

 private:
  void run();

  const QString path_;
  std::promise<void> openedPromise_;
  std::shared_future<void> opened_;
  std::promise<int> widestPromise_;
  std::once_flag widestGiven_;
  // Guarded by the live instance's lock (in the source file).
  std::optional<PdfDocument> document_;
  qint64 size_ = -1;
  QDateTime modified_;
  std::thread thread_;
};
