#pragma once

#include <functional>

class DocumentStore;
class QuizStore;
class SettingsStore;
class StatusStore;
class UIStore;

// What a DocumentController operation works with: the stores it reads and writes and callbacks
// into the application state. Built afresh for every call (AppState::documentRuntime()) and
// never kept by the application state. The store pointers do not own; the callbacks hold the
// application state weakly and do nothing once it is gone. A default-made callback does
// nothing, so a bundle with only its stores set is the inert bundle handed out after shutdown.
struct DocumentRuntime {
  DocumentStore* documents = nullptr;
  QuizStore* quiz = nullptr;
  UIStore* ui = nullptr;
  StatusStore* status = nullptr;
  SettingsStore* settings = nullptr;

  // Asks for the open tabs to be saved to the workspace, 0.5 s after the last such request.
  std::function<void()> saveWorkspaceTabs = [] {};
};
