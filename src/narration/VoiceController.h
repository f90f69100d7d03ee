#pragma once

#include "documents/DocumentDriver.h"
#include "narration/NarrationTask.h"
#include "narration/VoiceNarrator.h"
#include "narration/VoiceRuntime.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class SettingsStore;

// The narration commands: which engine and voice are in effect and how they are described, the
// narration defaults, and the requests that start a page range or a selection narrating. It
// never synthesises anything itself: the narrator does. Holds no state of its own; every
// operation takes a fresh VoiceRuntime. Main thread only; one per application.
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

 private:
  // The engine in effect and the ElevenLabs key it needs (empty for the others), read once.
  static std::pair<QString, QString> engineAndKey(const VoiceRuntime& runtime);
  // The first, synchronous steps of a request: the player readied for new audio, the status
  // event and the start toast, the audio path freed.
  static void announceStart(const VoiceRuntime& runtime, const QString& title, const QString& pageHint,
                            const QString& statusText, const QString& toastText);
};
