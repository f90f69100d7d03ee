#include "platform/desktop/BackingStoreAhead.h"

#include "base/FreedMemory.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QImage>
#include <QThreadPool>

void prepareBackingStore(QBackingStore& store, QSize size) {
  // X's buffer (and the test platform's) is made by its resizing and kept; another platform's may
  // not exist before its first painting, or change with every frame.
  const QString platform = QGuiApplication::platformName();
  if (size.isEmpty() || (platform != QLatin1String("xcb") && platform != QLatin1String("offscreen"))) return;
  // The same size the first painting would give it, so that painting keeps this buffer.
  if (store.size() != size) store.resize(size);
  const auto* image = dynamic_cast<const QImage*>(store.paintDevice());
  if (!image || image->isNull()) return;
  const uchar* bits = image->constBits();
  const auto length = std::size_t(image->sizeInBytes());
  // The painting may already be writing to it: mapping does not touch a byte.
  QThreadPool::globalInstance()->start([bits, length] { mapForWriting(bits, length); });
}
