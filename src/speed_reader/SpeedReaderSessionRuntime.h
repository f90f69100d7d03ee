#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class DocumentStore;
class SettingsStore;
class SpeedReaderStore;
class StatusStore;
class UIStore;

// Where narration stands on a page: the 1-based page and the share of its text spoken, 0 ... 1.
struct SpeedReaderNarrationPosition {
  int page = 1;
  double fraction = 0;
};

// What a speed-reading session works with while the reader is shown: the stores it reads, and the
// narration and application actions it calls. The application state builds it
// (AppState::speedReaderSessionRuntime()); its callbacks hold that state weakly and answer the
// fallback written beside each once it is gone. A callback left unset counts as that fallback.
struct SpeedReaderSessionRuntime {
  QPointer<SpeedReaderStore> speedReader;
  QPointer<DocumentStore> documents;
  QPointer<UIStore> ui;
  QPointer<StatusStore> status;
  QPointer<SettingsStore> settings;

  // Narration. The page being spoken (none: not playing from a page).
  std::function<std::optional<SpeedReaderNarrationPosition>()> narrationPagePosition;
  // The share of the loaded narration spoken, 0 ... 1 (none: nothing loaded, or the system voice).
  std::function<std::optional<double>()> spokenFraction;
  // Moves the loaded narration to a share of it.
  std::function<void(double fraction)> seekNarration;
  // Narration audio is loaded (false) / is playing (false).
  std::function<bool()> narrationHasLoadedAudio;
  std::function<bool()> narrationPlaying;
  // Pauses or resumes the loaded narration.
  std::function<void()> toggleNarration;
  // One quarter step of the narration rate, down (< 0) or up, reported as "Voice speed …".
  std::function<void(int step)> stepNarrationRate;
  // Continuous narration: switched (narration reports it), and whether it is on (false).
  std::function<void()> toggleContinuousNarration;
  std::function<bool()> narrationContinuous;

  // The application. Shows a 1-based page and refreshes the viewport's labels.
  std::function<void(int page)> goToPage;
  // Starts the reader on pages: the ":speedreader" argument text ("12 --wpm 320").
  std::function<void(const QString& arguments)> startOnPages;
  // While voice sync is on and the reader shown, narration follows the pages now loaded.
  std::function<void()> resumeVoiceSync;
  // Narration has moved on to this 1-based page: the reader loads it.
  std::function<void(int page)> followNarratedPage;
  // A quiz over a passage of the given pages, with its label.
  std::function<void(const QString& text, int firstPage, int lastPage, const QString& label)> startPassageQuiz;
};
