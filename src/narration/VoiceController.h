#pragma once

#include "documents/DocumentDriver.h"
#include "narration/NarrationTask.h"
#include "narration/VoiceNarrator.h"
#include "narration/VoiceRuntime.h"
#include "narration/records/PersistedVoiceSession.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class SettingsStore;

// The narration commands: which engine and voice are in effect and how they are described, the
// narration defaults, the requests that start a page range or a selection narrating, the voice
// commands and keys, continuous narration, and finding, replaying and deleting saved narrations.
// It never synthesises anything itself: the narrator does. Every operation takes a fresh
// VoiceRuntime and reports through its status store. Main thread only; one per application.
class VoiceController : public QObject {
  Q_OBJECT
 public:
  // How long the start and ready toasts stay up.
  static constexpr std::chrono::seconds toastDuration{2};

  // A text selection chosen for narration. The id is stable for the same text in the same
  // document read with the same engine and voice; it names the selection's saved audio.
  struct SelectionVoiceTarget {
    QString id;
    QString text;  // trimmed
    std::optional<int> page;  // 1-based page the selection starts on, when known
    qsizetype characterCount = 0;  // user-perceived characters of `text`
    bool operator==(const SelectionVoiceTarget&) const = default;
  };

  explicit VoiceController(QObject* parent = nullptr) : QObject(parent) {}

  // Engine and voice.
  // "kokoro", "supertonic" or "elevenlabs"; ElevenLabs only with a key in effect, silently Kokoro
  // otherwise.
  static QString narrationEngine(const SettingsStore& settings);
  // The player's engine line: "Kokoro · af_heart".
  static QString engineDescription(const SettingsStore& settings);
  // What identifies a narration's voice in saved narrations and selection ids.
  static QString narrationVoiceName(const SettingsStore& settings);
  // The engine line of a saved narration from the provider and voice name stored with it.
  static QString savedNarrationDescription(const QString& provider, const QString& voiceName);
  // 64-bit FNV-1a of the UTF-8 bytes in lower-case hex without leading zeros.
  static QString stableHash(const QString& text);
  // None for a text of blanks only, or without settings to name the voice.
  std::optional<SelectionVoiceTarget> makeSelectionTarget(const QString& text, std::optional<int> page,
                                                          const VoiceRuntime& runtime) const;
  // The voice panel's hint for a selection.
  static QString selectionHint(std::optional<int> page, qsizetype characterCount, bool savedAudioExists);
  // Copies the user's narration defaults into the voice store and the narrator.
  void applyNarrationDefaults(const VoiceRuntime& runtime);

  // Generation requests.
  // Narrates the 1-based pages startPage ... endPage of the open document (a reversed range is
  // read in order).
  void startPageGeneration(DocumentDriverPtr driver, int startPage, int endPage, const QString& label,
                           const VoiceRuntime& runtime);
  void startSelectionGeneration(const SelectionVoiceTarget& target, const VoiceRuntime& runtime);
  // The task bodies the two requests register with the narrator. Each ends without touching the
  // player or the voice store once its token is cancelled: a duplicate of the running request,
  // or a request superseded while it waited.
  QCoro::Task<> generatePageAudio(DocumentDriverPtr driver, int startPage, int endPage, QString label,
                                  VoiceRuntime runtime, QString engine, QString elevenLabsKey,
                                  std::shared_ptr<NarrationCancellation> cancellation);
  QCoro::Task<> generateSelectionAudio(SelectionVoiceTarget target, VoiceRuntime runtime, QString engine,
                                       QString elevenLabsKey, std::shared_ptr<NarrationCancellation> cancellation);
  // The end of a request: its error as a toast, else "Audio ready · " + label when audio exists.
  // Nothing when the request's token was cancelled.
  void announceAudioReady(const QString& label, const VoiceRuntime& runtime,
                          const std::shared_ptr<NarrationCancellation>& cancellation = {});

  // The narration parameters every request shares, settings read now: the engine fixed at the
  // start, the ElevenLabs key only for "elevenlabs", the voices trimmed with their defaults.
  static VoiceNarrator::NarrationRequest narrationRequest(const SettingsStore& settings, const QString& engine,
                                                          const QString& elevenLabsKey, float rate);

  // Commands and keys.
  static inline const QString selectionScript =
      QStringLiteral("window.getSelection ? window.getSelection().toString() : ''");
  static inline const QString voiceUsage = QStringLiteral("Usage: :v [p|page|a|all|start-end]");
  static inline const QString clearAudioUsage = QStringLiteral("Usage: :clearaudio [p|page|a|all|3|3-5|1,3-5]");
  // Closes the voice panel: narration and continuous mode stop.
  void stopVoice(const VoiceRuntime& runtime);
  // Space: plays or pauses the loaded audio, else replays the saved narration of the target.
  void togglePlayback(const VoiceRuntime& runtime);
  // ":v" with the text after the command word.
  void handleVoiceCommand(const QString& argument, const VoiceRuntime& runtime);
  // G: narrates the target, the selection or else the viewed page.
  void generateCurrentPage(const VoiceRuntime& runtime);
  void openVoicePanel(const VoiceRuntime& runtime);
  void speakSelection(const QString& text, std::optional<int> page, const VoiceRuntime& runtime);
  void speakCurrentSelection(const VoiceRuntime& runtime);
  // The viewer's selection (a web page is asked for its own), else the viewed page.
  void speakSelectionOrPage(const VoiceRuntime& runtime);
  void handleSelectedText(const QString& text, const VoiceRuntime& runtime);
  // From a word to the end of its 1-based page, then on in continuous mode.
  void narrateFromSelectedWord(const QString& text, int page, const VoiceRuntime& runtime);
  // Stops making audio; what is buffered stays playable.
  void stopGeneration(const VoiceRuntime& runtime);
  // The document's text selection changed.
  void updateSelectionTarget(const VoiceRuntime& runtime);
  void refreshVoicePanelTarget(const VoiceRuntime& runtime);
  void showSelectionTarget(const SelectionVoiceTarget& target, const VoiceRuntime& runtime);
  // Makes the viewed page the panel's target and words its hint.
  void updatePageHint(const VoiceRuntime& runtime);
  // "p." and the viewed page moved by `offset`, within the document.
  QString pageLabel(int offset, const VoiceRuntime& runtime) const;

