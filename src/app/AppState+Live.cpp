#include "app/AppState.h"

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "live/LiveModeController.h"
#include "live/LiveModeStore.h"

#include <QUrl>

// The actions of live mode: the review of a recorded session and the :live command.

void AppState::replayLiveSession(const QString& sessionFolder) {
  // A recording's folder is never opened as the workspace: it is reviewed in the live panel.
  liveModeController->replay(QUrl::fromLocalFile(sessionFolder));
}

void AppState::liveModeCommand(const QString& text) {
  // Whatever the word, the live controls come into view first.
  ui->setShowAgentPanel(true);
  ui->setSidePanelTab(SidePanelTab::audio);
  liveMode->setVisible(true);

  const QString word = text.trimmed().toLower();
  if (word.isEmpty() || word == u"start") {
    liveModeController->start();
  } else if (word == u"stop" || word == u"end") {
    liveModeController->stop();
  } else if (word == u"open" || word == u"finder" || word == u"reveal") {
    liveModeController->revealSessionsFolder();
  } else if (word == u"replay" || word == u"play") {
    liveModeController->replay();
  } else if (word == u"file" || word == u"import") {
    liveModeController->pickRecordingToImport();
  } else {
    statusStore->reportFailure(QStringLiteral("Usage: :live [stop|open|replay|file]"));
  }
}
