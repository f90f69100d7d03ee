#pragma once

#include "assistant/views/panel/AgentPanelView.h"
#include "live/LiveModeStore.h"

#include <QList>
#include <QString>
#include <QWidget>

class LiveModeControlsView;
class PlainContentButton;
class QVBoxLayout;

// The study panel's audio tab: "Audio", the live block, the newest saved live sessions ("RECENT
// LIVE", at most five, each opening for review on a click) and the link to every saved audio in
// the omnibar. The list is read when the tab is made (each time it is shown) and again when a
// recording stops (recording to idle), not otherwise.
class AudioTabView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int recentLimit = 5;

  explicit AudioTabView(const StudyPanelEnvironment& environment, QWidget* parent = nullptr);

  // "62:03": whole minutes (past 59 too) and seconds.
  static QString durationText(qint64 durationMs);
  // The intent's description when it says something, else the document's title.
  static QString sessionTitle(const LiveSessionSummary& session);

  LiveModeControlsView* liveControls() const { return controls_; }
  // Null without a saved session.
  QWidget* recentList() const { return recent_; }
  const QList<PlainContentButton*>& recentRows() const { return rows_; }
  PlainContentButton* browseLink() const { return browse_; }
  // How often the list was read.
  int loadCount() const { return loads_; }

 private:
  void reload();
  void followPhase();
  PlainContentButton* recentRow(const LiveSessionSummary& session, QWidget* parent);

  StudyPanelEnvironment environment_;
  QVBoxLayout* column_ = nullptr;
  LiveModeControlsView* controls_ = nullptr;
  QWidget* recent_ = nullptr;
  QList<PlainContentButton*> rows_;
  PlainContentButton* browse_ = nullptr;
  LiveModeStore::Phase lastPhase_ = LiveModeStore::Phase::idle;
  int loads_ = 0;
};
