#pragma once

#include <QByteArray>

// A web page made piece by piece as the web view reads it, for a document too large to hold as
// one string beside its text: the pieces joined in order are the page's UTF-8 HTML. Immutable;
// any thread may read it.
class WebPageStream {
 public:
  virtual ~WebPageStream() = default;
  // At least one: the first piece holds the head, so it alone lets the page start.
  virtual int pieceCount() const = 0;
  virtual QByteArray piece(int index) const = 0;
  // The length of piece(index), known without making it: the web view is told the page's
  // length before it reads.
  virtual qint64 pieceSize(int index) const = 0;
};
