#pragma once

#include "base/AnchoredPointer.h"
#include "base/Clock.h"
#include "documents/tabs/DocumentRuntime.h"
#include "quiz/engine/QuizRuntime.h"

#include <QPointer>

#include <functional>
#include <optional>

class AutoScrollStore;
class DocumentController;
class FlashcardStore;
class PassageThreadController;
class PassageThreadStore;
class QuizController;
class QuizStore;
class StatusStore;
class UIStore;
class VoiceStore;

// What the fallback key handler works through, built by the application state for one key press
// and released after it. The stores and controllers read as null once gone; the callbacks hold the
// application state weakly and then do nothing, the questions answering false or none, except
// commandTextIsEmpty, which answers true. The defaults are those fallbacks.
struct HotkeyRuntime {
  QPointer<UIStore> ui;
  QPointer<QuizStore> quiz;
  QPointer<PassageThreadStore> passageThreads;
  QPointer<PassageThreadController> passageThreadController;
  QPointer<AutoScrollStore> autoScroll;
  QPointer<VoiceStore> voiceStore;
  QPointer<StatusStore> status;
  // The theme toggle of the UI controller, with the application's UI and status stores (the
  // controller sits above the commands).
  struct UIControllerCalls {
    std::function<void()> toggleDarkMode = [] {};
  } uiController;
  QPointer<DocumentController> documentController;
  // A document runtime for one controller call; an empty one once the state is gone.
  std::function<DocumentRuntime()> documentRuntime = [] { return DocumentRuntime{}; };
  AnchoredPointer<QuizController> quizController;
  std::function<QuizRuntime()> quizRuntime = [] { return QuizRuntime{}; };
  std::function<bool()> commandTextIsEmpty = [] { return true; };
  // The assistant's voice input listens, or its voice mode is on.
  std::function<bool()> agentVoiceListening = [] { return false; };
  std::function<void()> toggleAgentVoiceInput = [] {};
  std::function<void()> cancelAgentVoiceInput = [] {};
  // The live layer: the assistant's show mode, live response, voice mode or listening, or the
  // live quiz overlay; actively listening: the assistant's or the live quiz's microphone.
  std::function<bool()> liveLayerVisible = [] { return false; };
  std::function<bool()> liveLayerActivelyListening = [] { return false; };
  // Stops listening and speaking, the layer staying open ("Live activity stopped").
  std::function<void()> stopLiveLayerActivity = [] {};
  // Closes the layer: highlights, voice input and the live quiz overlay ("Cleared").
  std::function<void()> closeLiveLayer = [] {};
  std::function<bool()> hasAgentHighlights = [] { return false; };
  std::function<void()> clearAgentHighlights = [] {};
  std::function<void()> startVisualRegionSelection = [] {};
  std::function<void()> clearSelectedRegion = [] {};
  std::function<void()> copySelectedRegionImage = [] {};
  std::function<void()> copyOCRTextForSelectedRegion = [] {};
  std::function<void()> attachSelectedRegionToCommandBar = [] {};
  std::function<void()> speakOCRTextForSelectedRegion = [] {};
  std::function<void()> readSelectedRegionWithSpeedReader = [] {};
  QPointer<FlashcardStore> flashcards;
  std::function<void()> exitFlashcardReview = [] {};
  // The recent-library modal as the new-tab page ("New tab").
  std::function<void()> openRecentLibraryModal = [] {};
  // The omnibar with an empty text.
  std::function<void()> openOmnibar = [] {};
  // The shown document's flashcards; without a document the flashcards of every document.
  std::function<void()> openFlashcards = [] {};
  std::function<void(bool reverse)> cyclePanelTab = [](bool) {};
  std::function<void()> requestActiveTabRename = [] {};
  // Hides the X-Ray panel when it shows.
  std::function<void()> closeXRay = [] {};
  std::function<void()> toggleChips = [] {};
  // The omnibar's field takes the focus; with prefillColon an empty command text becomes ":".
  std::function<void(bool prefillColon)> requestCommandBarFocus = [](bool) {};
  std::function<void()> closeFind = [] {};
  std::function<void()> hideLeftSidebar = [] {};
  std::function<void(std::optional<double> pagesPerMinute)> openAutoScroll = [](std::optional<double>) {};
  std::function<void()> closeAutoScroll = [] {};
  std::function<void()> toggleAutoScrollPlayback = [] {};
  std::function<void(int steps)> adjustAutoScrollSpeed = [](int) {};
  std::function<void()> toggleSpeedReader = [] {};
  std::function<void()> toggleVoiceSyncedSpeedReader = [] {};
  // The microphone or device audio records, or a file session transcribes.
  std::function<bool()> isLiveModeRecording = [] { return false; };
  std::function<void()> toggleAudioPlayPause = [] {};
  // Quarter steps of the narration rate within 0.5 ... 3, "Voice speed …".
  std::function<void(int step)> adjustAudioRate = [](int) {};
  std::function<void()> playCurrentPageVoice = [] {};
  // Narration off and its panel closed.
  std::function<void()> closeAudioPanel = [] {};
  std::function<void()> generateCurrentPageVoice = [] {};
  // The previous (negative) or next saved narration, then the viewport labels.
  std::function<void(int step)> navigateVoicePage = [](int) {};
  std::function<void()> refreshViewportStatus = [] {};
  // When the first "g" of a pending "gg" was pressed.
  std::function<std::optional<Clock::TimePoint>()> getLastGAt = [] { return std::optional<Clock::TimePoint>(); };
  std::function<void(std::optional<Clock::TimePoint>)> setLastGAt = [](std::optional<Clock::TimePoint>) {};
  // A passage thread from the current text selection.
  std::function<void()> addThreadFromSelection = [] {};
  // Takes the keyboard focus from whatever field holds it (the thread composer's, say).
  std::function<void()> clearKeyFocus = [] {};
};
