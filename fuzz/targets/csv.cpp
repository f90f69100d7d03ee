// The CSV codec: whatever it reads, writing the rows and reading them back gives the same rows.
#include "FuzzInput.h"
#include "documents/CsvCodec.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QList<QStringList> rows = parseCSV(FuzzInput::text(data, size));
  if (parseCSV(serializeCSV(rows)) != rows) {
    std::abort();
  }
  return 0;
}