  // Continuous narration.
  void toggleContinuousNarration(const VoiceRuntime& runtime);
  void startContinuousNarration(const VoiceRuntime& runtime);
  // Arms the mode to go on after the 1-based page whose narration is under way.
  void continueAfterPage(int page, const VoiceRuntime& runtime);
  void installContinuousBufferCallback(const VoiceRuntime& runtime);
  // Appends the next page with text, unless the buffer is far enough ahead or the document ends.
  void requestNextContinuousPage(const VoiceRuntime& runtime);
  // The first page from `from` on (at most 25 pages read) whose readable text is not blank.
  static std::optional<int> firstPageWithText(int from, int pageCount, const DocumentDriver& driver);
  QCoro::Task<> generateContinuousPage(int page, VoiceRuntime runtime, DocumentDriverPtr driver, QString engine,
                                       QString elevenLabsKey, int pageCount,
                                       std::shared_ptr<NarrationCancellation> cancellation);
  void finishContinuousPage(int page, const VoiceRuntime& runtime);
  std::optional<int> continuousAppendPageInFlight() const { return continuousAppendPageInFlight_; }
  // The last page skipped because its narration failed; the next request starts after it.
  std::optional<int> continuousFailedPage() const { return continuousFailedPage_; }

  // Saved narrations.
  // The newest saved single-page narration of the page, made with the current engine and voice.
  std::optional<PersistedVoiceSession> savedSession(int page, const VoiceRuntime& runtime) const;
  // Loads (and with `replay` plays) a saved narration; a folder that cannot load is narrated anew.
  void loadSavedSession(const PersistedVoiceSession& session, const VoiceRuntime& runtime, bool replay);
  // The saved page narration before (direction < 0) or after the page, of the current voice.
  std::optional<PersistedVoiceSession> adjacentSession(int fromPage, int direction, const VoiceRuntime& runtime);
  void loadAdjacentSession(int direction, const VoiceRuntime& runtime);
  QList<PersistedVoiceSession> voiceSessions(const QString& documentId, int limit, const VoiceRuntime& runtime) const;
  // ":listaudio": opens the audio tab and counts the document's saved narrations.
  void openAudioPanel(const VoiceRuntime& runtime);
  // ":clearaudio": deletes the saved narrations touching the pages named.
  void clearAudio(const QString& arguments, const VoiceRuntime& runtime);
  // The folder of a selection's saved audio; none for an id that is not lower-case hex.
  static std::optional<QString> selectionAudioFolder(const QString& id);
  static std::optional<QList<int>> clearAudioPages(const QString& argument, int pageCount, int currentPage);
  // "p.1-3,5,7-8"; "p.--" for no page.
  static QString pageSelectionLabel(const QList<int>& pages);
  // Removes a saved narration's folder only when it lies inside the application's own narration
  // folders and is no symbolic link; true when it was removed.
  static bool removeSavedNarrationFolder(const QString& path);
  // Keeps the narration just made of the open document's 1-based pages first ... last as a saved
  // narration (a folder under "voice-sessions" and its row), so that it replays without being made
  // again and counts among the document's audio. A narration that cannot be kept is only logged:
  // it played all the same.
  void keepNarratedPages(int first, int last, const VoiceRuntime& runtime);

 private:
  // The engine in effect and the ElevenLabs key it needs (empty for the others), read once.
  static std::pair<QString, QString> engineAndKey(const VoiceRuntime& runtime);
  // The first, synchronous steps of a request: the player readied for new audio, the status
  // event and the start toast, the audio path freed.
  static void announceStart(const VoiceRuntime& runtime, const QString& title, const QString& pageHint,
                            const QString& statusText, const QString& toastText);
  // The status line and the history.
  static void report(const VoiceRuntime& runtime, const QString& message);
  // The open document's driver; null without one.
  static DocumentDriverPtr openDriver(const VoiceRuntime& runtime);
  // "p.3", or "p.3-5" for more than one page.
  static QString rangeLabel(int first, int last);
  // max(page count, 1); 1 without a document.
  static int pageCount(const VoiceRuntime& runtime);
  // The page in view within the document; 1 without a view.
  static int viewedPage(const VoiceRuntime& runtime);
  std::optional<SelectionVoiceTarget> viewerSelectionTarget(const VoiceRuntime& runtime) const;
  std::optional<SelectionVoiceTarget> storedSelectionTarget(const VoiceRuntime& runtime) const;
  static void clearSelectionTarget(const VoiceRuntime& runtime);
  void replaySelection(const VoiceRuntime& runtime);
  void endContinuousMode(const VoiceRuntime& runtime);

  std::optional<int> continuousAppendPageInFlight_;
  std::optional<int> continuousFailedPage_;
};
