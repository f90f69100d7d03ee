#pragma once

#include <QPointer>

class DocumentStore;
class ProgressStore;
class SpeedReaderStore;
class StatusStore;
class UIStore;

// What a SpeedReaderController operation works with, built afresh for every call
// (AppState::speedReaderRuntime()) and never kept. The pointers do not own and read as null
// once their store is gone; an operation then does nothing with that store.
struct SpeedReaderRuntime {
  QPointer<DocumentStore> documents;
  QPointer<SpeedReaderStore> speedReader;
  QPointer<ProgressStore> progress;
  QPointer<UIStore> ui;
  QPointer<StatusStore> status;
};
