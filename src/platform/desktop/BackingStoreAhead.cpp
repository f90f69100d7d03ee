#include "platform/desktop/BackingStoreAhead.h"

#include <QBackingStore>
#include <QImage>
#include <QThreadPool>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

void prepareBackingStore(QBackingStore& store, QSize size) {
  if (size.isEmpty()) return;
  // The same size the first painting would give it, so that painting keeps this buffer.
  if (store.size() != size) store.resize(size);
  const auto* image = dynamic_cast<const QImage*>(store.paintDevice());
  if (!image || image->isNull()) return;
  const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(image->constBits()) / page * page;
  const auto end = reinterpret_cast<std::uintptr_t>(image->constBits()) + std::uintptr_t(image->sizeInBytes());
  const std::size_t length = end - first;
  // Mapping writable without touching a byte: the painting may already be writing to it, and a
  // buffer gone meanwhile only makes the call fail.
  QThreadPool::globalInstance()->start([first, length] {
#ifdef MADV_POPULATE_WRITE
    madvise(reinterpret_cast<void*>(first), length, MADV_POPULATE_WRITE);
#else
    (void)first;
    (void)length;
#endif
  });
}
