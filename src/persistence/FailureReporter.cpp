#include "persistence/FailureReporter.h"

#include "app/state/StatusStore.h"

#include <QMetaObject>
#include <QPointer>

FailureReporter statusReporter(StatusStore* status) {
  QPointer<StatusStore> weak(status);
  return [weak](const StatusSentence& sentence) {
    StatusStore* store = weak.data();
    if (!store) return;
    QMetaObject::invokeMethod(store, [weak, sentence] {
      if (weak) weak->reportFailure(sentence);
    });
  };
}
