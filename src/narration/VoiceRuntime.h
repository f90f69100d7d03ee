#pragma once

#include "base/AnchoredPointer.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class Database;
class DocumentStore;
class SettingsStore;
class StatusStore;
class UIStore;
class VoiceNarrator;
class VoiceStore;
class WebViewSurface;

// The document viewer as narration sees it: the page in view, the text selection, and the web
// view of a web document. Read at the moment of each call; a default answers "no viewer".
struct VoiceViewport {
  // The 1-based page in view; none without a view.
  std::function<std::optional<int>()> currentPageNumber = [] { return std::optional<int>(); };
  // Shows a 0-based page.
  std::function<void(int)> goToPage = [](int) {};
  // The selected text, trimmed.
  std::function<QString()> selectedText = [] { return QString(); };
  // The 1-based first page of a PDF selection; none without one.
  std::function<std::optional<int>()> selectionPageNumber = [] { return std::optional<int>(); };
  // The web view of a web document, null for the others; used at once, never kept.
  std::function<WebViewSurface*()> webView = [] { return static_cast<WebViewSurface*>(nullptr); };
};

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
  VoiceViewport viewport;
  // The window state the audio list opens in, and the database of saved narrations.
  QPointer<UIStore> ui;
  AnchoredPointer<Database> database;
};
