#pragma once

#include "app/state/ActiveModal.h"
#include "base/Clock.h"
#include "commands/HotkeyRuntime.h"
#include "commands/KeyEvent.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The fallback key handler: the fixed single keys and Ctrl keys of the reading window that no
// key scope took. It keeps no state; what it reads and changes lives behind the runtime built for
// each press. Main thread only.
class HotkeyController {
 public:
  // The feature whose keys a secondary mode applies.
  enum class SecondaryShortcutMode { speedReader, autoScroll, liveQuiz, voice };

  // The gg rule runs on `clock`; `textInputFocused` says whether key input goes to a text field now
  // (none: never).
  explicit HotkeyController(Clock& clock = Clock::shared(), std::function<bool()> textInputFocused = {})
      : clock_(clock), textInputTest_(std::move(textInputFocused)) {}

  // True when the press was consumed.
  bool handle(const KeyEvent& event, const HotkeyRuntime& runtime) const;

  // The speed reader or auto-scroll while it is the modal shown.
  static std::optional<SecondaryShortcutMode> modalSecondaryMode(const HotkeyRuntime& runtime);
  // The live quiz while its overlay shows over questions on screen, then the voice panel.
  static QList<SecondaryShortcutMode> panelSecondaryModes(const HotkeyRuntime& runtime);
  bool handleSecondaryMode(SecondaryShortcutMode mode, const KeyEvent& event, const HotkeyRuntime& runtime) const;
  // Shows the modal (saying the open message) unless it is the one shown, which closes (the close
  // message).
  static void toggleModal(ActiveModal modal, const HotkeyRuntime& runtime, const QString& openMessage,
                          const QString& closeMessage);

 private:
  bool handleCommandKey(const KeyEvent& event, const HotkeyRuntime& runtime) const;
  bool handleQuizKey(const KeyEvent& event, const HotkeyRuntime& runtime) const;
  bool handleReadingKey(const KeyEvent& event, const HotkeyRuntime& runtime) const;

  Clock& clock_;
  std::function<bool()> textInputTest_;
};
