#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class DocumentStore;
class SettingsStore;
class StatusStore;
class VoiceNarrator;
class VoiceStore;

// What a VoiceController operation works with, built afresh for every call
// (AppState::voiceRuntime()) and never kept. The pointers do not own and read as null once their
// object is gone; the callbacks answer their fallbacks (an empty key, nothing done) once what they
// reach is gone, and a default-made callback does the same.
struct VoiceRuntime {
  QPointer<DocumentStore> documents;
  QPointer<VoiceStore> voiceStore;
  QPointer<VoiceNarrator> voice;
  QPointer<SettingsStore> settings;
  QPointer<StatusStore> status;
  // The API keys in effect, read at the moment of the call; possibly empty.
  std::function<QString()> resolvedGoogleAPIKey = [] { return QString(); };
  std::function<QString()> resolvedElevenLabsAPIKey = [] { return QString(); };
  // Records a status event (message, optional detail).
  std::function<void(const QString&, const std::optional<QString>&)> pushAgentStatus =
      [](const QString&, const std::optional<QString>&) {};
  // Frees the audio path before narration plays: no microphone listens while the voice speaks.
  std::function<void()> prepareAudioOutput = [] {};
};
