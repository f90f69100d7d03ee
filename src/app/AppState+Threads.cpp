#include "app/AppState.h"

#include "threads/PassageThreadController.h"
#include "threads/PassageThreadStore.h"

void AppState::showCreatedThread(const PassageThread& thread) {
  passageThreadController->addCreatedThread(thread, *passageThreads);
  passageThreadController->openThread(thread.id, *passageThreads, true);
}
