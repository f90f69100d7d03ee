/*
 * Turns a command word into a call on the code editor held at that moment. perform() looks the
 * editor up afresh on each call, then walks a fixed table and runs the entry whose word matches.
 */
#include "editing/NativeCodeEditorController.h"

#include <functional>
#include <utility>

NativeCodeEditorController& NativeCodeEditorController::shared() {
  // Created on first use and never deleted, so it outlasts static destruction.
  static NativeCodeEditorController* const instance = new NativeCodeEditorController;
  return *instance;
}

bool NativeCodeEditorController::perform(const QString& word) {
  // The cast gives null both when the editor is gone and when the object is no CodeCommandTarget.
  auto* target = dynamic_cast<CodeCommandTarget*>(textView_.data());
  if (!target) return false;
  static const std::pair<const char*, std::function<void(CodeCommandTarget&)>> commands[] = {
      {"undo", &CodeCommandTarget::undoStep},
      {"redo", &CodeCommandTarget::redoStep},
      {"toggle-comment", &CodeCommandTarget::toggleLineComments},
      {"duplicate-line", &CodeCommandTarget::duplicateLines},
      {"delete-line", &CodeCommandTarget::deleteLines},
      {"uppercase", [](CodeCommandTarget& t) { t.changeCase(true); }},
      {"lowercase", [](CodeCommandTarget& t) { t.changeCase(false); }},
      {"copy", &CodeCommandTarget::copySelection},
      {"select-all", &CodeCommandTarget::selectEverything},
  };
  for (const auto& [name, run] : commands) {
    if (word == QLatin1String(name)) {
      run(*target);
      return true;
    }
  }
  return false;
}
