#pragma once

#include "app/AppState.h"
#include "platform/web/WebViewSurface.h"

#include <QObject>
#include <QStringList>

#include <optional>

// Stands in for the narrator and the voice controller behind the reading actions: every call is
// written to `calls` as a short line ("voice 3-5", "seek 3 0.25"), and the narrator's answers
// are the fields a test sets.
struct NarrationHookLog {
  QStringList calls;
  std::optional<NarrationPagePosition> position;
  std::optional<double> spokenFraction = 0.0;
  bool seekSucceeds = true;
  std::optional<PersistedVoiceSession> saved;

  AppState::NarrationHooks hooks() {
    AppState::NarrationHooks hooks;
    hooks.currentPagePosition = [this] { return position; };
    hooks.spokenFraction = [this] { return spokenFraction; };
    hooks.seekToPage = [this](int page, double fraction) {
      calls << QStringLiteral("seek %1 %2").arg(page).arg(fraction);
      return seekSucceeds;
    };
    hooks.seekToFraction = [this](double fraction) { calls << QStringLiteral("seek to %1").arg(fraction); };
    hooks.togglePlayPause = [this] { calls << QStringLiteral("play/pause"); };
    hooks.togglePlayback = [this] { calls << QStringLiteral("playback"); };
    hooks.savedSession = [this](int page) {
      calls << QStringLiteral("saved? %1").arg(page);
      return saved;
    };
    hooks.loadSavedSession = [this](const PersistedVoiceSession& session, bool replay) {
      calls << QStringLiteral("load %1%2").arg(session.id, replay ? QStringLiteral(" replay") : QString());
    };
    hooks.handleVoiceCommand = [this](const QString& argument) { calls << QStringLiteral("voice ") + argument; };
    hooks.speakSelection = [this](const QString& text, std::optional<int> page) {
      calls << QStringLiteral("speak %1 p%2").arg(text).arg(page.value_or(0));
    };
    hooks.narrateFromSelectedWord = [this](const QString& text, int page) {
      calls << QStringLiteral("narrate %1 p%2").arg(text).arg(page);
    };
    hooks.continueAfterPage = [this](int page) { calls << QStringLiteral("continue %1").arg(page); };
    return hooks;
  }
};

// A web document view without a page: it keeps the scripts it is asked to run.
class ScriptLogWebView : public QObject, public WebViewSurface {
 public:
  QObject* surfaceObject() override { return this; }
  double pageZoom() const override { return 1; }
  void setPageZoom(double) override {}
  void evaluateScript(const QString& script, std::function<void(const QVariant&)>) override { scripts << script; }

  QStringList scripts;
};
